#include "core/PrivateMessages.h"

#include "core/DataUnit.h"
#include "core/ParserModule.h"

namespace PM {

namespace {

const QString P = QStringLiteral("{p}");

} // namespace

QString SendParams(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec)
{
    return TPar::JoinParams({partner, me, TPar::EscapeText(text), fontSpec});
}

QString SoundParams(const QString& partner, const QString& me, int index)
{
    return TPar::JoinParams({partner, me, QString::number(index)});
}

QString AnswerParams(const QString& sender, const QString& me)
{
    return TPar::JoinParams({sender, me});
}

qsizetype SendFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec)
{
    return TPar::BuildFrame(SRV_PM_SEND, SendParams(partner, me, text, fontSpec)).size();
}

bool SendFrameFits(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec)
{
    return SendFrameBytes(partner, me, text, fontSpec) <= MaxFrameBytes;
}

qsizetype FittingPrefix(const QString& partner, const QString& me, const QString& text,
                        const QString& fontSpec)
{
    if (SendFrameFits(partner, me, text, fontSpec))
        return text.size();
    // The frame grows with every character, so the longest fitting prefix is found by halving.
    qsizetype lo = 0; // fits (an empty text is assumed to)
    qsizetype hi = text.size(); // does not fit
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (SendFrameFits(partner, me, text.left(mid), fontSpec))
            lo = mid;
        else
            hi = mid;
    }
    if (lo > 0 && text.at(lo - 1).isHighSurrogate())
        --lo;
    return lo;
}

QStringList ReadParams(const QString& params)
{
    QString text = params;
    text.replace(P, QStringLiteral("\r"));
    return TPar::SplitParams(text);
}

std::optional<Message> ParseMessage(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 4)
        return std::nullopt;
    return Message{p[0], p[1], TPar::UnescapeText(p[2]), p[3]};
}

std::optional<Sound> ParseSound(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 3)
        return std::nullopt;
    bool ok = false;
    const int index = p[2].trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return Sound{p[0], p[1], index};
}

std::optional<QString> UserOf(int code, const QString& params)
{
    int at = 1;
    switch (code) {
    case SRV_PM_OFFLINE:
        at = 0;
        break;
    case SRV_PM:
    case SRV_SOUND:
    case SRV_BLOCKED_NOTICE:
    case SRV_REFUSED_NOTICE:
        break;
    default:
        return std::nullopt;
    }
    const QStringList p = ReadParams(params);
    if (p.size() <= at)
        return std::nullopt;
    return p[at];
}

Verdict MessageVerdict(const TDataMod& lists, int msgStatus, const QString& sender)
{
    if (lists.IsBlocked(sender))
        return Verdict::Block;
    switch (msgStatus) {
    case msFriends:
        return lists.IsFriend(sender) ? Verdict::Deliver : Verdict::Refuse;
    case msNone:
        return Verdict::Refuse;
    default:
        return Verdict::Deliver;
    }
}

Verdict SoundVerdict(const TDataMod& lists, const QString& sender)
{
    return lists.IsBlocked(sender) ? Verdict::Block : Verdict::Deliver;
}

std::optional<int> AnswerCommand(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Block:
        return SRV_PM_BLOCK;
    case Verdict::Refuse:
        return SRV_PM_REFUSE;
    case Verdict::Deliver:
        break;
    }
    return std::nullopt;
}

} // namespace PM
