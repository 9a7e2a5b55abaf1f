#pragma once

#include "core/kivSocket.h"
#include "media/CamLink.h"
#include "media/CamSender.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// What the publisher asks of its window: the status line and log, the capture tick, and the
// member's own cam status, which the main window keeps and sends to the server.
class CamPublisherHost
{
public:
    virtual ~CamPublisherHost() = default;

    // Panel 0: the link's state and the sending texts; panel 1: the viewer count.
    virtual void SetPanelText(const QString& text, int panel) = 0;
    virtual void AddLogLine(const QString& text) = 0;
    // The main window's error log.
    virtual void LogError(const QString& text) = 0;
    // Stores the status digit and sends it to the server while connected to it.
    virtual void SetCamStatus(const QString& status) = 0;
    // Stores it without sending.
    virtual void StoreCamStatus(const QString& status) = 0;
    // The capture tick on or off.
    virtual void SetCaptureTick(bool on) = 0;
    virtual void ErrorBeep() = 0;
};

// The publisher's side of the link to the cam server: it announces the member's name,
// sends at most one picture per tick and only when the cam server has answered the tick
// before (its answers carry the viewer count and pace the upload), and keeps the member's
// cam status in step with the link: "1", or "2" by request only, while connected, "0" once
// it has closed.
//   CamPublisher pub(host, ctx.timings.camStatsMs);
//   pub.SetRequestOnly(mustRequest);
//   pub.ConnectCamServer("alice", camIP, camPort);
//   // after every completed capture:
//   pub.SendFrame(pipeline.Jpeg(), paused);
class CamPublisher : public QObject, public CamSender
{
    Q_OBJECT
public:
    CamPublisher(CamPublisherHost& host, int statsIntervalMs, QObject* parent = nullptr);
    ~CamPublisher() override;

    void ConnectCamServer(const QString& myName, const QString& address, quint16 port);
    // Closes after pending output; the closed state sets the cam status "0".
    void Close() override;
    bool IsConnected() const;

    // After every completed capture, paused or not: the pause code, the picture, or the
    // no-picture code, as the flags allow; nothing while the link is not connected.
    void SendFrame(const QByteArray& jpeg, bool paused) override;
    // "Allow viewing by request only": the cam status follows only while the link is up, so
    // the lists never show a cam that does not broadcast.
    void SetRequestOnly(bool on);
    bool RequestOnly() const { return m_requestOnly; }
    // "2" by request only, else "1".
    QString BroadcastStatus() const;

    void HandleCamCommand(int code, const QString& params);
    void ReportSocketError(int code);

    QString FMyName;
    bool FSending = false;
    bool FServerReady = false;
    qint64 FViewerCount = 0;
    // Statistics: every minute once a picture went out, the count of pictures sent.
    QTimer ImgTime;
    int ImgCount = 0;

    LineSocket& CamSocket();

private:
    void SocketStateChanged(LineSocket::State state);
    void ImgTimeTimer();
    void Send(int code, const QString& params = {});
    void ViewerCountIs(qint64 count);
    void UpdateSendStatus(bool paused);

    CamPublisherHost& m_host;
    std::unique_ptr<TkivSocket> m_socket;
    std::unique_ptr<CamLinkReader> m_reader;
    bool m_requestOnly = false;
};
