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
        ASSERT_TRUE(m.registry.setValue(TReg::KeyPath(section), name, v));
    }
    std::optional<Value> stored(const QString& section, const QString& name)
    {
        return m.registry.value(TReg::KeyPath(section), name);
    }

    TestMember m;
    TReg reg{m.ctx};
};

TEST_F(RegTest, KeysLiveUnderTheApplicationRoot)
{
    EXPECT_EQ(TReg::RootPath(), "\\Software\\Halvane\\KIV Messenger\\");
    reg.WriteString("Server", "Port", "9961");
    EXPECT_TRUE(m.registry.keyExists("\\Software\\Halvane\\KIV Messenger\\Server"));
}

TEST_F(RegTest, ValueOfAnotherTypeFailsTheRead)
{
    struct Case
    {
        const char* what;
        Value stored;
        std::function<void(TReg&)> read;
    };
    const Case cases[] = {
        {"string read as integer", Value::ofString("3"),
         [](TReg& r) { r.ReadInteger("User", "V", 0); }},
        {"string read as boolean", Value::ofString("1"),
         [](TReg& r) { r.ReadBool("User", "V", false); }},
        {"integer read as string", Value::ofInteger(3),
         [](TReg& r) { r.ReadString("User", "V", ""); }},
        {"binary read as integer", Value::ofBinary("x"),
         [](TReg& r) { r.ReadInteger("User", "V", 0); }},
        {"integer read as protected", Value::ofInteger(3),
         [](TReg& r) { r.ReadProtected("User", "V", ""); }},
    };
    for (const Case& c : cases) {
        store("User", "V", c.stored);
        try {
            c.read(reg);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const TRegError& e) {
            EXPECT_NE(std::string(e.what()).find("'V'"), std::string::npos) << e.what();
        }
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
    EXPECT_TRUE(reg.ReadBool("General", "QuickClose", false));
    EXPECT_TRUE(reg.ReadBool("General", "Missing", true));
    EXPECT_FALSE(reg.ReadBool("Nowhere", "Missing", false));
}

TEST_F(RegTest, WritesThatCannotBeStoredFailToTheCaller)
{
    m.protector.failProtect = true;
    EXPECT_THROW(reg.WriteProtected("User", "Password", "pw"), TRegError);
    EXPECT_FALSE(stored("User", "Password")) << "never fall back to the clear text";

    m.registry.failWrites = true;
    EXPECT_THROW(reg.WriteString("Server", "IP", "a"), TRegError);
    EXPECT_THROW(reg.WriteBool("General", "KIVTop", true), TRegError);
}

TEST_F(RegTest, FontStyleKeepsBoldAndItalic)
{
    struct Case
    {
        bool bold, italic;
        int style;
    };
    for (const Case c :
         {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}}) {
        reg.WriteFont("Fonts", "Chat", RegFont{"Verdana", "$00966100", 12, c.bold, c.italic});
        EXPECT_EQ(reg.ReadInteger("Fonts", "Chatstyle", -1), c.style);
    }
    EXPECT_EQ(reg.ReadString("Fonts", "Chatface", ""), "Verdana");
    EXPECT_EQ(reg.ReadString("Fonts", "Chatcolor", ""), "$00966100");
    EXPECT_EQ(reg.ReadInteger("Fonts", "Chatsize", 0), 12);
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
    EXPECT_EQ(m.registry.writes, 0) << "a minimised window writes nothing";

    closed.state = WindowPlacement::State::Normal;
    reg.SaveMainPlacement(closed);
    const WindowPlacement opened = reg.LoadMainPlacement();
    EXPECT_FALSE(opened.centered);
    EXPECT_EQ(opened.left, 5);
    EXPECT_EQ(opened.top, 6);
    EXPECT_EQ(opened.height, 500);
    EXPECT_FALSE(opened.width);

    m.registry.deleteValue(TReg::KeyPath("frmMain"), "Left");
    m.registry.deleteValue(TReg::KeyPath("frmMain"), "Top");
    EXPECT_FALSE(reg.LoadMainPlacement().centered) << "a stored height alone places it";
}

TEST_F(RegTest, FormSizeMaximisedKeepsTheLastNormalSize)
{
    const QString cls = "TfrmPChat";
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
    reg.SaveFormSize(cls, big);
    WindowPlacement small = normal;
    small.state = WindowPlacement::State::Minimised;
    small.width = 10;
    reg.SaveFormSize(cls, small);

    const WindowPlacement reopened = reg.LoadFormSize(cls);
    EXPECT_EQ(reopened.state, WindowPlacement::State::Maximised);
    EXPECT_FALSE(reopened.width);
    EXPECT_EQ(reg.ReadInteger(cls, "Width", 0), 400);
    EXPECT_EQ(reg.ReadInteger(cls, "Height", 0), 300);

    reg.SaveFormSize(cls, normal);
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
    EXPECT_TRUE(reg.LoadFormPosition(cls).centered) << "a minimised window writes nothing";
    p.state = WindowPlacement::State::Normal;
    reg.SaveFormPosition(cls, p);
    const WindowPlacement placed = reg.LoadFormPosition(cls);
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
        TReg(m.ctx).WriteProtected("User", "Password", "hunter2");
        EXPECT_EQ(file.value(TReg::KeyPath("User"), "Password")->type, Registry::Type::Binary);
    }
    QFile raw(registryFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("hunter2"));

    RegistryFile file(registryFile());
    ProtectorSodium sameUser(keyFile());
    m.ctx.registry = &file;
    m.ctx.protector = &sameUser;
    EXPECT_EQ(TReg(m.ctx).ReadProtected("User", "Password", "def"), "hunter2");

    ProtectorSodium otherUser(m.dir.filePath("other.key"));
    ASSERT_FALSE(otherUser.protect("x").isEmpty());
    m.ctx.protector = &otherUser;
    EXPECT_EQ(TReg(m.ctx).ReadProtected("User", "Password", "def"), "def");

    QByteArray tampered = file.value(TReg::KeyPath("User"), "Password")->bytes;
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
        ASSERT_TRUE(file.createKey(TReg::KeyPath("public")));
    }
    RegistryFile file(registryFile());
    m.ctx.registry = &file;
    EXPECT_TRUE(TReg(m.ctx).HasPublicKey());
    EXPECT_FALSE(TReg(m.ctx).HasWebCamKey());
}

} // namespace
