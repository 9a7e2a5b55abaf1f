#pragma once

#include "media/CamPublisher.h"
#include "ui/media/CamWindow.h"

class QCheckBox;

// The public cam window "My Cam (Public)": captures the member's camera and broadcasts it
// through the network's cam server, one picture per tick while the cam server reports
// viewers, and keeps the member's cam status ("1", "2" by request only, "0" when closed) in
// step with the link. The main window makes it (owner and host), shows it and connects it;
// it frees itself when closed and is found by its Name "frmPubCam".
//   auto* cam = new TfrmPubCam(ctx, host, mainWindow);
//   cam->show();
//   cam->ConnectCamServer();
class TfrmPubCam : public TCamWindow, private CamPublisherHost
{
    Q_OBJECT
public:
    TfrmPubCam(const MemberContext& ctx, PubCamHost& host, QWidget* owner = nullptr);
    ~TfrmPubCam() override;

    // To the cam server of the settings, under the member's name.
    void ConnectCamServer();
    void CheckRequestOnlyClick();

    CamPublisher& Publisher() { return m_publisher; }
    QCheckBox* CheckRequestOnly = nullptr;

    static constexpr const char* FormName = "frmPubCam";

private:
    // CamPublisherHost
    void SetPanelText(const QString& text, int panel) override;
    void AddLogLine(const QString& text) override;
    void LogError(const QString& text) override;
    void SetCamStatus(const QString& status) override;
    void StoreCamStatus(const QString& status) override;
    void SetCaptureTick(bool on) override;
    void ErrorBeep() override;

    PubCamHost& m_pubHost;
    CamPublisher m_publisher;
};
