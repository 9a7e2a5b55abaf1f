#pragma once

#include "core/protocol/Commands.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDataMod;

// Private messages, sounds and notices through the server: the answers the member sends,
// the user a relayed notice names and the message policy. Widget-free; the main window and
// the private message window build on it.

namespace PM {

// --- What the member sends ---------------------------------------------------------------
// A message and a sound are written as every text and sound between two members are
// (core/MessageParams.h); what is left here is the server's own.

// 1055 and 1057: the sender of the refused message, then the member.
QString AnswerParams(const QString& sender, const QString& me);
// Bytes of the whole 1050 frame (UTF-8, CR LF included).
qsizetype SendFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec);

// --- What the server relays ---------------------------------------------------------------

// The user a notice names: parameter 0 of 1052, parameter 1 of 1051, 1054, 1056 and 1058.
// Nullopt for another code or when that parameter is missing.
std::optional<QString> UserOf(int code, const QString& params);

// --- The policy -----------------------------------------------------------------------------

enum class Verdict
{
    Deliver,
    Block,  // answered with SRV_PM_BLOCK, dropped
    Refuse, // answered with SRV_PM_REFUSE, dropped
};

// Message policy values: 0 accepts all, 1 only friends, 2 none; any other value is taken as 0.
enum MsgStatus : int
{
    msAll = 0,
    msFriends = 1,
    msNone = 2,
};

// A private message: the blocked list first, whatever the policy; then the policy.
Verdict MessageVerdict(const TDataMod& lists, int msgStatus, const QString& sender);
// A sound passes every policy; only the blocked list stops it.
Verdict SoundVerdict(const TDataMod& lists, const QString& sender);
// The answer to the server for a refused message or sound; nullopt for Deliver.
std::optional<int> AnswerCommand(Verdict verdict);

} // namespace PM
