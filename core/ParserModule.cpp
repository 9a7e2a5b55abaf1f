#include "core/ParserModule.h"

#include "core/MemberContext.h"
#include "platform/Sounds.h"

#include <QStringDecoder>

#include <cstring>

namespace {

const QString ParamMark = QStringLiteral("{p}");
const QString EndMark = QStringLiteral("{pe>");

} // namespace

QByteArray TPar::StripLineEnd(const QByteArray& text)
{
    if (text.size() > 1 && text.endsWith("\r\n"))
        return text.left(text.size() - 2);
    return text;
}

QString TPar::StripLineEnd(const QString& text)
{
    if (text.size() > 1 && text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    return text;
}

int TPar::CommandOf(const QString& trimmedLine)
{
    // Decimal only: no base prefixes, no blanks, at least one digit after the sign.
    const QStringView head = QStringView(trimmedLine).left(4);
    qsizetype i = 0;
    bool negative = false;
    if (i < head.size() && (head[i] == u'+' || head[i] == u'-')) {
        negative = head[i] == u'-';
        ++i;
    }
    if (i == head.size())
        return CMD_INVALID;
    int value = 0;
    for (; i < head.size(); ++i) {
        const char16_t c = head[i].unicode();
        if (c < u'0' || c > u'9')
            return CMD_INVALID;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

QString TPar::ParamsOf(const QString& trimmedLine)
{
    const qsizetype end = trimmedLine.indexOf(EndMark);
    if (end < 0)
        return {};
    const qsizetype open = trimmedLine.indexOf(u'<');
    QString params;
    if (open < 0)
        params = trimmedLine.left(end);
    else if (open < end)
        params = trimmedLine.mid(open + 1, end - open - 1);
    else
        return {};
    return params.replace(ParamMark, QStringLiteral("\r"));
}

TPar::ParamList TPar::SplitParams(const QString& paramText)
{
    ParamList items;
    const QChar* p = paramText.constData();
    const QChar* const end = p + paramText.size();
    const QChar* start = p;
    while (p != end && p->unicode() != 0) {
        const char16_t c = p->unicode();
        if (c == u'\r' || c == u'\n') {
            items.append(QString(start, p - start));
            ++p;
            if (c == u'\r' && p != end && p->unicode() == u'\n')
                ++p;
            start = p;
        } else {
            ++p;
        }
    }
    if (p != start)
        items.append(QString(start, p - start));
    return items;
}

QString TPar::EscapeText(const QString& text)
{
    QString out = text;
    out.replace(u'\r', QStringLiteral("{r}"));
    out.replace(u'\n', QStringLiteral("{n}"));
    out.replace(u',', QStringLiteral("{c}"));
    return out;
}

QString TPar::UnescapeText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("{r}"), QStringLiteral("\r"));
    out.replace(QStringLiteral("{n}"), QStringLiteral("\n"));
    out.replace(QStringLiteral("{c}"), QStringLiteral(","));
    return out;
}

QString TPar::DecodeWire(const QByteArray& bytes)
{
    // Keep a leading BOM as a character: the bytes are data, not a document.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

TPar::Line TPar::ParseLine(const QByteArray& piece)
{
    const char* data = piece.constData();
    const void* nul = std::memchr(data, 0, size_t(piece.size()));
    qsizetype size = nul ? static_cast<const char*>(nul) - data : piece.size();
    if (size > 1 && data[size - 2] == '\r' && data[size - 1] == '\n')
        size -= 2;
    qsizetype first = 0;
    while (first < size && static_cast<unsigned char>(data[first]) <= 32)
        ++first;
    const QString trimmed = DecodeWire(QByteArray::fromRawData(data + first, size - first));
    return Line{CommandOf(trimmed), ParamsOf(trimmed)};
}

QByteArray TPar::BuildFrame(int command, const QString& params)
{
    QByteArray frame("  ");
    frame += QByteArray::number(command);
    frame += '<';
    frame += params.toUtf8();
    frame += "{pe>\r\n";
    return frame;
}

// --- Emoticons -----------------------------------------------------------------------------

namespace {

// Typed texts by emoticon number (index 0 is number 1).
constexpr std::array<const char*, TPar::EmoticonCount> EmoticonCodes = {
    ":)", ":~", ":o", ":D",  ";-)", ";)", ":!",  ":|", "@-",  "<>",
    "><", ":?", ":(", ":*(", ":-*", ";O", ";^O", ":@", "O:)", ";p"};

// "O:)" must go before ":)" so that it does not become "O" and emoticon 1; ";-)" before ";)";
// ":*(" comes after ":(" and so never matches. The order is part of what members see.
constexpr std::array<int, TPar::EmoticonCount> ReplacementOrder = {
    19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};

} // namespace

QString TPar::EmoticonToken(int number)
{
    if (number < 1 || number > EmoticonCount)
        return {};
    return (QStringLiteral("$->") + QString::number(number)).leftJustified(6, u' ');
}

QString TPar::EmoticonCode(int number)
{
    if (number < 1 || number > EmoticonCount)
        return {};
    return QString::fromLatin1(EmoticonCodes[size_t(number - 1)]);
}

QString TPar::EncodeEmoticons(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    for (const int number : ReplacementOrder) {
        const QString code = EmoticonCode(number);
        if (out.contains(code))
            out.replace(code, EmoticonToken(number));
    }
    return out;
}

// --- Sounds --------------------------------------------------------------------------------

namespace {

struct NamedSound
{
    const char* name;
    const char* file;
};

constexpr std::array<NamedSound, TPar::NamedSoundCount> NamedSounds = {{
    {"Phone Ringing", "ringin.wav"},
    {"Cash Register", "chikchng.wav"},
    {"Gun Ricochet", "ricochet.wav"},
    {"Gun Shot", "shotfire.wav"},
    {"Laser", "laser.wav"},
    {"Explosion", "bigbang.wav"},
    {"Over Your Head", "overhead.wav"},
    {"Typing", "typing.wav"},
    {"Big Applause", "bigclap.wav"},
    {"Small Applause", "smclap.wav"},
    {"Drum Roll", "drumroll.wav"},
    {"Breaking Glass", "brokegls.wav"},
    {"Woman Moan", "moan.wav"},
    {"YeeHaw", "yehaw.wav"},
    {"Weeee", "wee.wav"},
    {"Dog Growling", "dog.wav"},
    {"Pig Oinking", "pig.wav"},
    {"Cow Mooing", "moo.wav"},
    {"Alien", "alien.wav"},
    {"Arooooga", "ahooga.wav"},
    {"Boing", "boing.wav"},
    {"Completed", "completed.wav"},
    {"Goodbye", "goodbye.wav"},
    {"Ahem", "ahem.wav"},
    {"Big Hug", "bighug.wav"},
    {"Bite Me", "biteme.wav"},
    {"Blah Bla Blah", "blahblah.wav"},
    {"I Need Coffee", "coffee.wav"},
    {"Freaking Me Out", "freak.wav"},
    {"I Gotta Go Pee", "ggp.wav"},
    {"Giggle", "giggle.wav"},
    {"Huh?", "huh.wav"},
    {"Got to Leak", "leak.wav"},
    {"Neener Neener", "neener.wav"},
    {"Oh My", "ohmy.wav"},
    {"Oh Yes", "ohyes.wav"},
    {"See ya later Sugah", "sugah.wav"},
    {"Evil Laugh", "tazlaugh.wav"},
    {"Big Wet Kiss", "wetkiss.wav"},
    {"Wolf Whistle", "wolfwhis.wav"},
    {"Wow Man", "wowman.wav"},
    {"Wrong Answer", "wrong.wav"},
    {"Yada Yada", "yadayada.wav"},
    {"Yeah Right", "yahrite.wav"},
    {"Git Er Done", "gitrdone.wav"},
    {"Yes Dear (Sarcastic)", "yesdear.wav"},
    {"Arroused", "arroused.wav"},
    {"Sex or Not?", "sexornot.wav"},
    {"Ohh Ahh", "ohahoh.wav"},
    {"Beat me Bite me", "beatme.wav"},
    {"Squeeky Bed", "squeeky.wav"},
}};

constexpr std::array<const char*, TPar::EventSoundCount> EventSoundFiles = {
    "alien.wav",   "incoming.wav", "textin.wav",   "textin.wav",
    "message.wav", "transfer.wav", "complete.wav", "friend.wav"};

} // namespace

QString TPar::NamedSoundName(int index)
{
    if (index < 0 || index >= NamedSoundCount)
        return {};
    return QString::fromLatin1(NamedSounds[size_t(index)].name);
}

QString TPar::NamedSoundFile(int index)
{
    if (index < 0 || index >= NamedSoundCount)
        return {};
    return QString::fromLatin1(NamedSounds[size_t(index)].file);
}

QStringList TPar::NamedSoundNames()
{
    QStringList names;
    for (const NamedSound& s : NamedSounds)
        names << QString::fromLatin1(s.name);
    return names;
}

QString TPar::EventSoundFile(TEventSound sound)
{
    const int index = int(sound);
    if (index < 0 || index >= EventSoundCount)
        return {};
    return QString::fromLatin1(EventSoundFiles[size_t(index)]);
}

QStringList TPar::AllSoundFiles()
{
    QStringList files;
    for (const NamedSound& s : NamedSounds)
        files << QString::fromLatin1(s.file);
    for (const char* file : EventSoundFiles)
        files << QString::fromLatin1(file);
    files.removeDuplicates();
    return files;
}

QString TPar::SoundsDir(const MemberContext& ctx)
{
    QString dir = ctx.programDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("Sounds/");
}

TPar::TPar(const MemberContext& ctx) : m_ctx(&ctx)
{
    for (int i = 0; i < EventSoundCount; ++i)
        FEventSounds[size_t(i)] = EventSoundFile(TEventSound(i));
}

void TPar::PlaySoundNamed(int index) const
{
    // The index comes from the other side: one outside the table names no file, and a
    // request for the folder alone would only sound the desktop's default notice.
    PlayFile(NamedSoundFile(index));
}

void TPar::PlayEventSound(TEventSound sound) const
{
    const int index = int(sound);
    if (index < 0 || index >= EventSoundCount)
        return;
    PlayFile(FEventSounds[size_t(index)]);
}

void TPar::PlayFile(const QString& file) const
{
    if (file.isEmpty() || !m_ctx->sounds)
        return;
    m_ctx->sounds->play(SoundsDir(*m_ctx) + file);
}
