/*
 * Tests AccountBook: parsing a text of one account per line with an optional operator flag,
 * refusing a text with any bad line and naming that line in the error, and checking name, password
 * and auth code as one match.
 */
#include "testnet/Accounts.h"

#include <gtest/gtest.h>

TEST(AccountsTest, ParsesOneAccountALine)
{
    // The comment line and the blank line are skipped, and leading spaces, a tab separator,
    // trailing spaces and a CRLF ending are all taken, leaving exactly two accounts.
    const auto accounts = AccountBook::parse("# members\n"
                                             "alice  pw-a A1\n"
                                             "\n"
                                             "  carol\tpw-c C3 operator  \r\n");
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 2);
    EXPECT_EQ((*accounts)[0].name, "alice");
    EXPECT_EQ((*accounts)[0].password, "pw-a");
    EXPECT_EQ((*accounts)[0].auth, "A1");
    EXPECT_FALSE((*accounts)[0].isOperator);
    EXPECT_EQ((*accounts)[1].name, "carol");
    EXPECT_TRUE((*accounts)[1].isOperator);
}

TEST(AccountsTest, RefusesAFileWithABadLineAndSaysWhich)
{
    const struct
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"alice pw-a\n", "too few fields"},
        {"alice pw-a A1 admin\n", "unknown flag"},
        {"alice pw-a A1 operator extra\n", "too many fields"},
        {"al{u}ice pw-a A1\n", "listing marker in the name"},
        {"alice pw-a A1\nalice pw-b B2\n", "name twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString error;
        EXPECT_FALSE(AccountBook::parse(c.text, &error));
        // Whatever the fault, the error text starts with "line ", so it points at the offending
        // line.
        EXPECT_TRUE(error.startsWith("line ")) << error.toStdString();
    }
}

TEST(AccountsTest, ChecksNamePasswordAndCodeTogether)
{
    AccountBook book;
    book.add({"alice", "pw-a", "A1", false});
    EXPECT_TRUE(book.check("alice", "pw-a", "A1"));
    EXPECT_FALSE(book.check("alice", "pw-a", "A2"));
    // A prefix of the password and the password with one more character both fail, so the match is
    // exact and not by prefix.
    EXPECT_FALSE(book.check("alice", "pw-", "A1"));
    EXPECT_FALSE(book.check("alice", "pw-aa", "A1"));
    EXPECT_FALSE(book.check("alice", "", ""));
    EXPECT_FALSE(book.check("bob", "pw-a", "A1"));
}
