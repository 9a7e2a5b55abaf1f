#pragma once

#include "core/MemberContext.h"
#include "platform/media/VideoGrabber.h"
#include "ui/media/CamHosts.h"
#include "ui/platform/FirstShow.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The cam set-up wizard "WebCam Wizard": checks for a capture backend and a camera, lets the
// member choose the camera and the picture size, shows the live picture with a snapshot
// button, and on "Finish" writes the size under WebCam. That key's existence is what opens
// the cam windows; nothing else writes it. The main window makes it (owner and host) and
// shows it application-modal; it frees itself when closed. Its Name is "frmCamWiz".
//   auto* wizard = new TfrmCamWiz(ctx, host, mainWindow);
//   wizard->show();
class TfrmCamWiz : public FirstShow<QDialog>
{
    Q_OBJECT
public:
    // The pages, in order.
    enum Page
    {
        cwWelcome,
        cwDevice,
        cwSize,
        cwPreview,
        cwDone,
        cwPageCount
    };

    TfrmCamWiz(const MemberContext& ctx, CamWizHost& host, QWidget* owner = nullptr);
    ~TfrmCamWiz() override;

    void FormShow() override; // the backend and device check, the preview's start
    void Button1Click();      // "Next >>" / "Finish"
    void ButBackClick();
    void PageCChange(int page);
    void Button2Click(); // "Cancel"
    void ButRegClick();
    void ComboDevicesChange(int index);
    void ButOptionsClick(); // the device's own options
    void RadioSmallClick();
    void RadioLargeClick();
    void ApplySize();
    void Button3Click(); // "Snap Shot"
    void Finish();

    void VideoErrorLog(int code, const QString& message);
    void VideoNoVideoDevices();
    void VideoDeviceLost();
    void VideoFrameCaptureCompleted(const QImage& picture, bool success, const QString& fileName,
                                    CaptureDestination destination);

    VideoGrabber& Video() { return *m_video; }
    int CurrentPage() const;
    // The snapshot files this wizard made, oldest first.
    const QStringList& SnapShots() const { return m_snapShots; }

    bool FVideoEnabled = true;
    int FImageWidth = 160;
    int FImageHeight = 120;

    QLabel* ImgLogo = nullptr;
    QStackedWidget* PageC = nullptr;
    QLabel* PDX = nullptr;
    QPushButton* ButReg = nullptr;
    QComboBox* ComboDevices = nullptr;
    QRadioButton* RadioSmall = nullptr;
    QRadioButton* RadioLarge = nullptr;
    QLabel* VideoView = nullptr; // the live picture
    QPushButton* ButOptions = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* ButBack = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    // How often the live picture is renewed.
    QTimer PreviewTime;

    static constexpr const char* FormName = "frmCamWiz";
    // Where "Get DirectX Now" leads: the desktop's page on setting up cameras.
    static constexpr const char* BackendHelpUrl = "https://wiki.debian.org/Webcam";
    static constexpr int PreviewMs = 100;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // Escape presses "Cancel"

private:
    void BuildForm();
    void PreviewTick();
    void SaveSnapShot(const QString& fileName, bool success);

    const MemberContext& m_ctx;
    CamWizHost& m_host;
    std::unique_ptr<VideoGrabber> m_video;
    QStringList m_snapShots;
    QString m_snapWanted; // a snapshot file waiting for the preview's capture to finish
};
