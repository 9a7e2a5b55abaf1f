#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A text and a sound between two members carry the same parameters on the server (1050 and
// 1051, 1053 and 1054) and on a private chat link (3003, 3004): the addressee, the sender,
// then the escaped text and the FontSpec, or the sound's index. One writer and one reader for
// both; every parameter is followed by "{p}".

struct TextMessage
{
    QString addressee;
    QString sender;
    QString text;     // unescaped
    QString fontSpec; // as sent; FontSpec::Parse makes a bad one the defaults
};

struct SoundMessage
{
    QString addressee;
    QString sender;
    int index = 0; // any number: only 0..50 plays
};

// The text escaped with its marks guarded (TPar::EscapeFreeText), the FontSpec text as given.
QString TextMessageParams(const QString& addressee, const QString& sender, const QString& text,
                          const QString& fontSpec);
QString SoundMessageParams(const QString& addressee, const QString& sender, int index);

// Bytes of the whole frame of a text message (UTF-8, CR LF included), counted without a copy
// of the text.
qsizetype TextMessageFrameBytes(int command, const QString& addressee, const QString& sender,
                                const QString& text, const QString& fontSpec);

// A parameter text as the handlers read it: any "{p}" made CR, then split into lines.
QStringList ReadParams(const QString& params);

// Nullopt when a parameter is missing.
std::optional<TextMessage> ReadTextMessage(const QString& params);
// Nullopt when a parameter is missing or the index is not a decimal number.
std::optional<SoundMessage> ReadSoundMessage(const QString& params);
