#pragma once

#include "conversation/TransferLink.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <functional>
#include <optional>

// What a transfer window would have shown and done.
class RecordingHost : public FileTransferHost
{
public:
    void TransferStatus(const QString& text) override { statuses << text; }
    void TransferProgress(qint64 done, qint64 size) override
    {
        progress << QPair<qint64, qint64>(done, size);
        if (onProgress)
            onProgress();
    }
    void TransferAllSent() override { ++allSent; }
    void TransferCompleted() override { ++completed; }
    void TransferClosed() override
    {
        ++closed;
        if (onClosed)
            onClosed();
    }
    void TransferLog(const QString& line) override { logs << line; }
    void TransferBeep() override { ++beeps; }

    QString status() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    bool ended() const { return completed + closed > 0; }

    QStringList statuses;
    QList<QPair<qint64, qint64>> progress;
    QStringList logs;
    int allSent = 0;
    int completed = 0;
    int closed = 0;
    int beeps = 0;
    std::function<void()> onProgress;
    std::function<void()> onClosed; // may delete the link, as a window may
};

// The far end of a link as a plain socket: what it reads is kept, byte for byte.
class Wire
{
public:
    explicit Wire(QTcpSocket* socket);

    void send(const QByteArray& bytes);
    QByteArray received() const { return m_in; }
    // Waits until at least `bytes` have been read.
    bool waitFor(qsizetype bytes, int timeoutMs = 10000);
    // Waits until what was read ends with `tail`.
    bool waitForTail(const QByteArray& tail, int timeoutMs = 10000);
    bool waitClosed(int timeoutMs = 10000);
    void setReading(bool on);
    QTcpSocket* socket() const { return m_socket; }

private:
    void take();

    QObject m_context; // ends the connections to the socket with the wire
    QPointer<QTcpSocket> m_socket;
    QByteArray m_in;
    bool m_reading = true;
    bool m_closed = false;
};

QByteArray Frame(int command, const QString& params);
QByteArray RandomBytes(qsizetype size, quint32 seed);
bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Every file and folder below `root`, relative, sorted ("a", "a/b.txt").
QStringList ListTree(const QString& root);

// A zip archive made by libzip, for the unpacker to read.
struct ZipEntry
{
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    std::optional<quint32> unixMode; // stored as the entry's unix attributes
};
QByteArray MakeZip(const QList<ZipEntry>& entries);

// Sets the uncompressed size of every stored entry named `name`, in its local and its
// central header, leaving the data as it is.
void PatchDeclaredSize(QByteArray& zip, const QByteArray& name, quint32 size);
