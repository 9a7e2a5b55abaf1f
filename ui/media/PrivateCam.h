#pragma once

#include "media/PrivateCamServer.h"
#include "ui/media/CamWindow.h"

#include <QTimer>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QTreeWidget;

// The private cam window "My Cam (Private)": captures the member's camera and serves it
// from a cam server of its own on the cam listen port to the members the member invited,
// one connection each, with the list of viewers, the statistics and the log. The main
// window makes it (owner and host), shows it and starts its server; it frees itself when
// closed and is found by its Name "frmPrivateCam".
//   auto* cam = new TfrmPrivateCam(ctx, host, mainWindow);
//   cam->show();
//   cam->StartCamServer();
//   cam->AllowViewer("bob"); // before the invitation goes out
class TfrmPrivateCam : public TCamWindow, private PrivateCamServerHost
{
    Q_OBJECT
public:
    TfrmPrivateCam(const MemberContext& ctx, PrivateCamHost& host, QWidget* owner = nullptr);
    ~TfrmPrivateCam() override;

    // Listens on the host's cam listen port; false (said in the status and the log) when it
    // cannot.
    bool StartCamServer();
    bool IsServing() const { return m_server.IsListening(); }
    // Names a user the member invited; with an address, only a connection from it counts.
    void AllowViewer(const QString& user, const NetAddress& address = {});

    void ListTimeTimer(); // RefreshViewerList
    void RefreshViewerList();
    void PopListPopup();
    void Disconnect1Click();
    QString SelectedViewerName() const;
    void DisconnectViewer(const QString& name);
    void TrackQualityChange(int position);
    void SpeedBarChange(int position);

    PrivateCamServer& Server() { return m_server; }

    QSlider* TrackQuality = nullptr;
    QSlider* SpeedBar = nullptr;
    QTreeWidget* ListView = nullptr;
    QMenu* PopList = nullptr;
    QAction* Disconnect1 = nullptr;
    QTimer ListTime;

    static constexpr const char* FormName = "frmPrivateCam";
    static constexpr int ListRefreshMs = 5000;

protected:
    // The quality bar follows the size's default quality.
    void ImageSizeApplied(const CamSizeEntry& entry) override;

private:
    void BuildPrivatePages();

    // PrivateCamServerHost
    void SetStatus(const QString& text) override;
    void AddLogLine(const QString& text) override;
    void LogError(const QString& text) override;
    void ErrorBeep() override;
    void CamServerClosed() override;

    PrivateCamHost& m_privateHost;
    PrivateCamServer m_server;
};
