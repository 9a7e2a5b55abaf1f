#pragma once

#include "platform/Protector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Secrets sealed with libsodium's secretbox under a random key of this user. The key lives in
// its own file (mode 0600), made at the first protect; a blob is "KIVP1", the nonce and the
// ciphertext. Without this user's key file a blob does not open. A key file that cannot be
// read or has the wrong length opens nothing: it is set aside as "<file>.bad" (numbered when
// taken), a new key is made in its place, and the step is logged. A key file others may read
// is made the owner's alone.
class ProtectorSodium : public Protector
{
public:
    explicit ProtectorSodium(QString keyFile);
    ~ProtectorSodium() override;

    // ~/.config/KIV Messenger/protector.key (beside the settings file).

    // Empty when no key could be read or made: then nothing must be stored.
    QByteArray protect(const QString& text) override;
    std::optional<QString> unprotect(const QByteArray& blob) override;

    // Where notes on the key file go; those made before it is set follow at once.
    void setLog(std::function<void(const QString&)> log);

private:
    bool loadKey(bool create);
    bool setAside(const QString& why);
    void keepPrivate();
    void note(const QString& text);

    QString m_keyFile;
    QByteArray m_key;
    std::function<void(const QString&)> m_log;
    QStringList m_pending;
};
