#pragma once

#include "core/protocol/Commands.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDataMod;

// Private messages, sounds and notices through the server: the parameter texts the member
// sends, the reading of what the server relays, the message policy and the frame limit.
// Widget-free; the main window and the private message window build on it.

namespace PM {

// The longest line the server and every receiver take, its CR LF included. A longer line
// would reach the other side in pieces and end its session.
constexpr int MaxFrameBytes = 8191;

// --- What the member sends; every parameter is followed by "{p}" ---------------------------

// 1050: the text escaped (TPar::EscapeText), then the FontSpec text as given.
QString SendParams(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec);
// 1053.
QString SoundParams(const QString& partner, const QString& me, int index);
// 1055 and 1057: the sender of the refused message, then the member.
QString AnswerParams(const QString& sender, const QString& me);

// Bytes of the whole 1050 frame (UTF-8, CR LF included) and whether it fits MaxFrameBytes.
qsizetype SendFrameBytes(const QString& partner, const QString& me, const QString& text,
                         const QString& fontSpec);
bool SendFrameFits(const QString& partner, const QString& me, const QString& text,
                   const QString& fontSpec);
// How many characters of `text` from the start fit in one 1050 frame (never splitting a
// surrogate pair); text.size() when all of it fits.
qsizetype FittingPrefix(const QString& partner, const QString& me, const QString& text,
                        const QString& fontSpec);

// --- What the server relays ---------------------------------------------------------------

// A parameter text as the windows read it: any "{p}" made CR, then split into lines.
QStringList ReadParams(const QString& params);

struct Message // 1051
{
    QString addressee;
    QString sender;
    QString text;     // unescaped
    QString fontSpec; // as sent; FontSpec::Parse makes a bad one the defaults
};

struct Sound // 1054
{
    QString addressee;
    QString sender;
    int index = 0; // any number: only 0..50 plays
};

// Nullopt when a parameter is missing.
std::optional<Message> ParseMessage(const QString& params);
// Nullopt when a parameter is missing or the index is not a decimal integer.
std::optional<Sound> ParseSound(const QString& params);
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
