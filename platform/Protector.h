#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Per-user protection of secrets kept among the settings (password, authentication code).
// The protected form never holds the text readably and opens only with this user's key.
class Protector
{
public:
    virtual ~Protector() = default;
    virtual QByteArray protect(const QString& text) = 0;
    // nullopt when the blob is not ours (another user's key, damaged, unknown format).
    virtual std::optional<QString> unprotect(const QByteArray& blob) = 0;
};
