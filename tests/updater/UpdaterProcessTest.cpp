// The built updater as a real process. Its arguments come from the server's greeting: one that
// reads as an option of Qt's is ignored like any other argument that is no address, and does
// not make Qt load a file it names.

#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(UpdaterProcess, AQtOptionAmongTheArgumentsIsIgnored)
{
    const QString built = QDir(qEnvironmentVariable("KIV_PROGRAM_DIR")).filePath("kivupdater");
    ASSERT_TRUE(QFileInfo(built).isExecutable()) << built.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy of its own, so that its Updates folder is the test's; the marker in it goes when
    // the window has been shown (the window clears the folder then).
    const QString program = dir.filePath("kivupdater");
    ASSERT_TRUE(QFile::copy(built, program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(built)));
    // With the libraries of ours it may load from beside itself.
    const QDir programDir = QFileInfo(built).dir();
    for (const QString& library : programDir.entryList({"*.so"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(programDir.filePath(library), dir.filePath(library)));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Updates"));
    const QString marker = dir.filePath("Updates/marker");
    QFile(marker).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFileInfo::exists(marker));
    // A style sheet Qt cannot read: Qt says so on its error channel once it has taken it.
    const QString sheet = dir.filePath("sheet.qss");
    QFile sheetFile(sheet);
    ASSERT_TRUE(sheetFile.open(QIODevice::WriteOnly));
    sheetFile.write("QWidget {{{ color: ");
    sheetFile.close();

    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    updater.setProcessEnvironment(env);
    updater.start(program, {"-stylesheet=" + sheet});
    ASSERT_TRUE(updater.waitForStarted(5000));
    const bool shown = kivWaitFor([&] { return !QFileInfo::exists(marker); }, 15000);
    updater.kill();
    updater.waitForFinished(5000);
    ASSERT_TRUE(shown) << "the updater's window was not shown";
    const QString errors = QString::fromLocal8Bit(updater.readAllStandardError());
    EXPECT_FALSE(errors.contains("stylesheet", Qt::CaseInsensitive)) << errors.toStdString();
}

} // namespace

KIV_TEST_MAIN(QCoreApplication)
