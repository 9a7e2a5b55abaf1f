/*
 * Helpers for the private chat link. They give the byte size of a PEER_TEXT frame, read a voice
 * invitation's port and optional token, and turn a socket error code into the text shown to the
 * member and the line written to the error log.
 */
#include "core/PeerChatLink.h"

#include "core/MessageParams.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"

namespace PChat {

qsizetype TextFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec)
{
    return TextMessageFrameBytes(PEER_TEXT, partner, me, text, fontSpec);
}

VoiceInvitation ReadVoiceInvitation(const QString& params)
{
    const QStringList p = ReadParams(params);
    VoiceInvitation invitation;
    // With no parameters at all, the port is an empty string.
    invitation.port = p.value(0);
    // The token is set only when a third parameter exists and reads as a decimal number. Otherwise
    // the invitation keeps its default token.
    if (p.size() > 2) {
        bool ok = false;
        const int token = p[2].trimmed().toInt(&ok, 10);
        if (ok)
            invitation.token = token;
    }
    return invitation;
}

QString ErrorText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Undetermined Winsock Error");
    case 10053:
        return QStringLiteral("User is behind a firewall...connection aborted");
    case 10060:
        return QStringLiteral("User is not online...");
    case 10061:
        return QStringLiteral("User is behind a firewall...connection refused");
    default:
        // Any other code, for example 10054, gives "Winsock Error 10054 : " followed by
        // LineSocket's description of that code.
        return QStringLiteral("Winsock Error ") + QString::number(code) + QStringLiteral(" : ") +
               LineSocket::WinsockDescription(code);
    }
}

QString ErrorLogLine(int code)
{
    // The code appears twice. For example, 10061 gives "Private Chat Error 10061 : User is behind
    // a firewall...connection refused".
    return QStringLiteral("Private Chat Error ") + QString::number(code) + QStringLiteral(" : ") +
           ErrorText(code);
}

} // namespace PChat
