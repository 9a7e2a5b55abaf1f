#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The reading and writing of command frames and the escapes of free text inside a parameter.
// Every operation works only on the text it is given; the module keeps no state.
constexpr int CMD_INVALID = 9999;

class TPar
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

    // Items between CR, LF or CR LF breaks; empty items kept, none after the last break.
    static ParamList SplitParams(const QString& paramText);

    static QString EscapeText(const QString& text);
    static QString UnescapeText(const QString& text);

    // Received bytes as text: UTF-8 when they are valid UTF-8, else Latin-1.
    static QString DecodeWire(const QByteArray& bytes);

    // One received piece: NUL ends it, the line end and leading control characters go, then
    // the command and the parameter text are read.
    static Line ParseLine(const QByteArray& piece);

    // Two blanks, the number, "<", the parameter text as given, "{pe>", CR LF; UTF-8.
    static QByteArray BuildFrame(int command, const QString& params);
};
