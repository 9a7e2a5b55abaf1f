#include "core/PeerChatLink.h"

#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "core/protocol/Commands.h"

namespace PChat {

namespace {

const QString P = QStringLiteral("{p}");

// UTF-8 bytes of the code point starting at text[i] once escaped; *units is how many UTF-16
// units it takes. A lone surrogate is written as "?", as QString::toUtf8 does.
qsizetype escapedCost(QStringView text, qsizetype i, qsizetype* units)
{
    const char16_t c = text[i].unicode();
    *units = 1;
    if (c == u'\r' || c == u'\n' || c == u',')
        return 3; // "{r}", "{n}", "{c}"
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    if (QChar::isSurrogate(c))
        return 1;
    return 3;
}

std::optional<int> decimal(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString TextParams(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec)
{
    return TPar::JoinParams({partner, me, TPar::EscapeText(text), fontSpec});
}

QString SoundParams(const QString& partner, const QString& me, int index)
{
    return TPar::JoinParams({partner, me, QString::number(index)});
}

qsizetype EscapedBytes(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        bytes += escapedCost(text, i, &units);
        i += units;
    }
    return bytes;
}

qsizetype FittingChars(QStringView text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        const qsizetype cost = escapedCost(text, i, &units);
        if (used + cost > bytes)
            break;
        used += cost;
        i += units;
    }
    return i;
}

qsizetype TextFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec)
{
    // The frame without the text, plus what the text adds: no copy of a long text is made.
    return TPar::BuildFrame(PEER_TEXT, TextParams(partner, me, QString(), fontSpec)).size() +
           EscapedBytes(text);
}

bool TextFrameFits(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec)
{
    return TextFrameBytes(partner, me, text, fontSpec) <= ReceiveSize;
}

QStringList ReadParams(const QString& params)
{
    QString text = params;
    text.replace(P, QStringLiteral("\r"));
    return TPar::SplitParams(text);
}

std::optional<Text> ReadText(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 4)
        return std::nullopt;
    return Text{p[0], p[1], TPar::UnescapeText(p[2]), p[3]};
}

std::optional<Sound> ReadSound(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 3)
        return std::nullopt;
    const std::optional<int> index = decimal(p[2]);
    if (!index)
        return std::nullopt;
    return Sound{p[0], p[1], *index};
}

VoiceInvitation ReadVoiceInvitation(const QString& params)
{
    const QStringList p = ReadParams(params);
    VoiceInvitation invitation;
    invitation.port = p.value(0);
    if (p.size() > 2)
        invitation.token = decimal(p[2]);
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
        return QStringLiteral("Winsock Error ") + QString::number(code) + QStringLiteral(" : ") +
               LineSocket::WinsockDescription(code);
    }
}

QString ErrorLogLine(int code)
{
    return QStringLiteral("Private Chat Error ") + QString::number(code) + QStringLiteral(" : ") +
           ErrorText(code);
}

} // namespace PChat
