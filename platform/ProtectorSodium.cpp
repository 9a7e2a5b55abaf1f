#include "platform/ProtectorSodium.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace {

const QByteArray formatTag = QByteArrayLiteral("KIVP1");
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool sodiumReady()
{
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
    if (!m_key.isEmpty())
        return true;
    if (!sodiumReady())
        return false;
    QFile in(m_keyFile);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray key = in.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() != crypto_secretbox_KEYBYTES)
            return false; // damaged: never replace a key that may still open the user's blobs
        m_key = key;
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        return true;
    }
    if (!create)
        return false;

    const QString folder = QFileInfo(m_keyFile).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    QSaveFile out(m_keyFile);
    const bool written = out.open(QIODevice::WriteOnly) && out.setPermissions(ownerOnly) &&
                         out.write(key) == key.size() && out.commit();
    if (written)
        m_key = key;
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    return written;
}

QByteArray ProtectorSodium::protect(const QString& text)
{
    if (!loadKey(true))
        return {};
    QByteArray plain = text.toUtf8();
    QByteArray nonce(crypto_secretbox_NONCEBYTES, Qt::Uninitialized);
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    QByteArray sealed(crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()), bytes(plain),
                          static_cast<unsigned long long>(plain.size()), bytes(nonce),
                          bytes(m_key));
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return formatTag + nonce + sealed;
}

std::optional<QString> ProtectorSodium::unprotect(const QByteArray& blob)
{
    const qsizetype head = formatTag.size() + crypto_secretbox_NONCEBYTES;
    if (!blob.startsWith(formatTag) || blob.size() < head + qsizetype(crypto_secretbox_MACBYTES))
        return std::nullopt;
    if (!loadKey(false))
        return std::nullopt;
    const QByteArray nonce = blob.mid(formatTag.size(), crypto_secretbox_NONCEBYTES);
    const QByteArray sealed = blob.mid(head);
    QByteArray plain(sealed.size() - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes(sealed),
                                   static_cast<unsigned long long>(sealed.size()), bytes(nonce),
                                   bytes(m_key)) != 0)
        return std::nullopt;
    QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}
