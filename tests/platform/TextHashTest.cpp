#include "platform/TextHash.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>

#include <unordered_map>

namespace {

TEST(TextHashTest, EqualTextsHashAlikeWhereverTheyAreStored)
{
    const QString name = QStringLiteral("Frank_4711");
    const QString copy(name.constData(), name.size()); // storage of its own
    EXPECT_EQ(TextHash(name), TextHash(copy));
    EXPECT_EQ(TextHash(QStringView(u"xFrank_4711").sliced(1)), TextHash(name));
    EXPECT_EQ(TextHash(QString()), TextHash(QStringLiteral("")));
    EXPECT_NE(TextHash(name), TextHash(QStringLiteral("frank_4711")));
    EXPECT_NE(TextHash(name), TextHash(name, 1)); // the seed counts
}

// A listing's names are short and alike: a table picks the bucket from the hash's low bits,
// so those must differ about as often as random numbers would.
TEST(TextHashTest, AlikeNamesSpreadOverTheLowBits)
{
    constexpr int Names = 4096;
    QSet<size_t> low;
    for (int i = 0; i < Names; ++i)
        low.insert(TextHash(QStringLiteral("anna%1").arg(i)) & (Names - 1));
    // Random hashes fill about 1 - 1/e of the buckets (2,589 of 4,096).
    EXPECT_GT(low.size(), 2400);
}

TEST(TextHashTest, ATableFindsByViewAndByString)
{
    std::unordered_map<QString, int, TextHasher, TextEqual> table;
    table.emplace(QStringLiteral("bob"), 1);
    table.emplace(QStringLiteral("Bob"), 2);
    EXPECT_EQ(table.find(QStringLiteral("bob"))->second, 1);
    EXPECT_EQ(table.find(QStringView(u"Bob"))->second, 2);
    EXPECT_EQ(table.find(QStringLiteral("BOB")), table.end());
}

} // namespace
