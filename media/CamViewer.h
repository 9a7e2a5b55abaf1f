#pragma once

#include "core/kivSocket.h"
#include "media/CamLink.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct MemberContext;

// Which viewer a link serves: the cam viewer window, or the viewer inside a private chat.
// They speak alike and differ in a few texts and in what a failed connection does.
enum class CamViewerKind
{
    Window,
    InChat
};

// The viewer's side of a cam link, to the cam server (a public cam) or to a member's
// private cam server: it asks for the owner's pictures, answers each complete picture and
// each skipped one with the next request, stays silent while the cam is paused, and decodes
// every picture it receives. Its socket, status texts and errors are its own; the viewer
// that uses it shows what it reports.
//   CamViewerLink link(ctx, CamViewerKind::Window);
//   connect(&link, &CamViewerLink::statusChanged, this, &Viewer::SetStatus);
//   connect(&link, &CamViewerLink::pictureShown, this, &Viewer::ShowPicture);
//   link.StartViewing("bob", "alice", "127.0.0.1", 9960);
class CamViewerLink : public QObject
{
    Q_OBJECT
public:
    CamViewerLink(const MemberContext& ctx, CamViewerKind kind, QObject* parent = nullptr);
    ~CamViewerLink() override;

    // Stores the names and the address, then connects (line mode, CR LF).
    void StartViewing(const QString& ownName, const QString& owner, const QString& address,
                      quint16 port);
    // Closes the connection after pending output; the close's texts follow at once.
    void Close();

    // Save mode: each picture goes into a new file "cam…jpg" in the folder; empty turns it
    // off. A picture on its way is completed in the mode in which it began.
    void SetSaveFolder(const QString& folder) { m_reader->SetSaveFolder(folder); }
    QString SaveFolder() const { return m_reader->SaveFolder(); }

    // The error handling by Winsock number (the socket's error event calls it; a test may).
    void HandleCamError(int code);

    QString Owner() const { return m_owner; }
    QString OwnName() const { return m_ownName; }
    QString Address() const { return m_address; }
    quint16 Port() const { return m_port; }
    QString Status() const { return m_status; }
    LineSocket& Socket();
    CamViewerKind Kind() const { return m_kind; }

    // Tests set the clock that the status time reads.
    void SetClock(std::function<QTime()> clock) { m_clock = std::move(clock); }

    // Texts that name what happened; the viewers compare against them.
    static QString NoConnectionText() { return QStringLiteral("Could not connect..."); }

signals:
    void statusChanged(const QString& text);
    // A decoded picture; `fileName` is the saved picture's file in save mode, else empty.
    void pictureShown(const QImage& picture, const QString& fileName);
    void pictureCleared();
    // 10051, 10053 or 10060: the connection could not be made.
    void noConnection();
    // The connection ended, after its texts.
    void linkClosed();
    // A line for the main window's error log.
    void errorLogged(const QString& text);

private:
    void SetStatus(const QString& text);
    void SocketStateChanged(LineSocket::State state);
    void SocketError(int code, const QString& description);
    void DoCamCommand(int code, const QString& params);
    void PictureComplete(const QByteArray& jpeg, const QString& fileName);
    void PictureFailed(const QString& status);
    void LinkEnded(const QString& logLine);
    void Send(int code, const QString& params = {});
    void ErrorBeep();

    const MemberContext& m_ctx;
    CamViewerKind m_kind;
    std::unique_ptr<TkivSocket> m_socket;
    std::unique_ptr<CamLinkReader> m_reader;
    QString m_ownName, m_owner, m_address;
    quint16 m_port = 0;
    QString m_status;
    bool m_wasConnected = false;
    bool m_errorHandled = false; // the connection failed; its text stays
    bool m_lostWithError = false;
    std::function<QTime()> m_clock;
};

// Reads a saved cam picture back: at most MaxCamPictureBytes, decoded within the cam limits.
// A null image when the file cannot be read or holds no picture.
QImage LoadCamPictureFile(const QString& fileName);
