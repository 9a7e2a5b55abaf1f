#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The installer's code signature: a fixed trailer appended to the file.
//
//   [ content ... ][ "KIVSIG01" (8) ][ key id (8) ][ Ed25519 signature (64) ]
//
// The key id is the first 8 bytes of BLAKE2b-256 of the publisher's public key. The signature
// covers the magic tag, the key id and BLAKE2b-512 of the content, so nothing in the trailer can
// be swapped without breaking it. The content is hashed in pieces, never read whole.
namespace CodeSignature {

constexpr int PublicKeyBytes = 32;
constexpr int SecretKeyBytes = 64;
constexpr int KeyIdBytes = 8;
constexpr int SignatureBytes = 64;
constexpr int TrailerBytes = 8 + KeyIdBytes + SignatureBytes;

// A publisher's public key as configured for the updater.
struct PublisherKey
{
    QByteArray publicKey; // PublicKeyBytes raw bytes
    QByteArray id;        // KeyIdBytes, derived from publicKey
};

enum class Check
{
    Valid,
    NoPublisherKey, // nothing configured: every file is refused
    Unreadable,     // missing, not a regular file, or a read error
    NoTrailer,      // too short, or the trailer's tag is missing
    UnknownSigner,  // signed with a key that is not configured
    BadSignature,   // the content or the trailer was changed
};

struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
};

QByteArray keyId(const QByteArray& publicKey);
std::optional<PublisherKey> publisherKey(const QByteArray& publicKey);
KeyPair generateKeyPair();

// Appends the trailer to `path`; false with `error` set when the file cannot be signed.
bool signFile(const QString& path, const QByteArray& secretKey, QString* error = nullptr);
Check verifyFile(const QString& path, const QList<PublisherKey>& keys);

// Wipes a secret from memory before it is released.
void wipe(QByteArray& secret);

} // namespace CodeSignature
