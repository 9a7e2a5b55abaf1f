/*
 * Seals and opens secrets with libsodium's secretbox under one per-user key. The key is read from
 * its key file, or made there, on first use, cached in m_key and wiped when the object is
 * destroyed. protect and unprotect both go through loadKey, and only protect may create a key.
 * Trouble with the key file goes through note, which queues messages until setLog gives them
 * somewhere to go.
 */
#include "platform/ProtectorSodium.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <utility>

namespace {

const QByteArray formatTag = QByteArrayLiteral("KIVP1");
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool sodiumReady()
{
    // sodium_init returns a negative value only on failure (1 when already initialised), and the
    // static makes it run once per process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

auto bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

ProtectorSodium::ProtectorSodium(QString keyFile) : m_keyFile(std::move(keyFile)) {}

ProtectorSodium::~ProtectorSodium()
{
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), static_cast<size_t>(m_key.size()));
}

bool ProtectorSodium::loadKey(bool create)
{
    // A key already loaded is reused, so after a successful load the file is not read again.
    if (!m_key.isEmpty())
        return true;
    if (!sodiumReady())
        return false;
    QFile in(m_keyFile);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            if (!setAside(QStringLiteral("cannot be read")))
                return false;
        } else {
            // One byte more than a key is read so that an over-long file shows as the wrong
            // length: a 40-byte file yields 33 bytes, not 32.
            QByteArray key = in.read(crypto_secretbox_KEYBYTES + 1);
            in.close();
            if (key.size() == crypto_secretbox_KEYBYTES) {
                m_key = key;
                sodium_memzero(key.data(), static_cast<size_t>(key.size()));
                keepPrivate();
                return true;
            }
            sodium_memzero(key.data(), static_cast<size_t>(key.size()));
            // A key of another length opens no blob: it is kept aside, never overwritten.
            if (!setAside(QStringLiteral("has the wrong length")))
                return false;
        }
    }
    // Opening never makes a key, since a fresh one could not open any blob sealed before.
    if (!create)
        return false;

    const QString folder = QFileInfo(m_keyFile).absolutePath();
    // The folder is made private only when it is created here; an existing folder keeps its mode.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    // m_key is set only after the file is written, so a key that was not saved is never used for
    // sealing.
    const bool written = ReplaceFile(m_keyFile, key, ownerOnly);
    if (written)
        m_key = key;
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    return written;
}

// A key others may read (a copy restored from elsewhere, a changed umask) is made the owner's
// alone, as it is made; it stays the key, so that what it sealed still opens.
void ProtectorSodium::keepPrivate()
{
    const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Nothing is done when no group or other bit is set; when the change of mode fails, the key is
    // still used and a note says so.
    if (!(QFile::permissions(m_keyFile) & others))
        return;
    if (QFile::setPermissions(m_keyFile, ownerOnly))
        note(QStringLiteral("Protected values: the key file \"%1\" could be read by others; "
                            "it is now the owner's alone")
                 .arg(m_keyFile));
    else
        note(QStringLiteral("Protected values: the key file \"%1\" can be read by others and "
                            "cannot be made private")
                 .arg(m_keyFile));
}

bool ProtectorSodium::setAside(const QString& why)
{
    QString aside = m_keyFile + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = m_keyFile + QStringLiteral(".bad") + QString::number(n);
    if (!QFile::rename(m_keyFile, aside)) {
        note(QStringLiteral("Protected values: the key file \"%1\" %2 and cannot be set aside; "
                            "nothing can be protected")
                 .arg(m_keyFile, why));
        return false;
    }
    note(QStringLiteral("Protected values: the key file \"%1\" %2; kept as \"%3\", a new key "
                        "is made")
             .arg(m_keyFile, why, aside));
    return true;
}

void ProtectorSodium::note(const QString& text)
{
    if (m_log)
        m_log(text);
    else
        m_pending << text;
}

void ProtectorSodium::setLog(std::function<void(const QString&)> log)
{
    m_log = std::move(log);
    if (!m_log)
        return;
    // The queue is emptied before it is replayed; setting an empty function leaves queued notes
    // waiting.
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& text : pending)
        m_log(text);
}

QByteArray ProtectorSodium::protect(const QString& text)
{
    if (!loadKey(true))
        return {};
    QByteArray plain = text.toUtf8();
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    // A fresh random nonce on each call means that sealing the same text twice gives different
    // blobs.
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    QByteArray sealed(crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()), bytes(plain),
                          static_cast<unsigned long long>(plain.size()), bytes(nonce),
                          bytes(m_key));
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    // The layout is a 5-byte tag, a 24-byte nonce, then the 16-byte MAC and a ciphertext as long
    // as the UTF-8 text: "abc" gives 5 + 24 + 16 + 3 = 48 bytes.
    return formatTag + nonce + sealed;
}

std::optional<QString> ProtectorSodium::unprotect(const QByteArray& blob)
{
    const qsizetype head = formatTag.size() + crypto_secretbox_NONCEBYTES;
    // The shape is checked before the key is loaded; the shortest valid blob, holding empty text,
    // is 5 + 24 + 16 = 45 bytes.
    if (!blob.startsWith(formatTag) || blob.size() < head + qsizetype(crypto_secretbox_MACBYTES))
        return std::nullopt;
    if (!loadKey(false))
        return std::nullopt;
    const QByteArray nonce = blob.mid(formatTag.size(), crypto_secretbox_NONCEBYTES);
    const QByteArray sealed = blob.mid(head);
    QByteArray plain(sealed.size() - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // Opening fails on a wrong key or on any altered byte, and then nothing is returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes(sealed),
                                   static_cast<unsigned long long>(sealed.size()), bytes(nonce),
                                   bytes(m_key)) != 0)
        return std::nullopt;
    QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}
