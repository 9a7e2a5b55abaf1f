/*
 * Checks that SaveTextThroughPrompts, given a file name by the scripted prompts, shows one message
 * and leaves an existing file untouched when the text cannot be written whole. With room, the same
 * save replaces the file.
 */
#include "platform/SaveText.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/PromptsScripted.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields a marker no expected content equals, so the failure
    // shows in the output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST(SaveTextTest, FullDiskKeepsTheOldFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old log");
    }
    PromptsScripted prompts;
    prompts.files.enqueue(path);
    const QByteArray text(1000, 'y');
    bool saved = true;
    {
        const FileSizeLimit limit(16);
        saved = SaveTextThroughPrompts(prompts, nullptr, "Save Log", dir.path(), "*.txt", text);
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompts.count(PromptsScripted::Kind::Message), 1);
    EXPECT_EQ(prompts.asked.last().text, "Cannot write \"" + path + "\".");
    EXPECT_EQ(ReadAll(path), "the old log");
    // Hidden entries are included: the failed save leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});

    // With room, the same save replaces it whole.
    prompts.files.enqueue(path);
    EXPECT_TRUE(SaveTextThroughPrompts(prompts, nullptr, "Save Log", dir.path(), "*.txt", text));
    EXPECT_EQ(ReadAll(path), text);
}

} // namespace
