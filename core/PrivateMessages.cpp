/*
 * Builds the member's answers to private messages, sizes an outgoing 1050 frame, finds the user a
 * relayed notice names and judges a sender's message or sound. MessageVerdict or SoundVerdict
 * gives a Verdict, and AnswerCommand turns it into the command sent back to the server, or none
 * for Deliver.
 */
#include "core/PrivateMessages.h"

#include "core/DataUnit.h"
#include "core/MessageParams.h"
#include "core/ParserModule.h"

namespace PM {

QString AnswerParams(const QString& sender, const QString& me)
{
    return TPar::JoinParams({sender, me});
}

qsizetype SendFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec)
{
    return TextMessageFrameBytes(SRV_PM_SEND, partner, me, text, fontSpec);
}

std::optional<QString> UserOf(int code, const QString& params)
{
    // The index of the named user: 0 for the offline notice, 1 for the other four. With
    // ["x","anna"] and SRV_PM, "anna" is returned; a single parameter gives nullopt.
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
    // msAll and every unlisted value land here and deliver.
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
