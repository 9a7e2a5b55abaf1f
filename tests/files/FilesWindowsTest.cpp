// Two members on the test network, each with its own main window: the wizard offers, the
// invitation goes through the server, the request dialog's "Yes" opens the receiving window,
// the sender's listener hands the link to a sending window, and the file arrives.

#include "FilesSupport.h"

#include "conversation/TransferNames.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/TestMain.h"
#include "platform/Shell.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two members on one started network, each signed on with its own main window. Tests set bobErrors
// when bob is expected to log refusals.
class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        net.keepLogs();
        ASSERT_TRUE(net.start());
        a = &SignOn(net, alice, "alice", "1111");
        b = &SignOn(net, bob, "bob", "2222");
        ASSERT_FALSE(HasFailure());
    }

    void TearDown() override
    {
        // alice must log no error. bob's log must equal bobErrors exactly, which is empty unless
        // the test set it. A member whose main window is gone is not checked.
        EXPECT_TRUE(!alice.window || alice.errors().isEmpty())
            << alice.errors().join('\n').toStdString();
        EXPECT_TRUE(!bob.window || bob.errors() == bobErrors)
            << bob.errors().join('\n').toStdString();
    }

    QStringList bobErrors; // what bob's error log holds at the end

    // Writes the bytes under the source folder, making parent folders first. For example,
    // "Pics/cat.jpg" becomes <source>/Pics/cat.jpg.
    QString mine(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(source.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // An invitation from `inviter` at alice's listener, relayed to bob as the server relays
    // one.
    void forgeInvitation(const QString& inviter, const QString& path, int kind)
    {
        // Points bob at alice's real listener, but with an inviter and path of the test's
        // choosing. The real sending window then judges a request no wizard produced.
        ASSERT_TRUE(
            net.sendRaw("bob", TPar::BuildFrame(SRV_FILE_INVITATION,
                                                TPar::JoinParams({inviter, "127.0.0.1",
                                                                  QString::number(alice.listenPort),
                                                                  path, QString::number(kind)}))));
    }

    KivNet net;
    PeerMember alice;
    PeerMember bob;
    PeerMain* a = nullptr;
    PeerMain* b = nullptr;
    QTemporaryDir source;
};

// What the sending window showed when it came up.
struct SendWindowSeen
{
    // Texts taken the moment the window was shown, before any progress changes them.
    QPointer<TfrmFileOut> window;
    QString title, info, file, progress;
    // How many sending windows were shown; 0 proves none appeared.
    int shown = 0;
};

// Returned as a prvalue, so C++17's guaranteed copy elision builds it in place. A QObject can be
// neither copied nor moved.
SendWindowWatcher Watch(SendWindowSeen& seen)
{
    return SendWindowWatcher([&seen](TfrmFileOut* w) {
        ++seen.shown;
        seen.window = w;
        seen.title = w->windowTitle();
        seen.info = w->LabInfo->text();
        seen.file = w->LabFile->text();
        seen.progress = w->LabProg->text();
    });
}

// A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of an amount.
bool BarIsBusy(const QProgressBar* bar)
{
    return bar->minimum() == 0 && bar->maximum() == 0;
}

bool BarIsFull(const QProgressBar* bar)
{
    // A bar at 0 of 0 counts as busy, never as full.
    return !BarIsBusy(bar) && bar->value() == bar->maximum();
}

TEST_F(FilesTest, APictureArrivesAsItIsAndOpensAsAPicture)
{
    const QByteArray picture = RandomBytes(300 * 1024 + 3, 11);
    const QString cat = mine("Pics/cat.jpg", picture);
    SendWindowSeen out;
    SendWindowWatcher watcher = Watch(out);

    // Taken before the offer, so the frame search looks only at frames sent after it.
    const qsizetype mark = net.frames().size();
    ASSERT_EQ(OfferPicture(alice, "bob", cat), cat);
    const auto sent = net.waitForFrame(
        [](const NetFrame& f) { return f.user == "alice" && f.command == SRV_FILE_INVITE; }, 5000,
        mark);
    ASSERT_TRUE(sent);
    // The invitation names the receiver, alice's listening port, the full local path and the kind.
    EXPECT_EQ(sent->raw, "  1080<bob{p}" + QByteArray::number(alice.listenPort) + "{p}" +
                             cat.toUtf8() + "{p}0{p}{pe>");
    EXPECT_TRUE(Notices(*a).contains("A file transfer invitation was sent to bob"));
    Settle();
    EXPECT_TRUE(WindowsOf<TfrmFileWiz>(*a).isEmpty()) << "Finish closes the wizard";

    ASSERT_TRUE(kivWaitFor([&] { return !OpenRequests(*b).isEmpty(); }));
    EXPECT_EQ(OpenRequests(*b).first()->LabReq->text(),
              "alice has invited you to receive an image file.");
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->windowTitle(), "alice Incoming Transfer");
    EXPECT_EQ(in->size(), QSize(393, 214));
    EXPECT_EQ(in->LabInfo->text(), "Receiving image transfer from alice. When transfer is "
                                   "complete, click View Image to view the file.");
    EXPECT_EQ(in->Button2->text(), "View Image");
    EXPECT_FALSE(in->Button2->isEnabled());

    ASSERT_TRUE(kivWaitFor([&] { return in->StatusText() == "Transfer completed"; }));
    // bob's Files folder, then a folder named after the sender, then the offered file's name. The
    // sender's own folders (Pics) are dropped.
    const QString target = FilesOf(bob) + "alice/cat.jpg";
    EXPECT_EQ(in->FTargetFile(), target);
    EXPECT_EQ(ReadFile(target), picture);
    EXPECT_EQ(in->LabProg->text(), "Transfer complete!");
    EXPECT_TRUE(BarIsFull(in->ProgBar));
    EXPECT_TRUE(in->Button2->isEnabled());
    EXPECT_TRUE(PlayedComplete(bob));

    // The sending window served it and closed itself on the acknowledgement.
    EXPECT_EQ(out.shown, 1);
    EXPECT_EQ(out.title, "File Transfer - bob");
    EXPECT_EQ(out.info, "Transferring file(s) to bob. This window will close automatically when "
                        "the transfer is completed. Closing this dialog will cause the transfer "
                        "to be canceled.");
    EXPECT_TRUE(out.file.startsWith("File: "));
    // Captured at show time, when nothing had gone out yet: "0 of 307203 bytes transferred" for
    // 300 × 1024 + 3 bytes.
    EXPECT_EQ(out.progress, "0 of " + QString::number(picture.size()) + " bytes transferred");
    ASSERT_TRUE(kivWaitFor([&] { return out.window.isNull(); }));
    EXPECT_TRUE(PlayedComplete(alice));
    EXPECT_EQ(ReadFile(cat), picture);

    in->Button2->click();
    ASSERT_FALSE(bob.shell.calls.isEmpty());
    EXPECT_EQ(bob.shell.calls.last().kind, ShellRecorder::Kind::Path);
    EXPECT_EQ(bob.shell.calls.last().target, target);

    // A desktop with no picture viewer: a box shows the picture's path.
    bob.shell.result = false;
    const qsizetype asked = bob.prompts.asked.size();
    // With the shell reporting failure, the same click asks a prompt instead.
    in->Button2->click();
    ASSERT_EQ(bob.prompts.asked.size(), asked + 1);
    EXPECT_EQ(bob.prompts.asked.last().caption, "Cannot Open");
    EXPECT_EQ(bob.prompts.asked.last().text, CannotOpenPathText(target, false));
    EXPECT_TRUE(bob.prompts.asked.last().text.contains(target));
}

TEST_F(FilesTest, BothSendEachOtherAPackageAndAPictureAtOnce)
{
    const QByteArray one = RandomBytes(1536 * 1024, 12);
    const QByteArray two = QByteArray("a line of text\r\n").repeated(10000);
    const QByteArray other = "the other two";
    // "sub/two.txt" shares its name with "two.txt". At bob it arrives as "two (2).txt", beside the
    // others in one folder.
    const QStringList files = {mine("one.bin", one), mine("two.txt", two), mine("empty", ""),
                               mine("sub/two.txt", other)};
    const QByteArray picture = RandomBytes(100 * 1024, 13);
    const QString photo = mine("bob/photo.JPG", picture);

    QStringList sending; // each sending window's file line, as it came up
    SendWindowWatcher watcher([&](TfrmFileOut* w) { sending << w->LabFile->text(); });
    const QString package = OfferFiles(alice, "bob", files);
    ASSERT_FALSE(package.isEmpty());
    // The package is built in alice's own Files folder.
    EXPECT_EQ(QFileInfo(package).absolutePath() + '/', FilesOf(alice));
    ASSERT_EQ(OfferPicture(bob, "alice", photo), photo);

    QPointer<TfrmFilesIn> atBob = AcceptTransfer(bob, "alice Transfer Invitation");
    QPointer<TfrmFilesIn> atAlice = AcceptTransfer(alice, "bob Transfer Invitation");
    ASSERT_TRUE(atBob && atAlice);
    EXPECT_EQ(atBob->Button2->text(), "Open Folder");
    EXPECT_EQ(atBob->LabInfo->text(), "Receiving file transfer from alice. When transfer is "
                                      "complete, click Open Folder to view the contents of the "
                                      "package.");
    EXPECT_TRUE(atBob->LabFile->text().startsWith("Folder: "));

    // Both transfers run at once: 1.5 MiB of random bytes plus 160,000 bytes of text one way, 100
    // KiB the other.
    ASSERT_TRUE(kivWaitFor(
        [&] {
            return atBob->StatusText() == "Decompression complete!" &&
                   atAlice->StatusText() == "Transfer completed";
        },
        20000));
    const QString folder = FilesOf(bob) + "alice";
    // The listing is sorted, and the space in "two (2).txt" sorts before the dot of "two.txt".
    EXPECT_EQ(ListTree(folder), QStringList({"empty", "one.bin", "two (2).txt", "two.txt"}));
    EXPECT_EQ(Contents({folder + "/one.bin", folder + "/two.txt", folder + "/empty",
                        folder + "/two (2).txt"}),
              QList<QByteArray>({one, two, "", other}));
    EXPECT_EQ(atBob->LabProg->text(), "Total of 4 file(s) decompressed");
    EXPECT_TRUE(BarIsFull(atBob->ProgBar));
    EXPECT_TRUE(atBob->Button2->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(package)) << "the sender's package stays";
    // Each sender sees what it chose in the wizard, not the package's name of our making.
    sending.sort();
    // After sorting, "File: " comes before "Files: " because ':' sorts before 's'. Index 0 is
    // therefore bob's picture, whichever window came up first.
    ASSERT_EQ(sending.size(), 2);
    EXPECT_EQ(sending[0], "File: " + photo);
    EXPECT_EQ(sending[1], "Files: one.bin, two.txt, empty, two (2).txt");
    EXPECT_EQ(ReadFile(FilesOf(alice) + "bob/photo.JPG"), picture);

    atBob->Button2->click();
    atAlice->Button2->click();
    ASSERT_FALSE(bob.shell.calls.isEmpty() || alice.shell.calls.isEmpty());
    EXPECT_EQ(bob.shell.calls.last().target, folder);
    EXPECT_EQ(alice.shell.calls.last().target, FilesOf(alice) + "bob/photo.JPG");
    EXPECT_TRUE(kivWaitFor([&] {
        return WindowsOf<TfrmFileOut>(*a).isEmpty() && WindowsOf<TfrmFileOut>(*b).isEmpty();
    }));
}

// A file of no bytes, and a refusal, are never shown as work without end.
struct BarCase
{
    const char* name;
    // The file is removed after the offer but before bob's window asks for it.
    bool deleteBeforeTheRequest;
    const char* status; // the receiver's at the end
    bool full;          // both bars full at the end (else empty)
};

void PrintTo(const BarCase& c, std::ostream* os)
{
    *os << c.name;
}

class Bars : public FilesTest, public ::testing::WithParamInterface<BarCase>
{
};

TEST_P(Bars, AreNeverBusyAndFullWhenDone)
{
    const BarCase& c = GetParam();
    // A picture of zero bytes.
    const QString path = mine("empty.jpg", "");
    ASSERT_EQ(OfferPicture(alice, "bob", path), path);
    if (c.deleteBeforeTheRequest) {
        ASSERT_TRUE(QFile::remove(path));
    }
    QList<bool> senderBusy, senderFull;
    QPointer<TfrmFileOut> sender;
    // Set up after the offer but before "Yes", because the sending window only appears once bob's
    // window connects.
    SendWindowWatcher watcher([&](TfrmFileOut* w) {
        sender = w;
        // Records the sender's bar when shown and at every value change. w is captured by value,
        // since the connection outlives this callback.
        auto look = [&, w] {
            senderBusy << BarIsBusy(w->ProgBar);
            senderFull << BarIsFull(w->ProgBar);
        };
        look();
        QObject::connect(w->ProgBar, &QProgressBar::valueChanged, w, look);
    });
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    ASSERT_TRUE(kivWaitFor([&] { return in->StatusText() == c.status; }));
    EXPECT_FALSE(BarIsBusy(in->ProgBar));
    EXPECT_EQ(BarIsFull(in->ProgBar), c.full);
    // The first sample is taken when the window is shown, so an empty list means no window
    // appeared.
    ASSERT_FALSE(senderBusy.isEmpty()) << "the sending window was shown";
    // A sender that served the file closes on the acknowledgement, which may come later.
    if (c.full) {
        EXPECT_TRUE(kivWaitFor([&] { return sender.isNull(); }));
    }
    // A busy bar at any sample fails the case, for example 0 of 0 for the empty file.
    EXPECT_FALSE(senderBusy.contains(true));
    EXPECT_EQ(senderFull.contains(true), c.full);
}

INSTANTIATE_TEST_SUITE_P(Files, Bars,
                         ::testing::Values(BarCase{"EmptyFile", false, "Transfer completed", true},
                                           BarCase{"DeletedFile", true,
                                                   "Invalid Filename, connection closed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, FinishWhileTheServerIsDownRecordsTheOfferOnly)
{
    // Dropping alice's session leaves her window logged on but unconnected.
    ASSERT_TRUE(net.closeSession("alice"));
    ASSERT_TRUE(kivWaitFor([&] { return !a->Session().IsConnected(); }));
    const qsizetype mark = net.frames().size();
    const QString cat = mine("cat.jpg", "picture");
    ASSERT_EQ(OfferPicture(alice, "bob", cat), cat);
    Settle();
    EXPECT_TRUE(WindowsOf<TfrmFileWiz>(*a).isEmpty());
    // The offer is still recorded, so a later request for it can be served.
    EXPECT_NE(a->FileOffers().Find("bob", cat), nullptr);
    // No invitation frame may go out within 300 ms after the mark.
    EXPECT_FALSE(net.waitForFrame(SRV_FILE_INVITE, 300, mark));
    EXPECT_TRUE(Notices(*a).isEmpty());
}

struct RefusedCase
{
    const char* name;
    const char* offeredTo;
    const char* askedSuffix; // added to the path bob asks for
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refused : public FilesTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// Two requests that name no offer of bob's: a path never offered (cat.jpg.old), and the right path
// offered to carol.
TEST_P(Refused, ARequestForNoOfferOfThatUserGetsNothing)
{
    const QString cat = mine("cat.jpg", "the picture");
    ASSERT_EQ(OfferPicture(alice, GetParam().offeredTo, cat), cat);
    SendWindowSeen out;
    SendWindowWatcher watcher = Watch(out);
    ASSERT_NO_FATAL_FAILURE(forgeInvitation("alice", cat + GetParam().askedSuffix, tkImage));
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    ASSERT_TRUE(
        kivWaitFor([&] { return in->StatusText() == "Invalid Filename, connection closed"; }));
    EXPECT_FALSE(in->Button2->isEnabled());
    // bob's alice folder is made but stays empty.
    EXPECT_EQ(ListTree(FilesOf(bob)), QStringList{"alice"});
    EXPECT_TRUE(ListTree(FilesOf(bob) + "alice").isEmpty());
    EXPECT_EQ(out.shown, 0) << "no window for a request that names no offer";
    EXPECT_FALSE(PlayedComplete(alice) || PlayedComplete(bob));
}

INSTANTIATE_TEST_SUITE_P(Offers, Refused,
                         ::testing::Values(RefusedCase{"UnknownPath", "bob", ".old"},
                                           RefusedCase{"OfferedToSomeoneElse", "carol", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FolderCase
{
    const char* inviter;
    const char* folder;
};

class SenderFolder : public FilesTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(SenderFolder, TheInvitersNameIsOnePlainFolderInFiles)
{
    const QByteArray picture = RandomBytes(2048, 14);
    const QString cat = mine("cat.jpg", picture);
    ASSERT_EQ(OfferPicture(alice, "bob", cat), cat);
    const QString inviter = QString::fromUtf8(GetParam().inviter);
    ASSERT_NO_FATAL_FAILURE(forgeInvitation(inviter, cat, tkImage));
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, inviter + " Transfer Invitation");
    ASSERT_TRUE(in);
    ASSERT_TRUE(kivWaitFor([&] { return in->StatusText() == "Transfer completed"; }));
    const QString folder = QString::fromUtf8(GetParam().folder);
    EXPECT_EQ(ListTree(FilesOf(bob)), QStringList({folder, folder + "/cat.jpg"}));
    EXPECT_EQ(ReadFile(FilesOf(bob) + folder + "/cat.jpg"), picture);
}

// Each case traced: "a/b" gives "a_b", "C:\x" gives "C__x" and ".." gives "__", one underscore per
// character replaced.
INSTANTIATE_TEST_SUITE_P(Names, SenderFolder,
                         ::testing::Values(FolderCase{"..", "__"}, FolderCase{"a/b", "a_b"},
                                           FolderCase{"C:\\x", "C__x"}));

struct OverwriteCase
{
    const char* name;
    QStringList sent;               // the package's files, each holding "new " + its name
    QList<Prompts::Answer> answers; // to the questions, in order
    QStringList asked;              // the files asked about
    QStringList after;              // the folder afterwards: name=content
    // Whether "Open Folder" ends enabled, meaning something was unpacked.
    bool unpacked;
};

void PrintTo(const OverwriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class Overwrite : public FilesTest, public ::testing::WithParamInterface<OverwriteCase>
{
};

TEST_P(Overwrite, IsAskedForEachFileThatExists)
{
    const OverwriteCase& c = GetParam();
    const QString folder = FilesOf(bob) + "alice";
    // The old a.txt and b.txt exist before the package arrives, so unpacking meets them.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(folder + "/a.txt", "old a.txt"));
    ASSERT_TRUE(WriteFile(folder + "/b.txt", "old b.txt"));
    QStringList files;
    for (const QString& name : c.sent)
        files << mine(name, "new " + name.toUtf8());
    ASSERT_FALSE(OfferFiles(alice, "bob", files).isEmpty());
    // Queued before "Yes". Each overwrite question takes the next answer in order.
    for (Prompts::Answer answer : c.answers)
        bob.prompts.messages.enqueue(answer);

    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    // "Decompressing File Package" is the status left when nothing was unpacked.
    ASSERT_TRUE(kivWaitFor([&] {
        return !in->Unpacking() && (in->StatusText() == "Decompression complete!" ||
                                    in->StatusText() == "Decompressing File Package");
    }));
    QStringList asked;
    for (const PromptsScripted::Record& r : bob.prompts.asked) {
        EXPECT_EQ(r.caption, "Overwrite?");
        EXPECT_EQ(r.icon, Prompts::Icon::Question);
        EXPECT_EQ(r.buttons, Prompts::Buttons::YesNo);
        asked << r.text;
    }
    QStringList expectedAsked;
    for (const QString& name : c.asked)
        expectedAsked << "The file [" + name + "] already exists, overwrite this file?";
    EXPECT_EQ(asked, expectedAsked);

    QStringList after;
    // The package's received name is not fixed, so it is listed as "package". Each other file
    // shows as name=content.
    for (const QString& name : ListTree(folder))
        after << (name.endsWith(".zip")
                      ? QString("package")
                      : name + '=' + QString::fromUtf8(ReadFile(folder + '/' + name)));
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(in->Button2->isEnabled(), c.unpacked);
}

// Questions are asked only for files that exist. In the first case a.txt and b.txt take the two
// answers, and c.txt is written without one. Answering No to every file unpacks nothing and leaves
// the package.
INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(OverwriteCase{"YesReplacesNoKeeps",
                                    {"a.txt", "b.txt", "c.txt"},
                                    {Prompts::Answer::Yes, Prompts::Answer::No},
                                    {"a.txt", "b.txt"},
                                    {"a.txt=new a.txt", "b.txt=old b.txt", "c.txt=new c.txt"},
                                    true},
                      OverwriteCase{"NoToEveryFileKeepsThePackage",
                                    {"a.txt", "b.txt"},
                                    {Prompts::Answer::No, Prompts::Answer::No},
                                    {"a.txt", "b.txt"},
                                    {"a.txt=old a.txt", "b.txt=old b.txt", "package"},
                                    false}),
    [](const auto& info) { return std::string(info.param.name); });

class Cancel : public FilesTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(Cancel, FromEitherSideEndsBothWithoutCompleting)
{
    const bool receiverCancels = GetParam();
    // 24 << 20 = 25,165,824 bytes, far from done when the first progress arrives.
    const QByteArray big = RandomBytes(24 << 20, 15);
    const QString path = mine("big.jpg", big);
    ASSERT_EQ(OfferPicture(alice, "bob", path), path);

    SendWindowSeen out;
    SendWindowWatcher watcher([&](TfrmFileOut* w) {
        out.window = w;
        // The sending window presses its own Button1 at its bar's first value above 0. The other
        // case does the same on the receiving window.
        if (!receiverCancels) {
            QObject::connect(w->ProgBar, &QProgressBar::valueChanged, w, [w](int value) {
                if (value > 0)
                    w->Button1->click();
            });
        }
    });
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    if (receiverCancels) {
        QObject::connect(in->ProgBar, &QProgressBar::valueChanged, in, [&](int value) {
            if (value > 0)
                in->Button1->click();
        });
    }
    const QString target = FilesOf(bob) + "alice/big.jpg";
    if (receiverCancels) {
        // The receiver's cancel closes its window, while the sender's window stays and shows the
        // closed link.
        ASSERT_TRUE(kivWaitFor([&] { return in.isNull(); }));
        ASSERT_TRUE(kivWaitFor(
            [&] { return out.window && out.window->StatusText() == "Connection Closed..."; }));
        EXPECT_TRUE(out.window->isVisible()) << "the sender's window stays with its state";
    } else {
        // The sender's cancel removes its window, while the receiver's stays and marks the file as
        // incomplete.
        ASSERT_TRUE(kivWaitFor([&] { return in->StatusText() == "Connection Closed..."; }));
        EXPECT_TRUE(out.window.isNull());
        EXPECT_FALSE(in->Button2->isEnabled());
        EXPECT_TRUE(in->LabFile->text().startsWith("Incomplete: ")) << "the window says so";
    }
    // The part received stays, never under the picture's own name.
    EXPECT_FALSE(QFileInfo::exists(target));
    // The partial file keeps the target's name plus ".part", and holds a prefix of the picture.
    const QString partial = target + ".part";
    EXPECT_LT(QFileInfo(partial).size(), big.size());
    EXPECT_EQ(ReadFile(partial), big.left(QFileInfo(partial).size()));
    EXPECT_FALSE(PlayedComplete(alice) || PlayedComplete(bob));
    // The count left standing is exact, not the last step the bar took.
    const qint64 kept = QFileInfo(partial).size();
    if (!receiverCancels) {
        EXPECT_EQ(in->LabProg->text(),
                  QStringLiteral("%1 of %2 bytes transferred").arg(kept).arg(big.size()));
    } else {
        // The label splits into N, "of", M, "bytes", "transferred". N is at least what bob kept,
        // since anything at bob was sent first.
        const QStringList sent = out.window->LabProg->text().split(' ');
        ASSERT_EQ(sent.size(), 5) << out.window->LabProg->text().toStdString();
        EXPECT_GE(sent[0].toLongLong(), kept) << "at least what arrived went out";
        EXPECT_LT(sent[0].toLongLong(), big.size());
        EXPECT_EQ(sent[2].toLongLong(), big.size());
    }
}

// Names the two instances after the side that cancels.
INSTANTIATE_TEST_SUITE_P(Sides, Cancel, ::testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "ByTheReceiver" : "ByTheSender");
});

TEST_F(FilesTest, ClosingWhileUnpackingStopsAndKeepsThePackage)
{
    // 4 MiB of random bytes, so unpacking big.bin takes long enough to close the window midway.
    const QStringList files = {mine("small.txt", "small"),
                               mine("big.bin", RandomBytes(4 << 20, 18))};
    ASSERT_FALSE(OfferFiles(alice, "bob", files).isEmpty());
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    bool closedDuring = false;
    QObject::connect(in->ProgBar, &QProgressBar::valueChanged, in.data(), [&](int value) {
        // closedDuring makes the close happen once, at the first progress above 0 while unpacking.
        if (in->Unpacking() && value > 0 && !closedDuring) {
            closedDuring = true;
            // Closing must not delete the window while it unpacks. It goes once the unpacking has
            // stopped.
            in->close();
            EXPECT_FALSE(in.isNull()) << "not deleted while it unpacks";
        }
    });
    ASSERT_TRUE(kivWaitFor([&] { return in.isNull(); }));
    EXPECT_TRUE(closedDuring);
    // What was unpacked stays; the rest is still in the package, which stays too.
    const QStringList left = ListTree(FilesOf(bob) + "alice");
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_EQ(left[1], "small.txt");
    // Sorted, "kiv…" comes before "small.txt". big.bin is absent, so no half-written entry
    // remains.
    EXPECT_TRUE(QRegularExpression("^kiv[0-9A-F]{4}\\.zip$").match(left[0]).hasMatch());
}

TEST_F(FilesTest, AFileTheDiskDoesNotTakeIsAnErrorAndKeepsThePackage)
{
    // Zeros pack small: the package arrives, the file it holds does not fit.
    const QStringList files = {mine("small.txt", "small"), mine("big.bin", QByteArray(1 << 20, 0))};
    ASSERT_FALSE(OfferFiles(alice, "bob", files).isEmpty());
    QPointer<TfrmFilesIn> in;
    {
        // Files above 256 KiB (262,144 bytes) cannot be written until the block ends. A megabyte
        // of zeros packs far smaller, so the package arrives while big.bin does not fit.
        const FileSizeLimit limit(256 * 1024);
        in = AcceptTransfer(bob, "alice Transfer Invitation");
        ASSERT_TRUE(in);
        ASSERT_TRUE(kivWaitFor(
            [&] { return !in->Unpacking() && in->StatusText() == "Error writing to file..."; },
            20000));
    }
    // small.txt was unpacked before big.bin was refused, so one file counts.
    EXPECT_EQ(in->LabProg->text(), "Total of 1 file(s) decompressed");
    EXPECT_TRUE(in->Button2->isEnabled());
    const QStringList left = ListTree(FilesOf(bob) + "alice");
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression("^kiv[0-9A-F]{4}\\.zip$").match(left[0]).hasMatch());
    EXPECT_EQ(left[1], "small.txt");
    // TearDown requires bob's error log to hold exactly this line.
    bobErrors = {
        "File In Error: package entry big.bin refused : cannot be written: File too large"};
}

TEST_F(FilesTest, APackageWhoseFilesDoNotFitOnTheDiskIsNotUnpacked)
{
    // Zeros pack small: the package fits, what it holds does not.
    const QStringList files = {mine("big.bin", QByteArray(1 << 20, 0))};
    ASSERT_FALSE(OfferFiles(alice, "bob", files).isEmpty());
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, "alice Transfer Invitation");
    ASSERT_TRUE(in);
    // 1,000,000 bytes free beyond the margin is less than big.bin's 1,048,576. The package is
    // therefore refused before anything is unpacked.
    in->FreeSpace = [](const QString&) { return Transfer::FreeSpaceMargin + 1000000; };
    ASSERT_TRUE(kivWaitFor([&] {
        return !in->Unpacking() &&
               in->StatusText() == "Not enough free disk space to decompress the package";
    }));
    EXPECT_FALSE(in->Button2->isEnabled());
    const QStringList left = ListTree(FilesOf(bob) + "alice");
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression("^kiv[0-9A-F]{4}\\.zip$").match(left[0]).hasMatch());
    bobErrors = {"File In Error: Package does not fit in the free disk space: 1048576 bytes"};
}

// The sending window against a receiver that the test plays byte for byte.
TEST_F(FilesTest, TheSendingWindowsExchangeIsExact)
{
    const QByteArray picture = RandomBytes(200 * 1024, 16);
    const QString cat = mine("cat.jpg", picture);
    ASSERT_EQ(OfferPicture(alice, "bob", cat), cat);
    SendWindowSeen out;
    SendWindowWatcher watcher = Watch(out);

    const QByteArray hello = "  3000<{pe>\r\n";
    // Both are returned in unique_ptrs, so their addresses stay fixed while moved out. The pair
    // destroys the wire before the socket.
    auto ask = [&](const QString& path) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, alice.listenPort);
        auto wire = std::make_unique<Wire>(socket.get());
        EXPECT_TRUE(wire->waitFor(hello.size()));
        wire->send("  3010<bob{p}" + path.toUtf8() + "{p}{pe>\r\n");
        return std::pair(std::move(socket), std::move(wire));
    };

    {
        // A path never offered gets the refusal right after the greeting, and no window.
        auto [socket, wire] = ask(cat + ".old");
        EXPECT_TRUE(wire->waitClosed());
        EXPECT_EQ(wire->received(), hello + "  3014<{pe>\r\n");
        EXPECT_EQ(out.shown, 0);
    }

    auto [socket, wire] = ask(cat);
    const QByteArray size = "  3011<" + QByteArray::number(picture.size()) + "{pe>\r\n";
    ASSERT_TRUE(wire->waitFor(hello.size() + size.size()));
    EXPECT_EQ(wire->received(), hello + size);
    ASSERT_TRUE(out.window);
    // The size line is out, and the window waits for Ready before sending any data.
    EXPECT_EQ(out.window->StatusText(), "Waiting for connection...");
    wire->send("  3012<{pe>\r\n");
    ASSERT_TRUE(wire->waitFor(hello.size() + size.size() + picture.size()));
    EXPECT_EQ(wire->received(), hello + size + picture);
    ASSERT_TRUE(kivWaitFor([&] {
        return out.window->StatusText() == "All data sent, waiting for acknowledgement...";
    }));
    EXPECT_EQ(out.window->ProgBar->value(), out.window->ProgBar->maximum()); // full
    EXPECT_GT(out.window->ProgBar->maximum(), 0);
    // 200 × 1024 = 204,800 bytes, counted exactly at the end.
    EXPECT_EQ(out.window->LabProg->text(), "204800 of 204800 bytes transferred");
    wire->send("  3013<{pe>\r\n");
    EXPECT_TRUE(kivWaitFor([&] { return out.window.isNull(); }));
    EXPECT_TRUE(wire->waitClosed());
    // Received ends the exchange: the sender writes nothing after the data.
    EXPECT_EQ(wire->received(), hello + size + picture) << "nothing after the data";
    EXPECT_TRUE(PlayedComplete(alice));
}

// A host that drops errors, so a window can be built and driven alone.
class LogOnly : public TransferWindowHost
{
public:
    void LogError(const QString&) override {}
};

// A fast link reports a piece every few microseconds; painting each count took most of a
// transfer's time. The count is shown in steps of a half percent, and always at the start and
// at the end, exactly.
TEST(TransferWindowProgress, ShowsHalfPercentStepsAndAlwaysTheEnds)
{
    MemberContext ctx;
    LogOnly host;
    TfrmFileOut window(ctx, host);
    int shown = 0;
    QObject::connect(window.ProgBar, &QProgressBar::valueChanged, [&] { ++shown; });
    // 3 << 30 = 3,221,225,472 bytes, beyond an int's 2,147,483,647. The label shows it right only
    // if counts stay 64-bit.
    const qint64 size = qint64(3) << 30;
    const qint64 piece = 64 * 1024;
    window.TransferProgress(0, size);
    EXPECT_EQ(window.LabProg->text(), "0 of 3221225472 bytes transferred");
    // 49,151 calls between the start and the end, one per 64 KiB piece.
    for (qint64 done = piece; done < size; done += piece)
        window.TransferProgress(done, size);
    window.TransferProgress(size, size);
    EXPECT_EQ(window.LabProg->text(), "3221225472 of 3221225472 bytes transferred");
    EXPECT_EQ(window.ProgBar->value(), window.ProgBar->maximum());
    // 49,152 pieces: the steps, the start and the end, and what a slow machine's quarter
    // seconds added.
    EXPECT_LE(shown, TTransferWindow::ProgressSteps + 2 + 8);
    // At least half the steps must show, so the bar still moves through the transfer.
    EXPECT_GE(shown, TTransferWindow::ProgressSteps / 2);

    // Another size is shown at once.
    window.TransferProgress(5, 10);
    EXPECT_EQ(window.LabProg->text(), "5 of 10 bytes transferred");
}

} // namespace
