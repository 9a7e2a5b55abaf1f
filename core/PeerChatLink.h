#pragma once

#include <QString>

#include <optional>

// The chat link between two private chat windows: its frame limit, the reading of the voice
// invitation and the texts of socket errors. Texts and sounds are written and read as every
// text and sound between two members are (core/MessageParams.h). Widget-free; the private
// chat window builds on it.

namespace PChat {

// One read of the chat link takes at most this many bytes: a longer line would reach the
// partner in pieces and end the link, so every frame sent must fit, its CR LF included.
constexpr int ReceiveSize = 5119;

// Bytes of the whole 3003 frame (UTF-8, CR LF included).
qsizetype TextFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec);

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
