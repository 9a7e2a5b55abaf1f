#pragma once

#include "platform/Protector.h"

#include <QByteArray>
#include <QString>

// Secrets sealed with libsodium's secretbox under a random key of this user. The key lives in
// its own file (mode 0600), made at the first protect; a blob is "KIVP1", the nonce and the
// ciphertext. Without this user's key file a blob does not open.
class ProtectorSodium : public Protector
{
public:
    explicit ProtectorSodium(QString keyFile);
    ~ProtectorSodium() override;

    // ~/.config/KIV Messenger/protector.key (beside the settings file).

    // Empty when no key could be read or made: then nothing must be stored.
    QByteArray protect(const QString& text) override;
    std::optional<QString> unprotect(const QByteArray& blob) override;

private:
    bool loadKey(bool create);

    QString m_keyFile;
    QByteArray m_key;
};
