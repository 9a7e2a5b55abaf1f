// This test is linked without libzip: the package code opens the library itself, so a wrong
// run-time name or a missing function shows here and not only in the running program.
#include "conversation/TransferPackage.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

KIV_TEST_MAIN(QCoreApplication)

namespace {

TEST(ZipOnDemand, TheLibraryIsOpenedWithTheFirstPackage)
{
    EXPECT_EQ(dlopen(KIV_LIBZIP_SONAME, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the program must not load libzip before a package needs it";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("note.txt");
    QFile note(file);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("a note in a package");
    note.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));

    const Transfer::PackResult made = Transfer::PackFiles(dir.path(), {file});
    ASSERT_EQ(made.zipped, 1) << made.error.toStdString();
    const Transfer::UnpackResult got = Transfer::UnpackPackage(made.path, dir.filePath("out"));
    EXPECT_EQ(got.unpacked, 1) << got.error.toStdString();
    QFile back(dir.filePath("out/note.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "a note in a package");
}

} // namespace
