/*
 * Tests how the main settings are loaded, saved and reloaded through TReg over the registry held
 * in TestMember's context. The fixture's store writes raw typed values straight into that
 * registry. Its load runs LoadMainSettings on a fresh MainSettings and collects the log lines.
 * Some tests swap in a file-backed RegistryFile and ProtectorSodium to see what actually reaches
 * disk. The second group checks the ErrorLog time stamp across locales, and checks that the log
 * keeps writing after the process has run out of descriptors.
 */
#include "core/MainSettings.h"
#include "core/ErrorLog.h"
#include "core/RegDataUnit.h"
#include "fakes/OpenFileLimit.h"
#include "fakes/TestMember.h"
#include "kivversion.h"
#include "platform/ProtectorSodium.h"
#include "platform/RegistryFile.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Value = Registry::Value;

class MainSettingsTest : public ::testing::Test
{
protected:
    // An ASSERT inside a void helper ends only the helper, so a failed write lets the test go on,
    // and the test's later checks then show the missing value.
    void store(const QString& section, const QString& name, const Value& v)
    {
        ASSERT_TRUE(m.ctx.registry->setValue(TReg::KeyPath(section), name, v));
    }
    // Each call reads into a default-built MainSettings, so any value that is not stored comes out
    // as the loader's default.
    MainSettings load()
    {
        MainSettings s;
        TReg reg(m.ctx);
        LoadMainSettings(reg, s, [this](const QString& line) { log << line; });
        return s;
    }

    TestMember m;
    QStringList log;
};

TEST_F(MainSettingsTest, FirstStartGivesTheDefaults)
{
    const MainSettings s = load();
    EXPECT_EQ(s.FServerIP, KIV_DEFAULT_SERVER_HOST);
    EXPECT_EQ(s.FServerPort, "9961");
    EXPECT_EQ(s.FCamIP, KIV_DEFAULT_CAM_HOST);
    EXPECT_EQ(s.FCamPort, "9960");
    EXPECT_EQ(s.FListenPort, "3960");
    EXPECT_EQ(s.FCamListenPort, "3961");
    EXPECT_TRUE(s.FUserName.isEmpty());
    EXPECT_TRUE(s.FPassword.isEmpty());
    EXPECT_EQ(s.FRating, "0");
    EXPECT_EQ(s.FSex, "0");
    EXPECT_EQ(s.FMsgStatus, 0);
    EXPECT_FALSE(s.FQuickClose);
    EXPECT_FALSE(s.FStayOnTop);
    // With no placement stored, the main window opens centred.
    EXPECT_TRUE(TReg(m.ctx).LoadMainPlacement().centered);
    EXPECT_TRUE(log.isEmpty());
    // m.registry.writes counts writes to the fake registry, so zero here means the defaults were
    // not written back while reading.
    EXPECT_EQ(m.registry.writes, 0) << "reading must not write";
}

TEST_F(MainSettingsTest, RealCloseSurvivesTheNextStart)
{
    // The second load goes through a separately opened RegistryFile on the same path, so the
    // values must have been written to the file, not just kept in the first object.
    RegistryFile file(m.dir.filePath("registry.json"));
    m.ctx.registry = &file;
    MainSettings s = load();
    s.FServerIP = "chat.example.org";
    s.FServerPort = "7000";
    s.FCamIP = "cam.example.org";
    s.FCamPort = "7001";
    s.FCamListenPort = "7002";
    s.FListenPort = "7003";
    s.FMsgStatus = 2;
    s.FPMType = 1;
    TReg reg(m.ctx);
    SaveMainSettings(reg, s);

    RegistryFile reopened(m.dir.filePath("registry.json"));
    m.ctx.registry = &reopened;
    const MainSettings next = load();
    EXPECT_EQ(next.FServerIP, "chat.example.org");
    EXPECT_EQ(next.FServerPort, "7000");
    EXPECT_EQ(next.FCamIP, "cam.example.org");
    EXPECT_EQ(next.FCamPort, "7001");
    EXPECT_EQ(next.FCamListenPort, "7002");
    EXPECT_EQ(next.FListenPort, "7003");
    EXPECT_EQ(next.FMsgStatus, 2);
    EXPECT_EQ(next.FPMType, 1);
    // Ports are text settings, so Port is stored as a String value, not an Integer.
    EXPECT_EQ(reopened.value(TReg::KeyPath("Server"), "Port")->type, Registry::Type::String);
}

TEST_F(MainSettingsTest, ReloadReadsOnlyWhatPreferencesChange)
{
    MainSettings s = load();
    store("Server", "IP", Value::ofString("new.example.org"));
    store("General", "OpenTab", Value::ofInteger(3));
    store("General", "KIVTop", Value::ofInteger(1));
    store("General", "MsgStatus", Value::ofInteger(1));
    store("User", "UserName", Value::ofString("bob"));
    TReg reg(m.ctx);
    // The reload picks up IP, OpenTab and KIVTop, but MsgStatus and UserName keep their loaded
    // values (0 and empty); `{}` passes no log callback.
    ReloadMainSettings(reg, s, {});
    EXPECT_EQ(s.FServerIP, "new.example.org");
    EXPECT_EQ(s.FOpenTab, 3);
    EXPECT_TRUE(s.FStayOnTop);
    EXPECT_EQ(s.FMsgStatus, 0);
    EXPECT_TRUE(s.FUserName.isEmpty());
    EXPECT_FALSE(s.FQuickClose);

    // Once this run started the updater its close stays a real one, whatever is stored.
    s.FQuickClose = s.FQuickCloseThisRun = true;
    ReloadMainSettings(reg, s, {});
    EXPECT_TRUE(s.FQuickClose);
    // ReadBool falls back to the given false here, so the reload read QuickClose without writing
    // any value for it.
    EXPECT_FALSE(TReg(m.ctx).ReadBool("General", "QuickClose", false)) << "nothing stored";
}

TEST_F(MainSettingsTest, ValueOfTheWrongTypeIsLoggedAndTakesItsDefault)
{
    // Four values are stored with a type their field does not take: integers for the text fields
    // Rating, Port and Password, and a string for the boolean QuickClose.
    store("User", "Rating", Value::ofInteger(2));
    store("Server", "Port", Value::ofInteger(9999));
    store("General", "QuickClose", Value::ofString("yes"));
    store("User", "Password", Value::ofInteger(1));
    store("User", "UserName", Value::ofString("alice"));

    const MainSettings s = load();
    EXPECT_EQ(s.FRating, "0");
    EXPECT_EQ(s.FServerPort, "9961");
    EXPECT_FALSE(s.FQuickClose);
    EXPECT_TRUE(s.FPassword.isEmpty());
    EXPECT_EQ(s.FUserName, "alice") << "the other values are still read";
    // There is one log line per mismatched value, and the checks below search the whole log, so
    // they do not depend on the order of the lines.
    ASSERT_EQ(log.size(), 4) << log.join('\n').toStdString();
    for (const char* prefix : {"Settings: Server\\Port: ", "Settings: User\\Password: ",
                               "Settings: User\\Rating: ", "Settings: General\\QuickClose: "})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) {
            return l.startsWith(prefix);
        })) << prefix;
}

TEST_F(MainSettingsTest, SecretsLeftInTheClearAreProtectedAtOnce)
{
    RegistryFile file(m.dir.filePath("registry.json"));
    ProtectorSodium protector(m.dir.filePath("protector.key"));
    m.ctx.registry = &file;
    m.ctx.protector = &protector;
    // Both secrets are stored as plain String values, the form that load has to protect.
    store("User", "Password", Value::ofString("oldpass"));
    store("User", "Authentication", Value::ofString("A1B2"));

    // In one pass, load returns the clear text and rewrites both values as Binary protected
    // values.
    const MainSettings s = load();
    EXPECT_EQ(s.FPassword, "oldpass");
    EXPECT_EQ(s.FAuthentication, "A1B2");
    for (const char* name : {"Password", "Authentication"})
        EXPECT_EQ(file.value(TReg::KeyPath("User"), name)->type, Registry::Type::Binary) << name;
    // The raw file is searched directly, so neither secret may remain anywhere in it.
    QFile raw(file.file());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray onDisk = raw.readAll();
    EXPECT_FALSE(onDisk.contains("oldpass"));
    EXPECT_FALSE(onDisk.contains("A1B2"));
    // A second load reads the Binary form back through the protector and gets the same text.
    EXPECT_EQ(load().FPassword, "oldpass") << "and reads back from the protected form";
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MainSettingsTest, SecretThatCannotBeProtectedIsLoggedWithoutItsText)
{
    store("User", "Password", Value::ofString("oldpass"));
    // The fake protector refuses to protect, so the value stays in the clear but still loads; the
    // single log line names the setting and leaves out its text.
    m.protector.failProtect = true;
    EXPECT_EQ(load().FPassword, "oldpass");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Settings: User\\Password: "));
    EXPECT_FALSE(log[0].contains("oldpass"));
}

TEST_F(MainSettingsTest, MessagePolicyOutsideTheThreeIsAcceptAll)
{
    // Only 0, 1 and 2 are kept as stored; for example, a stored 3, 7 or -1 each loads as 0.
    for (const auto& [storedValue, expected] :
         {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 0}, {7, 0}, {-1, 0}}) {
        store("General", "MsgStatus", Value::ofInteger(storedValue));
        EXPECT_EQ(load().FMsgStatus, expected) << storedValue;
    }
}

} // namespace

namespace {

// The stamp is the text before the first ": ". It must begin with the locale's short date, must
// name no time zone, and must contain seconds.
TEST(ErrorLogTime, ShortDateAndLongTimeWithoutTheZoneName)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        // The default locale is changed only around building the log and adding one entry, and is
        // then restored, so later tests see the system locale.
        QLocale::setDefault(locale);
        ErrorLog log;
        log.add("entry");
        QLocale::setDefault(QLocale::system());
        const QString line = log.lines().value(0);
        const QString stamp = line.section(": ", 0, 0);
        EXPECT_TRUE(line.endsWith(": entry")) << line.toStdString();
        EXPECT_TRUE(stamp.startsWith(locale.toString(now.date(), QLocale::ShortFormat)))
            << stamp.toStdString();
        // Each zone form is tested only when it is non-empty, because every string contains the
        // empty string.
        for (const QString& zone : {now.timeZoneAbbreviation(), QStringLiteral("UTC"),
                                    now.timeZone().displayName(now, QTimeZone::LongName)})
            EXPECT_FALSE(!zone.isEmpty() && stamp.contains(zone))
                << stamp.toStdString() << " names " << zone.toStdString();
        // Seconds are kept: the long time, not the short one.
        EXPECT_TRUE(QRegularExpression("\\d{1,2}[:.]\\d{2}[:.]\\d{2}").match(stamp).hasMatch())
            << stamp.toStdString();
    }
}

// The log is the one place a run out of descriptors can say so: its file stays open.
TEST(ErrorLogFile, KeepsWritingWhenNoFileCanBeOpened)
{
    // The file lives in a temporary directory that is removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("errorlog.txt");
    {
        ErrorLog log(file);
        // The first entry is written while descriptors are still free.
        log.add("first");
        std::vector<int> held;
        {
            // Inside this scope OpenFileLimit is built with 0, and the loop opens "/" until open
            // fails, so no descriptor is left for the log to open a file with.
            const OpenFileLimit limit(0);
            for (int fd; (fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;)
                held.push_back(fd);
            log.add("Too many open files, said anyway");
            // The held descriptors are closed before the scope ends, and the log is destroyed
            // before its file is read back.
            for (int fd : held)
                ::close(fd);
        }
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Each entry ends in "\r\n", so splitting on '\n' gives the two entries plus an empty trailing
    // piece: three parts.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(": first\r"));
    EXPECT_TRUE(lines[1].endsWith(": Too many open files, said anyway\r"));
}

} // namespace
