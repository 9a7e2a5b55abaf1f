#pragma once

#include "fakes/FreePort.h"
#include "fakes/TwoMemberNet.h"
#include "platform/media/SyntheticGrabber.h"
#include "testnet/CamServer.h"
#include "ui/media/PubCam.h"
#include "ui/media/PubCamView.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A main window that records the cam wizard instead of running it.
class CamMain : public TfrmMain
{
public:
    using TfrmMain::TfrmMain;
    void ActionCamWizExecute() override
    {
        ++wizardRuns;
        TfrmMain::ActionCamWizExecute();
    }
    int wizardRuns = 0;
};

// A member of the test network with its own main window and a capture tick that never fires
// by itself; once its logon is stored, its cam is set up too (the WebCam key exists).
struct CamMember : NetMember<CamMain>
{
    CamMember();

    void storeLogon(KivNet& net, const QString& user, const QString& password, const QString& code);
    // "Public (Cam Server)"; the window with the synthetic device on demand, logged on to the
    // cam server, its first frame sent as a tick and that tick answered.
    TfrmPubCam* startPublicCam();
};

// The synthetic device of a cam window.
SyntheticGrabber* Synthetic(TCamWindow* window);
// One capture tick of the window: the request and the frame (or a failed capture); true
// once the frame has been handled.
bool Tick(TCamWindow* window, bool success = true);

// Ticks (each once the cam server has answered the one before) until `done` holds; at most
// `ticks` times.
bool TickUntil(TfrmPubCam* cam, const std::function<bool()>& done, int ticks = 10);

// True when some line contains `part`.
bool AnyLine(const QStringList& lines, const QString& part);

// Frames the cam server received from `from` on, of one user, as their codes.
QList<int> CamCodesFrom(KivNet& net, const QString& user, qsizetype from);
// Waits until the cam server has received a frame with that code from the user.
bool WaitForCamFrame(KivNet& net, const QString& user, int code, qsizetype from,
                     int timeoutMs = 5000);

// The cam window's log lines without their times.
QStringList LogTexts(const TCamWindow* window);

// A plain viewer on the cam server, speaking the protocol by hand: it asks for a cam and
// records every frame and picture it receives. It asks for the next picture only when told.
class RawViewer : public QObject
{
public:
    RawViewer(const QString& name, const QString& owner, quint16 port);

    bool Granted() const { return lines.contains("  2101<>"); }
    void AskNext();
    // Waits until `count` pictures have arrived.
    bool WaitForPictures(int count, int timeoutMs = 5000);
    // Lines received (without CR LF), pictures announced by 2104 in their place as "picture".
    QStringList lines;
    QList<QByteArray> pictures;

private:
    void Read();

    QString m_name, m_owner;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    qint64 m_missing = 0;
    QByteArray m_picture;
};

// A private cam source of the test's own: accepts one viewer, greets it, and sends what
// the test tells it; the viewer's lines are recorded.
class TestCamSource : public QObject
{
public:
    TestCamSource();
    quint16 Port() const { return m_server.serverPort(); }
    bool WaitForViewer(int timeoutMs = 5000);
    void Send(const QByteArray& bytes);
    void SendFrame(int code, const QByteArray& params = {});
    void SendPicture(const QByteArray& jpeg);
    // Waits until the viewer has sent `count` lines in all.
    bool WaitForLines(int count, int timeoutMs = 5000);
    void CloseViewer();
    // Ends the connection with a reset, as a source that fails does.
    void ResetViewer();

    QStringList lines; // without CR LF

private:
    QTcpServer m_server;
    QTcpSocket* m_viewer = nullptr;
    QByteArray m_buffer;
};

// A small JPEG picture of the given size.
QByteArray TestJpeg(const QSize& size, QRgb colour = qRgb(200, 40, 40));
