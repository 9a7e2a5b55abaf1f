/*
 * Checks the parsing of user and room listings, the picture index tables, the caption sort, and
 * ContactTrees, which turns the online, cam and room listings plus a supplied friend list into
 * four trees of roots and children. Parsing goes entry by entry: fields split on {u} or {rm},
 * entries end at {ue} or {re}, and the first malformed entry stops the listing. ContactTrees is
 * driven only through its Load, Rebuild and Clear calls. The tests observe it through Model,
 * HasCam, the treeRebuilt and onlineFriendsChanged signals, and the log callback it is built with.
 */
#include "core/Listings.h"

#include <QCollator>
#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>

namespace {

// Children's captions of one root in their stored order, so an expectation on it also checks the
// sort.
QStringList Captions(const TreeRoot& root)
{
    QStringList out;
    for (const TreeNode& node : root.children)
        out << node.caption;
    return out;
}

// Root captions in model order; the counts in parentheses are part of each caption.
QStringList RootCaptions(const TreeModel& model)
{
    QStringList out;
    for (const TreeRoot& root : model.roots)
        out << root.caption;
    return out;
}

// ---------------------------------------------------------------------------------------------
// One user entry.

struct UserCase
{
    // Case label only; PrintTo below prints it so gtest names the failing case.
    const char* name;
    // Whole entry as given to ParseUserEntry, with {u} between fields.
    QString entry;
    // Expected result; the fields below are compared only when it is Ok.
    EntryStatus status;
    QString user = {};
    int rating = 0, gender = 0, cam = 0;
    // Expected text field: the whole entry with one trailing {u} dropped, as the final_marker and
    // later_fields_ignored cases show.
    QString text = {};
};

void PrintTo(const UserCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserEntryTest : public ::testing::TestWithParam<UserCase>
{
};

TEST_P(UserEntryTest, ReadsFields)
{
    const UserCase& c = GetParam();
    UserEntry user;
    // ASSERT ends the test on a status mismatch, so a Skipped or Malformed case never reads fields
    // the parser did not fill.
    ASSERT_EQ(ParseUserEntry(c.entry, &user), c.status);
    if (c.status != EntryStatus::Ok)
        return;
    EXPECT_EQ(user.name, c.user);
    EXPECT_EQ(user.rating, c.rating);
    EXPECT_EQ(user.gender, c.gender);
    EXPECT_EQ(user.camStatus, c.cam);
    EXPECT_EQ(user.text, c.text);
}

// The cases fix the rules: four leading fields are read and extra ones ignored; an empty name
// gives Skipped even with too few fields, so the name is checked before the count; a rating,
// gender or cam that is empty, non-integer or beyond int makes the entry Malformed; numbers may
// carry + or -.
INSTANTIATE_TEST_SUITE_P(
    Entries, UserEntryTest,
    ::testing::Values(UserCase{"four_fields", "anna{u}1{u}1{u}2", EntryStatus::Ok, "anna", 1, 1, 2,
                               "anna{u}1{u}1{u}2"},
                      UserCase{"later_fields_ignored", "bob{u}0{u}2{u}0{u}x{u}", EntryStatus::Ok,
                               "bob", 0, 2, 0, "bob{u}0{u}2{u}0{u}x"},
                      UserCase{"final_marker", "bob{u}0{u}2{u}0{u}", EntryStatus::Ok, "bob", 0, 2,
                               0, "bob{u}0{u}2{u}0"},
                      UserCase{"signed_numbers", "x{u}-1{u}+7{u}0", EntryStatus::Ok, "x", -1, 7, 0,
                               "x{u}-1{u}+7{u}0"},
                      UserCase{"empty_name_skipped", "{u}1{u}1{u}1", EntryStatus::Skipped},
                      UserCase{"empty_name_few_fields", "{u}1", EntryStatus::Skipped},
                      UserCase{"empty_piece", "", EntryStatus::Malformed},
                      UserCase{"three_fields", "anna{u}1{u}1", EntryStatus::Malformed},
                      UserCase{"rating_not_number", "anna{u}R{u}1{u}1", EntryStatus::Malformed},
                      UserCase{"gender_empty", "anna{u}1{u}{u}1", EntryStatus::Malformed},
                      UserCase{"cam_not_integer", "anna{u}1{u}1{u}1.5", EntryStatus::Malformed},
                      UserCase{"number_too_large", "anna{u}99999999999{u}1{u}1",
                               EntryStatus::Malformed}));

// ---------------------------------------------------------------------------------------------
// Whole listings.

struct ListingCase
{
    const char* name;
    QString listing;
    // Names of the users returned, in listing order.
    QStringList names;
    // Expected OnlineParse::complete, false once an entry was Malformed.
    bool complete;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

class OnlineListingTest : public ::testing::TestWithParam<ListingCase>
{
};

// A Skipped entry is dropped but reading goes on, while a Malformed one, including an empty piece
// between two {ue}, stops it with complete false. \r and \n also end an entry, and the final {ue}
// is optional. An empty listing is complete, but a lone {ue} is not, because it yields one empty
// piece.
TEST_P(OnlineListingTest, ReadsEntriesUpToTheFirstMalformedOne)
{
    const ListingCase& c = GetParam();
    const OnlineParse parsed = ParseOnlineListing(c.listing);
    QStringList names;
    for (const UserEntry& u : parsed.users)
        names << u.name;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(parsed.complete, c.complete);
}

// In nul_ends_the_listing the explicit length 31 keeps the NUL and the text after it, which
// fromLatin1 with its default length would stop at; the piece b{u}1 before the NUL has too few
// fields, so only a is read.
INSTANTIATE_TEST_SUITE_P(
    Listings, OnlineListingTest,
    ::testing::Values(
        ListingCase{"empty", "", {}, true},
        ListingCase{"two", "a{u}0{u}0{u}0{ue}b{u}1{u}1{u}1{ue}", {"a", "b"}, true},
        ListingCase{"final_marker_optional", "a{u}0{u}0{u}0{ue}b{u}1{u}1{u}1", {"a", "b"}, true},
        ListingCase{"nameless_skipped", "{u}0{u}0{u}0{ue}b{u}1{u}1{u}1{ue}", {"b"}, true},
        ListingCase{"empty_piece_stops", "a{u}0{u}0{u}0{ue}{ue}b{u}1{u}1{u}1{ue}", {"a"}, false},
        ListingCase{
            "bad_entry_stops", "a{u}0{u}0{u}0{ue}b{u}x{u}1{u}1{ue}c{u}0{u}0{u}0{ue}", {"a"}, false},
        ListingCase{"line_breaks_count_as_markers",
                    "a{u}0{u}0{u}0\r{ue}b{u}1{u}1{u}1\nc{u}0{u}0{u}0",
                    {"a", "b", "c"},
                    true},
        ListingCase{"nul_ends_the_listing",
                    QString::fromLatin1("a{u}0{u}0{u}0{ue}b{u}1\0{u}1{u}1", 31),
                    {"a"},
                    false},
        ListingCase{"only_marker", "{ue}", {}, false}));

// Expected room fields; count, owner and greeting are compared as text, and the count may be any
// text.
struct RoomCase
{
    const char* name;
    QString entry;
    EntryStatus status;
    QString room = {};
    int rating = 0, kind = 0;
    QString count = {}, owner = {}, greeting = {};
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoomEntryTest : public ::testing::TestWithParam<RoomCase>
{
};

TEST_P(RoomEntryTest, ReadsShortAndLongForm)
{
    const RoomCase& c = GetParam();
    RoomEntry room;
    ASSERT_EQ(ParseRoomEntry(c.entry, &room), c.status);
    if (c.status != EntryStatus::Ok)
        return;
    EXPECT_EQ(room.name, c.room);
    EXPECT_EQ(room.rating, c.rating);
    EXPECT_EQ(room.kind, c.kind);
    EXPECT_EQ(room.userCount, c.count);
    EXPECT_EQ(room.owner, c.owner);
    EXPECT_EQ(room.greeting, c.greeting);
}

// With four or five fields the count is field 3 and owner and greeting stay empty. From six fields
// on, field 3 is the owner, field 4 the greeting with {c}, {r} and {n} turned into a comma, \r and
// \n, and field 5 the count; later fields are ignored. Fewer than four fields, or a non-integer
// rating or kind, is Malformed.
INSTANTIATE_TEST_SUITE_P(
    Entries, RoomEntryTest,
    ::testing::Values(
        RoomCase{"four_fields", "lobby{rm}0{rm}0{rm}12", EntryStatus::Ok, "lobby", 0, 0, "12"},
        RoomCase{"five_fields_count_is_field_3", "den{rm}1{rm}1{rm}bob{rm}Hi", EntryStatus::Ok,
                 "den", 1, 1, "bob"},
        RoomCase{"six_fields", "den{rm}2{rm}1{rm}bob{rm}Hi{c} all{r}{n}{rm}3", EntryStatus::Ok,
                 "den", 2, 1, "3", "bob", "Hi, all\r\n"},
        RoomCase{"seven_fields", "den{rm}2{rm}1{rm}bob{rm}Hi{rm}3{rm}z", EntryStatus::Ok, "den", 2,
                 1, "3", "bob", "Hi"},
        RoomCase{"count_any_text", "hall{rm}0{rm}5{rm}many{rm}", EntryStatus::Ok, "hall", 0, 5,
                 "many"},
        RoomCase{"three_fields", "lobby{rm}0{rm}0", EntryStatus::Malformed},
        RoomCase{"rating_not_number", "lobby{rm}G{rm}0{rm}12", EntryStatus::Malformed},
        RoomCase{"kind_empty", "lobby{rm}0{rm}{rm}12", EntryStatus::Malformed},
        RoomCase{"empty_piece", "", EntryStatus::Malformed}));

// ---------------------------------------------------------------------------------------------
// Pictures.

TEST(UserImageIndex, RowsAndColumnsOfTheTable)
{
    // Row is the rating and column the gender: for both in 0..2, UserImageIndex(r, g) is r * 3 +
    // g, e.g. (1, 2) gives 5.
    const int expected[3][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
    for (int rating = 0; rating < 3; ++rating) {
        for (int gender = 0; gender < 3; ++gender)
            EXPECT_EQ(UserImageIndex(rating, gender), expected[rating][gender]) << rating << gender;
    }
    // An out-of-range rating falls back to row 0: rating 5 with gender 2 gives 2, and rating -1
    // with gender 1 gives 1.
    EXPECT_EQ(UserImageIndex(5, 2), 2);
    EXPECT_EQ(UserImageIndex(-1, 1), 1);
}

TEST(UserImageIndex, ValuesOutsideTheTableStayInTheImageList)
{
    // Genders from INT_MIN to INT_MAX, with ratings inside and outside 0..2: each pair must give
    // an index inside the image list and the same one as gender 2.
    const int values[] = {INT_MIN, -40, -3, -1, 3, 4, 5, 39, 40, 1000, INT_MAX};
    for (const int gender : values) {
        for (const int rating : {0, 1, 2, INT_MIN, 7, INT_MAX}) {
            const int index = UserImageIndex(rating, gender);
            EXPECT_GE(index, 0);
            EXPECT_LT(index, TreeImage::Count);
            // Listed under "Male", so drawn as male.
            EXPECT_EQ(index, UserImageIndex(rating, 2)) << rating << " " << gender;
        }
    }
}

TEST(RoomImageIndex, ByRating)
{
    EXPECT_EQ(RoomImageIndex(0), 13);
    EXPECT_EQ(RoomImageIndex(1), 14);
    EXPECT_EQ(RoomImageIndex(2), 15);
    // An out-of-range rating gets the rating-2 picture.
    EXPECT_EQ(RoomImageIndex(-4), 15);
}

// ---------------------------------------------------------------------------------------------
// Sorting.

TEST(SortNodes, AlphabeticalIgnoringCase)
{
    QList<TreeNode> nodes;
    for (const char* name :
         {"zoe", "bob", "Alice", "carl", "Bob", "_x", "9lives", "anna10", "anna2", "Anna"})
        nodes.append(TreeNode{name, 0, name});
    SortNodes(nodes);
    QStringList order;
    for (const TreeNode& n : nodes)
        order << n.caption;
    // The order ignores case and compares character by character, not numerically: anna10 comes
    // before anna2, and _x and digits come before letters. Names equal but for case, such as Bob
    // and bob, keep a fixed order with the capital first.
    EXPECT_EQ(order, (QStringList{"_x", "9lives", "Alice", "Anna", "anna10", "anna2", "Bob", "bob",
                                  "carl", "zoe"}));
}

// Many names at once, none sorted before, every one twice: the sort keys kept from one sort
// to the next grow while the keys are gathered; the order is the one a plain collator gives.
TEST(SortNodes, ManyNewNamesSortAsTheCollatorSays)
{
    QList<TreeNode> nodes;
    for (int i = 0; i < 3000; ++i) {
        // 7919 is not a multiple of the prime 3001, so i * 7919 % 3001 gives 3000 distinct numbers
        // in scrambled order; the largest product, 2999 * 7919, fits in int.
        const QString name = QStringLiteral("Sort%1x").arg(i * 7919 % 3001);
        nodes.append(TreeNode{name, 0, name});
        // A lowercase twin with the same third field, so each pair compares equal ignoring case
        // and only the tie-break orders it.
        nodes.append(TreeNode{name.toLower(), 0, name});
    }
    QStringList expected;
    for (const TreeNode& n : nodes)
        expected << n.caption;
    // Reference order: the en_US collator ignoring case, with ties broken by plain QString
    // comparison, which puts Sort5x before sort5x.
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    SortNodes(nodes);
    QStringList order;
    for (const TreeNode& n : nodes)
        order << n.caption;
    EXPECT_EQ(order, expected);
}

// ---------------------------------------------------------------------------------------------
// The four trees.

class ContactTreesTest : public ::testing::Test
{
protected:
    // Records each rebuilt tree and each onlineFriendsChanged count, so tests can check which
    // trees a call touched and when the friend sound fires.
    ContactTreesTest()
    {
        QObject::connect(&trees, &ContactTrees::treeRebuilt,
                         [this](ContactTrees::Tree t) { rebuilt << t; });
        QObject::connect(&trees, &ContactTrees::onlineFriendsChanged,
                         [this](int count) { friendSounds << count; });
    }

    const TreeModel& online() const { return trees.Model(ContactTrees::OnlineTree); }
    const TreeModel& cams() const { return trees.Model(ContactTrees::CamTree); }
    const TreeModel& rooms() const { return trees.Model(ContactTrees::RoomTree); }
    const TreeModel& friendTree() const { return trees.Model(ContactTrees::FriendTree); }

    // Read through the provider lambda, so a test edits it and the change shows up on the next
    // rebuild or load.
    QStringList friends;
    // Lines passed to the log callback; a clean load leaves it empty.
    QStringList log;
    QList<ContactTrees::Tree> rebuilt;
    QList<int> friendSounds;
    // Declared after friends and log, which its lambdas reach through this, so both are
    // constructed before trees and destroyed after it.
    ContactTrees trees{[this] { return friends; }, [this](const QString& t) { log << t; }};
};

struct CamCase
{
    // Cam field of the single listed user.
    int camStatus;
    bool inCamTree;
    // Picture expected in the cam tree; the online tree shows 4, for rating 1 and gender 1,
    // whatever the cam value.
    int camPicture;
};

class CamStatusTest : public ContactTreesTest, public ::testing::WithParamInterface<CamCase>
{
};

TEST_P(CamStatusTest, FemaleRatedRInBothTrees)
{
    const CamCase& c = GetParam();
    // Cam status 0 keeps sue out of the cam tree, while 1 and 2 put her there with different
    // pictures; the Female cam root's count follows.
    trees.LoadOnlineList("sue{u}1{u}1{u}" + QString::number(c.camStatus) + "{ue}");
    ASSERT_EQ(online().roots[1].children.size(), 1);
    EXPECT_EQ(online().roots[1].children[0].caption, "sue");
    EXPECT_EQ(online().roots[1].children[0].image, 4);
    EXPECT_EQ(trees.HasCam("sue"), c.inCamTree);
    if (c.inCamTree) {
        ASSERT_EQ(cams().roots[1].children.size(), 1);
        EXPECT_EQ(cams().roots[1].children[0].image, c.camPicture);
    }
    // QString::number of the bool gives 0 or 1, the number of Female cam users.
    EXPECT_EQ(
        RootCaptions(cams()),
        (QStringList{"Couples (0)", "Female (" + QString::number(c.inCamTree) + ")", "Male (0)"}));
}

INSTANTIATE_TEST_SUITE_P(CamStatus, CamStatusTest,
                         ::testing::Values(CamCase{0, false, 0}, CamCase{1, true, 4},
                                           CamCase{2, true, 19}));

TEST_F(ContactTreesTest, GroupsByGenderWithCountsAndSortedChildren)
{
    // Gender 0 goes under Couples, 1 under Female, and 2 or any other value (odd has 7) under
    // Male. Each root carries its count, and its children are sorted.
    trees.LoadOnlineList("tom{u}0{u}2{u}0{ue}duo{u}2{u}0{u}1{ue}ann{u}0{u}1{u}0{ue}"
                         "odd{u}5{u}7{u}0{ue}Bea{u}1{u}1{u}0{ue}abe{u}2{u}2{u}0{ue}");
    EXPECT_EQ(RootCaptions(online()), (QStringList{"Couples (1)", "Female (2)", "Male (3)"}));
    // A fully read listing gives the roots pictures 10, 11 and 12 and sets keepExpanded; a broken
    // one leaves picture 0 and false, as the next test shows.
    EXPECT_EQ(online().roots[0].image, 10);
    EXPECT_EQ(online().roots[1].image, 11);
    EXPECT_EQ(online().roots[2].image, 12);
    EXPECT_EQ(Captions(online().roots[2]), (QStringList{"abe", "odd", "tom"}));
    EXPECT_EQ(Captions(online().roots[1]), (QStringList{"ann", "Bea"}));
    EXPECT_EQ(online().roots[2].children[1].image, 2); // rating 5, gender 7
    EXPECT_TRUE(online().keepExpanded);
    // Only duo has cam 1, so the cam tree counts one couple.
    EXPECT_EQ(RootCaptions(cams()), (QStringList{"Couples (1)", "Female (0)", "Male (0)"}));
    // One online load rebuilds three trees in this order, the friend tree included.
    EXPECT_EQ(rebuilt,
              (QList{ContactTrees::OnlineTree, ContactTrees::CamTree, ContactTrees::FriendTree}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ContactTreesTest, MalformedOnlineEntryStopsTheRebuild)
{
    // Earlier state: old is online with a cam and listed as a friend.
    trees.LoadOnlineList("old{u}0{u}1{u}1{ue}");
    friends = {"old"};
    trees.RebuildFriendTree();
    const TreeModel camsBefore = cams();
    rebuilt.clear();

    // bad has three fields, so zed and amy are read and cat never is.
    const QString listing = "zed{u}0{u}2{u}0{ue}amy{u}0{u}1{u}1{ue}bad{u}0{u}1{ue}cat{u}0{u}1{u}0";
    trees.LoadOnlineList(listing);
    // The whole listing is logged after its prefix.
    EXPECT_EQ(log, QStringList{"Online Listing: " + listing});
    // An incomplete listing leaves the roots with counts 0, picture 0 and not kept expanded,
    // though the children read so far are there.
    EXPECT_EQ(RootCaptions(online()), (QStringList{"Couples (0)", "Female (0)", "Male (0)"}));
    EXPECT_EQ(online().roots[0].image, 0);
    EXPECT_FALSE(online().keepExpanded);
    EXPECT_EQ(Captions(online().roots[1]), QStringList{"amy"});
    EXPECT_EQ(Captions(online().roots[2]), QStringList{"zed"});
    // Neither the cam tree nor the friend tree is rebuilt.
    EXPECT_EQ(rebuilt, QList{ContactTrees::OnlineTree});
    // The cam and friend trees still hold the earlier listing's data.
    EXPECT_TRUE(trees.HasCam("old"));
    EXPECT_EQ(RootCaptions(cams()), RootCaptions(camsBefore));
    EXPECT_EQ(RootCaptions(friendTree()), (QStringList{"Offline (0)", "Online (1)"}));
}

TEST_F(ContactTreesTest, MalformedCamEntryIsLoggedWithTheCamListing)
{
    // x{u}1 is malformed: amy stays, the Female root keeps count 0, and the whole cam listing is
    // logged.
    trees.LoadCamList("amy{u}0{u}1{u}1{ue}x{u}1{ue}");
    EXPECT_EQ(log, QStringList{"Cam Listing: amy{u}0{u}1{u}1{ue}x{u}1{ue}"});
    EXPECT_EQ(Captions(cams().roots[1]), QStringList{"amy"});
    EXPECT_EQ(cams().roots[1].caption, "Female (0)");
}

TEST_F(ContactTreesTest, RoomsByKindWithUserCounts)
{
    // Kind 0 goes under KIV Rooms and any other kind (1 and 4 here) under User Rooms. Captions are
    // the name followed by the user count, and each room's picture is RoomImageIndex of its
    // rating.
    trees.LoadRoomList("lobby{rm}0{rm}0{rm}12{re}den{rm}2{rm}1{rm}bob{rm}Hi{rm}3{re}"
                       "Attic{rm}1{rm}4{rm}7{rm}x{re}");
    EXPECT_EQ(RootCaptions(rooms()), (QStringList{"KIV Rooms (1)", "User Rooms (2)"}));
    EXPECT_EQ(rooms().roots[0].image, 9);
    EXPECT_EQ(rooms().roots[1].image, 9);
    EXPECT_EQ(Captions(rooms().roots[0]), QStringList{"lobby (12)"});
    EXPECT_EQ(rooms().roots[0].children[0].image, 13);
    EXPECT_EQ(Captions(rooms().roots[1]), (QStringList{"Attic (7)", "den (3)"}));
    EXPECT_EQ(rooms().roots[1].children[0].image, 14);
    EXPECT_EQ(rooms().roots[1].children[1].image, 15);
    // Turns a caption back into the room name.
    EXPECT_EQ(RoomNameOfCaption(rooms().roots[1].children[1].caption), "den");
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ContactTreesTest, MalformedRoomEntryIsLoggedWithoutTheListing)
{
    // The empty piece between two {re} stops the listing: lobby is kept, den is never read, counts
    // stay 0, and only the label is logged.
    trees.LoadRoomList("lobby{rm}0{rm}0{rm}12{re}{re}den{rm}2{rm}1{rm}bob{rm}Hi{rm}3{re}");
    EXPECT_EQ(log, QStringList{"Room Listing"});
    EXPECT_EQ(RootCaptions(rooms()), (QStringList{"KIV Rooms (0)", "User Rooms (0)"}));
    EXPECT_EQ(Captions(rooms().roots[0]), QStringList{"lobby (12)"});
    EXPECT_TRUE(rooms().roots[1].children.isEmpty());
}

TEST(RoomNameOfCaption, TextBeforeTheFirstParenthesisTrimmed)
{
    // Takes the text before the first (, trimmed; a caption with no ( gives an empty name.
    EXPECT_EQ(RoomNameOfCaption("den (3)"), "den");
    EXPECT_EQ(RoomNameOfCaption("  my room  (4)"), "my room");
    EXPECT_EQ(RoomNameOfCaption("a (b) (4)"), "a");
    EXPECT_EQ(RoomNameOfCaption("no count"), "");
}

TEST_F(ContactTreesTest, EmptyParameterLeavesItsTrees)
{
    // An empty online listing makes LoadLists rebuild only the room tree, and an empty room
    // listing leaves the room tree as it was.
    trees.LoadLists("amy{u}0{u}1{u}1{ue}", "lobby{rm}0{rm}0{rm}12{re}");
    rebuilt.clear();
    trees.LoadLists("", "den{rm}0{rm}1{rm}3{re}");
    EXPECT_EQ(rebuilt, QList{ContactTrees::RoomTree});
    EXPECT_EQ(online().roots[1].caption, "Female (1)");
    EXPECT_TRUE(trees.HasCam("amy"));
    rebuilt.clear();
    trees.LoadLists("bob{u}0{u}2{u}0{ue}", "");
    EXPECT_EQ(rebuilt,
              (QList{ContactTrees::OnlineTree, ContactTrees::CamTree, ContactTrees::FriendTree}));
    EXPECT_EQ(Captions(rooms().roots[1]), QStringList{"den (3)"});
}

TEST_F(ContactTreesTest, FriendsOnlineByExactNameWithTheirPicture)
{
    // Friends match online users exactly: bob is not Bob and stays offline, and Couples is not
    // matched to the root of that caption.
    friends = {"bob", "Anna", "carl", "Couples"};
    trees.LoadOnlineList("Bob{u}0{u}2{u}0{ue}Anna{u}2{u}1{u}2{ue}carl{u}1{u}2{u}0{ue}");
    EXPECT_EQ(RootCaptions(friendTree()), (QStringList{"Offline (2)", "Online (2)"}));
    // Roots and offline friends get TreeImage::None. Online friends copy their picture from the
    // online tree: Anna, rating 2 gender 1, gets 7, and carl, rating 1 gender 2, gets 5.
    EXPECT_EQ(friendTree().roots[0].image, TreeImage::None);
    EXPECT_EQ(friendTree().roots[1].image, TreeImage::None);
    EXPECT_EQ(Captions(friendTree().roots[0]), (QStringList{"bob", "Couples"}));
    EXPECT_EQ(friendTree().roots[0].children[0].image, TreeImage::None);
    EXPECT_EQ(Captions(friendTree().roots[1]), (QStringList{"Anna", "carl"}));
    EXPECT_EQ(friendTree().roots[1].children[0].image, 7); // the online picture, not the cam one
    EXPECT_EQ(friendTree().roots[1].children[1].image, 5);
}

TEST_F(ContactTreesTest, FriendSoundWhenTheOnlineCountChanges)
{
    // onlineFriendsChanged fires whenever the number of online friends differs from its last
    // value, which starts at 0; which friends are online does not matter.
    const QString both = "amy{u}0{u}1{u}0{ue}bob{u}0{u}2{u}0{ue}";
    friends = {"amy", "zed"};
    trees.LoadOnlineList(both); // first listing with a friend online
    EXPECT_EQ(friendSounds, QList{1});
    trees.LoadOnlineList(both);                                     // same count
    trees.LoadOnlineList("bob{u}0{u}2{u}0{ue}zed{u}0{u}2{u}0{ue}"); // amy left, zed came
    EXPECT_EQ(friendSounds, QList{1});
    friends << "bob"; // an online friend added
    trees.RebuildFriendTree();
    EXPECT_EQ(friendSounds, (QList{1, 2}));
    friends << "nobody"; // an offline one
    trees.RebuildFriendTree();
    EXPECT_EQ(friendSounds, (QList{1, 2}));
    trees.LoadOnlineList("amy{u}0{u}1{u}0{ue}");
    EXPECT_EQ(friendSounds, (QList{1, 2, 1}));
}

// The friends' order is kept from one refresh to the next: a friend renamed in place, and a
// change of the locale, order them again.
TEST_F(ContactTreesTest, FriendsAreOrderedAgainWhenTheyOrTheLocaleChange)
{
    // Restored at the end; the test uses only EXPECT, so the restore runs even when a check fails.
    const QLocale before;
    friends = {"zed", "\u00e4da", "bob"};
    // Under German collation äda sorts before zed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    trees.LoadOnlineList("bob{u}0{u}2{u}0{ue}");
    EXPECT_EQ(Captions(friendTree().roots[0]), (QStringList{"\u00e4da", "zed"}));
    // A friend renamed in place is sorted again on the next rebuild.
    friends[1] = "amy";
    trees.RebuildFriendTree();
    EXPECT_EQ(Captions(friendTree().roots[0]), (QStringList{"amy", "zed"}));
    friends[1] = "\u00e4da";
    trees.RebuildFriendTree();
    EXPECT_EQ(Captions(friendTree().roots[0]), (QStringList{"\u00e4da", "zed"}));
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); // \u00e4 after z
    // After the default locale changes, the next load sorts with the new collation.
    trees.LoadOnlineList("bob{u}0{u}2{u}0{ue}");
    EXPECT_EQ(Captions(friendTree().roots[0]), (QStringList{"zed", "\u00e4da"}));
    EXPECT_EQ(Captions(friendTree().roots[1]), (QStringList{"bob"}));
    QLocale::setDefault(before);
}

TEST_F(ContactTreesTest, NoFriendSoundWhenNoFriendIsOnline)
{
    friends = {"zed"};
    trees.LoadOnlineList("amy{u}0{u}1{u}0{ue}");
    EXPECT_TRUE(friendSounds.isEmpty());
}

TEST_F(ContactTreesTest, ClearListsLeavesOnlyCollapsedRoots)
{
    friends = {"amy"};
    trees.LoadLists("amy{u}0{u}1{u}1{ue}", "lobby{rm}0{rm}0{rm}12{re}");
    // ClearLists leaves every tree with zero-count, picture-0, collapsed roots, forgets cams and
    // resets the online-friend count, so the next listing with amy signals 1 again.
    trees.ClearLists();
    EXPECT_EQ(RootCaptions(online()), (QStringList{"Couples (0)", "Female (0)", "Male (0)"}));
    EXPECT_EQ(RootCaptions(cams()), (QStringList{"Couples (0)", "Female (0)", "Male (0)"}));
    EXPECT_EQ(RootCaptions(rooms()), (QStringList{"KIV Rooms (0)", "User Rooms (0)"}));
    EXPECT_EQ(RootCaptions(friendTree()), (QStringList{"Offline (0)", "Online (0)"}));
    for (const auto tree : {ContactTrees::OnlineTree, ContactTrees::CamTree, ContactTrees::RoomTree,
                            ContactTrees::FriendTree}) {
        EXPECT_FALSE(trees.Model(tree).keepExpanded);
        for (const TreeRoot& root : trees.Model(tree).roots) {
            EXPECT_EQ(root.image, 0);
            EXPECT_TRUE(root.children.isEmpty());
        }
    }
    EXPECT_FALSE(trees.HasCam("amy"));
    // The next listing finds the friend online again.
    trees.LoadOnlineList("amy{u}0{u}1{u}1{ue}");
    EXPECT_EQ(friendSounds, (QList{1, 1}));
}

TEST_F(ContactTreesTest, HasCamMatchesCaptionsExactly)
{
    // HasCam compares against tree captions exactly, case included, and root captions such as
    // Female (1) match too.
    trees.LoadOnlineList("Amy{u}0{u}1{u}1{ue}");
    EXPECT_TRUE(trees.HasCam("Amy"));
    EXPECT_FALSE(trees.HasCam("amy"));
    EXPECT_TRUE(trees.HasCam("Female (1)"));
    EXPECT_FALSE(trees.HasCam("Female"));
}

} // namespace
