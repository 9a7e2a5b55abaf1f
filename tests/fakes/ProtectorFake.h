#pragma once

#include "platform/Protector.h"

// A reversible stand-in for tests that need no crypto: protect gives "FAKE:" + the reversed
// UTF-8 bytes; unprotect opens only that form (anything else gives nullopt). The text never
// appears readably in a blob. `failProtect` makes protect return an empty blob (no key).
class ProtectorFake : public Protector
{
public:
    QByteArray protect(const QString& text) override;
    std::optional<QString> unprotect(const QByteArray& blob) override;

    bool failProtect = false;
};
