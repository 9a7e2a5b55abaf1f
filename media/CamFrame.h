#pragma once

#include "core/protocol/CamCodes.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>

// The cam links' line: two blanks, a four-digit code, "<", the parameter text, ">", CR LF.
// Nothing in it is escaped; a parameter list is items each followed by "{p}", a count is a
// bare decimal number. A picture (its byte count announced by CAM_IMAGE or CAM_VIEW_IMAGE)
// follows its line as raw JPEG bytes. The codes are in core/protocol/CamCodes.h.

struct CamCodeEntry
{
    int code;
    const char* name;
};

// Every code of the vocabulary with its name, in code order.
std::span<const CamCodeEntry> CamCodes();
// The name of a code ("CAM_HELLO"); empty for a number outside the vocabulary.
QString CamCodeName(int code);

// Which reader reads a line: the private cam server turns "{p}" into CR LF, takes an empty
// line as an unknown code and reads a view request's name up to the first ",".
enum class CamSide
{
    Publisher,
    Viewer,
    PrivateServer
};

// Bytes of one read on every cam link; longer lines arrive in pieces of this size.
constexpr int CamReceiveSize = 2047;
// Longest line without a line end that each side keeps.
constexpr int CamLineLimit = 65536;
constexpr int PrivateCamLineLimit = 1024;

struct CamLine
{
    int code = 9999; // CMD_INVALID when the first four characters are not a number
    QString params;  // "{p}" already replaced
};

// Two blanks, the code, "<", the parameter text as given, ">", CR LF; UTF-8.
QByteArray BuildCamFrame(int code, const QString& params = {});

// The text without one trailing CR LF (only when longer than one character).
QByteArray CamStripLineEnd(const QByteArray& text);
// The first four characters (fewer when shorter) as a decimal number, else CMD_INVALID.
int CamCommandOf(const QString& trimmedLine);
// Between the first "<" and the first ">"; with no "<" everything before the first ">";
// with no ">" (or one before the "<") nothing. "{p}" becomes CR, or CR LF at the private
// cam server.
QString CamParamsOf(const QString& trimmedLine, CamSide side);

// One piece as the side reads it: a NUL ends it, one CR LF and the leading blanks and
// control characters go, then code and parameters. Nullopt for a line that is now empty at
// the publisher or a viewer (ignored there); the private cam server gets CMD_INVALID.
std::optional<CamLine> ReadCamLine(const QByteArray& piece, CamSide side);

// The private cam server's reading of a view request's parameter text: every "," is a
// line break too, the first line is the viewer's name. Nullopt when there is no line (the
// connection is then closed).
std::optional<QString> CamViewerNameOf(const QString& params);

// A bare decimal count (a viewer count): digits only, nothing around them; nullopt
// otherwise or when it does not fit.
std::optional<qint64> ReadCamCount(const QString& params);
// A picture's byte count: a count from 1 to MaxCamPictureBytes; nullopt for anything else.
std::optional<qint64> ReadCamPictureBytes(const QString& params);
