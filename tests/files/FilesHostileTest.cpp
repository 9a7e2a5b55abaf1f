// A hostile sender against the member's real receiving window: the invitation arrives through
// the server, "Yes" connects to a listener the test plays byte for byte, and whatever it
// names or sends, nothing is written outside the receive folder. Then a hostile receiver
// against the real sending window.

#include "FilesSupport.h"

#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "fakes/TestMain.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The mode given to a zip entry to make it a symbolic link: the POSIX link file-type bits 0120000
// with every permission (0777) set. The EntryThatIsALink case uses it for an entry whose data is
// the link's target.
constexpr quint32 Symlink = 0120777;

// The frames are written byte for byte as the real windows write them, each ending in CR LF. Hello
// is the sending side's opening. Ready is the receiver's go-ahead after the size line. Received is
// its acknowledgement once the data is in.
const QByteArray Hello = "  3000<{pe>\r\n";
const QByteArray Ready = "  3012<{pe>\r\n";
const QByteArray Received = "  3013<{pe>\r\n";

// Builds the size frame around the text exactly as given, so a case can claim a size that is not
// the data's length. For example, "10" gives "  3011<10{pe>\r\n" and "-1" gives "
// 3011<-1{pe>\r\n".
QByteArray SizeLine(const QByteArray& size)
{
    return "  3011<" + size + "{pe>\r\n";
}

// "%out%" in a name or link stands for the test's folder outside the member's.
struct Entry
{
    // The entry's path inside the package. %out% is replaced before zipping, so a name can point
    // into the outside folder.
    const char* name;
    // The entry's contents, or, for the link entry, the path the link points at.
    const char* data;
    // Set only for the link entry. Every other entry leaves it empty.
    std::optional<quint32> mode = {};
};

// One hostile sender's script, and what bob's side must show and hold once it has run.
struct HostileCase
{
    // The case's name. It names the instantiated test and is all that PrintTo prints.
    const char* name;
    // The sender's name the forged invitation carries. The folder under Files comes from it: ".."
    // ends as "__".
    const char* inviter;
    // The offered path. bob's request must echo it unchanged, though only its last component names
    // the file saved.
    const char* offered;
    // tkImage or tkPackage, sent in the invitation as a number.
    int kind;
    QList<Entry> package; // the data is this package; else `data`
    QByteArray size;      // the size line's text; empty: the data's size
    QByteArray data;
    bool closeAfter;     // the sender closes once the data is out
    QStringList written; // what the Files folder holds afterwards
    // The receiving window's status the test waits for. "Invalid Filename, connection closed" also
    // selects the branch where nothing connects.
    const char* status;
    // Whether bob's side must end its exchange with the Received acknowledgement.
    bool completed;
};

// gtest prints a failing parameter through this overload. Printing the name alone keeps a
// failure's output to the case's name rather than its whole contents.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

// Plays alice's side with no alice at all: a bare QTcpServer stands in as the sender's listener,
// and the test writes each frame itself.
class Hostile : public ::testing::TestWithParam<HostileCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(net.start());
        b = &SignOn(net, bob, "bob", "2222");
        ASSERT_FALSE(HasFailure());
        // Port 0 lets the system choose a free port. The invitation later carries it through
        // serverPort().
        ASSERT_TRUE(sender.listen(QHostAddress::LocalHost, 0));
    }

    QString outside(const char* text) const
    {
        // Replaces each %out% with the outside folder's path, so "%out%/x" names x inside that
        // folder.
        return QString::fromUtf8(text).replace("%out%", out.path());
    }

    // What the member's folders hold, but for the error log the refusals go to.
    QStringList memberFiles()
    {
        // The negative lookahead keeps every path except exactly "data/errorlog.txt". Refusals
        // that write to the log therefore leave the before and after lists equal.
        return ListTree(bob.dir.path()).filter(QRegularExpression("^(?!data/errorlog.txt$)"));
    }

    // With no package, the case's raw bytes go out as they are. Otherwise each entry's name and
    // data get %out% replaced, so a link can point at the outside folder, and the entries are
    // zipped.
    QByteArray data(const HostileCase& c) const
    {
        if (c.package.isEmpty())
            return c.data;
        QList<ZipEntry> entries;
        for (const Entry& e : c.package)
            entries << ZipEntry{outside(e.name).toUtf8(), outside(e.data).toUtf8(), !e.mode,
                                e.mode};
        return MakeZip(entries);
    }

    KivNet net;
    PeerMember bob;
    PeerMain* b = nullptr;
    // The listener the invitation points bob at. The test takes its one connection and speaks for
    // the sender.
    QTcpServer sender;
    // The folder that must stay empty. As a QTemporaryDir it is removed with the fixture.
    QTemporaryDir out;
};

TEST_P(Hostile, WritesNothingOutsideTheReceiveFolder)
{
    const HostileCase& c = GetParam();
    const QStringList memberBefore = memberFiles();
    const QString inviter = QString::fromUtf8(c.inviter);
    const QString offered = QString::fromUtf8(c.offered);
    // The invitation reaches bob as the server relays one: inviter, host, the test listener's
    // port, the offered path and the kind, joined as the parameters of one frame.
    ASSERT_TRUE(
        net.sendRaw("bob", TPar::BuildFrame(SRV_FILE_INVITATION,
                                            TPar::JoinParams({inviter, "127.0.0.1",
                                                              QString::number(sender.serverPort()),
                                                              offered, QString::number(c.kind)}))));
    QPointer<TfrmFilesIn> in = AcceptTransfer(bob, inviter + " Transfer Invitation");
    ASSERT_TRUE(in);
    const QString status = QString::fromUtf8(c.status);
    // Only NoFileName expects this status. "C:\Pics\.." names no file, so the window refuses
    // before it connects.
    if (status == "Invalid Filename, connection closed") {
        // Refused before anything is made: nothing connects.
        EXPECT_EQ(in->StatusText(), status);
        // No pending connection within 300 ms is taken as nothing having connected.
        EXPECT_FALSE(kivWaitFor([&] { return sender.hasPendingConnections(); }, 300));
        EXPECT_TRUE(ListTree(FilesOf(bob)).isEmpty());
        EXPECT_EQ(memberFiles(), memberBefore);
        return;
    }

    ASSERT_TRUE(kivWaitFor([&] { return sender.hasPendingConnections(); }));
    Wire wire(sender.nextPendingConnection());
    wire.send(Hello);
    // bob's request must carry the offered path unchanged, for example "..\..\x.txt". Where the
    // file lands is decided on bob's side alone.
    const QByteArray request = "  3010<bob{p}" + offered.toUtf8() + "{p}{pe>\r\n";
    ASSERT_TRUE(wire.waitFor(request.size()));
    EXPECT_EQ(wire.received(), request);
    const QByteArray bytes = data(c);
    // An empty size field means the real length, for example 4 for "meow". SizeLargerThanTheData
    // claims 1000 for its 10 bytes instead.
    wire.send(SizeLine(c.size.isEmpty() ? QByteArray::number(bytes.size()) : c.size));
    // A size of "-1" is refused without Ready, so the test neither waits for Ready nor sends any
    // data.
    if (c.size != "-1") {
        ASSERT_TRUE(wire.waitFor(request.size() + Ready.size()));
        wire.send(bytes);
    }
    // Only SizeLargerThanTheData closes. bob would otherwise still wait for the 990 bytes that
    // never come (1000 − 10).
    if (c.closeAfter)
        wire.socket()->disconnectFromHost();

    // Waiting for Unpacking to end as well keeps the checks below from seeing a package halfway
    // unpacked.
    ASSERT_TRUE(kivWaitFor([&] { return in->StatusText() == status && !in->Unpacking(); }))
        << in->StatusText().toStdString();
    EXPECT_TRUE(wire.waitClosed());
    // bob's whole side, in order: the request, then Ready unless the size was refused, then
    // Received only when the transfer completed.
    EXPECT_EQ(wire.received(),
              request + (c.size == "-1" ? "" : Ready) + (c.completed ? Received : ""));

    // The member's folders gained only what the Files folder shows; outside, nothing at all.
    // A package that unpacked nothing stays under the name it was received as.
    QStringList shown;
    // The received name is found by taking FTargetFile relative to the Files folder. For a package
    // it is shown as "alice/%PACKAGE%", because its name is not fixed.
    for (const QString& name : ListTree(FilesOf(bob)))
        shown << (name == in->FTargetFile().mid(FilesOf(bob).size()) && c.kind == tkPackage
                      ? QStringLiteral("alice/%PACKAGE%")
                      : name);
    EXPECT_EQ(shown, c.written);
    QStringList expected = memberBefore;
    // The whole Files listing goes in as one element with the prefix before each path. Joining and
    // splitting on newlines turns it into one entry per path, and SkipEmptyParts drops empty
    // lines. The comparison therefore holds only when the Files folder is bob's data/Files.
    expected << "data/Files/" + ListTree(FilesOf(bob)).join(QStringLiteral("\ndata/Files/"));
    expected = expected.join('\n').split('\n', Qt::SkipEmptyParts);
    expected.sort();
    EXPECT_EQ(memberFiles(), expected);
    EXPECT_TRUE(ListTree(out.path()).isEmpty());
    // The path EntryAbsolute's second entry names must not have been created.
    EXPECT_FALSE(QFileInfo::exists("/etc/kiv-x"));

    // Whatever came, "View Image" runs no received program: only a picture opens.
    if (in->Button2->isEnabled()) {
        // The click is made only when the button is enabled, that is, when the window offers
        // something to open.
        in->Button2->click();
        ASSERT_FALSE(bob.shell.calls.isEmpty());
        const QString target = bob.shell.calls.last().target;
        // The shell may be given the receive folder, or the received file only when it ends in
        // ".jpg". For example, x.txt from PathThatClimbs may never be the target itself.
        EXPECT_TRUE(target == in->FFolder() ||
                    (target == in->FTargetFile() && target.endsWith(".jpg")))
            << target.toStdString();
    }
}

// The expected folders trace bob's naming. Only the offered path's last component is kept, split
// on "\" or "/": "..\..\x.txt" gives x.txt and "/etc/passwd" gives passwd. Package entries that
// climb, start at a root or name a drive are skipped while the good entry is unpacked. The link
// entry ends as a plain "ln" inside alice, holding x.txt, while the outside folder stays empty.
INSTANTIATE_TEST_SUITE_P(
    Senders, Hostile,
    ::testing::Values(HostileCase{"SenderNamedDotDot",
                                  "..",
                                  "C:\\Pics\\cat.jpg",
                                  tkImage,
                                  {},
                                  {},
                                  "meow",
                                  false,
                                  {"__", "__/cat.jpg"},
                                  "Transfer completed",
                                  true},
                      HostileCase{"PathThatClimbs",
                                  "alice",
                                  "..\\..\\x.txt",
                                  tkImage,
                                  {},
                                  {},
                                  "hi",
                                  false,
                                  {"alice", "alice/x.txt"},
                                  "Transfer completed",
                                  true},
                      HostileCase{"AbsolutePath",
                                  "alice",
                                  "/etc/passwd",
                                  tkImage,
                                  {},
                                  {},
                                  "root",
                                  false,
                                  {"alice", "alice/passwd"},
                                  "Transfer completed",
                                  true},
                      HostileCase{"NoFileName",
                                  "alice",
                                  "C:\\Pics\\..",
                                  tkImage,
                                  {},
                                  {},
                                  "x",
                                  false,
                                  {},
                                  "Invalid Filename, connection closed",
                                  false},
                      HostileCase{"EntryClimbs",
                                  "alice",
                                  "p.zip",
                                  tkPackage,
                                  {{"good.txt", "good"}, {"../x", "out"}, {"a/../../x", "out"}},
                                  {},
                                  {},
                                  false,
                                  {"alice", "alice/good.txt"},
                                  "Decompression complete!",
                                  true},
                      HostileCase{"EntryAbsolute",
                                  "alice",
                                  "p.zip",
                                  tkPackage,
                                  {{"good.txt", "good"}, {"%out%/x", "out"}, {"/etc/kiv-x", "out"}},
                                  {},
                                  {},
                                  false,
                                  {"alice", "alice/good.txt"},
                                  "Decompression complete!",
                                  true},
                      HostileCase{"EntryWithADrive",
                                  "alice",
                                  "p.zip",
                                  tkPackage,
                                  {{"good.txt", "good"}, {"C:\\x", "out"}},
                                  {},
                                  {},
                                  false,
                                  {"alice", "alice/good.txt"},
                                  "Decompression complete!",
                                  true},
                      HostileCase{
                          "EntryThatIsALink",
                          "alice",
                          "p.zip",
                          tkPackage,
                          {{"good.txt", "good"}, {"ln", "%out%", Symlink}, {"ln/x.txt", "in"}},
                          {},
                          {},
                          false,
                          {"alice", "alice/good.txt", "alice/ln", "alice/ln/x.txt"},
                          "Decompression complete!",
                          true},
                      HostileCase{"OnlyHostileEntries",
                                  "alice",
                                  "p.zip",
                                  tkPackage,
                                  {{"../x", "out"}},
                                  {},
                                  {},
                                  false,
                                  {"alice", "alice/%PACKAGE%"},
                                  "Decompressing File Package",
                                  true},
                      HostileCase{"SizeLargerThanTheData",
                                  "alice",
                                  "cat.jpg",
                                  tkImage,
                                  {},
                                  "1000",
                                  "ten bytes!",
                                  true,
                                  {"alice", "alice/cat.jpg.part"},
                                  "Connection Closed...",
                                  false},
                      HostileCase{"SizeMinusOne",
                                  "alice",
                                  "cat.jpg",
                                  tkImage,
                                  {},
                                  "-1",
                                  {},
                                  false,
                                  {"alice"},
                                  "Invalid file size, connection closed",
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A hostile receiver against the member's real sending window: whatever it sends in place of
// the exchange, the link ends, the file goes out once at most and the transfer never reads as
// complete.
struct ReceiverCase
{
    // The case's name, used for the test's name and by PrintTo.
    const char* name;
    QByteArray lines; // sent after the size line
};

void PrintTo(const ReceiverCase& c, std::ostream* os)
{
    *os << c.name;
}

// Plays bob byte for byte against alice's real sending window. SetUp offers a random picture of 8
// << 20 = 8,388,608 bytes, so the listener has a real offer to serve.
class SendingWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(net.start());
        SignOn(net, alice, "alice", "1111");
        ASSERT_FALSE(HasFailure());
        cat = QDir(source.path()).filePath("cat.jpg");
        ASSERT_TRUE(WriteFile(cat, picture));
        // OfferPicture returns the offered path only when the wizard reached Finish, so equality
        // proves the offer was made.
        ASSERT_EQ(OfferPicture(alice, "bob", cat), cat);
    }

    // Connects to alice's listener as bob and asks for the picture; true once greeted.
    bool ask()
    {
        // Returns false when the greeting does not come. The request then names bob and the
        // offered path exactly as offered.
        socket.connectToHost(QHostAddress::LocalHost, alice.listenPort);
        wire.emplace(&socket);
        if (!wire->waitFor(Hello.size()))
            return false;
        wire->send("  3010<bob{p}" + cat.toUtf8() + "{p}{pe>\r\n");
        return true;
    }

    KivNet net;
    PeerMember alice;
    QTemporaryDir source;
    QString cat;
    const QByteArray picture = RandomBytes(8 << 20, 21);
    QPointer<TfrmFileOut> out;
    // Declared after out, which its callback writes, and active from the fixture's construction.
    // The window shown when bob connects is therefore caught.
    SendWindowWatcher watcher{[this](TfrmFileOut* w) { out = w; }};
    QTcpSocket socket;
    // Made from the socket's address. Declared after socket, it is destroyed first.
    std::optional<Wire> wire;
};

// The sending fixture with a ReceiverCase as its parameter.
class HostileReceiver : public SendingWindow, public ::testing::WithParamInterface<ReceiverCase>
{
};

TEST_P(HostileReceiver, EndsTheLinkAndNeverCompletes)
{
    ASSERT_TRUE(ask());
    const QByteArray size = SizeLine(QByteArray::number(picture.size()));
    ASSERT_TRUE(wire->waitFor(Hello.size() + size.size()));
    // The case's lines take Ready's place after the size line: Received before Ready, Ready twice,
    // a second request, another command, or an HTTP request line.
    wire->send(GetParam().lines);

    EXPECT_TRUE(wire->waitClosed());
    const QByteArray got = wire->received();
    ASSERT_TRUE(got.startsWith(Hello + size));
    // The file once at most, never whole: the link ended before the data was all out.
    const QByteArray data = got.mid(Hello.size() + size.size());
    EXPECT_LT(data.size(), picture.size());
    // Whatever went out must be the picture's first bytes, none changed or repeated.
    EXPECT_EQ(data, picture.left(data.size()));
    ASSERT_TRUE(out);
    EXPECT_TRUE(kivWaitFor([&] { return out->StatusText() == "Connection Closed..."; }))
        << out->StatusText().toStdString();
    EXPECT_TRUE(out->isVisible()) << "the window stays with its state";
    EXPECT_FALSE(PlayedComplete(alice));
    EXPECT_EQ(ReadFile(cat), picture) << "the offered file is only read";
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, HostileReceiver,
    ::testing::Values(ReceiverCase{"AcknowledgedBeforeReady", Received},
                      ReceiverCase{"ReadyTwice", Ready + Ready},
                      ReceiverCase{"AcknowledgedBeforeTheData", Ready + Received},
                      ReceiverCase{"AskedAgain", "  3010<bob{p}/etc/passwd{p}{pe>\r\n"},
                      ReceiverCase{"AnotherCommand", "  3003<alice{p}bob{p}hi{p}{pe>\r\n"},
                      ReceiverCase{"NotACommand", "GET / HTTP/1.0\r\n"},
                      ReceiverCase{"ReadyThenAnotherCommand", Ready + "  3005<{pe>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request for a path never offered is refused with no window (see
// TheSendingWindowsExchangeIsExact). An offered file deleted after the offer still brings up the
// sending window, with the refusal in its text.
TEST_F(SendingWindow, AFileGoneSinceTheOfferIsRefusedInTheWindow)
{
    ASSERT_TRUE(QFile::remove(cat));
    ASSERT_TRUE(ask());
    // The refusal frame, the same one that answers a request for an unknown path.
    const QByteArray refused = "  3014<{pe>\r\n";
    ASSERT_TRUE(wire->waitFor(Hello.size() + refused.size()));
    EXPECT_EQ(wire->received(), Hello + refused);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->windowTitle(), "File Transfer - bob");
    EXPECT_EQ(out->LabInfo->text(),
              "The user: bob sent faulty file information. Transfer cancelled automatically.");
    EXPECT_EQ(out->StatusText(), "Closing connection...");
    // The receiver closes after a refusal; the window stays and says so.
    socket.disconnectFromHost();
    EXPECT_TRUE(kivWaitFor([&] { return out->StatusText() == "Connection Closed..."; }));
    EXPECT_TRUE(out->isVisible());
    EXPECT_FALSE(PlayedComplete(alice));
}

} // namespace
