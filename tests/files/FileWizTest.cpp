// The send-file wizard on its own: its pages and buttons, the picture and the package it
// offers, the compression report, and a close while it zips.

#include "FilesSupport.h"

#include "conversation/TransferPackage.h"
#include "fakes/TestMain.h"
#include "fakes/TestMember.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

namespace {

// The main window as the wizard sees it.
class WizHost : public FileWizHost
{
public:
    // Errors are collected here; TearDown fails the test if any remain, so a test that expects one
    // clears the list.
    void LogError(const QString& text) override { errors << text; }
    QString FilesDir() const override { return files; }
    FileOfferList& FileOffers() override { return offers; }
    void InviteToFileTransfer(const QString& user, const QString& path, int kind) override
    {
        // One line per invitation, with user, path and kind separated by spaces, e.g. "bob
        // /x/cat.jpg 0".
        invitations << user + u' ' + path + u' ' + QString::number(kind);
    }

    QString files;
    FileOfferList offers;
    QStringList invitations;
    QStringList errors;
};

class FileWizTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wizard writes its packages into this folder, which packages() lists.
        host.files = member.ctx.dataDir + "Files";
        ASSERT_TRUE(QDir().mkpath(host.files));
        // wiz is a QPointer, so it turns null once the wizard is deleted; tests check that after
        // Settle.
        wiz = new TfrmFileWiz(member.ctx, host);
        wiz->StartFor("bob");
    }

    void TearDown() override
    {
        if (wiz)
            wiz->close();
        Settle();
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    }

    // A file in the test's own folder (not the Files folder).
    QString mine(const QString& name, const QByteArray& bytes)
    {
        // Source files live apart from the Files folder, so packages() only ever sees what the
        // wizard wrote.
        const QString path = QDir(source.path()).filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    void toChoosePage(bool files)
    {
        // From page 0, Next reaches the kind page, the radio picks picture or files, and Next
        // again must land on the choose page, index 2.
        wiz->Button1->click();
        (files ? wiz->RadioButton1 : wiz->RadioImg)->click();
        wiz->Button1->click();
        ASSERT_EQ(wiz->PageC->currentIndex(), 2);
    }

    // Hidden files are counted too, so no package escapes the count.
    QStringList packages() const { return QDir(host.files).entryList(QDir::Files | QDir::Hidden); }

    // Blank lines are dropped, so an empty memo compares as an empty list.
    QStringList memo() const { return wiz->Memo->toPlainText().split('\n', Qt::SkipEmptyParts); }

    struct Buttons
    {
        int page;
        QString next;
        bool nextOn;
        bool backOn;
        // The defaulted == lets EXPECT_EQ compare the page, the Next text and both enabled states
        // at once.
        bool operator==(const Buttons&) const = default;
    };
    Buttons buttons() const
    {
        return {wiz->PageC->currentIndex(), wiz->Button1->text(), wiz->Button1->isEnabled(),
                wiz->ButBack->isEnabled()};
    }

    bool pictureControlsShown() const
    {
        // True only when every picture control is visible and every file control hidden;
        // isVisibleTo judges visibility within the wizard.
        return wiz->EditImg->isVisibleTo(wiz) && wiz->ButBrowseImg->isVisibleTo(wiz) &&
               wiz->LabImgText->isVisibleTo(wiz) && !wiz->ButBrowseFiles->isVisibleTo(wiz) &&
               !wiz->Memo->isVisibleTo(wiz) && !wiz->ProgComp->isVisibleTo(wiz) &&
               !wiz->LabCompression->isVisibleTo(wiz) && !wiz->LabFilesText->isVisibleTo(wiz);
    }

    TestMember member;
    QTemporaryDir source;
    WizHost host;
    QPointer<TfrmFileWiz> wiz;
};

TEST_F(FileWizTest, PagesLeadToFinishOnlyAfterABrowseThatWorked)
{
    EXPECT_EQ(wiz->windowTitle(), "File Transfer Wizard");
    EXPECT_EQ(wiz->size(), QSize(489, 354));
    EXPECT_TRUE(wiz->isVisible());
    EXPECT_EQ(wiz->FTarget, "bob");
    // The first page has Next on and Back off.
    EXPECT_EQ(buttons(), (Buttons{0, "Next >>", true, false}));
    wiz->Button1->click();
    EXPECT_EQ(buttons(), (Buttons{1, "Next >>", true, true}));
    EXPECT_TRUE(wiz->RadioImg->isChecked());
    wiz->Button1->click();
    // On the choose page, Next stays off until a browse succeeds.
    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", false, true}));
    EXPECT_TRUE(pictureControlsShown());

    // A cancelled dialog changes nothing.
    wiz->ButBrowseImg->click();
    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", false, true}));
    EXPECT_TRUE(wiz->FPath.isEmpty());

    const QString cat = mine("cat.jpg", RandomBytes(5000, 1));
    // The queued answer for the next open-file prompt.
    member.prompts.files.enqueue(cat);
    wiz->ButBrowseImg->click();
    EXPECT_EQ(member.prompts.asked.last().kind, PromptsScripted::Kind::OpenFile);
    EXPECT_TRUE(member.prompts.asked.last().filter.contains("*.jpg"));
    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", true, true}));
    EXPECT_EQ(wiz->EditImg->text(), cat);

    // Back and forth again: Next waits for a browse of its own.
    wiz->ButBack->click();
    // Returning to the choose page turns Next off again, although a picture was chosen before.
    wiz->Button1->click();
    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", false, true}));
    member.prompts.files.enqueue(cat);
    wiz->ButBrowseImg->click();
    wiz->Button1->click();
    // The last page shows Finish with Back off.
    EXPECT_EQ(buttons(), (Buttons{3, "Finish", true, false}));

    wiz->Button1->click();
    // Finish ends the wizard: once events settle it is deleted, and it leaves one invitation and
    // one image offer.
    Settle();
    EXPECT_TRUE(wiz.isNull());
    EXPECT_EQ(host.invitations, QStringList{"bob " + cat + " 0"});
    ASSERT_NE(host.offers.Find("bob", cat), nullptr);
    EXPECT_EQ(host.offers.Find("bob", cat)->kind, tkImage);
    EXPECT_TRUE(packages().isEmpty()) << "a picture is sent as it is";
}

TEST_F(FileWizTest, TheKindComesFromTheLastBrowseNotFromTheRadioButtons)
{
    ASSERT_NO_FATAL_FAILURE(toChoosePage(false));
    const QString cat = mine("cat.jpg", "picture");
    member.prompts.files.enqueue(cat);
    wiz->ButBrowseImg->click();
    wiz->ButBack->click();
    // Switching the radio to files changes the shown controls but not FKind or FPath, which only a
    // browse sets.
    wiz->RadioButton1->click();
    wiz->Button1->click();
    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", false, true}));
    EXPECT_FALSE(pictureControlsShown());
    EXPECT_TRUE(wiz->ButBrowseFiles->isVisibleTo(wiz) && wiz->Memo->isVisibleTo(wiz));
    EXPECT_EQ(wiz->FKind, tkImage);
    EXPECT_EQ(wiz->FPath, cat);

    member.prompts.fileLists.enqueue(QStringList{mine("a.txt", "a")});
    wiz->ButBrowseFiles->click();
    // A file browse makes a package in the Files folder and switches the kind.
    EXPECT_EQ(wiz->FKind, tkPackage);
    EXPECT_EQ(QFileInfo(wiz->FPath).absolutePath(), QFileInfo(host.files).absoluteFilePath());
}

TEST_F(FileWizTest, FilesThatExistAreZippedWithTheReport)
{
    ASSERT_NO_FATAL_FAILURE(toChoosePage(true));
    // Random bytes and a repeated line give one poorly and one highly compressible file; both are
    // stored deflated.
    const QByteArray noise = RandomBytes(300 * 1024, 2);
    const QByteArray text = QByteArray("the same line again\r\n").repeated(5000);
    const QString gone = mine("gone.txt", "deleted before the browse");
    const QStringList chosen = {mine("noise.bin", noise), gone, mine("text.txt", text)};
    // Removed after its path was taken, so the chosen list names a file that is gone; it is
    // skipped and the zip holds 2 entries.
    ASSERT_TRUE(QFile::remove(gone));
    member.prompts.fileLists.enqueue(chosen);
    wiz->ButBrowseFiles->click();
    EXPECT_EQ(member.prompts.asked.last().kind, PromptsScripted::Kind::OpenFiles);
    EXPECT_EQ(member.prompts.asked.last().filter, "All Files (*)");

    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", true, true}));
    EXPECT_EQ(wiz->FKind, tkPackage);
    EXPECT_EQ(wiz->ProgComp->value(), 100); // done shows full
    ASSERT_EQ(packages().size(), 1);
    EXPECT_EQ(QDir(host.files).filePath(packages()[0]), wiz->FPath);
    // Package names are "kiv", then four uppercase hex digits, then ".zip".
    EXPECT_TRUE(QRegularExpression("^kiv[0-9A-F]{4}\\.zip$").match(packages()[0]).hasMatch());

    // Each file's line names the size it takes in the package.
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(wiz->FPath).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 2);
    QStringList expected;
    for (const char* name : {"noise.bin", "text.txt"}) {
        zip_stat_t st;
        // zip_stat by name fails if an entry is missing, so the assertion names the file.
        ASSERT_EQ(zip_stat(za, name, 0, &st), 0) << name;
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        expected << QStringLiteral("Compressing File: ") + name
                 << QStringLiteral("Compressed: ") + name +
                        ", size: " + QString::number(st.comp_size);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(za);
    expected << "Compressed 2 file(s) successfully";
    EXPECT_EQ(memo(), expected);

    const QString unpacked = QDir(source.path()).filePath("out");
    // Unpacking round-trips both files byte for byte.
    EXPECT_EQ(Transfer::UnpackPackage(wiz->FPath, unpacked).unpacked, 2);
    EXPECT_EQ(ReadFile(unpacked + "/noise.bin"), noise);
    EXPECT_EQ(ReadFile(unpacked + "/text.txt"), text);
}

TEST_F(FileWizTest, EachBrowseMakesANewPackageAndTheOfferNamesTheLast)
{
    ASSERT_NO_FATAL_FAILURE(toChoosePage(true));
    member.prompts.fileLists.enqueue(QStringList{mine("a.txt", "a")});
    wiz->ButBrowseFiles->click();
    const QString first = wiz->FPath;
    member.prompts.fileLists.enqueue(QStringList{mine("b.txt", "b")});
    wiz->ButBrowseFiles->click();
    const QString second = wiz->FPath;
    // Each browse writes a fresh package name, so two browses leave two packages.
    EXPECT_NE(first, second);
    EXPECT_EQ(packages().size(), 2);
    // The first click reaches the Finish page and the second finishes.
    wiz->Button1->click();
    wiz->Button1->click();
    EXPECT_EQ(host.invitations, QStringList{"bob " + second + " 1"});
    // Only the last package is offered; the earlier one is neither offered nor deleted.
    EXPECT_EQ(host.offers.Count(), 1);
    EXPECT_NE(host.offers.Find("bob", second), nullptr);
    EXPECT_TRUE(QFileInfo::exists(first)) << "earlier packages stay";
}

TEST_F(FileWizTest, NoFileZippedLeavesNextOffAndThePathAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(toChoosePage(true));
    const QString gone = mine("gone.txt", "x");
    ASSERT_TRUE(QFile::remove(gone));
    // Neither file exists, so nothing is zipped and a single "Compressing Files: " error is
    // logged.
    member.prompts.fileLists.enqueue(QStringList{gone, QDir(source.path()).filePath("never")});
    wiz->ButBrowseFiles->click();
    EXPECT_EQ(buttons(), (Buttons{2, "Next >>", false, true}));
    EXPECT_TRUE(wiz->FPath.isEmpty());
    EXPECT_EQ(wiz->FKind, tkImage);
    EXPECT_TRUE(packages().isEmpty());
    EXPECT_TRUE(memo().isEmpty());
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].startsWith("Compressing Files: "));
    // Cleared so that TearDown does not fail on the expected error.
    host.errors.clear();

    // After a picture: still the picture, and Next as the picture left it.
    wiz->ButBack->click();
    wiz->RadioImg->click();
    wiz->Button1->click();
    const QString cat = mine("cat.jpg", "picture");
    member.prompts.files.enqueue(cat);
    wiz->ButBrowseImg->click();
    wiz->RadioButton1->click();
    member.prompts.fileLists.enqueue(QStringList{gone});
    wiz->ButBrowseFiles->click();
    // This browse logs another error, cleared here for TearDown.
    host.errors.clear();
    EXPECT_EQ(wiz->FPath, cat);
    EXPECT_EQ(wiz->FKind, tkImage);
    EXPECT_TRUE(wiz->Button1->isEnabled());
}

TEST_F(FileWizTest, ClosingWhileZippingStopsAndLeavesNoPackage)
{
    ASSERT_NO_FATAL_FAILURE(toChoosePage(true));
    // 2 << 20 is 2 MiB (2097152 bytes), so the bar reports progress while zipping is still under
    // way.
    const QString big = mine("big.bin", RandomBytes(2 << 20, 3));
    bool closedDuring = false;
    // The close happens inside the progress signal, that is, while the zip is still running.
    QObject::connect(wiz->ProgComp, &QProgressBar::valueChanged, wiz, [&](int value) {
        if (value > 0 && !closedDuring) {
            closedDuring = true;
            EXPECT_TRUE(wiz->Compressing());
            // A second browse while zipping does nothing.
            wiz->ButBrowseFiles->click();
            wiz->close();
            // The wizard is hidden but not yet deleted while zipping is still on the stack.
            EXPECT_FALSE(wiz.isNull());
            EXPECT_FALSE(wiz->isVisible());
        }
    });
    member.prompts.fileLists.enqueue(QStringList{big});
    wiz->ButBrowseFiles->click();
    ASSERT_TRUE(closedDuring);
    // Only one OpenFiles prompt: the browse clicked during zipping asked nothing.
    EXPECT_EQ(member.prompts.count(PromptsScripted::Kind::OpenFiles), 1);
    Settle();
    EXPECT_TRUE(wiz.isNull());
    // Once events settle, the wizard is deleted and no package, offer or invitation remains.
    EXPECT_TRUE(packages().isEmpty());
    EXPECT_EQ(host.offers.Count(), 0);
    EXPECT_TRUE(host.invitations.isEmpty());
}

} // namespace
