#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The chat link between two private chat windows: the parameter texts each side sends, the
// reading of what the partner sends, the frame limit and the texts of socket errors.
// Widget-free; the private chat window builds on it.

namespace PChat {

// One read of the chat link takes at most this many bytes: a longer line would reach the
// partner in pieces and end the link, so every frame sent must fit, its CR LF included.
constexpr int ReceiveSize = 5119;

// --- What the member sends; every parameter is followed by "{p}" ---------------------------

// 3003: partner, own name, the text escaped (TPar::EscapeText), the FontSpec text as given.
QString TextParams(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec);
// 3004: partner, own name, the sound index.
QString SoundParams(const QString& partner, const QString& me, int index);

// Bytes of the whole 3003 frame (UTF-8, CR LF included), and whether it fits ReceiveSize.
qsizetype TextFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec);
bool TextFrameFits(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec);
// Bytes that `text` adds to a frame once escaped.
qsizetype EscapedBytes(QStringView text);
// How many characters from the start of `text` escape into at most `bytes` bytes; a
// surrogate pair is never split.
qsizetype FittingChars(QStringView text, qsizetype bytes);

// --- What the partner sends ----------------------------------------------------------------

// A parameter text as the window reads it: any "{p}" made CR, then split into lines.
QStringList ReadParams(const QString& params);

struct Text // 3003
{
    QString addressee;
    QString sender;
    QString text;     // unescaped
    QString fontSpec; // as sent; reading it never fails
};
// Nullopt when a parameter is missing.
std::optional<Text> ReadText(const QString& params);

struct Sound // 3004
{
    QString addressee;
    QString sender;
    int index = 0; // any number: an index outside the table plays nothing
};
// Nullopt when a parameter is missing or the index is not a decimal number.
std::optional<Sound> ReadSound(const QString& params);

struct VoiceInvitation // 3051
{
    QString port;             // the partner's listen port, as sent
    std::optional<int> token; // nullopt when it is missing or not a number
};
VoiceInvitation ReadVoiceInvitation(const QString& params);

// --- Socket errors -------------------------------------------------------------------------

// What the member reads for a Winsock error code.
QString ErrorText(int code);
// The error log's line: "Private Chat Error " + code + " : " + ErrorText(code).
QString ErrorLogLine(int code);

} // namespace PChat
