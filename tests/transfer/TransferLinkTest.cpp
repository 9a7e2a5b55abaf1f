/*
 * Exercises the two ends of a peer file transfer over a real loopback QTcpServer: FileSendLink
 * serves an offered file, and FileReceiveLink requests one, stores it and reports to a
 * RecordingHost. In sender tests the accepted socket is adopted into the link's TkivSocket and the
 * test, as the requester, drives StartSession; in receiver tests the link connects to the server
 * and the test feeds it bytes through Wire. The exchange runs greeting, request line, size line,
 * ready, raw data, then received. Each test checks the exact bytes on the wire, the host's
 * statuses, logs and counters, the link state and the files left on disk. The last test joins both
 * links and unpacks the package that crossed.
 */
#include "TransferSupport.h"

#include "conversation/TransferLink.h"
#include "conversation/TransferNames.h"
#include "conversation/TransferPackage.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// Frames as they appear on the wire: the command number padded to six characters, "<", the
// parameters, then "{pe>" and CR LF. These four carry no parameters.
const QByteArray Hello = "  3000<{pe>\r\n";
const QByteArray Ready = "  3012<{pe>\r\n";
const QByteArray Received = "  3013<{pe>\r\n";
const QByteArray Refused = "  3014<{pe>\r\n";

QByteArray SizeLine(qint64 size)
{
    // SizeLine(1000) gives "  3011<1000{pe>\r\n". The size is written in decimal, so sizes past 32
    // bits fit.
    return "  3011<" + QByteArray::number(size) + "{pe>\r\n";
}

// Ends the connection as a crash or a pulled cable would: with a reset, not an orderly close.
void Reset(QTcpSocket* socket)
{
    // Lingering switched on with a zero timeout makes the close send a reset instead of the normal
    // FIN handshake.
    const linger now{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    // abort drops any unsent data and closes at once; with the linger above, the peer sees a
    // reset.
    socket->abort();
}

// One end of a file link under test, the other end a plain socket the test reads and writes
// byte for byte; a real QTcpServer on 127.0.0.1 between them.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 takes any free port. The Files folder exists before any link prepares a target
        // inside it.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(QDir().mkpath(filesDir));
    }

    // The link is the sender: the test connects as the receiver; `socket` adopts the
    // accepted end, as the peer listener hands it over.
    void connectToSender(int bufferBytes = 0)
    {
        // With bufferBytes set, the test's read buffer, its kernel receive buffer and the accepted
        // end's send buffer are all shrunk. A sender then meets a full network after a few tens of
        // KiB, and its queue shows in bytesToWrite.
        client = std::make_unique<QTcpSocket>();
        if (bufferBytes) {
            client->setReadBufferSize(bufferBytes);
            client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bufferBytes);
        }
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // The accepted end is taken only once the server reports it pending.
        ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
        QTcpSocket* accepted = server.nextPendingConnection();
        if (bufferBytes)
            accepted->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bufferBytes);
        socket.adopt(accepted);
        // The link reads its peer's commands as whole lines; the data that follows is written raw.
        socket.setLineMode(true);
        ASSERT_TRUE(kivWaitFor([&] { return client->state() == QAbstractSocket::ConnectedState; }));
        // wire wraps the test's own end and is created only once that end is connected.
        wire.emplace(client.get());
    }

    // The link is the receiver and has connected: the test is the sender.
    void acceptReceiver()
    {
        // The receiving link connects on its own; its accepted end becomes the test's wire.
        ASSERT_TRUE(kivWaitFor([&] { return server.hasPendingConnections(); }));
        wire.emplace(server.nextPendingConnection());
        // This status shows the link has seen its connection open before the test starts talking.
        ASSERT_TRUE(kivWaitFor([&] { return host.status() == "Connection Opened..."; }));
    }

    // The test, as anna, asks the link for `path`, offered to her; it has the size line.
    std::unique_ptr<FileSendLink> serveToAnna(const QString& path, int bufferBytes = 0)
    {
        // The offer must be on the list before StartSession checks the request against it.
        offers.Add({QStringLiteral("anna"), path, tkPackage});
        connectToSender(bufferBytes);
        // An ASSERT inside connectToSender returns only from that helper, so a fatal failure there
        // has to be checked here.
        if (HasFatalFailure())
            return nullptr;
        auto link = std::make_unique<FileSendLink>(&socket, host);
        // The request names the requester and the path, each followed by "{p}", as a request
        // line's parameters are.
        const bool served =
            link->StartSession(QStringLiteral("anna{p}") + path + QStringLiteral("{p}"), offers);
        // Returns null when the request was refused or the size line did not arrive. A returned
        // link has its size line on the wire and is waiting for Ready.
        if (!served || !wire->waitFor(SizeLine(QFileInfo(path).size()).size()))
            return nullptr;
        return link;
    }

    // The link asks for bob's picture; the test, as bob's listener, accepts it.
    void connectReceiver(FileReceiveLink& link,
                         const std::optional<FileReceiveLink::Request>& request = {})
    {
        ASSERT_TRUE(link.Prepare(request ? *request : pictureFromBob()));
        link.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
        acceptReceiver();
    }

    // … and greets it, and reads its request.
    void greetReceiver(FileReceiveLink& link,
                       const std::optional<FileReceiveLink::Request>& request = {})
    {
        ASSERT_NO_FATAL_FAILURE(connectReceiver(link, request));
        wire->send(Hello);
        ASSERT_TRUE(wire->waitForTail(requestLine()));
    }

    QString offered(const QString& name, const QByteArray& bytes)
    {
        // Offered files are written in the temporary folder itself, beside but outside the Files
        // folder a receiver writes into.
        const QString path = QDir(tmp.path()).filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    FileReceiveLink::Request pictureFromBob(const QString& path = "C:\\Pics\\cat.jpg")
    {
        // The fields are the sender, the path as the sender named it (a Windows-style path here),
        // the kind, the Files folder and the name the link gives in its request.
        return {QStringLiteral("bob"), path, tkImage, filesDir, QStringLiteral("anna")};
    }

    QByteArray requestLine(const QString& path = "C:\\Pics\\cat.jpg")
    {
        // The line the receiving link sends: its own name and the offered path as UTF-8.
        return "  3010<anna{p}" + path.toUtf8() + "{p}{pe>\r\n";
    }

    // Holds the offered files and the Files folder, and is removed with the fixture.
    QTemporaryDir tmp;
    QString filesDir = QDir(tmp.path()).filePath(QStringLiteral("Files"));
    QTcpServer server;
    std::unique_ptr<QTcpSocket> client;
    // The link's end of the connection; connectToSender fills it by adoption.
    TkivSocket socket;
    // Collects every status, log line, progress pair and callback count a link reports.
    RecordingHost host;
    FileOfferList offers;
    // Empty until a connection exists, then the test's own end of it.
    std::optional<Wire> wire;
};

// --- Sending side --------------------------------------------------------------------------

TEST_F(LinkTest, SenderServesTheOfferedFileExactlyOnce)
{
    // 700 KiB plus 7 bytes of random data, so the size is not a round number of KiB.
    const QByteArray data = RandomBytes(700 * 1024 + 7, 3);
    const QString path = offered(QStringLiteral("kivA1B2.zip"), data);
    // The offer names "Anna" while the request below says "anna", and the file is still served, so
    // the user names match regardless of case.
    offers.Add({QStringLiteral("Anna"), path, tkPackage});
    connectToSender();
    FileSendLink link(&socket, host);

    EXPECT_TRUE(
        link.StartSession(QStringLiteral("anna{p}") + path + QStringLiteral("{p}"), offers));
    const QByteArray size = SizeLine(data.size());
    // The helper's size line must equal what the generic frame builder makes for the size command.
    EXPECT_EQ(size, Frame(PEER_FILE_SIZE, QString::number(data.size())));
    ASSERT_TRUE(wire->waitFor(size.size()));
    EXPECT_EQ(wire->received(), size);
    // After the size line the link sends nothing until the requester answers Ready.
    EXPECT_EQ(host.status(), "Waiting for connection...");

    wire->send(Ready);
    // After Ready the raw file bytes follow the size line directly, with no framing.
    ASSERT_TRUE(wire->waitFor(size.size() + data.size()));
    ASSERT_TRUE(kivWaitFor([&] { return host.allSent == 1; }));
    EXPECT_EQ(host.status(), "All data sent, waiting for acknowledgement...");
    EXPECT_EQ(link.Sent(), data.size());
    ASSERT_GE(host.progress.size(), 2);
    // The first progress pair is (0, total), reported before any data; each later pair has a
    // strictly higher count and the same total.
    EXPECT_EQ(host.progress.first(), (QPair<qint64, qint64>(0, data.size())));
    for (qsizetype i = 1; i < host.progress.size(); ++i) {
        EXPECT_LT(host.progress[i - 1].first, host.progress[i].first);
        EXPECT_EQ(host.progress[i].second, data.size());
    }

    wire->send(Received);
    ASSERT_TRUE(kivWaitFor([&] { return host.completed == 1; }));
    EXPECT_TRUE(wire->waitClosed());
    // After Received the link closes, and nothing follows the data.
    EXPECT_EQ(wire->received(), size + data); // nothing after the data
    EXPECT_EQ(host.statuses, QStringList({"Waiting for connection...",
                                          "Connections established, transferring data",
                                          "All data sent, waiting for acknowledgement...",
                                          "All data was transferred successfully"}));
    // A finished send is reported through completed only, not through closed.
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(link.state(), FileSendLink::State::Done);
}

struct RefusalCase
{
    const char* title;
    // "%d" in a request is replaced by the temporary folder, which is offered as a package.
    const char* request; // "%1" is the offered file's path
    bool deleteFile = false;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.title;
}

class SenderRefusal : public LinkTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SenderRefusal, AnswersRefusedAndServesNothing)
{
    const QString path = offered(QStringLiteral("cat.jpg"), "picture");
    offers.Add({QStringLiteral("anna"), path, tkImage});
    // The folder exists and is offered, but a request for it is still refused.
    offers.Add({QStringLiteral("anna"), tmp.path(), tkPackage}); // a folder, never served
    if (GetParam().deleteFile)
        QFile::remove(path);
    connectToSender();
    FileSendLink link(&socket, host);

    QString request = QString::fromUtf8(GetParam().request);
    // Both placeholders are filled, so each case asks for exactly the path it means to test.
    request.replace(QStringLiteral("%1"), path).replace(QStringLiteral("%d"), tmp.path());
    // A refused request makes StartSession return false and puts the refusal line on the wire.
    EXPECT_FALSE(link.StartSession(request, offers));
    ASSERT_TRUE(wire->waitFor(Refused.size()));
    EXPECT_EQ(wire->received(), Refused);
    EXPECT_EQ(host.status(), "Closing connection...");

    // Asking for the data anyway ends the link, with nothing sent.
    wire->send(Ready);
    EXPECT_TRUE(wire->waitClosed());
    EXPECT_EQ(wire->received(), Refused);
    EXPECT_EQ(host.completed, 0);
    EXPECT_EQ(link.state(), FileSendLink::State::Ended);
}

// The cases are another user, a path the offer does not list, a path with no user field, an
// offered file that was deleted, and an offered folder.
INSTANTIATE_TEST_SUITE_P(Requests, SenderRefusal,
                         ::testing::Values(RefusalCase{"OtherUser", "bob{p}%1{p}", false},
                                           RefusalCase{"OtherPath", "anna{p}%1.old{p}", false},
                                           RefusalCase{"PathOnly", "%1{p}", false},
                                           RefusalCase{"FileDeleted", "anna{p}%1{p}", true},
                                           RefusalCase{"Folder", "anna{p}%d{p}", false}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(LinkTest, SenderEndsTheLinkOnASecondReady)
{
    // 16 MiB, large enough that the transfer is still running when the second Ready is handled.
    const QByteArray data = RandomBytes(1 << 20, 4).repeated(16);
    const QString path = offered(QStringLiteral("big.zip"), data);
    const std::unique_ptr<FileSendLink> served = serveToAnna(path);
    ASSERT_TRUE(served);
    FileSendLink& link = *served;

    // Both Ready lines arrive in one packet, so the second one comes while data is being sent.
    wire->send(Ready + Ready);
    EXPECT_TRUE(wire->waitClosed());
    EXPECT_EQ(link.state(), FileSendLink::State::Ended);
    EXPECT_EQ(host.completed, 0);
    EXPECT_EQ(host.status(), "Connection Closed...");
    // Never a second copy: what arrived is a front part of the one file.
    const QByteArray got = wire->received().mid(SizeLine(data.size()).size());
    EXPECT_LT(got.size(), data.size());
    EXPECT_EQ(got, data.left(got.size()));
}

TEST_F(LinkTest, SenderHoldsOnlyAFewPiecesWhileTheReceiverIsSlow)
{
    // 24 MiB, with 16 KiB buffers on both ends below.
    const QByteArray data = RandomBytes(1 << 20, 5).repeated(24);
    const QString path = offered(QStringLiteral("big.zip"), data);
    const std::unique_ptr<FileSendLink> served = serveToAnna(path, 16 * 1024);
    ASSERT_TRUE(served);
    FileSendLink& link = *served;
    qint64 mostQueued = 0;
    // Records the link's write queue at each progress report, to check its peak afterwards.
    host.onProgress = [&] { mostQueued = std::max(mostQueued, socket.bytesToWrite()); };

    // The test stops reading, so the kernel buffers fill and whatever the link reads from the file
    // stays queued in the socket.
    wire->setReading(false);
    wire->send(Ready);
    // The network is full: the link stops reading the file instead of queueing all of it.
    ASSERT_TRUE(kivWaitFor([&] {
        // Waits until the queue is within one piece of QueueLimit, which shows the link has filled
        // it.
        return socket.bytesToWrite() >= FileSendLink::QueueLimit - FileSendLink::PieceSize;
    }));
    EXPECT_LE(socket.bytesToWrite(), FileSendLink::QueueLimit + FileSendLink::PieceSize);
    // Sent plus queued stays under half the file, so the link has stopped reading instead of
    // loading everything into memory.
    EXPECT_LT(link.Sent() + socket.bytesToWrite(), data.size() / 2);

    wire->setReading(true);
    // Once reading resumes, the whole 24 MiB must arrive intact; 60 s allows for the small
    // buffers.
    ASSERT_TRUE(wire->waitFor(SizeLine(data.size()).size() + data.size(), 60000));
    EXPECT_TRUE(wire->received().mid(SizeLine(data.size()).size()) == data);
    // The bound of QueueLimit plus one piece held at every progress report, not just at the stall.
    EXPECT_LE(mostQueued, FileSendLink::QueueLimit + FileSendLink::PieceSize);
    EXPECT_TRUE(kivWaitFor([&] { return host.allSent == 1; }));
}

TEST_F(LinkTest, SenderOfAnEmptyFileWaitsOnlyForTheAcknowledgement)
{
    const QString path = offered(QStringLiteral("empty.zip"), QByteArray());
    const std::unique_ptr<FileSendLink> served = serveToAnna(path);
    ASSERT_TRUE(served);
    // An empty file is announced as size 0.
    EXPECT_EQ(wire->received(), SizeLine(0));
    wire->send(Ready);
    // With nothing to send, allSent comes right after Ready.
    ASSERT_TRUE(kivWaitFor([&] { return host.allSent == 1; }));
    wire->send(Received);
    ASSERT_TRUE(kivWaitFor([&] { return host.completed == 1; }));
    // Even after the whole exchange the wire holds only the size line: an empty file adds no data
    // bytes.
    EXPECT_EQ(wire->received(), SizeLine(0));
}

TEST_F(LinkTest, SenderAnnouncesSizesBeyond32Bits)
{
    // 5 << 30 = 5368709120 bytes, beyond the 4294967296 that 32 bits can count.
    const qint64 size = qint64(5) << 30;
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("sparse.zip"));
    QFile sparse(path);
    // resize only sets the length, so the test gets a 5 GiB file without writing 5 GiB.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(size));
    sparse.close();
    const std::unique_ptr<FileSendLink> served = serveToAnna(path);
    ASSERT_TRUE(served);
    // The size is announced whole in decimal, not cut to 32 bits.
    EXPECT_EQ(wire->received(), QByteArray("  3011<5368709120{pe>\r\n"));
}

TEST_F(LinkTest, SenderClosedFromItsProgressCallsNothingMore)
{
    const QByteArray data = RandomBytes(1 << 20, 17).repeated(16);
    const QString path = offered(QStringLiteral("big.zip"), data);
    std::unique_ptr<FileSendLink> served = serveToAnna(path);
    ASSERT_TRUE(served);
    // As a window's Cancel from inside its progress does.
    host.onProgress = [&] {
        if (host.progress.last().first > 0)
            served->Close();
    };
    wire->send(Ready);
    ASSERT_TRUE(wire->waitClosed());
    // After the close from inside progress, the status stays where it was and no log, completion,
    // close or all-sent callback follows.
    EXPECT_EQ(host.status(), "Connections established, transferring data");
    EXPECT_TRUE(host.logs.isEmpty());
    EXPECT_EQ(host.completed + host.closed + host.allSent, 0);
    // The close stopped the data before the whole file went out.
    EXPECT_LT(wire->received().size(), SizeLine(data.size()).size() + data.size());
}

TEST_F(LinkTest, SenderWhoseFileShrankIsDeletedFromItsCloseSafely)
{
    const QString path = offered(QStringLiteral("cat.zip"), RandomBytes(100000, 18));
    std::unique_ptr<FileSendLink> served = serveToAnna(path);
    ASSERT_TRUE(served);
    // The host deletes the link from inside the link's own closed report.
    host.onClosed = [&] { served.reset(); };
    // The member's file is cut short after the offer, before the receiver is ready.
    ASSERT_TRUE(QFile(path).resize(0));
    wire->send(Ready);
    ASSERT_TRUE(kivWaitFor([&] { return host.closed == 1; }));
    // The link was destroyed from within onClosed, and the test still gets to its checks.
    EXPECT_FALSE(served);
    EXPECT_EQ(host.status(), "Error reading from file...");
}

// --- Receiving side ------------------------------------------------------------------------

TEST_F(LinkTest, ReceiverExchangeIsExactAndReplacesThePicture)
{
    // 50 KiB plus 3 bytes of random data.
    const QByteArray data = RandomBytes(50 * 1024 + 3, 6);
    FileReceiveLink link(&socket, host);
    ASSERT_TRUE(link.Prepare(pictureFromBob()));
    // The target is Files/<sender>/<last part of the offered path>; "C:\Pics\cat.jpg" gives
    // bob/cat.jpg.
    EXPECT_EQ(link.TargetFile(), filesDir + QStringLiteral("/bob/cat.jpg"));
    // A file already at the target stands for an older picture of the same name.
    ASSERT_TRUE(WriteFile(link.TargetFile(), "an older cat"));
    link.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    acceptReceiver();

    wire->send(Hello);
    ASSERT_TRUE(wire->waitForTail(requestLine()));
    EXPECT_EQ(wire->received(), requestLine());
    wire->send(SizeLine(data.size()));
    ASSERT_TRUE(wire->waitForTail(Ready));
    EXPECT_EQ(wire->received(), requestLine() + Ready);
    // Sends only the first 1000 data bytes, so the check below sees a transfer in progress.
    wire->send(data.left(1000));
    ASSERT_TRUE(kivWaitFor([&] { return link.Received() == 1000; }));
    // The older picture stays whole until the new one is.
    EXPECT_EQ(ReadFile(link.TargetFile()), "an older cat");
    EXPECT_EQ(link.PartialFile(), link.TargetFile() + ".part");
    EXPECT_TRUE(QFileInfo::exists(link.PartialFile()));
    wire->send(data.mid(1000));
    // Received is sent only after the last announced byte is in.
    ASSERT_TRUE(wire->waitForTail(Received));
    EXPECT_TRUE(wire->waitClosed());
    EXPECT_EQ(wire->received(), requestLine() + Ready + Received);

    EXPECT_EQ(host.completed, 1);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(ReadFile(link.TargetFile()), data);
    // Only cat.jpg is left: the part file has replaced the older picture.
    EXPECT_EQ(ListTree(link.Folder()), QStringList{"cat.jpg"});
    // The partial name is cleared once the file is complete.
    EXPECT_TRUE(link.PartialFile().isEmpty());
    EXPECT_EQ(host.statuses,
              QStringList({"Connecting to bob", "Connecting...", "Connection Opened...",
                           "Connection established, transferring data", "Transfer completed"}));
    // The last progress pair is (size, size).
    EXPECT_EQ(host.progress.last(), (QPair<qint64, qint64>(data.size(), data.size())));
    EXPECT_EQ(link.state(), FileReceiveLink::State::Finished);
}

struct PacketCase
{
    const char* title;
    bool helloWithTheRest; // the greeting too comes in the same packet
    qsizetype extra;       // bytes beyond the announced size
};

void PrintTo(const PacketCase& c, std::ostream* os)
{
    *os << c.title;
}

class ReceiverPacket : public LinkTest, public ::testing::WithParamInterface<PacketCase>
{
};

// Bytes that arrive with the size line, before the receiver leaves line mode, are data.
TEST_P(ReceiverPacket, KeepsDataThatCameWithTheSizeLineAndNeverWritesMore)
{
    const QByteArray data = RandomBytes(300 * 1024, 7);
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(connectReceiver(link));
    // The size line, all data and optionally extra bytes, sent in one write.
    const QByteArray rest = SizeLine(data.size()) + data + QByteArray(GetParam().extra, 'X');
    // With the greeting in the same packet, the link must answer the greeting with its request and
    // still take the size line and the data out of the same read.
    if (GetParam().helloWithTheRest) {
        wire->send(Hello + rest);
    } else {
        wire->send(Hello);
        ASSERT_TRUE(wire->waitForTail(requestLine()));
        wire->send(rest);
    }
    ASSERT_TRUE(wire->waitForTail(Received));
    // Ready is still sent although the data has already arrived.
    EXPECT_EQ(wire->received(), requestLine() + Ready + Received);
    EXPECT_EQ(host.completed, 1);
    // Exactly the announced bytes are stored, and the extra 'X' bytes are dropped.
    EXPECT_EQ(ReadFile(link.TargetFile()), data);
}

INSTANTIATE_TEST_SUITE_P(Packets, ReceiverPacket,
                         ::testing::Values(PacketCase{"SizeLineAndData", false, 0},
                                           PacketCase{"GreetingSizeLineAndData", true, 0},
                                           PacketCase{"MoreThanAnnounced", false, 100}),
                         [](const auto& info) { return std::string(info.param.title); });

class ReceiverSize : public LinkTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(ReceiverSize, ThatCannotBeReadEndsWithAnError)
{
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link));
    wire->send("  3011<" + QByteArray(GetParam()) + "{pe>\r\n");
    EXPECT_TRUE(wire->waitClosed());
    // An unreadable size gets no Ready; the link closes after its request line.
    EXPECT_EQ(wire->received(), requestLine()); // no 3012
    EXPECT_EQ(host.status(), "Invalid file size, connection closed");
    // Exactly one log line, quoting the command as received.
    ASSERT_EQ(host.logs.size(), 1);
    EXPECT_TRUE(host.logs[0].startsWith("Process FileOut Command: 3011<"));
    EXPECT_EQ(host.completed, 0);
    // Nothing is created at the target.
    EXPECT_FALSE(QFileInfo::exists(link.TargetFile()));
    EXPECT_EQ(link.state(), FileReceiveLink::State::Failed);
}

// Each value is rejected: a negative number, letters, nothing, more than a qint64 holds (20 digits
// against its 19), a trailing space, a sign and hexadecimal.
INSTANTIATE_TEST_SUITE_P(Sizes, ReceiverSize,
                         ::testing::Values("-1", "abc", "", "99999999999999999999", "12 ", "+5",
                                           "0x10"));

struct RoomCase
{
    const char* title;
    qint64 free; // bytes free on the disk; -1: cannot be told
    qint64 size; // announced
    bool taken;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.title;
}

class ReceiverRoom : public LinkTest, public ::testing::WithParamInterface<RoomCase>
{
};

// A sender cannot fill the disk: a size that does not fit with the margin is refused before
// anything is written, and the sender sees the link close.
TEST_P(ReceiverRoom, TakesOnlyWhatFitsWithTheMargin)
{
    const RoomCase& c = GetParam();
    FileReceiveLink link(&socket, host);
    FileReceiveLink::Request request = pictureFromBob();
    QStringList asked;
    // Stands in for the disk query and records each folder it is asked about, so the test controls
    // the free space.
    request.freeSpace = [&](const QString& folder) {
        asked << folder;
        return c.free;
    };
    ASSERT_TRUE(link.Prepare(request));
    link.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    acceptReceiver();
    wire->send(Hello);
    ASSERT_TRUE(wire->waitForTail(requestLine()));
    wire->send(SizeLine(c.size));
    // When the size fits, Ready comes back and the link starts receiving without logging anything.
    if (c.taken) {
        ASSERT_TRUE(wire->waitForTail(Ready));
        EXPECT_EQ(link.state(), FileReceiveLink::State::Receiving);
        EXPECT_TRUE(host.logs.isEmpty());
    } else {
        EXPECT_TRUE(wire->waitClosed());
        EXPECT_EQ(wire->received(), requestLine()); // no 3012
        EXPECT_EQ(host.status(), "Not enough free disk space, connection closed");
        EXPECT_EQ(host.logs,
                  QStringList{"File In Error: " + QString::number(c.size) +
                              " bytes do not fit in the free space of " + link.Folder()});
        EXPECT_EQ(link.state(), FileReceiveLink::State::Refused);
        // A refused size leaves nothing at all in the folder, not even an empty part file.
        EXPECT_TRUE(ListTree(link.Folder()).isEmpty());
    }
    // The free space is asked exactly once, for the sender's folder, whether the size is taken or
    // refused.
    EXPECT_EQ(asked, QStringList{link.Folder()});
}

constexpr qint64 Margin = Transfer::FreeSpaceMargin;

// A size is taken only when size plus Margin fits in the free space: 1000 + Margin free takes 1000
// bytes, but 999 + Margin does not. A petabyte (10^15) is refused against 2^40 (about 1.1 * 10^12)
// free. When nothing is free, even a 0-byte file is refused because the margin must still fit.
// When the free space is unknown (-1), the size is taken without the check.
INSTANTIATE_TEST_SUITE_P(
    Disks, ReceiverRoom,
    ::testing::Values(RoomCase{"FitsWithTheMargin", 1000 + Margin, 1000, true},
                      RoomCase{"OneByteShortOfTheMargin", 999 + Margin, 1000, false},
                      RoomCase{"Petabyte", qint64(1) << 40, qint64(1000000000000000), false},
                      RoomCase{"DiskFull", 0, 0, false},
                      RoomCase{"FreeSpaceUnknown", -1, 1000, true}),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(LinkTest, ReceiverTakesSizesBeyond32Bits)
{
    FileReceiveLink link(&socket, host);
    // Room for it whatever this machine's disk holds: the size is read whole.
    FileReceiveLink::Request request = pictureFromBob();
    // A fixed 2^40 bytes reported free, so the result does not depend on the test machine's disk.
    request.freeSpace = [](const QString&) { return qint64(1) << 40; };
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link, request));
    // 5000000000 bytes is above the 4294967296 that 32 bits can count.
    wire->send(SizeLine(5000000000));
    ASSERT_TRUE(wire->waitForTail(Ready));
    EXPECT_EQ(link.Size(), 5000000000);
    // The first progress pair already carries the full 64-bit total.
    EXPECT_EQ(host.progress.last(), (QPair<qint64, qint64>(0, 5000000000)));
}

TEST_F(LinkTest, ReceiverClosedFromItsLastProgressDoesNotComplete)
{
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link));
    // As a window's Cancel from inside its progress does, here at the very last byte.
    host.onProgress = [&] {
        // Closes from inside the report of the 10th byte, which is the last of the announced 10.
        if (host.progress.last().first == 10)
            link.Close();
    };
    wire->send(SizeLine(10) + "ten bytes!");
    ASSERT_TRUE(wire->waitClosed());
    // Although every byte arrived, the close comes first, so no Received is sent.
    EXPECT_EQ(wire->received(), requestLine() + Ready); // no 3013
    EXPECT_EQ(host.completed + host.closed, 0);
    // The data stays in the part file and is not moved to the target.
    EXPECT_EQ(ReadFile(link.PartialFile()), QByteArray("ten bytes!"));
    EXPECT_FALSE(QFileInfo::exists(link.TargetFile()));
}

struct CutCase
{
    const char* title;
    qsizetype sent; // bytes of the file before the cut
    bool reset;     // a reset, not an orderly close
    const char* status;
    QStringList logs;
    FileReceiveLink::State state;
    QStringList left; // in Files/bob afterwards
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.title;
}

class ReceiverCut : public LinkTest, public ::testing::WithParamInterface<CutCase>
{
};

// A picture cut short is never found under its own name: an older one of that name stays,
// and the part received is kept under a name that says it is incomplete.
TEST_P(ReceiverCut, KeepsThePartUnderAnIncompleteName)
{
    const CutCase& c = GetParam();
    const QByteArray data = RandomBytes(1000, 19);
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link));
    ASSERT_TRUE(WriteFile(link.TargetFile(), "an older cat"));
    // The size line announces 1000 bytes, but only the first c.sent of them are sent.
    wire->send(SizeLine(data.size()) + data.left(c.sent));
    ASSERT_TRUE(wire->waitForTail(Ready));
    // Waits until the link has taken in everything sent, so the cut falls after that data.
    ASSERT_TRUE(kivWaitFor([&] { return link.Received() == c.sent; }));
    if (c.reset)
        Reset(wire->socket());
    else
        wire->socket()->disconnectFromHost();
    // ended means the host was told the transfer is over, whichever way.
    ASSERT_TRUE(kivWaitFor([&] { return host.ended(); }));
    EXPECT_EQ(host.completed, 0);
    EXPECT_EQ(host.status(), c.status);
    EXPECT_EQ(host.logs, c.logs);
    // A beep is reported only for the reset, not for an orderly close.
    EXPECT_EQ(host.beeps, c.reset ? 1 : 0);
    EXPECT_EQ(wire->received(), requestLine() + Ready); // no 3013
    EXPECT_EQ(link.state(), c.state);
    // The part file is kept beside the older picture only when some data had arrived before the
    // cut.
    EXPECT_EQ(ListTree(link.Folder()), c.left);
    EXPECT_EQ(ReadFile(link.TargetFile()), "an older cat");
    if (c.sent > 0) {
        EXPECT_EQ(link.PartialFile(), link.TargetFile() + ".part");
        EXPECT_EQ(ReadFile(link.PartialFile()), data.left(c.sent));
    } else {
        EXPECT_TRUE(link.PartialFile().isEmpty());
    }
}

// The status text reported for a reset; its log line repeats it after a "File In Error 10054 : "
// prefix.
const QString ResetText = QStringLiteral("Winsock Error 10054 : Connection reset by peer");

// The cases are an orderly close after 10 bytes (Closed, part kept), a reset after 10 bytes
// (Failed, logged, part kept) and a close before any data (Closed, no part file).
INSTANTIATE_TEST_SUITE_P(Cuts, ReceiverCut,
                         ::testing::Values(CutCase{"Closed",
                                                   10,
                                                   false,
                                                   "Connection Closed...",
                                                   {},
                                                   FileReceiveLink::State::Closed,
                                                   {"cat.jpg", "cat.jpg.part"}},
                                           CutCase{"Reset",
                                                   10,
                                                   true,
                                                   "Winsock Error 10054 : Connection reset by peer",
                                                   {"File In Error 10054 : " + ResetText},
                                                   FileReceiveLink::State::Failed,
                                                   {"cat.jpg", "cat.jpg.part"}},
                                           CutCase{"ClosedBeforeAnyData",
                                                   0,
                                                   false,
                                                   "Connection Closed...",
                                                   {},
                                                   FileReceiveLink::State::Closed,
                                                   {"cat.jpg"}}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(LinkTest, ReceiverWriteErrorIsAFailure)
{
    const QByteArray data = RandomBytes(1 << 20, 8);
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link));

    bool ended = false;
    {
        // Files of this process may not grow past 64 KiB for now: the disk is "full".
        const FileSizeLimit limit(64 * 1024);
        wire->send(SizeLine(data.size()) + data);
        // Up to 20 s for the failure to show; the limit ends with the block.
        ended = kivWaitFor([&] { return host.ended(); }, 20000);
    }

    ASSERT_TRUE(ended);
    EXPECT_EQ(host.completed, 0);
    EXPECT_EQ(host.status(), "Error writing to file...");
    EXPECT_TRUE(host.logs.join(u'\n').contains("File In Error: writing"));
    EXPECT_TRUE(wire->waitClosed());
    EXPECT_EQ(wire->received(), requestLine() + Ready); // no 3013
    EXPECT_EQ(link.state(), FileReceiveLink::State::Failed);
    // What filled the disk gives its room back.
    EXPECT_TRUE(ListTree(link.Folder()).isEmpty());
}

TEST_F(LinkTest, ReceiverLeavesAPictureAnotherTransferIsWriting)
{
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link));
    // Another transfer of the same name from the same sender is writing it.
    const QString partial = link.TargetFile() + ".part";
    ASSERT_TRUE(WriteFile(partial, "the first cat, half"));
    // An exclusive flock held through a second descriptor stands for another transfer still
    // writing that part file.
    const int other = ::open(QFile::encodeName(partial).constData(), O_WRONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    wire->send(SizeLine(5) + "12345");
    ASSERT_TRUE(kivWaitFor([&] { return host.ended(); }));
    ::close(other);
    EXPECT_EQ(host.completed, 0);
    EXPECT_EQ(host.status(), "Error writing to file...");
    EXPECT_TRUE(wire->waitClosed());
    // The link fails before it sends Ready, so the sender is never asked for data.
    EXPECT_EQ(wire->received(), requestLine()); // not ready for data
    // The other transfer's part file is left as it was.
    EXPECT_EQ(ReadFile(partial), "the first cat, half");
    EXPECT_FALSE(QFileInfo::exists(link.TargetFile()));
    EXPECT_EQ(link.state(), FileReceiveLink::State::Failed);
}

TEST_F(LinkTest, ReceiverRefusedWritesNothing)
{
    FileReceiveLink link(&socket, host);
    ASSERT_NO_FATAL_FAILURE(greetReceiver(link));
    wire->send(Refused);
    EXPECT_TRUE(wire->waitClosed());
    EXPECT_EQ(host.status(), "Invalid Filename, connection closed");
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(QFileInfo::exists(link.TargetFile()));
    EXPECT_EQ(link.state(), FileReceiveLink::State::Refused);
}

TEST_F(LinkTest, ReceiverEndsOnAnUnknownCommandOrAnUnreachableSender)
{
    {
        FileReceiveLink link(&socket, host);
        ASSERT_NO_FATAL_FAILURE(connectReceiver(link));
        // An unexpected command right after the greeting ends the link, and nothing is completed.
        wire->send(Hello + "  3001<bob{pe>\r\n");
        EXPECT_TRUE(wire->waitClosed());
        EXPECT_EQ(host.status(), "Connection Closed...");
        EXPECT_EQ(host.completed, 0);
    }
    const quint16 port = server.serverPort();
    // With the server closed, the next connect to the same port is refused.
    server.close();
    RecordingHost refused;
    TkivSocket other;
    FileReceiveLink link(&other, refused);
    ASSERT_TRUE(link.Prepare(pictureFromBob()));
    link.Connect(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(kivWaitFor([&] { return refused.ended(); }));
    // A refused connect gives this status and its log line, one beep and the Failed state.
    EXPECT_EQ(refused.status(), "User is behind a firewall...connection refused");
    EXPECT_EQ(refused.logs,
              QStringList{"File In Error 10061 : User is behind a firewall...connection refused"});
    EXPECT_EQ(refused.beeps, 1);
    EXPECT_EQ(link.state(), FileReceiveLink::State::Failed);
}

struct NameCase
{
    const char* sender;
    const char* offered;
    const char* target; // below the Files folder; nullptr: refused
};

class ReceiverName : public LinkTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(ReceiverName, StaysInsideTheFilesFolder)
{
    FileReceiveLink link(&socket, host);
    FileReceiveLink::Request request = pictureFromBob(QString::fromUtf8(GetParam().offered));
    request.sender = QString::fromUtf8(GetParam().sender);
    const bool prepared = link.Prepare(request);
    if (!GetParam().target) {
        EXPECT_FALSE(prepared);
        EXPECT_EQ(host.status(), "Invalid Filename, connection closed");
        return;
    }
    ASSERT_TRUE(prepared);
    EXPECT_EQ(link.TargetFile(), filesDir + u'/' + QString::fromUtf8(GetParam().target));
    // Even after the sender's name is cleaned, the folder is created and sits directly under
    // Files.
    EXPECT_TRUE(QFileInfo(link.Folder()).isDir());
    EXPECT_EQ(QFileInfo(link.Folder()).absolutePath(), QFileInfo(filesDir).absoluteFilePath());
}

// A sender of ".." becomes "__", and a "/" in a sender becomes "_". The offered path is cut to its
// last part, whether "\" or "/" separates it, so "..\..\x.txt" gives x.txt and "/etc/passwd" gives
// passwd. A path ending in a separator, or one that is just "..", has no usable name and is
// refused.
INSTANTIATE_TEST_SUITE_P(Names, ReceiverName,
                         ::testing::Values(NameCase{"..", "cat.jpg", "__/cat.jpg"},
                                           NameCase{"bob", "..\\..\\x.txt", "bob/x.txt"},
                                           NameCase{"a/b", "/etc/passwd", "a_b/passwd"},
                                           NameCase{"bob", "C:\\Pics\\", nullptr},
                                           NameCase{"bob", "..", nullptr}));

// --- Both ends -----------------------------------------------------------------------------

TEST_F(LinkTest, APackageGoesFromOneMemberToTheOtherWhole)
{
    // The sending member's package.
    QDir().mkpath(QDir(tmp.path()).filePath(QStringLiteral("mine/Files")));
    // 1.5 MiB of random bytes, and 280000 bytes of text made of 20000 lines of 14 bytes.
    const QByteArray one = RandomBytes(1536 * 1024, 9);
    const QByteArray two = QByteArray("line of text\r\n").repeated(20000);
    const QStringList files = {offered(QStringLiteral("one.bin"), one),
                               offered(QStringLiteral("two.txt"), two),
                               offered(QStringLiteral("three"), "3")};
    // Packs the three offered files into one package under the sending member's Files folder, and
    // reports how many were zipped.
    const Transfer::PackResult made =
        Transfer::PackFiles(QDir(tmp.path()).filePath(QStringLiteral("mine/Files")), files);
    ASSERT_EQ(made.zipped, 3);
    offers.Add({QStringLiteral("anna"), made.path, tkPackage});

    // The sender's listener greets and hands the socket over on 3010.
    TkivSocket accepted;
    RecordingHost sendHost;
    std::unique_ptr<FileSendLink> sender;
    // Plays the sender's listener: it greets each connection, waits for the first line, requires
    // it to be a file request and hands the socket to a new FileSendLink with that line's
    // parameters.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        accepted.adopt(server.nextPendingConnection());
        accepted.setLineMode(true);
        QObject::connect(&accepted, &LineSocket::lineReceived, &server,
                         [&](const QByteArray& piece) {
                             const TPar::Line line = TPar::ParseLine(piece);
                             // The test's handler is disconnected first, so every later line on
                             // the socket goes only to the link.
                             QObject::disconnect(&accepted, nullptr, &server, nullptr);
                             ASSERT_EQ(line.command, PEER_FILE_REQUEST);
                             sender = std::make_unique<FileSendLink>(&accepted, sendHost);
                             sender->StartSession(line.params, offers);
                         });
        accepted.SendCommand(PEER_HELLO, QString());
    });

    FileReceiveLink link(&socket, host);
    ASSERT_TRUE(link.Prepare(
        {QStringLiteral("bob"), made.path, tkPackage, filesDir, QStringLiteral("anna")}));
    link.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    // Both ends must report the end within 30 s.
    ASSERT_TRUE(kivWaitFor([&] { return host.ended() && sendHost.ended(); }, 30000));
    EXPECT_EQ(host.completed, 1);
    EXPECT_EQ(sendHost.completed, 1);
    EXPECT_EQ(QFileInfo(link.TargetFile()).absolutePath(), link.Folder());
    EXPECT_EQ(ReadFile(link.TargetFile()), ReadFile(made.path));
    // The package arrives alone, directly in the receiver's folder.
    EXPECT_EQ(ListTree(link.Folder()), QStringList{QFileInfo(link.TargetFile()).fileName()});

    Transfer::UnpackOptions options;
    // With this option set, the package is removed after unpacking, so only the three files
    // remain.
    options.removePackageWhenUnpacked = true;
    const Transfer::UnpackResult got =
        Transfer::UnpackPackage(link.TargetFile(), link.Folder(), {}, options);
    EXPECT_EQ(got.unpacked, 3);
    EXPECT_EQ(ListTree(link.Folder()), QStringList({"one.bin", "three", "two.txt"}));
    EXPECT_EQ(ReadFile(link.Folder() + "/one.bin"), one);
    EXPECT_EQ(ReadFile(link.Folder() + "/two.txt"), two);
    EXPECT_EQ(ReadFile(link.Folder() + "/three"), QByteArray("3"));
    // The copy kept on the sender's side is untouched by the transfer and the unpacking.
    EXPECT_TRUE(QFileInfo::exists(made.path)); // the sender's package stays
}

} // namespace
