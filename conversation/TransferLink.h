#pragma once

#include "core/Invitations.h"
#include "core/kivSocket.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The file transfer link, both ends, without windows: the sending side (the member who
// offered the file and listens) and the receiving side (the invited member, who connects).
//
//   receiver                          sender
//            <-- 3000 hello
//   3010 own name{p}path{p} -->
//            <-- 3011 size   (bare: the decimal size is the whole parameter text)
//            <-- 3014        (nothing was offered to that user under that path)
//   3012 ready -->           (the receiver leaves line mode right after it)
//            <-- the file's bytes, exactly the size of 3011
//   3013 received -->        (then the receiver closes the link)
//
// Sizes are 64-bit. Each side reports to the window through a FileTransferHost.

// What a transfer window does for its link. Every call comes from a socket event of the
// link's own socket (or from the link's start), on the GUI thread. TransferCompleted and
// TransferClosed are a link's last calls, and one of them comes unless the window closed the
// link itself (Close) or it never started: the window may delete the link from them, from no
// other.
class FileTransferHost
{
public:
    virtual ~FileTransferHost() = default;

    // The status bar's text.
    virtual void TransferStatus(const QString& text) = 0;
    // Bytes done of `size`: reported sent by the socket (sender) or written (receiver).
    virtual void TransferProgress(qint64 done, qint64 size) = 0;
    // Sender: every byte was reported sent; its bar goes back to 0 until 3013 arrives.
    virtual void TransferAllSent() {}
    // The exchange ended well. Sender: 3013 arrived (play esComplete and close). Receiver:
    // every byte is written and 3013 was sent (the status already reads "Transfer completed").
    virtual void TransferCompleted() = 0;
    // The link closed before the exchange completed: refused, failed, or closed by the other
    // side (the status says which).
    virtual void TransferClosed() {}
    // A line for the error log.
    virtual void TransferLog(const QString& line) = 0;
    // A socket error was reported (the windows beep).
    virtual void TransferBeep() {}
};

namespace Transfer {

// Bytes of one line read on each side of the link.
constexpr int SendReceiveSize = 8191;
constexpr int ReceiveReceiveSize = 2047;
// Bytes of file data the receiver takes from its socket at a time, at most.
constexpr int ReceiveDataPiece = 1 << 20;

// Texts of the windows, as they read.
QString ProgressText(qint64 done, qint64 size); // "<done> of <size> bytes transferred"
QString SendCaption(const QString& peer);       // "File Transfer - <peer>"
QString SendInfo(const QString& peer);          // "Transferring file(s) to …"
QString RefusedInfo(const QString& peer);       // "The user: … sent faulty file information…"
QString ReceiveCaption(const QString& sender);  // "<sender> Incoming Transfer"
QString ReceiveInfo(const QString& sender, int kind);
QString TransferCompleteText(); // "Transfer complete!" (the progress label)
QString WriteErrorText();       // "Error writing to file..." (the status when a file fails)
// The text of a socket error (the table the private chat uses too).
QString SocketErrorText(int code);

// The parameter text of 3011: the size in decimal, nothing else. Nullopt for anything but
// decimal digits (so also for a negative size) or a number beyond 64 bits.
std::optional<qint64> ReadFileSize(const QString& params);

} // namespace Transfer

// The sending side: adopts the accepted socket (in line mode, after 3010), answers the
// request and streams the file from disk as the socket drains, never holding more than a
// few pieces of it.
//   auto* link = new FileSendLink(socket, *this, this);
//   bool served = link->StartSession(params, listener.FileOffers());
class FileSendLink : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Answering,
        Refused,      // 3014 sent; waits for the receiver to close
        WaitingReady, // 3011 sent
        Sending,      // 3012 arrived; data goes out
        WaitingAck,   // every byte reported sent
        Done,         // 3013 arrived
        Ended         // closed before the end, or failed
    };

    // Bytes read from the file per piece, and the most the socket may hold unsent: the
    // socket writes one piece each time the connection takes more, so pieces of 64 KiB cost
    // a turn of the event loop for every 64 KiB and left the link idle between turns.
    static constexpr qint64 PieceSize = 512 * 1024;
    static constexpr qint64 QueueLimit = 2 * 1024 * 1024;

    // The socket stays its owner's; the link uses it and closes it.
    FileSendLink(TkivSocket* socket, FileTransferHost& host, QObject* parent = nullptr);
    ~FileSendLink() override;

    // Answers the request of 3010 (its parameter text): 3011 with the size when `offers`
    // holds that path for that user and it is a file that can be read, else 3014. True
    // when the file is served.
    bool StartSession(const QString& params, const FileOfferList& offers);

    // Closes the link and detaches from the socket; no more calls reach the host.
    void Close();

    State state() const { return m_state; }
    QString Peer() const { return m_peer; }
    QString Path() const { return m_path; }
    // What the offer showed the member (FileOffer::shown); the path when it showed nothing.
    QStringList Shown() const { return m_shown; }
    qint64 Size() const { return m_size; }
    qint64 Sent() const { return m_sent; }

private:
    void LineReceived(const QByteArray& piece);
    void ProcessCommand(int command);
    void SendFileData();
    void Pump();
    void BytesWritten(qint64 bytes);
    void TransferAcknowledged();
    void SocketStateChanged(LineSocket::State state);
    void ReportSocketError(int code);
    void Fail(const QString& status, const QString& log);
    void End(State state);
    void Status(const QString& text) { m_host.TransferStatus(text); }

    QPointer<TkivSocket> m_socket;
    FileTransferHost& m_host;
    State m_state = State::Answering;
    QString m_peer;
    QString m_path;
    QStringList m_shown;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_queued = 0; // handed to the socket
    qint64 m_sent = 0;   // reported sent
    qint64 m_before = 0; // bytes of earlier lines still unsent when the data began
    bool m_closing = false;
};

// The receiving side: its own socket connects to the sender, asks for the offered path,
// writes exactly the announced size into the receive folder and acknowledges.
//   FileReceiveLink::Request r{sender, path, kind, filesDir, ownName};
//   auto* link = new FileReceiveLink(socket, *this, this);
//   if (link->Prepare(r)) link->Connect(address, PeerDialer::PortOf(port));
class FileReceiveLink : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Idle,
        Connecting,
        Requesting, // connected, or 3010 sent
        Receiving,  // 3012 sent, line mode off
        Finished,   // every byte written, 3013 sent
        Refused,    // 3014, or the offered name cannot be used
        Failed,     // a size that cannot be read, a write error, a socket error
        Closed      // the link closed before the end
    };

    struct Request
    {
        QString sender;    // the inviter
        QString offerPath; // the path as offered; sent back in 3010
        int kind = tkImage;
        QString filesDir; // the member's Files folder
        QString ownName;  // the member's user name
        // The free space of the Files folder's disk; empty: the disk's own.
        std::function<qint64(const QString& folder)> freeSpace = {};
    };

    FileReceiveLink(TkivSocket* socket, FileTransferHost& host, QObject* parent = nullptr);
    ~FileReceiveLink() override;

    // The folder Files/<sender as a safe name>/ is made, and for a picture the target's name
    // chosen (the last part of the offered path). False, with the status "Invalid Filename,
    // connection closed" or "Error writing to file...", when that cannot be done.
    bool Prepare(const Request& request);
    // Status "Connecting to <sender>", then connects.
    void Connect(const QString& address, quint16 port);
    // Closes the link; a file partly received stays in the folder.
    void Close();

    State state() const { return m_state; }
    bool IsPackage() const { return m_request.kind != tkImage; }
    QString Folder() const { return m_folder; }
    // The file written: for a picture known after Prepare, for a package after 3011. It
    // takes this name only once whole; until then it is written as PartialFile.
    QString TargetFile() const { return m_target; }
    // The incomplete file while it is written, and the part a cut transfer left; empty
    // otherwise (nothing received, a finished or a failed write).
    QString PartialFile() const { return m_partial; }
    qint64 Size() const { return m_size; }
    qint64 Received() const { return m_received; }

private:
    void LineReceived(const QByteArray& piece);
    void ProcessCommand(int command, const QString& params, const QString& line);
    void BeginReceive(const QString& params, const QString& line);
    bool OpenTarget();
    void DropPartial();
    void WriteFailed();
    void DataAvailable();
    void Finish();
    void SocketStateChanged(LineSocket::State state);
    void ReportSocketError(int code);
    void Fail(State state, const QString& status, const QString& log);
    void Detach();

    QPointer<TkivSocket> m_socket;
    FileTransferHost& m_host;
    State m_state = State::Idle;
    Request m_request;
    QString m_folder;
    QString m_target;
    QString m_partial;
    std::unique_ptr<QFile> m_file;
    qint64 m_size = 0;
    qint64 m_received = 0;
    bool m_requested = false; // 3010 sent
    bool m_closing = false;
};
