/*
 * Signs and checks installers with libsodium. signFile hashes the content with BLAKE2b-512, signs
 * the tag, key id and hash with Ed25519, and appends the 80-byte trailer. verifyFile reads that
 * trailer back, picks the configured key by its id, hashes everything before the trailer and
 * checks the signature. keyId, generateKeyPair, signFile and verifyFile first call ready, which
 * starts the library.
 */
#include "updater/Signature.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sodium.h>

namespace CodeSignature {
namespace {

constexpr char Magic[] = "KIVSIG01";
constexpr int MagicBytes = 8;
constexpr int HashBytes = crypto_generichash_BYTES_MAX;
constexpr qint64 PieceBytes = 64 * 1024;

static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(SecretKeyBytes == crypto_sign_SECRETKEYBYTES);
static_assert(SignatureBytes == crypto_sign_BYTES);

bool ready()
{
    // sodium_init returns 1 when it has already started, so repeated calls still count as ready;
    // only a negative value means failure.
    return sodium_init() >= 0;
}

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

// BLAKE2b-512 of the first `length` bytes of `file`, read piece by piece from its start.
std::optional<QByteArray> hashContent(QFile& file, qint64 length)
{
    if (!file.seek(0))
        return std::nullopt;
    alignas(64) crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, HashBytes);
    QByteArray piece;
    for (qint64 left = length; left > 0;) {
        piece = file.read(std::min(left, PieceBytes));
        // An empty read before `length` bytes have arrived means the file is shorter than
        // expected, so no hash is returned rather than a hash of part of it.
        if (piece.isEmpty())
            return std::nullopt;
        crypto_generichash_update(&state, bytes(piece), piece.size());
        left -= piece.size();
    }
    QByteArray hash(HashBytes, '\0');
    crypto_generichash_final(&state, bytes(hash), hash.size());
    return hash;
}

// What the signature covers: the tag, the key id and the content's hash.
QByteArray signedMessage(const QByteArray& id, const QByteArray& hash)
{
    return QByteArray(Magic, MagicBytes) + id + hash;
}

bool openRegular(QFile& file, QIODevice::OpenMode mode)
{
    const QFileInfo info(file.fileName());
    // isFile follows links, so the separate isSymLink test is what refuses a link that points to a
    // regular file.
    return info.isFile() && !info.isSymLink() && file.open(mode);
}

QByteArray readTrailer(QFile& file)
{
    const qint64 size = file.size();
    // A file shorter than the 80-byte trailer, or one whose last 80 bytes do not begin with the
    // tag, gives an empty result, which signFile reads as unsigned and verifyFile as NoTrailer.
    if (size < TrailerBytes || !file.seek(size - TrailerBytes))
        return {};
    const QByteArray trailer = file.read(TrailerBytes);
    if (trailer.size() != TrailerBytes || !trailer.startsWith(QByteArray(Magic, MagicBytes)))
        return {};
    return trailer;
}

} // namespace

QByteArray keyId(const QByteArray& publicKey)
{
    if (!ready())
        return {};
    QByteArray digest(crypto_generichash_BYTES, '\0');
    crypto_generichash(bytes(digest), digest.size(), bytes(publicKey), publicKey.size(), nullptr,
                       0);
    // The full digest is 32 bytes (BLAKE2b-256) and only its first KeyIdBytes are kept. When the
    // library did not start, the id is empty and matches no trailer.
    return digest.left(KeyIdBytes);
}

std::optional<PublisherKey> publisherKey(const QByteArray& publicKey)
{
    if (publicKey.size() != PublicKeyBytes)
        return std::nullopt;
    return PublisherKey{publicKey, keyId(publicKey)};
}

KeyPair generateKeyPair()
{
    KeyPair pair{QByteArray(PublicKeyBytes, '\0'), QByteArray(SecretKeyBytes, '\0')};
    if (!ready() || crypto_sign_keypair(bytes(pair.publicKey), bytes(pair.secretKey)) != 0)
        return {};
    return pair;
}

bool signFile(const QString& path, const QByteArray& secretKey, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!ready())
        return fail(QStringLiteral("the crypto library did not start"));
    if (secretKey.size() != SecretKeyBytes)
        return fail(QStringLiteral("the secret key is not %1 bytes").arg(SecretKeyBytes));
    QFile file(path);
    if (!openRegular(file, QIODevice::ReadWrite))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (!readTrailer(file).isEmpty())
        return fail(QStringLiteral("%1 is already signed").arg(path));

    QByteArray publicKey(PublicKeyBytes, '\0');
    // The public key is derived from the secret key, so the id in the trailer always names the key
    // that made the signature.
    crypto_sign_ed25519_sk_to_pk(bytes(publicKey), bytes(secretKey));
    const QByteArray id = keyId(publicKey);
    const qint64 length = file.size();
    const auto hash = hashContent(file, length);
    if (!hash)
        return fail(QStringLiteral("cannot read %1").arg(path));

    const QByteArray message = signedMessage(id, *hash);
    QByteArray signature(SignatureBytes, '\0');
    crypto_sign_detached(bytes(signature), nullptr, bytes(message), message.size(),
                         bytes(secretKey));
    const QByteArray trailer = QByteArray(Magic, MagicBytes) + id + signature;
    // The trailer goes after the last content byte: a 1000-byte file becomes 1080 bytes, and
    // verifyFile hashes just the first 1000.
    if (!file.seek(length) || file.write(trailer) != trailer.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

Check verifyFile(const QString& path, const QList<PublisherKey>& keys)
{
    if (keys.isEmpty())
        return Check::NoPublisherKey;
    if (!ready())
        return Check::Unreadable;
    QFile file(path);
    if (!openRegular(file, QIODevice::ReadOnly))
        return Check::Unreadable;
    const QByteArray trailer = readTrailer(file);
    if (trailer.isEmpty())
        return Check::NoTrailer;

    const QByteArray id = trailer.mid(MagicBytes, KeyIdBytes);
    // Bytes 8 to 15 of the trailer are the key id, and the remaining 64 are the signature.
    const QByteArray signature = trailer.mid(MagicBytes + KeyIdBytes);
    const auto key =
        std::find_if(keys.begin(), keys.end(), [&](const PublisherKey& k) { return k.id == id; });
    if (key == keys.end() || key->publicKey.size() != PublicKeyBytes)
        return Check::UnknownSigner;

    const auto hash = hashContent(file, file.size() - TrailerBytes);
    if (!hash)
        return Check::Unreadable;
    // The message is rebuilt with the id read from the trailer, so changing that id breaks the
    // signature check.
    const QByteArray message = signedMessage(id, *hash);
    const bool good = crypto_sign_verify_detached(bytes(signature), bytes(message), message.size(),
                                                  bytes(key->publicKey)) == 0;
    return good ? Check::Valid : Check::BadSignature;
}

void wipe(QByteArray& secret)
{
    // sodium_memzero is used because the compiler may remove plain zeroing of memory that is about
    // to be freed.
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace CodeSignature
