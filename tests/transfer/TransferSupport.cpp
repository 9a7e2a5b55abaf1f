/*
 * Helpers shared by the transfer tests. Wire plays the far end of a link: it appends whatever its
 * socket delivers while reading is on, notes a disconnect, and polls its waits through kivWaitFor.
 * MakeZip builds an archive in memory with libzip for the unpacker to read, and PatchDeclaredSize
 * then edits the size fields in its headers. The remaining helpers give seeded random bytes, write
 * and read whole files, and list a tree in a fixed order.
 */
#include "TransferSupport.h"

#include "core/ParserModule.h"
#include "fakes/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <zip.h>

Wire::Wire(QTcpSocket* socket) : m_socket(socket)
{
    // m_context is the connection context, so both connections end when the Wire is destroyed and
    // never call into a dead object.
    QObject::connect(socket, &QTcpSocket::readyRead, &m_context, [this] { take(); });
    QObject::connect(socket, &QTcpSocket::disconnected, &m_context, [this] {
        // The last bytes are read before the close is noted, so nothing that arrived before the
        // disconnect is lost.
        take();
        m_closed = true;
    });
    // Picks up bytes that arrived before the Wire was built.
    take();
}

void Wire::take()
{
    // A deleted socket reads as null through QPointer. While reading is off, bytes stay in the
    // socket's buffer until setReading(true).
    if (m_socket && m_reading)
        m_in += m_socket->readAll();
}

void Wire::setReading(bool on)
{
    m_reading = on;
    take();
}

void Wire::send(const QByteArray& bytes)
{
    m_socket->write(bytes);
    // Flush hands the bytes to the system at once instead of waiting for the event loop.
    m_socket->flush();
}

bool Wire::waitFor(qsizetype bytes, int timeoutMs)
{
    return kivWaitFor([&] { return m_in.size() >= bytes; }, timeoutMs);
}

bool Wire::waitForTail(const QByteArray& tail, int timeoutMs)
{
    return kivWaitFor([&] { return m_in.endsWith(tail); }, timeoutMs);
}

bool Wire::waitClosed(int timeoutMs)
{
    return kivWaitFor(
        [&] {
            // The wire counts as closed once any of these holds: the disconnect was seen, the
            // socket was deleted, or it is unconnected.
            return m_closed || !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

QByteArray Frame(int command, const QString& params)
{
    return TPar::BuildFrame(command, params);
}

QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    // The same seed gives the same bytes, so a test can build its expected data again;
    // bounded(256) yields 0 to 255.
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ListTree(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        names << base.relativeFilePath(it.next());
    // Sorting makes the list independent of directory order, so lists can be compared directly.
    names.sort();
    return names;
}

QByteArray MakeZip(const QList<ZipEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The extra reference keeps the buffer source alive after zip_close, so the finished archive
    // can be read back from it.
    zip_source_keep(buffer);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const ZipEntry& entry : entries) {
        // libzip copies the data when the archive is closed, so the bytes must outlive it.
        zip_source_t* data =
            zip_source_buffer(za, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        // ZIP_FL_ENC_RAW stores the name bytes as given, which lets tests build names that are not
        // UTF-8.
        const zip_int64_t index = zip_file_add(za, entry.name.constData(), data, ZIP_FL_ENC_RAW);
        zip_set_file_compression(za, zip_uint64_t(index),
                                 entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (entry.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             *entry.unixMode << 16);
    }
    zip_close(za);
    QByteArray bytes;
    zip_stat_t st;
    // The kept source now holds the finished archive; its whole size is read in one call.
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(qsizetype(st.size));
        zip_source_read(buffer, bytes.data(), st.size);
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

namespace {

quint16 Le16(const QByteArray& b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

void PutLe32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

void PatchDeclaredSize(QByteArray& zip, const QByteArray& name, quint32 size)
{
    // A local header has its uncompressed size at +22, name length at +26 and name at +30. A
    // central header has them at +24, +28 and +46. Every offset is tried, so both copies of each
    // matching name are patched.
    for (qsizetype at = 0; at + 46 <= zip.size(); ++at) {
        if (zip.mid(at, 4) == QByteArray("PK\x03\x04", 4) &&
            zip.mid(at + 30, Le16(zip, at + 26)) == name)
            PutLe32(zip, at + 22, size);
        if (zip.mid(at, 4) == QByteArray("PK\x01\x02", 4) &&
            zip.mid(at + 46, Le16(zip, at + 28)) == name)
            PutLe32(zip, at + 24, size);
    }
}
