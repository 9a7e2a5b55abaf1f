/*
 * Tests TReg, the typed layer over the registry in TestMember's context. It covers where keys
 * live, how a value of the wrong type reads as the default and is logged once, how booleans and
 * fonts are stored, how failed writes are reported, and how window placements are saved and
 * loaded. RegTest holds a TestMember with a fake registry and protector, plus a TReg over its
 * context; store and stored reach the fake registry directly by full key path. RegOnDiskTest swaps
 * in RegistryFile and ProtectorSodium, both kept in the member's temporary directory.
 */
#include "core/RegDataUnit.h"
#include "fakes/TestMember.h"
#include "platform/ProtectorSodium.h"
#include "platform/RegistryFile.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Value = Registry::Value;

class RegTest : public ::testing::Test
{
protected:
    void store(const QString& section, const QString& name, const Value& v)
    {
        // This bypasses TReg, so a value of any type can be planted under a section.
        ASSERT_TRUE(m.registry.setValue(TReg::KeyPath(section), name, v));
    }
    // Returns an empty optional when the value is absent, which the tests use to check that
    // nothing was written.
    std::optional<Value> stored(const QString& section, const QString& name)
    {
        return m.registry.value(TReg::KeyPath(section), name);
    }

    TestMember m;
    // Declared after m, so m.ctx is already built when reg takes it; swapping the two declarations
    // would hand TReg a context that is not built yet.
    TReg reg{m.ctx};
};

TEST_F(RegTest, KeysLiveUnderTheApplicationRoot)
{
    // A section's key path is the root followed by the section name.
    EXPECT_EQ(TReg::RootPath(), "\\Software\\Halvane\\KIV Messenger\\");
    reg.WriteString("Server", "Port", "9961");
    EXPECT_TRUE(m.registry.keyExists("\\Software\\Halvane\\KIV Messenger\\Server"));
}

TEST_F(RegTest, ValueOfAnotherTypeIsLoggedOnceAndReadsAsTheDefault)
{
    struct Case
    {
        const char* what;
        Value stored;
        std::function<bool(TReg&)> readsDefault;
    };
    // In each case a value is stored under one type and read as another, so the read gives the
    // caller's default.
    const Case cases[] = {
        {"string read as integer", Value::ofString("3"),
         [](TReg& r) { return r.ReadInteger("User", "V", 42) == 42; }},
        {"string read as boolean", Value::ofString("1"),
         [](TReg& r) { return r.ReadBool("User", "V", false) == false; }},
        {"integer read as string", Value::ofInteger(3),
         [](TReg& r) { return r.ReadString("User", "V", "def") == "def"; }},
        {"binary read as integer", Value::ofBinary("x"),
         [](TReg& r) { return r.ReadInteger("User", "V", -1) == -1; }},
        {"integer read as protected", Value::ofInteger(3),
         [](TReg& r) { return r.ReadProtected("User", "V", "def") == "def"; }},
    };
    QStringList log;
    // TReg's log lines go to this list through the context.
    m.ctx.log = [&](const QString& line) { log << line; };
    for (const Case& c : cases) {
        store("User", "V", c.stored);
        log.clear();
        // reportedSettings holds the settings already logged, and every case reuses User\V, so it
        // is cleared to let each case log once more.
        m.ctx.reportedSettings.clear();
        EXPECT_TRUE(c.readsDefault(reg)) << c.what;
        // Reading twice shows that a second mismatch on the same setting is not logged again.
        EXPECT_TRUE(c.readsDefault(reg)) << c.what;
        ASSERT_EQ(log.size(), 1) << c.what << ": once, however often read";
        EXPECT_TRUE(log[0].startsWith("Settings: User\\V: ")) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains("'V'")) << log[0].toStdString();
    }
}

TEST_F(RegTest, BooleansAreStoredAsIntegers)
{
    reg.WriteBool("General", "KIVTop", true);
    EXPECT_EQ(stored("General", "KIVTop")->type, Registry::Type::Integer);
    EXPECT_EQ(stored("General", "KIVTop")->number, 1);
    reg.WriteBool("General", "KIVTop", false);
    EXPECT_EQ(stored("General", "KIVTop")->number, 0);

    store("General", "QuickClose", Value::ofInteger(-5));
    // Any nonzero integer reads as true; for example, -5 reads as true.
    EXPECT_TRUE(reg.ReadBool("General", "QuickClose", false));
    EXPECT_TRUE(reg.ReadBool("General", "Missing", true));
    // A missing value or a missing section gives the default.
    EXPECT_FALSE(reg.ReadBool("Nowhere", "Missing", false));
}

TEST_F(RegTest, WritesThatCannotBeStoredAreLoggedAndReportFalse)
{
    QStringList log;
    m.ctx.log = [&](const QString& line) { log << line; };
    m.protector.failProtect = true;
    // When protection fails, WriteProtected returns false, stores nothing, and logs one line
    // without the password.
    EXPECT_FALSE(reg.WriteProtected("User", "Password", "pw"));
    EXPECT_FALSE(stored("User", "Password")) << "never fall back to the clear text";
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Settings: User\\Password: ")) << log[0].toStdString();
    EXPECT_FALSE(log[0].contains("pw\""));

    m.registry.failWrites = true;
    EXPECT_FALSE(reg.WriteString("Server", "IP", "a"));
    EXPECT_FALSE(reg.WriteBool("General", "KIVTop", true));
    EXPECT_FALSE(reg.WriteFont("Fonts", "PM", RegFont{"Arial", "clRed", 12, true, false}));
    // That is seven lines in all: one from the protect failure, one each for the string and the
    // boolean, and four more, which fits one line for each of the font's four values.
    EXPECT_EQ(log.size(), 7) << log.join('\n').toStdString();

    m.registry.failWrites = false;
    // Once failWrites is cleared, writes work again, so a failure leaves nothing behind.
    EXPECT_TRUE(reg.WriteString("Server", "IP", "a"));
    EXPECT_EQ(stored("Server", "IP")->text, "a");
}

TEST_F(RegTest, FontStyleKeepsBoldAndItalic)
{
    struct Case
    {
        bool bold, italic;
        int style;
    };
    // The style packs bold as 1 and italic as 2, so bold and italic together give 3.
    for (const Case c :
         {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}}) {
        // WriteFont stores the name with "face", "color", "size" and "style" appended, for example
        // Chatstyle.
        reg.WriteFont("Fonts", "Chat", RegFont{"Verdana", "$00966100", 12, c.bold, c.italic});
        EXPECT_EQ(reg.ReadInteger("Fonts", "Chatstyle", -1), c.style);
    }
    EXPECT_EQ(reg.ReadString("Fonts", "Chatface", ""), "Verdana");
    EXPECT_EQ(reg.ReadString("Fonts", "Chatcolor", ""), "$00966100");
    EXPECT_EQ(reg.ReadInteger("Fonts", "Chatsize", 0), 12);
    // Only the named font is written, so PM has no values.
    EXPECT_FALSE(stored("Fonts", "PMface"));
}

TEST_F(RegTest, MainPlacement)
{
    EXPECT_TRUE(reg.LoadMainPlacement().centered) << "first open";

    WindowPlacement closed;
    closed.state = WindowPlacement::State::Minimised;
    closed.left = 5;
    closed.top = 6;
    closed.height = 500;
    reg.SaveMainPlacement(closed);
    // A minimised save writes nothing, leaving the placement to come from the last normal close.
    EXPECT_EQ(m.registry.writes, 0) << "a minimised window writes nothing";

    closed.state = WindowPlacement::State::Normal;
    reg.SaveMainPlacement(closed);
    const WindowPlacement opened = reg.LoadMainPlacement();
    EXPECT_FALSE(opened.centered);
    EXPECT_EQ(opened.left, 5);
    EXPECT_EQ(opened.top, 6);
    EXPECT_EQ(opened.height, 500);
    // Width was left at zero when saved and reads back as zero.
    EXPECT_FALSE(opened.width);

    m.registry.deleteValue(TReg::KeyPath("frmMain"), "Left");
    m.registry.deleteValue(TReg::KeyPath("frmMain"), "Top");
    // With Left and Top deleted, the stored height alone keeps the window from being centred.
    EXPECT_FALSE(reg.LoadMainPlacement().centered) << "a stored height alone places it";
}

TEST_F(RegTest, FormSizeMaximisedKeepsTheLastNormalSize)
{
    const QString cls = "TfrmPChat";
    // A form class with nothing stored loads as Normal, with every size and position at zero.
    const WindowPlacement first = reg.LoadFormSize(cls);
    EXPECT_EQ(first.state, WindowPlacement::State::Normal);
    EXPECT_FALSE(first.width || first.height || first.left || first.centered);

    WindowPlacement normal;
    normal.width = 400;
    normal.height = 300;
    reg.SaveFormSize(cls, normal);
    WindowPlacement big = normal;
    big.state = WindowPlacement::State::Maximised;
    big.width = 1900;
    big.height = 1000;
    // A maximised save records the state but keeps Width and Height from the last normal save, 400
    // by 300.
    reg.SaveFormSize(cls, big);
    WindowPlacement small = normal;
    small.state = WindowPlacement::State::Minimised;
    small.width = 10;
    // A minimised save writes nothing, so the stored state stays Maximised.
    reg.SaveFormSize(cls, small);

    const WindowPlacement reopened = reg.LoadFormSize(cls);
    EXPECT_EQ(reopened.state, WindowPlacement::State::Maximised);
    // A maximised form loads with zero width, while the normal size stays in the store for when it
    // is restored.
    EXPECT_FALSE(reopened.width);
    EXPECT_EQ(reg.ReadInteger(cls, "Width", 0), 400);
    EXPECT_EQ(reg.ReadInteger(cls, "Height", 0), 300);

    reg.SaveFormSize(cls, normal);
    // A normal save after a maximised one brings back the Normal state with the stored size.
    const WindowPlacement again = reg.LoadFormSize(cls);
    EXPECT_EQ(again.state, WindowPlacement::State::Normal);
    EXPECT_EQ(again.width, 400);
    EXPECT_EQ(again.height, 300);
}

TEST_F(RegTest, FormPosition)
{
    const QString cls = "TfrmPubCam";
    const WindowPlacement first = reg.LoadFormPosition(cls);
    EXPECT_FALSE(first.centered || first.left || first.top) << "first open: designed place";

    // A stored Center wins over a stored Left: the form loads centred and its left reads as zero.
    store(cls, "Center", Value::ofInteger(1));
    store(cls, "Left", Value::ofInteger(70));
    const WindowPlacement centred = reg.LoadFormPosition(cls);
    EXPECT_TRUE(centred.centered);
    EXPECT_FALSE(centred.left);

    WindowPlacement p;
    p.left = 10;
    p.top = 20;
    p.state = WindowPlacement::State::Minimised;
    reg.SaveFormPosition(cls, p);
    // A minimised save leaves the stored Center in place.
    EXPECT_TRUE(reg.LoadFormPosition(cls).centered) << "a minimised window writes nothing";
    p.state = WindowPlacement::State::Normal;
    reg.SaveFormPosition(cls, p);
    const WindowPlacement placed = reg.LoadFormPosition(cls);
    // A normal save replaces the centred flag with the given position.
    EXPECT_FALSE(placed.centered);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
}

// The real store and the real protector together, as the program runs them.
class RegOnDiskTest : public ::testing::Test
{
protected:
    QString registryFile() const { return m.dir.filePath("registry.json"); }
    QString keyFile() const { return m.dir.filePath("protector.key"); }

    TestMember m;
};

TEST_F(RegOnDiskTest, ProtectedValueOpensOnlyWithThisUsersKey)
{
    {
        RegistryFile file(registryFile());
        ProtectorSodium protector(keyFile());
        m.ctx.registry = &file;
        m.ctx.protector = &protector;
        // Through the real protector, the password is stored as a Binary value.
        TReg(m.ctx).WriteProtected("User", "Password", "hunter2");
        EXPECT_EQ(file.value(TReg::KeyPath("User"), "Password")->type, Registry::Type::Binary);
    }
    QFile raw(registryFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The password text does not appear anywhere in the file.
    EXPECT_FALSE(raw.readAll().contains("hunter2"));

    // New store and protector objects on the same files read the password back, as a restart
    // would.
    RegistryFile file(registryFile());
    ProtectorSodium sameUser(keyFile());
    m.ctx.registry = &file;
    m.ctx.protector = &sameUser;
    EXPECT_EQ(TReg(m.ctx).ReadProtected("User", "Password", "def"), "hunter2");

    ProtectorSodium otherUser(m.dir.filePath("other.key"));
    // Protecting once gives the other key file a key, so the default below comes from the key
    // mismatch.
    ASSERT_FALSE(otherUser.protect("x").isEmpty());
    m.ctx.protector = &otherUser;
    EXPECT_EQ(TReg(m.ctx).ReadProtected("User", "Password", "def"), "def");

    QByteArray tampered = file.value(TReg::KeyPath("User"), "Password")->bytes;
    // One bit is flipped near the end of the sealed bytes, so the right key no longer opens the
    // value and the default is returned.
    tampered[tampered.size() - 3] = char(tampered[tampered.size() - 3] ^ 0x20);
    ASSERT_TRUE(file.setValue(TReg::KeyPath("User"), "Password", Value::ofBinary(tampered)));
    m.ctx.protector = &sameUser;
    EXPECT_EQ(TReg(m.ctx).ReadProtected("User", "Password", "def"), "def");
}

TEST_F(RegOnDiskTest, EmptyKeysAreFoundAfterRestart)
{
    {
        RegistryFile file(registryFile());
        m.ctx.registry = &file;
        EXPECT_FALSE(TReg(m.ctx).HasPublicKey());
        // A key with no values in it is created.
        ASSERT_TRUE(file.createKey(TReg::KeyPath("public")));
    }
    RegistryFile file(registryFile());
    m.ctx.registry = &file;
    // After reopening the file, the empty key is still found, while the webcam key was never made.
    EXPECT_TRUE(TReg(m.ctx).HasPublicKey());
    EXPECT_FALSE(TReg(m.ctx).HasWebCamKey());
}

} // namespace
