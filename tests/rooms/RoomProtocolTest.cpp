// The room link's frames and readers, and the room creation dialog's rules, without windows.

#include "conversation/RoomProtocol.h"
#include "core/protocol/Commands.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString Font = "Verdana{f}clBlack{f}10{f}0";

// A parameter text as the room window's dispatcher gets it: each "{p}" already a CR.
QString received(const QString& wireParams)
{
    return CommandFrame::ParamsOf("1025<" + wireParams + "{pe>");
}

TEST(RoomFrames, SayCarriesTheNameAndFontTwiceAndTheTextOnceEscaped)
{
    EXPECT_EQ(CommandFrame::BuildFrame(ROOM_SAY, RoomLink::SayParams("ann", "a,b", Font)),
              QByteArray("  1024<ann{p}ann{p}a{c}b{p}Verdana{f}clBlack{f}10{f}0{p}{p}"
                         "Verdana{f}clBlack{f}10{f}0{p}{pe>\r\n"));
    // Two typed lines, and a name and a font face that the second pass escapes once more.
    EXPECT_EQ(RoomLink::SayParams("a,n", "l1\r\nl2", "A,B{f}clRed{f}9{f}1"),
              "a,n{p}a{c}n{p}l1{r}{n}l2{p}A{c}B{f}clRed{f}9{f}1{p}{p}A,B{f}clRed{f}9{f}1{p}");

    // The counted size is the frame's, whatever the text holds.
    for (const QString& text : {QString(), QString("a,b\r\nc"), QString::fromUtf8("grüße 😀")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(
            RoomLink::SayFrameBytes("ann", text, Font),
            CommandFrame::BuildFrame(ROOM_SAY, RoomLink::SayParams("ann", text, Font)).size());
    }

    // A line break of the input box goes out as CR LF: the box's LF counts six bytes.
    EXPECT_EQ(FrameFit::EscapedBytes(u"a\nb", FrameFit::LineBreakBytes), 8);
    EXPECT_EQ(FrameFit::FittingChars(u"ab\ncd", 8, FrameFit::LineBreakBytes), 3);

    // What the room service relays unchanged reads back as the sender, the text and the font.
    const std::optional<RoomText> text =
        RoomLink::ReadRoomText(received(RoomLink::SayParams("ann", "a,b\r\nc", Font)));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->sender, "ann");
    EXPECT_EQ(text->text, "a,b\r\nc");
    EXPECT_EQ(text->fontSpec, Font);
}

TEST(RoomFrames, TheOtherCommandsTheWindowSends)
{
    EXPECT_EQ(RoomLink::JoinParams("Lobby", "ann", "1", "2", "0"), "Lobby{p}ann{p}1{p}2{p}0{p}");
    EXPECT_EQ(RoomLink::SoundParams("ann", 50), "ann{p}50{p}");
    EXPECT_EQ(RoomLink::WarnParams("owner", "bob"), "owner{p}bob{p}");
    EXPECT_EQ(RoomLink::BootParams("den", "bob"), "den{p}bob{p}");
}

TEST(RoomReaders, RoomStateTable)
{
    using Entry = RoomState::Entry;
    struct Row
    {
        const char* what;
        QString params;
        Entry entry;
        RoomInfo room;
        QStringList users;
        bool complete;
    };
    const QString ann = "ann{u}0{u}1{u}0";
    const QString bob = "bob{u}2{u}2{u}1";
    const Row rows[] = {
        {"users and a long entry",
         ann + "{cl}" + bob + "{cl}{pr}den{rm}2{rm}1{rm}bob{rm}Hi{c} all{r}{n}{rm}2",
         Entry::Ok,
         {"den", "bob", "Hi, all\r\n"},
         {"ann", "bob"},
         true},
        {"exactly five fields",
         ann + "{pr}Lobby{rm}0{rm}0{rm}{rm}Welcome",
         Entry::Ok,
         {"Lobby", "", "Welcome"},
         {"ann"},
         true},
        {"no {pr}: no entry, the users all the same",
         ann + "{cl}" + bob,
         Entry::Missing,
         {},
         {"ann", "bob"},
         true},
        {"four fields: malformed, no user read",
         ann + "{pr}Lobby{rm}0{rm}0{rm}3",
         Entry::Malformed,
         {},
         {},
         true},
        {"an empty entry after {pr}", ann + "{pr}", Entry::Malformed, {}, {}, true},
        {"empty items skipped",
         "{cl}{cl}" + ann + "{cl}{cl}{pr}r{rm}0{rm}0{rm}o{rm}g",
         Entry::Ok,
         {"r", "o", "g"},
         {"ann"},
         true},
        {"a user without gender stops the list",
         ann + "{cl}eve{u}1{cl}" + bob + "{pr}r{rm}0{rm}0{rm}o{rm}g",
         Entry::Ok,
         {"r", "o", "g"},
         {"ann"},
         false},
        {"a rating that is no number", "eve{u}x{u}1{u}0", Entry::Missing, {}, {}, false},
        {"nothing at all", "", Entry::Missing, {}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // As the frame carries it: one parameter.
        const RoomState state = RoomLink::ReadRoomState(received(row.params + "{p}"));
        EXPECT_EQ(state.entry, row.entry);
        if (row.entry == Entry::Ok) {
            EXPECT_EQ(state.room, row.room);
        }
        QStringList names;
        for (const RoomUser& u : state.users.users)
            names << u.name;
        EXPECT_EQ(names, row.users);
        EXPECT_EQ(state.users.complete, row.complete);
    }
}

TEST(RoomReaders, UsersAndTheirPictures)
{
    const RoomUserList list = RoomLink::ReadUserList("a{u}7{u}2{u}0{cl}b{u}2{u}1{u}1{cl}c{u}1{u}0");
    ASSERT_EQ(list.users.size(), 3);
    EXPECT_EQ(list.users[1], (RoomUser{"b", 2, 1}));
    // The trees' rule: a rating outside 0..2 draws the G row.
    EXPECT_EQ(RoomLink::UserPicture(list.users[0]), 2);
    EXPECT_EQ(RoomLink::UserPicture(list.users[1]), 7);
    EXPECT_EQ(RoomLink::UserPicture(list.users[2]), 3);

    // A frame's worth of users at most.
    QString many;
    for (int i = 0; i < 3000; ++i)
        many += "u{u}0{u}0{cl}";
    EXPECT_EQ(RoomLink::ReadUserList(many).users.size(), RoomLink::MaxUsers);
}

TEST(RoomReaders, ArrivalsDeparturesSoundsAndWarnings)
{
    const std::optional<RoomUser> entered =
        RoomLink::ReadUserEntered(received("bob{u}1{u}2{u}0{cl}{p}"));
    ASSERT_TRUE(entered);
    EXPECT_EQ(*entered, (RoomUser{"bob", 1, 2}));
    EXPECT_FALSE(RoomLink::ReadUserEntered(received("bob{u}1{p}")));

    // The name is the whole parameter text; a trailing "{p}" leaves no CR in it.
    EXPECT_EQ(RoomLink::ReadUserLeft(received("bob")), "bob");
    EXPECT_EQ(RoomLink::ReadUserLeft(received("bob{p}")), "bob");
    EXPECT_EQ(RoomLink::LeftText("bob"), "User: (bob) has left the room\r\n");
    EXPECT_EQ(RoomLink::EnteredText("bob"), "User: (bob) has entered the room\r\n");

    const std::optional<RoomSound> sound = RoomLink::ReadRoomSound(received("bob{p}12{p}"));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sender, "bob");
    EXPECT_EQ(sound->index, 12);
    EXPECT_FALSE(RoomLink::ReadRoomSound(received("bob{p}loud{p}")));
    EXPECT_FALSE(RoomLink::ReadRoomSound(received("bob{p}")));

    EXPECT_FALSE(RoomLink::ReadRoomText(received("bob{p}bob{p}hi{p}")));
    const std::optional<RoomWarning> warning = RoomLink::ReadRoomWarning(received("ann{p}bob{p}"));
    ASSERT_TRUE(warning);
    EXPECT_EQ(RoomLink::WarningText(*warning),
              "ann sends bob a warning,\r   (a room owner can boot users from the room.)");
    EXPECT_FALSE(RoomLink::ReadRoomWarning(received("ann{p}")));
}

TEST(RoomCreationRules, NameCheckTable)
{
    struct Row
    {
        QString name;
        bool valid;
    };
    const Row rows[] = {
        {"", false},      {"my room", false},  {"my-room", false}, {"caf\u00e9", false},
        {"room!", false}, {"my_room_2", true}, {"Den", true},      {QString(64, 'a'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(RoomCreation::IsValidRoomName(row.name), row.valid);
    }
}

TEST(RoomCreationRules, GreetingAsSentAndItsLimit)
{
    EXPECT_EQ(RoomCreation::GreetingText(""), "");
    EXPECT_EQ(RoomCreation::GreetingText("hi"), "hi\r\n");
    EXPECT_EQ(RoomCreation::GreetingText("l1\na,b"), "l1\r\na,b\r\n");
    EXPECT_EQ(RoomCreation::GreetingText("l1\na,b\n"), "l1\r\na,b\r\n"); // no empty last line
    EXPECT_EQ(RoomCreation::CreateParams("ann", "den", 0, "l1\r\na,b\r\n"),
              "ann{p}den{p}0{p}l1{r}{n}a{c}b{r}{n}{p}");

    // A line break counts as two characters.
    EXPECT_EQ(RoomCreation::GreetingLength(QString(254, 'x') + "\n"), 256);
    EXPECT_FALSE(RoomCreation::CutGreeting(QString(254, 'x') + "\n", std::nullopt));
    // A paste in the middle that runs over keeps its head and the text around it.
    const QString before(100, 'a');
    const QString after(100, 'b');
    const QString pasted = QString(30, 'p') + "\n" + QString(40, 'q');
    const QString text = before + pasted + after;
    const auto cut = RoomCreation::CutGreeting(text, FrameFit::Change{100, pasted.size()});
    ASSERT_TRUE(cut);
    QString kept = text;
    kept.remove(cut->from, cut->to - cut->from);
    EXPECT_EQ(RoomCreation::GreetingLength(kept), 256);
    EXPECT_TRUE(kept.startsWith(before + QString(30, 'p') + "\n"));
    EXPECT_TRUE(kept.endsWith(after));
    // A surrogate pair is never split at the limit.
    const QString emoji = QString(255, 'x') + QString::fromUtf8("😀");
    const auto last = RoomCreation::CutGreeting(emoji, std::nullopt);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->from, 255);
}

} // namespace
