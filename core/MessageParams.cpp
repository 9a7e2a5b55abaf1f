/*
 * Builds and reads the parameter texts of the member-to-member text and sound messages. The
 * writers join their fields with TPar::JoinParams, escaping only the free text. The readers turn
 * each "{p}" into CR, split with TPar::SplitParams, and refuse a message that has too few fields.
 */
#include "core/MessageParams.h"

#include "core/FrameFit.h"
#include "core/ParserModule.h"

QString TextMessageParams(const QString& addressee, const QString& sender, const QString& text,
                          const QString& fontSpec)
{
    return TPar::JoinParams({addressee, sender, TPar::EscapeFreeText(text), fontSpec});
}

QString SoundMessageParams(const QString& addressee, const QString& sender, int index)
{
    return TPar::JoinParams({addressee, sender, QString::number(index)});
}

qsizetype TextMessageFrameBytes(int command, const QString& addressee, const QString& sender,
                                const QString& text, const QString& fontSpec)
{
    // The frame is built with an empty text, so its size counts everything except the text; the
    // text's escaped byte count is then added on top.
    return TPar::BuildFrame(command, TextMessageParams(addressee, sender, QString(), fontSpec))
               .size() +
           FrameFit::EscapedBytes(text);
}

QStringList ReadParams(const QString& params)
{
    QString text = params;
    text.replace(QStringLiteral("{p}"), QStringLiteral("\r"));
    return TPar::SplitParams(text);
}

std::optional<TextMessage> ReadTextMessage(const QString& params)
{
    const QStringList p = ReadParams(params);
    // Fewer than four fields gives nullopt; any fields after the FontSpec are ignored.
    if (p.size() < 4)
        return std::nullopt;
    return TextMessage{p[0], p[1], TPar::UnescapeFreeText(p[2]), p[3]};
}

std::optional<SoundMessage> ReadSoundMessage(const QString& params)
{
    const QStringList p = ReadParams(params);
    if (p.size() < 3)
        return std::nullopt;
    bool ok = false;
    // Blanks around the index are allowed, so " 7 " reads as 7. A non-decimal text such as "x" or
    // "0x7" fails the read.
    const int index = p[2].trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return SoundMessage{p[0], p[1], index};
}
