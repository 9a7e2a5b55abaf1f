#pragma once

#include "core/MemberContext.h"
#include "media/CamPipeline.h"
#include "platform/media/VideoGrabber.h"
#include "ui/media/CamHosts.h"
#include "ui/platform/FirstShow.h"

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>

class CamSender;
class CamStatusBar;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedLayout;
class QTabWidget;
class QVBoxLayout;

// How one of the member's cam windows describes itself to the shared frame.
struct CamWindowForm
{
    QString name;         // Name (objectName), by which the main window finds it
    QString className;    // key of its place in the settings
    QString title;        // caption
    CamWindowKind kind;   // picks the qualities and the texts that differ
    QString pauseCaption; // the pause box
    QList<int> statusPanels;
    QSize clientSize;
};

// What the member's two cam windows share: the capture device and its start-up and failure
// handling, the capture tick, the frame drawn with its overlay and compressed once, the
// picture sizes, the "Preview", "Cam Settings" and "Image Text" pages, the status line with
// the log behind the pages, and the WebCam settings read at creation and written at close.
// A window adds its sender, which every completed frame is handed to and which closes with the
// video.
class TCamWindow : public FirstShow<QMainWindow>
{
    Q_OBJECT
public:
    TCamWindow(const MemberContext& ctx, CamWindowHost& host, const CamWindowForm& form,
               QWidget* owner = nullptr);
    ~TCamWindow() override;

    // --- Handlers ------------------------------------------------------------------------
    // At the first show: video start-up; a preview that cannot start shows the "Video Error"
    // box and the window closes.
    void FormShow() override;
    void CamTimeTimer();
    void VideoPreviewStarted();
    void VideoDeviceLost();
    void VideoNoVideoDevices();
    void VideoErrorLog(int code, const QString& message);
    void VideoResizeVideo();
    void VideoFrameCaptureCompleted(const QImage& picture, bool success, const QString& fileName,
                                    CaptureDestination destination);
    void ComboDevicesChange(int index);
    void CheckPauseClick();
    // The device's own dialogs.
    void ButOptionsClick();
    void ButFormatClick();
    void Button1Click(); // the overlay font
    void PlaceOverlayText();
    void PopSizePopup();
    void SmallImage1Click();
    void LargeImage1Click();
    void SaveLog1Click();
    void StatMouseDown();
    void StatMouseUp();

    // Picture size, place and quality from the size table.
    void ApplyImageSize();
    // Stops the preview and the tick and closes the window's sender.
    void StopVideo();

    // The status line's first panel, and one log line "time - text".
    void SetStatus(const QString& text);
    void AddLog(const QString& text);
    QStringList LogLines() const;
    QString StatusText(int panel = 0) const;

    VideoGrabber& Video() { return *m_video; }
    CamFramePipeline& Pipeline() { return m_pipeline; }
    const CamWindowForm& Form() const { return m_form; }

    bool FVideoEnabled = true;
    int FImageWidth = CamSmallPicture.width();
    int FImageHeight = CamSmallPicture.height();
    QPoint TextPosition() const { return m_pipeline.TextPosition(); }

    // The form's parts, by their names.
    QTabWidget* PageControl = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* ImageVid = nullptr;
    QComboBox* ComboDevices = nullptr;
    QPushButton* ButOptions = nullptr;
    QPushButton* ButFormat = nullptr;
    QCheckBox* CheckPause = nullptr;
    QCheckBox* CheckVidText = nullptr;
    QLineEdit* EditVidText = nullptr;
    QPushButton* Button1 = nullptr;
    QRadioButton* RadioTop = nullptr;
    QRadioButton* RadioBot = nullptr;
    QCheckBox* CheckTime = nullptr;
    CamStatusBar* Stat = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QMenu* PopSize = nullptr;
    QAction* SmallImage1 = nullptr;
    QAction* LargeImage1 = nullptr;
    QMenu* PopLog = nullptr;
    QAction* SaveLog1 = nullptr;
    QTimer CamTime;

protected:
    // The window's sender, from its constructor on: after every completed capture, paused or
    // not, it is handed the frame; it is closed with the video.
    void SetSender(CamSender& sender) { m_sender = &sender; }
    // After every ApplyImageSize but the constructor's: the window's own controls follow.
    virtual void ImageSizeApplied(const CamSizeEntry&) {}

    // The "Cam Settings" page's layout, for the window's own controls below the shared ones.
    QVBoxLayout* SettingsLayout() const { return m_settingsLayout; }

    const MemberContext& m_ctx;
    CamWindowHost& m_camHost;

    void closeEvent(QCloseEvent* event) override;
    // Tick off, place and settings saved, the sender closed; the window may close.
    virtual bool FormCloseQuery();
    // The own cam status goes back to "0" (stored); the window frees itself.
    virtual void FormClose();

private:
    void BuildForm();
    QWidget* BuildPreviewPage();
    QWidget* BuildSettingsPage();
    QWidget* BuildTextPage();
    void VideoStartFailed();
    void ReadSettings();
    void WriteSettings();
    void Log(const QString& text);
    QString KindText(const char* privateText, const char* publicText) const;

    CamWindowForm m_form;
    std::unique_ptr<VideoGrabber> m_video;
    CamSender* m_sender = nullptr;
    CamFramePipeline m_pipeline;
    QString m_fontFace = QStringLiteral("Tahoma");
    QString m_fontColor = QStringLiteral("clWhite");
    int m_fontSize = 8;
    QStackedLayout* m_stack = nullptr;
    QVBoxLayout* m_settingsLayout = nullptr;
    QStringList m_log;
    bool m_closing = false;
};
