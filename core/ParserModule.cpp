/*
 * Encodes typed emoticons into display tokens, looks up the named-sound and event-sound tables by
 * index, and plays them. The emoticon texts and tokens are built once into a cached table.
 * EncodeEmoticons replaces codes in a fixed order and skips any code whose characters cannot be in
 * the text. A TPar instance keeps the event-sound files it read at construction and plays any file
 * through the context's Sounds seam, under the Sounds folder.
 */
#include "core/ParserModule.h"

#include "core/MemberContext.h"
#include "platform/Sounds.h"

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

// The typed texts and tokens as strings, made once: lines are encoded as they arrive.
struct EmoticonStrings
{
    std::array<QString, TPar::EmoticonCount> codes;
    std::array<QString, TPar::EmoticonCount> tokens;
};

const EmoticonStrings& Strings()
{
    // A function-local static is built on first use; C++ makes that first build happen once, even
    // with several threads calling.
    static const EmoticonStrings strings = [] {
        EmoticonStrings s;
        for (int n = 1; n <= TPar::EmoticonCount; ++n) {
            s.codes[size_t(n - 1)] = QString::fromLatin1(EmoticonCodes[size_t(n - 1)]);
            // For n = 7 the token is "$->7" padded to "$->7  ". For n = 12 it is "$->12 ", so
            // every token is six characters wide.
            s.tokens[size_t(n - 1)] =
                (QStringLiteral("$->") + QString::number(n)).leftJustified(6, u' ');
        }
        return s;
    }();
    return strings;
}

// Which ASCII characters a text may hold: a code with a character outside the set is not in
// the text, and needs no search.
class AsciiSet
{
public:
    // Each ASCII character sets one of 128 bits across the two words. For example, ':' (58) sets
    // bit 58 of word 0 and 'O' (79) sets bit 15 of word 1. Characters at 128 or above are not
    // recorded.
    void add(const QString& text)
    {
        for (const QChar c : text)
            if (c.unicode() < 128)
                m_bits[c.unicode() / 64] |= quint64(1) << (c.unicode() % 64);
    }
    // False only when some ASCII character of the code was never added. Non-ASCII characters
    // always pass, so a true result only means the code may be present.
    bool mayHold(const QString& code) const
    {
        for (const QChar c : code)
            if (c.unicode() < 128 &&
                !(m_bits[c.unicode() / 64] & (quint64(1) << (c.unicode() % 64))))
                return false;
        return true;
    }

private:
    quint64 m_bits[2] = {0, 0};
};

} // namespace

QString TPar::EmoticonToken(int number)
{
    if (number < 1 || number > EmoticonCount)
        return {};
    // Numbers are 1-based, so emoticon n sits at slot n - 1.
    return Strings().tokens[size_t(number - 1)];
}

QString TPar::EmoticonCode(int number)
{
    if (number < 1 || number > EmoticonCount)
        return {};
    return Strings().codes[size_t(number - 1)];
}

QString TPar::EncodeEmoticons(const QString& text)
{
    if (text.isEmpty())
        return text;
    const EmoticonStrings& strings = Strings();
    QString out = text;
    AsciiSet present;
    present.add(out);
    for (const int number : ReplacementOrder) {
        const QString& code = strings.codes[size_t(number - 1)];
        // The bit test is a cheap early reject. The full search runs only when every character of
        // the code could be present.
        if (!present.mayHold(code) || !out.contains(code))
            continue;
        const QString& token = strings.tokens[size_t(number - 1)];
        // Replaces every occurrence at once. A later code in the order is then searched in the
        // text this step produced.
        out.replace(code, token);
        // What the token brings in may complete a later code.
        present.add(token);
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
    // Tables are 0-based and match the index that peers exchange.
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
    // Two files would otherwise appear twice: "alien.wav" is both a named sound and an event
    // sound, and "textin.wav" serves two events.
    files.removeDuplicates();
    return files;
}

QString TPar::SoundsDir(const MemberContext& ctx)
{
    QString dir = ctx.programDir;
    // A program folder given without its trailing '/' gets one. An empty program folder yields the
    // relative "Sounds/".
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("Sounds/");
}

TPar::TPar(const MemberContext& ctx) : m_ctx(&ctx)
{
    // Each event sound's file is copied into the instance at construction.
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
    // Guards the array index, because a value cast into TEventSound may lie outside 0..7.
    if (index < 0 || index >= EventSoundCount)
        return;
    PlayFile(FEventSounds[size_t(index)]);
}

void TPar::PlayFile(const QString& file) const
{
    // An empty file name (an index outside the table) or a null Sounds seam plays nothing.
    if (file.isEmpty() || !m_ctx->sounds)
        return;
    m_ctx->sounds->play(SoundsDir(*m_ctx) + file);
}
