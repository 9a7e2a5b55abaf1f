#pragma once

#include "media/CamFrame.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class LineSocket;
class QFile;

// One picture's bytes as they arrive behind their line: exactly the announced count, into a
// buffer kept from picture to picture, or into a new file in save mode. No socket here, so
// any byte source can drive it.
class CamPictureReceiver
{
public:
    enum class Start
    {
        Ok,
        BadCount,  // not a number, 0, or more than MaxCamPictureBytes
        FileFailed // save mode: the picture file could not be created
    };

    CamPictureReceiver();
    ~CamPictureReceiver();

    // Begins a picture of the count in `countText`. With a folder the bytes go to a new file
    // "cam" + a unique part + ".jpg" there, else to the buffer. Anything but Ok leaves the
    // receiver idle, with the reason in ErrorString().
    Start BeginPicture(const QString& countText, const QString& saveFolder = {});
    bool Receiving() const { return m_expected > 0; }
    qint64 Expected() const { return m_expected; }
    qint64 Received() const { return m_received; }
    qint64 Missing() const { return m_expected - m_received; }

    // Takes at most Missing() of the bytes and answers how many it took.
    qint64 Append(const char* data, qint64 size);
    bool Complete() const { return Receiving() && m_received == m_expected; }
    // A write to the picture file (or the buffer) failed; the bytes are still counted, so the
    // link stays in step, and the picture is not delivered.
    bool WriteFailed() const { return m_writeFailed; }
    bool SavingToFile() const { return m_file != nullptr; }

    // Ends a complete picture: the file is closed; the counts go back to 0. The picture stays
    // in Picture() / FileName() until the next BeginPicture.
    void Finish();
    // Drops a picture that did not complete; its partial file is removed.
    void Abort();

    const QByteArray& Picture() const { return m_picture; }
    QString FileName() const { return m_fileName; }
    QString ErrorString() const { return m_error; }

private:
    QByteArray m_picture;
    std::unique_ptr<QFile> m_file;
    QString m_fileName;
    QString m_error;
    qint64 m_expected = 0;
    qint64 m_received = 0;
    bool m_writeFailed = false;
};

// The reading side of one cam link. It sets the socket up for its side (line mode, CR LF,
// CamReceiveSize, the line limit), hands every line to lineReceived as its side reads it,
// and receives the picture that a line with the picture code announces with line mode off,
// so that bytes behind the picture stay for the next line. It is the socket's only reader:
// nothing else may take its lines or raw bytes.
//   CamLinkReader reader(&socket, CamSide::Viewer);
//   reader.SetPictureCode(CAM_VIEW_IMAGE);
//   connect(&reader, &CamLinkReader::lineReceived, this, &Viewer::DoCamCommand);
//   connect(&reader, &CamLinkReader::pictureReceived, this, &Viewer::ShowPicture);
//   connect(&reader, &CamLinkReader::linkEnded, this, &Viewer::LogAndClose);
class CamLinkReader : public QObject
{
    Q_OBJECT
public:
    CamLinkReader(LineSocket* socket, CamSide side, QObject* parent = nullptr);
    ~CamLinkReader() override;

    // The code whose line announces a picture (CAM_VIEW_IMAGE at a viewer, CAM_IMAGE at a
    // cam server); 0, the default, for a side that receives no pictures.
    void SetPictureCode(int code) { m_pictureCode = code; }
    // Save mode: each picture into a new file in `folder`; empty for the buffer. A change
    // takes effect with the next picture.
    void SetSaveFolder(const QString& folder) { m_saveFolder = folder; }
    QString SaveFolder() const { return m_saveFolder; }

    bool ReceivingPicture() const { return m_receiver.Receiving(); }
    const CamPictureReceiver& Receiver() const { return m_receiver; }
    CamSide Side() const { return m_side; }

    static QString BadCountLogLine(const QString& params);
    static QString FileFailedLogLine(const QString& reason);

signals:
    // A line while the socket is connected; picture announcements are not handed on.
    void lineReceived(int code, const QString& params);
    // A complete picture, line mode already back on: the bytes (memory) or the file's name
    // (save mode). The buffer is reused for the next picture.
    void pictureReceived(const QByteArray& jpeg, const QString& fileName);
    // A complete picture whose bytes could not be kept: "Error writing to file..." or
    // "Error writing to stream...". The link goes on.
    void pictureFailed(const QString& status);
    // The reader closed the link (a picture count it does not take, a picture file it could
    // not create); the line for the error log.
    void linkEnded(const QString& logLine);

private:
    void TakeLine(const QByteArray& piece);
    void TakeRaw();
    void SocketStateChanged();
    void EndLink(const QString& logLine);

    QPointer<LineSocket> m_socket;
    CamSide m_side;
    int m_pictureCode = 0;
    QString m_saveFolder;
    CamPictureReceiver m_receiver;
};

// Writes one frame while the socket is connected (nothing otherwise, which is no failure).
// False when the frame could not be queued: the caller logs and closes the link.
bool SendCamFrame(LineSocket& socket, int code, const QString& params = {});
// The frame with the picture's byte count and then the picture's bytes, back to back. An
// empty picture is never announced: false, nothing written.
bool SendCamPicture(LineSocket& socket, int code, const QByteArray& jpeg);
