#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// The text frame of the server session, the room link and every peer link: two blanks, the
// command number, "<", each parameter followed by "{p}", "{pe>", CR LF. These operations work
// only on the text they are given and keep no state; the client core and the test network
// share them.

// The command of a line whose first four characters are not a number.
constexpr int CMD_INVALID = 9999;

// The longest line the server session, the room link and the peer listener take whole, its
// CR LF included; a longer one reaches them in pieces and ends the link.
constexpr int MaxFrameBytes = 8191;

class CommandFrame
{
public:
    using ParamList = QStringList;

    struct Line
    {
        int command = CMD_INVALID;
        QString params; // parameter text, each "{p}" turned into CR
    };

    // The text without one trailing CR LF (only when longer than one character).
    static QByteArray StripLineEnd(const QByteArray& text);
    static QString StripLineEnd(const QString& text);

    // The first four characters (fewer when shorter) as a decimal number with an optional
    // sign; CMD_INVALID when they are not one.
    static int CommandOf(const QString& trimmedLine);

    // The text between the first "<" and the first "{pe>", each "{p}" turned into CR.
    static QString ParamsOf(const QString& trimmedLine);
    // The same reading for a frame of other marks: between the first "<" and the first
    // `endMark`; with no "<" everything before it; with no `endMark` (or one before the "<")
    // nothing. Each "{p}" becomes `paramBreak`.
    static QString ParamsBefore(const QString& trimmedLine, QStringView endMark,
                                const QString& paramBreak);

    // Items between CR, LF or CR LF breaks; empty items kept, none after the last break.
    static ParamList SplitParams(const QString& paramText);
    // Each parameter followed by "{p}": the parameter text of a frame.
    static QString JoinParams(const QStringList& params);

    static QString EscapeText(const QString& text);
    static QString UnescapeText(const QString& text);

    // What a member types, as a parameter can carry it whole: the marks of the frames and the
    // listings ("{p}", "{pe>", "{rm}", "{re}", "{pr}", "{u}", "{ue}", "{cl}") have no escape,
    // so a word joiner (U+2060, which views draw as nothing) goes after the "{" of each one
    // typed, and of each one already so joined, which the receiving side takes off again:
    // every text comes back as typed, and one without marks is sent unchanged.
    static constexpr char16_t MarkJoiner = u'\u2060';
    static QString GuardMarks(const QString& text);
    static QString UnguardMarks(const QString& text);
    // True when GuardMarks puts a joiner after text[at].
    static bool GuardsAt(QStringView text, qsizetype at);
    // The escapes and the guard: free text (chat and message text, a room greeting) going out,
    // and coming in.
    static QString EscapeFreeText(const QString& text);
    static QString UnescapeFreeText(const QString& text);

    // Received bytes as text: UTF-8 when they are valid UTF-8, else Latin-1.
    static QString DecodeWire(const QByteArray& bytes);

    // A received piece as the dispatchers read it: NUL ends it, one trailing CR LF and the
    // leading blanks and control characters go.
    static QString PreparedLine(const QByteArray& piece);
    // The command and the parameter text of a received piece.
    static Line ParseLine(const QByteArray& piece);

    // Two blanks, the number, "<", the parameter text as given, "{pe>", CR LF; UTF-8.
    static QByteArray BuildFrame(int command, const QString& params);
};
