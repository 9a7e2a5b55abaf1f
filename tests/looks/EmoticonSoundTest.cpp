#include "core/ParserModule.h"
#include "fakes/TestMember.h"

#include "LooksPrint.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

QString tok(int n)
{
    return TPar::EmoticonToken(n);
}

TEST(EmoticonToken, IsSixCharactersLeftAligned)
{
    EXPECT_EQ(tok(1), QStringLiteral("$->1  "));
    EXPECT_EQ(tok(9), QStringLiteral("$->9  "));
    EXPECT_EQ(tok(10), QStringLiteral("$->10 "));
    EXPECT_EQ(tok(20), QStringLiteral("$->20 "));
    for (int bad : {0, -1, 21, INT_MAX})
        EXPECT_TRUE(tok(bad).isEmpty()) << bad;
}

TEST(EncodeEmoticons, EachCodeAloneGivesItsOwnToken)
{
    // Also the picker's promise: the code of cell tag t comes back as picture t + 1.
    for (int n = 1; n <= TPar::EmoticonCount; ++n) {
        const QString code = TPar::EmoticonCode(n);
        ASSERT_FALSE(code.isEmpty()) << n;
        EXPECT_EQ(TPar::EncodeEmoticons(code), tok(n)) << code.toStdString();
        EXPECT_EQ(TPar::EncodeEmoticons("a" + code + "b"), "a" + tok(n) + "b") << n;
    }
    EXPECT_TRUE(TPar::EmoticonCode(0).isEmpty());
    EXPECT_TRUE(TPar::EmoticonCode(21).isEmpty());
}

struct EncodeCase
{
    const char* typed;
    QString shown;
};

TEST(EncodeEmoticons, ReplacementOrder)
{
    const EncodeCase cases[] = {
        {"", ""},
        {"no faces here", "no faces here"},
        // "O:)" goes before ":)", wherever the two stand.
        {"hi :) and O:)", "hi " + tok(1) + " and " + tok(19)},
        {":)O:)", tok(1) + tok(19)},
        {"O:):)", tok(19) + tok(1)},
        {";-)", tok(5)},
        {";-);)", tok(5) + tok(6)},
        {":*( :(", tok(14) + " " + tok(13)},
        // "<>" is replaced before "><".
        {"><>", ">" + tok(10)},
        {"<><", tok(10) + "<"},
        {"><><", ">" + tok(10) + "<"},
        // "@-" (step 10) before ":@" (step 19).
        {":@-", ":" + tok(9)},
        // Letter case counts.
        {":O ;P", ":O ;P"},
        {":o ;p", tok(3) + " " + tok(20)},
        {";o", ";o"},
        {";O ;^O", tok(16) + " " + tok(17)},
        // A token typed by hand passes unchanged and is shown as its picture.
        {"$->5  ", "$->5  "},
        {":):):)", tok(1) + tok(1) + tok(1)},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(TPar::EncodeEmoticons(QString::fromLatin1(c.typed)), c.shown) << c.typed;
    }
}

TEST(EncodeEmoticons, NoTokenHoldsALaterCode)
{
    // Tokens are never broken up by a later step.
    for (int n = 1; n <= TPar::EmoticonCount; ++n)
        EXPECT_EQ(TPar::EncodeEmoticons(tok(n)), tok(n)) << n;
}

TEST(EncodeEmoticons, MixedTextsAsEachStepReplacingInTurn)
{
    // Texts made of the codes' own characters, against the steps done one by one as written:
    // a search skipped because a character seemed absent would show here.
    const int order[] = {19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};
    const auto byTheSteps = [&](QString text) {
        for (const int n : order)
            text.replace(TPar::EmoticonCode(n), tok(n));
        return text;
    };
    const QString alphabet = QStringLiteral(":;)(~oODp@-<>?|!*^$ 1xé");
    quint32 seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = 1 + round % 17;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        ASSERT_EQ(TPar::EncodeEmoticons(text), byTheSteps(text)) << text.toStdString();
    }
}

class SoundTable : public ::testing::Test
{
protected:
    TestMember m;
    QString dir() const { return m.ctx.programDir + "Sounds/"; }
};

TEST_F(SoundTable, NamedSoundsByIndex)
{
    const struct
    {
        int index;
        const char* name;
        const char* file;
    } rows[] = {
        {0, "Phone Ringing", "ringin.wav"},      {1, "Cash Register", "chikchng.wav"},
        {12, "Woman Moan", "moan.wav"},          {18, "Alien", "alien.wav"},
        {21, "Completed", "completed.wav"},      {31, "Huh?", "huh.wav"},
        {36, "See ya later Sugah", "sugah.wav"}, {45, "Yes Dear (Sarcastic)", "yesdear.wav"},
        {46, "Arroused", "arroused.wav"},        {50, "Squeeky Bed", "squeeky.wav"},
    };
    const TPar par(m.ctx);
    for (const auto& r : rows) {
        EXPECT_EQ(TPar::NamedSoundName(r.index), QLatin1String(r.name)) << r.index;
        m.sounds.played.clear();
        par.PlaySoundNamed(r.index);
        EXPECT_EQ(m.sounds.played, QStringList{dir() + r.file}) << r.index;
    }
    const QStringList names = TPar::NamedSoundNames();
    ASSERT_EQ(names.size(), 51);
    EXPECT_EQ(names.front(), "Phone Ringing");
    EXPECT_EQ(names.back(), "Squeeky Bed");
}

TEST_F(SoundTable, IndexOutsideTheTablePlaysNothing)
{
    const TPar par(m.ctx);
    for (int index : {-1, 51, 52, INT_MIN, INT_MAX})
        par.PlaySoundNamed(index);
    EXPECT_TRUE(m.sounds.played.isEmpty()) << m.sounds.played.join(", ").toStdString();
    EXPECT_EQ(m.sounds.beeps, 0);
}

TEST_F(SoundTable, EventSounds)
{
    const char* files[] = {"alien.wav",   "incoming.wav", "textin.wav",   "textin.wav",
                           "message.wav", "transfer.wav", "complete.wav", "friend.wav"};
    const TPar par(m.ctx);
    QStringList expected;
    for (int i = 0; i < TPar::EventSoundCount; ++i) {
        par.PlayEventSound(TEventSound(i));
        expected << dir() + files[i];
    }
    EXPECT_EQ(m.sounds.played, expected);
    EXPECT_EQ(TPar::EventSoundFile(esRoomTextIn), TPar::EventSoundFile(esTextIn));

    m.sounds.played.clear();
    par.PlayEventSound(TEventSound(8));
    par.PlayEventSound(TEventSound(-1));
    EXPECT_TRUE(m.sounds.played.isEmpty());
}

TEST_F(SoundTable, NoSoundsSeamIsQuiet)
{
    // A member without a sound seam: no crash, and nothing reaches the one it had before.
    m.ctx.sounds = nullptr;
    const TPar par(m.ctx);
    par.PlaySoundNamed(0);
    par.PlayEventSound(esFriend);
    EXPECT_TRUE(m.sounds.played.isEmpty());
    // With the seam back the same calls sound, so the quiet above was the missing seam's.
    m.ctx.sounds = &m.sounds;
    TPar(m.ctx).PlaySoundNamed(0);
    EXPECT_EQ(m.sounds.played.size(), 1);
}

TEST(SoundFiles, EveryFileNamedOnceAndDistinctPerNamedSound)
{
    QStringList named;
    for (int i = 0; i < TPar::NamedSoundCount; ++i)
        named << TPar::NamedSoundFile(i);
    QStringList unique = named;
    unique.removeDuplicates();
    EXPECT_EQ(unique.size(), named.size());
    // "alien.wav" is both named sound 18 and event sound 0; "textin.wav" serves two events.
    EXPECT_EQ(TPar::AllSoundFiles().size(), 51 + 8 - 2);
}

} // namespace
