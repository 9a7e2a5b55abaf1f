/*
 * Checks the registration rules that need no window. User name and password share one table of
 * accepted and refused texts, each refusal carrying its own caption and message. The
 * authentication code is refused only when empty. The tests then cover routing by page number,
 * moves between the six pages, reading a stored list index, joining a site address to a page name,
 * and the demo accounts that new users type in. Every check returns an optional refusal, and an
 * empty optional means the entry is accepted.
 */
#include "core/RegInfoChecks.h"
#include "testnet/KivNet.h"

#include <gtest/gtest.h>

namespace {

// Expected refusal texts, compared whole, including the blanks and carriage return inside the
// password text.
const QString kUserError = "Usernames must consist of at least 6 characters, only letters and "
                           "numbers are allowed.";
const QString kPassError = "Passwords must consist of at least 6 characters, only letters and "
                           "numbers are allowed.   \rPlease enter the password you used when "
                           "registering.";
const QString kAuthError =
    "Please enter the authentication code you received in your registration email.";

// One row of the shared table; the label names the case in test output.
struct NameCase
{
    const char* label;
    QString text;
    bool valid;
};

// gtest finds this printer by argument-dependent lookup and shows the label instead of the raw
// bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

// Both the user name and the password follow these rules.
const NameCase kNames[] = {
    {"six letters", "abcdef", true},
    {"six with digits and underscore", "ab_c12", true},
    {"underscore between letters", "john_smith", true},
    {"all ASCII classes", "AZaz09_", true},
    {"five characters", "abcde", false},
    {"empty", "", false},
    {"a blank", "john smith", false},
    {"a hyphen", "john-smith", false},
    {"an accented letter", QString::fromUtf8("josé_luis"), false},
    {"an exclamation mark", "secret!", false},
    {"a character just above z", "abcdef{", false},
    {"a character just below 0", "abcdef/", false},
    {"a tab", "abc\tdef", false},
};

class NameRules : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(NameRules, UserNameAndPasswordShareTheRuleWithTheirOwnMessage)
{
    const NameCase& c = GetParam();
    const auto user = CheckUserName(c.text);
    const auto pass = CheckPassword(c.text);
    // A present optional means refused, so its absence must equal the row's valid flag for both
    // checks.
    EXPECT_EQ(!user.has_value(), c.valid);
    EXPECT_EQ(!pass.has_value(), c.valid);
    if (!c.valid) {
        // Stops the case before either optional is dereferenced below.
        ASSERT_TRUE(user && pass);
        EXPECT_EQ(user->caption, "Username Error");
        EXPECT_EQ(user->text, kUserError);
        EXPECT_EQ(pass->caption, "Password Error");
        EXPECT_EQ(pass->text, kPassError);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NameRules, ::testing::ValuesIn(kNames));

// Neither check has an upper length limit; the 64-character cap on the name is kept by the
// wizard's edit field, not by CheckUserName.
TEST(NameRules, OnlyTheLowerBoundLimitsTheLength)
{
    EXPECT_FALSE(CheckUserName(QString(64, 'a')));
    EXPECT_FALSE(CheckPassword(QString(80, 'x')));
}

// A lone space and non-ASCII characters pass; only the empty string is refused.
TEST(AuthenticationCheck, AnythingButEmptyPasses)
{
    EXPECT_FALSE(CheckAuthentication(" "));
    EXPECT_FALSE(CheckAuthentication("!@# é"));
    const auto empty = CheckAuthentication("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->caption, "Authentication Error");
    EXPECT_EQ(empty->text, kAuthError);
}

// With all entries empty, the three pages that own an entry refuse it, while the welcome, gender
// and rating pages pass.
TEST(PageFlow, EachPageChecksOnlyItsOwnEntry)
{
    const RegInfoEntries empty;
    const struct
    {
        int page;
        const char* caption; // empty: the page passes
    } cases[] = {
        {rpWelcome, ""},
        {rpUserName, "Username Error"},
        {rpPassword, "Password Error"},
        {rpAuthentication, "Authentication Error"},
        {rpGender, ""},
        {rpRating, ""},
    };
    for (const auto& c : cases) {
        const auto refused = CheckPage(c.page, empty);
        // Maps "no refusal" to an empty string so it compares against the empty captions in the
        // table.
        EXPECT_EQ(refused ? refused->caption : QString(), QString(c.caption)) << c.page;
    }
    // A bad password does not stop the user name page.
    EXPECT_FALSE(CheckPage(rpUserName, {"goodname", "bad pw", ""}));
}

// Next on the last page stays on it, Back from page 0 stays on 0, and only the last page shows
// Finish.
TEST(PageFlow, ButtonsAndMovesByPage)
{
    const struct
    {
        int page;
        const char* next;
        bool back;
        int nextPage, previousPage;
        bool last;
    } cases[] = {
        {0, "Next >>", false, 1, 0, false}, {1, "Next >>", true, 2, 0, false},
        {2, "Next >>", true, 3, 1, false},  {3, "Next >>", true, 4, 2, false},
        {4, "Next >>", true, 5, 3, false},  {5, "Finish", true, 5, 4, true},
    };
    for (const auto& c : cases) {
        const RegInfoPageLook look = PageLook(c.page);
        EXPECT_EQ(look.nextCaption, QString(c.next)) << c.page;
        EXPECT_EQ(look.backEnabled, c.back) << c.page;
        EXPECT_EQ(NextPage(c.page), c.nextPage) << c.page;
        EXPECT_EQ(PreviousPage(c.page), c.previousPage) << c.page;
        EXPECT_EQ(IsLastPage(c.page), c.last) << c.page;
    }
}

// With 3 entries only 0 to 2 are kept; out of range, negative, empty, non-decimal or trailing
// characters such as "1x" all give 0.
TEST(StoredListIndex, OutsideTheListSelectsTheFirstEntry)
{
    const struct
    {
        const char* stored;
        int index;
    } cases[] = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"7", 0}, {"-1", 0}, {"", 0}, {"G", 0}, {"1x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListIndexFromStored(c.stored, 3), c.index) << c.stored;
}

// One slash joins the parts whether or not the base address already ends with one.
TEST(WebSite, PageJoinsWithOneSlash)
{
    EXPECT_EQ(WebSitePage("http://kiv.example/", "register.html"),
              "http://kiv.example/register.html");
    EXPECT_EQ(WebSitePage("http://kiv.example/net", "register.html"),
              "http://kiv.example/net/register.html");
}

TEST(DemoAccounts, PassTheWizardsOwnChecks)
{
    // A new user types them into the wizard: a refused one would stop the very first try.
    const QList<KivNet::DemoAccount> accounts = KivNet::demoAccounts();
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(accounts.isEmpty());
    for (const KivNet::DemoAccount& a : accounts) {
        EXPECT_FALSE(CheckUserName(a.name)) << a.name.toStdString();
        EXPECT_FALSE(CheckPassword(a.password)) << a.password.toStdString();
        EXPECT_FALSE(CheckAuthentication(a.code)) << a.code.toStdString();
    }
}

} // namespace
