/*
 * Drives a TkivSocket, through the signals of its LineSocket base, against a plain QTcpSocket
 * accepted by a QTcpServer on 127.0.0.1. The tests check how received bytes are cut into lines or
 * handed over as raw data, how the read-ahead and line limits bound what waits, and how sends,
 * closes, aborts and peer ends are reported. The fixture listens in SetUp, each test connects its
 * handlers before connectClient, and send writes through the accepted peer. The flood tests pump
 * the event loop with RunUntil and measure buffered bytes with Waiting; the last tests check the
 * error codes and descriptor use without the fixture.
 */
#include "core/ParserModule.h"
#include "core/kivSocket.h"
#include "fakes/FreePort.h"
#include "fakes/OpenFileLimit.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The bound for every qWaitFor here, so a failing wait returns false after five seconds instead of
// hanging the run.
constexpr int WaitMs = 5000;

// A client line socket against a plain socket accepted on 127.0.0.1, with every line and
// state change the client reports written to one log.
class LineSocketTest : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which connectClient reads back through serverPort.
    // Logging "closed" into the same list as the lines lets tests check that the close comes after
    // every buffered line.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&client, &LineSocket::stateChanged, &client, [this](LineSocket::State s) {
            if (s == LineSocket::State::Closed)
                log << "closed";
        });
    }

    void recordLines()
    {
        // The client is the context object, so this connection ends with the client itself.
        QObject::connect(&client, &LineSocket::lineReceived, &client,
                         [this](const QByteArray& piece) { log << piece; });
    }

    // Line mode is set before connecting so the first bytes are already cut into lines. Passing
    // false leaves the connection pending, so a test can send before the server side is accepted.
    void connectClient(bool accept = true)
    {
        client.setLineMode(true);
        client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        // The client can report connected before the server lists the connection, so acceptPeer
        // waits for that on its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.isConnected(); }, WaitMs));
        if (accept)
            acceptPeer();
    }

    void acceptPeer()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, WaitMs));
        // Stays null until this runs, and send dereferences it, so every test that sends must
        // accept first.
        peer = server.nextPendingConnection();
    }

    void send(const QByteArray& bytes)
    {
        // flush pushes the bytes out without waiting for the event loop, so each call reaches the
        // client as its own write.
        peer->write(bytes);
        peer->flush();
    }

    bool waitForLog(qsizetype entries)
    {
        // Uses >= so extra entries never stall the wait; the callers then compare the whole log
        // exactly.
        return QTest::qWaitFor([&] { return log.size() >= entries; }, WaitMs);
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr; // owned by the server
    TkivSocket client;
    QList<QByteArray> log;
};

// Two complete frames, each ending in CR LF. Hello is 40 bytes long; the tests expect both back
// byte for byte, line end included.
const QByteArray Hello = "  1000<140{p}http://127.0.0.1/u{p}{pe>\r\n";
const QByteArray Lists = "  1002<a{u}0{u}1{u}0{ue}{p}{p}{pe>\r\n";

TEST_F(LineSocketTest, DribbledBytesMakeWholeLines)
{
    recordLines();
    connectClient();
    // One byte per send, with a 1 ms pass between them, so the client sees many tiny reads; a line
    // may only be handed on once its CR LF is in.
    for (char c : Hello + Lists) {
        send(QByteArray(1, c));
        QTest::qWait(1);
    }
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(log, (QList<QByteArray>{Hello, Lists}));
}

TEST_F(LineSocketTest, SeveralLinesInOneRead)
{
    recordLines();
    connectClient();
    send(Hello + Lists + Hello);
    ASSERT_TRUE(waitForLog(3));
    EXPECT_EQ(log, (QList<QByteArray>{Hello, Lists, Hello}));
}

TEST_F(LineSocketTest, LongLineArrivesInPiecesOfReceiveSize)
{
    recordLines();
    // With a receive size of 16, the 56-byte line comes out as pieces of 16, 16, 16 and 8, and the
    // 40-byte Hello as 16, 16 and 8: seven pieces in all.
    client.setReceiveSize(16);
    connectClient();
    const QByteArray line = "  1003<" + QByteArray(40, 'x') + "{p}{pe>\r\n";
    send(line + Hello);
    ASSERT_TRUE(waitForLog(7));
    ASSERT_EQ(log.size(), 7);
    EXPECT_EQ(log[0] + log[1] + log[2] + log[3], line);
    for (int i = 0; i < 7; ++i)
        EXPECT_LE(log[i].size(), 16);
    // The next line is a line of its own, in pieces too.
    EXPECT_EQ(log[4], Hello.left(16));
    EXPECT_EQ(log[4] + log[5] + log[6], Hello);
    // The first piece still parses to its command, but with no parameter text, since the end mark
    // lies in a later piece. A middle piece of only x has no command at all.
    const TPar::Line first = TPar::ParseLine(log[0]);
    EXPECT_EQ(first.command, 1003);
    EXPECT_EQ(first.params, QString());
    EXPECT_EQ(TPar::ParseLine(log[1]).command, CMD_INVALID);
}

TEST_F(LineSocketTest, LineLimitDiscardsBytesWithoutLineEnd)
{
    recordLines();
    // Worked through: 20 x wait, then 40 y make 60, so the first 48 are dropped and 12 remain.
    // Adding 36 z makes 48 again, all dropped, leaving 0. Hello then arrives as a line of its own.
    client.setLineLimit(48);
    connectClient();
    send(QByteArray(20, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.rawAvailable() == 20; }, WaitMs));
    // The first 48 are given up, however the bytes come; the 12 after them start anew.
    send(QByteArray(40, 'y'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.rawAvailable() == 12; }, WaitMs));
    send(QByteArray(36, 'z'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.rawAvailable() == 0; }, WaitMs));
    send(Hello);
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log, QList<QByteArray>{Hello});
}

TEST_F(LineSocketTest, ModeSwitchKeepsBufferedBytesInOrder)
{
    QByteArray raw;
    // The first line switches to raw mode from inside its handler, so the bytes behind it in the
    // same read must wait for the raw reader instead of being cut into lines.
    QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
        log << piece;
        if (log.size() == 1)
            client.setLineMode(false); // the set-up line announces raw data
    });
    QObject::connect(&client, &LineSocket::rawDataAvailable, &client, [&] {
        // Asks for at most the bytes still missing, so the CR LF inside the block stays raw and
        // the frame after it is never read as raw.
        raw += client.readRaw(5 - raw.size());
        if (raw.size() == 5)
            client.setLineMode(true);
    });
    connectClient();
    const QByteArray setup = "  3020<5{p}{pe>\r\n";
    const QByteArray after = "  3021<{pe>\r\n";
    send(setup + "AB\r\nE" + after);
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(raw, "AB\r\nE");
    EXPECT_EQ(log, (QList<QByteArray>{setup, after}));
}

// Runs the event loop itself until `done` holds (qWaitFor would sleep between its passes, and
// the socket hands on one line per pass).
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    // A 1 ms timer checks done, and a single shot ends the loop at the timeout. The result is
    // done() itself, so a timeout gives false.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// What waits in the client, in its own buffer and in the connection's buffer behind it.
qint64 Waiting(LineSocket& socket)
{
    // Adds the bytes held by any QTcpSocket child, so the total covers both buffers that could
    // grow under a flood.
    qint64 held = socket.rawAvailable();
    for (QTcpSocket* inner : socket.findChildren<QTcpSocket*>())
        held += inner->bytesAvailable();
    return held;
}

QByteArray Numbered(int i)
{
    // Each number gives a distinct frame, so any lost, doubled or reordered line fails the
    // comparison.
    return TPar::BuildFrame(1051, QStringLiteral("me{p}you{p}line %1{p}").arg(i));
}

TEST_F(LineSocketTest, FloodIsTakenOnlyAsLinesAreHandedOn)
{
    constexpr int Lines = 60000; // about 3 MB, far beyond what may wait
    qint64 mostWaiting = 0;
    int next = 0;
    bool inOrder = true;
    QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
        // Measured at each delivery, while the rest of the flood is still on its way.
        mostWaiting = std::max(mostWaiting, Waiting(client));
        inOrder = inOrder && piece == Numbered(next);
        ++next;
    });
    connectClient();
    QByteArray flood;
    for (int i = 0; i < Lines; ++i)
        flood += Numbered(i);
    send(flood);
    ASSERT_TRUE(RunUntil([&] { return next == Lines; })) << next;
    EXPECT_TRUE(inOrder) << "nothing lost, nothing doubled";
    EXPECT_LE(mostWaiting, 2 * LineSocket::ReadAhead) << "the rest stays with the system";
    // Proves the measure was taken while bytes were really waiting, so the bound above is not met
    // trivially.
    EXPECT_GT(mostWaiting, 0);
}

struct RawCase
{
    // Names the instantiation through the lambda at the end of INSTANTIATE_TEST_SUITE_P.
    const char* title;
    int rawReadAhead; // 0: the default
    bool inPlace;     // taken with rawView and discardRaw, whole; else readRaw, 2047 at a time
};

// gtest prints the parameter through this, so a failure shows the case title and not the raw bytes
// of the struct.
void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.title;
}

class LineSocketRaw : public LineSocketTest, public ::testing::WithParamInterface<RawCase>
{
};

TEST_P(LineSocketRaw, ModeSwitchesInTheMiddleOfAFlood)
{
    const RawCase& c = GetParam();
    // A value of 0 keeps the socket's own read-ahead, so the setter is only called for the larger
    // case.
    if (c.rawReadAhead)
        client.setRawReadAhead(c.rawReadAhead);
    // The larger of the two read-aheads bounds what may wait in either mode.
    const qint64 ahead = std::max(LineSocket::ReadAhead, c.rawReadAhead);
    // Set-up lines announcing raw blocks larger than what may wait, CR LF inside them, and
    // lines between: every byte arrives once, in its mode.
    constexpr int Blocks = 12;
    QByteArray flood;
    QList<QByteArray> lines;
    QList<QByteArray> blocks;
    for (int b = 0; b < Blocks; ++b) {
        QByteArray block;
        // Every seventh number ends in CR LF, starting with the first, so each raw block contains
        // line ends that must not split it. Its size is at least 40000 + 9000 per block, plus 8
        // times the raw read-ahead: over 2 MB each in the 256 KiB case.
        for (int i = 0; block.size() < 40000 + b * 9000 + 8 * c.rawReadAhead; ++i)
            block += QByteArray::number(b * 100000 + i) + (i % 7 ? " " : "\r\n");
        blocks << block;
        // The set-up frame carries the block size as its first parameter, which the line handler
        // reads back into want.
        const QByteArray setup = TPar::BuildFrame(3020, QString::number(block.size()) + "{p}");
        lines << setup;
        flood += setup + block;
        for (int i = 0; i < 50; ++i) {
            lines << Numbered(b * 1000 + i);
            flood += lines.back();
        }
    }
    QList<QByteArray> gotLines;
    QList<QByteArray> gotBlocks;
    qint64 want = 0;
    qint64 mostWaiting = 0;
    QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
        mostWaiting = std::max(mostWaiting, Waiting(client));
        gotLines << piece;
        const TPar::Line line = TPar::ParseLine(piece);
        if (line.command == 3020) {
            // value(0) gives an empty string when there are no parameters, so want becomes 0.
            want = TPar::SplitParams(line.params).value(0).toLongLong();
            gotBlocks << QByteArray();
            client.setLineMode(false);
        }
    });
    QObject::connect(&client, &LineSocket::rawDataAvailable, &client, [&] {
        mostWaiting = std::max(mostWaiting, Waiting(client));
        const qint64 left = want - gotBlocks.back().size();
        if (c.inPlace) {
            // As the receiving side of a transfer reads: all there is, never past the block.
            const QByteArrayView view = client.rawView();
            // Takes no more than the block still needs, so bytes of the next frame in the same
            // view stay buffered for line mode.
            const qsizetype n = qsizetype(std::min<qint64>(left, view.size()));
            gotBlocks.back() += view.first(n).toByteArray();
            client.discardRaw(n);
        } else {
            gotBlocks.back() += client.readRaw(std::min<qint64>(2047, left));
        }
        // Switches back exactly at the block's end, so the following bytes are parsed as lines
        // again.
        if (gotBlocks.back().size() == want)
            client.setLineMode(true);
    });
    connectClient();
    send(flood);
    // Waits for the count of lines only; the exact comparisons of lines and blocks follow.
    ASSERT_TRUE(RunUntil([&] { return gotLines.size() == lines.size(); })) << gotLines.size();
    EXPECT_EQ(gotLines, lines);
    EXPECT_EQ(gotBlocks, blocks);
    EXPECT_LE(mostWaiting, 2 * ahead);
}

INSTANTIATE_TEST_SUITE_P(Readers, LineSocketRaw,
                         ::testing::Values(RawCase{"SmallPieces", 0, false},
                                           RawCase{"InPlaceWithALargerReadAhead", 256 * 1024,
                                                   true}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(LineSocketTest, LineLimitHoldsForAFloodWithoutLineEnd)
{
    recordLines();
    // 1 << 20 is 1048576 bytes, and 26 full limits of 40000 take 1040000 of them. The line handed
    // on is therefore 8576 x followed by Hello.
    client.setLineLimit(40000);
    client.setReceiveSize(65536);
    connectClient();
    // A megabyte without a line end: given up in bounded pieces, the line after it still
    // comes, with only the tail of the run before it.
    const QByteArray run(1 << 20, 'x');
    send(run + Hello);
    qint64 mostWaiting = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            mostWaiting = std::max(mostWaiting, Waiting(client));
            return !log.isEmpty();
        },
        WaitMs));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], QByteArray((1 << 20) % 40000, 'x') + Hello) << "given up at the limit";
    // At most one limit's worth of line plus one read-ahead may wait at any time.
    EXPECT_LE(mostWaiting, 40000 + LineSocket::ReadAhead);
}

TEST_F(LineSocketTest, NewSubscriberGetsTheLineBufferedForIt)
{
    QList<QByteArray> second;
    QMetaObject::Connection first;
    first =
        QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
            log << piece;
            // Disconnecting from inside its own call leaves lineReceived without a receiver for
            // the next line.
            QObject::disconnect(first); // hands the socket over
        });
    connectClient();
    send(Hello + Lists);
    ASSERT_TRUE(waitForLog(1));
    // Lists stays whole in the client's buffer while nobody is connected to lineReceived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.rawAvailable() == Lists.size(); }, WaitMs));
    QTest::qWait(20); // nobody listens: the line waits
    EXPECT_EQ(client.rawAvailable(), Lists.size());

    QObject receiver;
    // A separate receiver object is the context here, and connecting it is what releases the
    // waiting line.
    QObject::connect(&client, &LineSocket::lineReceived, &receiver,
                     [&](const QByteArray& piece) { second << piece; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.isEmpty(); }, WaitMs));
    EXPECT_EQ(log, QList<QByteArray>{Hello});
    EXPECT_EQ(second, QList<QByteArray>{Lists});
}

TEST_F(LineSocketTest, AdoptedSocketDeliversBytesThatCameBeforeAdoption)
{
    connectClient(false);
    // The client writes before the server side is even accepted, so the bytes are already in the
    // peer when it is adopted.
    ASSERT_TRUE(client.sendString(Hello));
    acceptPeer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() > 0; }, WaitMs));

    LineSocket adopted;
    adopted.setLineMode(true);
    // The adopted socket must deliver the bytes that were buffered before adoption as a line.
    adopted.adopt(peer);
    EXPECT_TRUE(adopted.isConnected());
    EXPECT_EQ(adopted.peerAddress(), NetAddress::LocalHost());
    QList<QByteArray> got;
    QObject::connect(&adopted, &LineSocket::lineReceived, &adopted,
                     [&](const QByteArray& piece) { got << piece; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, WaitMs));
    EXPECT_EQ(got, QList<QByteArray>{Hello});
}

// A handler that opens a modal box runs a nested event loop; lines buffered behind its own
// and lines that arrive meanwhile are delivered inside it, in order.
TEST_F(LineSocketTest, LinesKeepComingDuringNestedEventLoop)
{
    bool thirdInside = false;
    QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
        log << piece;
        if (log.size() != 1)
            return;
        // This line is sent only after the first one arrived, so it reaches the client while the
        // modal loop below is running.
        send("  1003<late{p}{pe>\r\n");
        QEventLoop modal;
        QTimer::singleShot(WaitMs, &modal, &QEventLoop::quit);
        // Quits the nested loop once the Lists line and the late line are in; the single shot ends
        // it after WaitMs otherwise.
        QObject::connect(&client, &LineSocket::lineReceived, &modal, [&] {
            if (log.size() == 3)
                modal.quit();
        });
        modal.exec();
        // True only if both later lines were delivered inside the nested loop and not after it
        // returned.
        thirdInside = log.size() == 3;
    });
    connectClient();
    send(Hello + Lists);
    ASSERT_TRUE(waitForLog(3));
    EXPECT_TRUE(thirdInside);
    EXPECT_EQ(log, (QList<QByteArray>{Hello, Lists, "  1003<late{p}{pe>\r\n"}));
}

TEST_F(LineSocketTest, AbortStopsDeliveryAtOnce)
{
    QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
        log << piece;
        // Aborting inside the handler must stop Lists, which is already buffered, and must report
        // Closed before abort returns.
        client.abort();
        EXPECT_EQ(client.state(), LineSocket::State::Closed);
    });
    connectClient();
    send(Hello + Lists);
    ASSERT_TRUE(waitForLog(2));
    QTest::qWait(20);
    // "closed" comes from SetUp's handler, so the log shows the close directly after the only
    // delivered line.
    EXPECT_EQ(log, (QList<QByteArray>{Hello, "closed"}));
    // After the abort, sending must fail.
    EXPECT_FALSE(client.sendString(Hello));
}

// A window that closes on a line deletes its socket while the lines behind it wait: nothing
// more is handed on, and nothing of the socket is touched after it.
TEST_F(LineSocketTest, AHandlerThatDeletesTheSocketEndsTheBurst)
{
    // Kept on the heap, since the handler deletes it in the middle of a burst of four buffered
    // lines.
    auto* own = new TkivSocket;
    QList<QByteArray> got;
    QObject::connect(own, &LineSocket::lineReceived, own, [&](const QByteArray& piece) {
        got << piece;
        if (got.size() == 2)
            delete own;
    });
    own->setLineMode(true);
    // Not waited for: acceptPeer's wait for the pending connection is enough before sending.
    own->connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    acceptPeer();
    send(Hello + Lists + Hello + Lists);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 2; }, WaitMs));
    QTest::qWait(20);
    EXPECT_EQ(got, (QList<QByteArray>{Hello, Lists}));
}

// What goes to the system at once and what waits in the queue arrive in the order sent: a
// piece queued before, a piece larger than the system takes at once, one after it.
TEST_F(LineSocketTest, SentNowArrivesInOrderWithWhatWasQueued)
{
    connectClient();
    QByteArray big(8 * 1024 * 1024, 'x');
    // A letter every 4096 bytes, so misplaced or repeated pages of the 8 MB do not compare equal.
    for (qsizetype i = 0; i < big.size(); i += 4096)
        big[i] = char('a' + (i / 4096) % 26);
    EXPECT_TRUE(client.sendNow("first "));
    EXPECT_EQ(client.bytesToWrite(), 0); // a small piece goes out whole, nothing queued
    EXPECT_TRUE(client.sendString("queued "));
    EXPECT_TRUE(client.sendNow("behind it "));
    // 8 MB is more than the system takes at once, so part of it stays queued behind what is
    // already queued.
    EXPECT_TRUE(client.sendNow(big));
    EXPECT_GT(client.bytesToWrite(), 0); // more than the system holds
    EXPECT_TRUE(client.sendNow(" last"));
    const QByteArray expected = "first queued behind it " + big + " last";
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got += peer->readAll();
            return got.size() >= expected.size();
        },
        WaitMs));
    // EXPECT_TRUE reports only the expression, instead of printing two multi-megabyte values.
    EXPECT_TRUE(got == expected);
}

TEST_F(LineSocketTest, SendNowWithoutAConnectionFails)
{
    EXPECT_FALSE(client.sendNow(Hello));
}

TEST_F(LineSocketTest, PeerCloseReportsClosedAfterBufferedLines)
{
    bool connectedAtLine = false;
    QObject::connect(&client, &LineSocket::lineReceived, &client, [&](const QByteArray& piece) {
        log << piece;
        connectedAtLine = client.isConnected();
    });
    connectClient();
    send(Hello + Lists);
    // The orderly end follows both lines in the same stream, yet the client must hand both on
    // while still connected.
    peer->disconnectFromHost();
    ASSERT_TRUE(waitForLog(3));
    EXPECT_EQ(log, (QList<QByteArray>{Hello, Lists, "closed"}));
    EXPECT_TRUE(connectedAtLine);
    EXPECT_EQ(client.state(), LineSocket::State::Closed);
}

// How the peer ended the connection, as the chat window and the cam viewer tell it: a reset
// is a lost connection, an orderly end a closed one, with or without lines before it.
TEST_F(LineSocketTest, TellsAResetFromAnOrderlyEnd)
{
    struct Case
    {
        const char* name;
        QByteArray before; // sent just before the end
        bool reset;
        // The code that closeError should report after this kind of end.
        int closeError;
    };
    const Case cases[] = {
        {"orderly end", "", false, 0},
        {"orderly end after a line", Hello, false, 0},
        {"reset", "", true, 10054},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Resets the client between cases; on the first pass it is not yet connected.
        client.abort();
        connectClient();
        if (!c.before.isEmpty())
            send(c.before);
        if (c.reset) {
            // Linger off: the close sends a reset instead of an orderly end.
            const linger off{1, 0};
            // With l_onoff set and l_linger at 0, the abort below drops the connection at once
            // instead of ending it in order.
            ASSERT_EQ(::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &off,
                                   sizeof off),
                      0);
            peer->abort();
        } else {
            peer->disconnectFromHost();
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return client.state() == LineSocket::State::Closed; }, WaitMs));
        EXPECT_EQ(client.closeError(), c.closeError);
    }
}

// A stranger's idle connections cost the member one descriptor each, not two.
TEST(LineSocketDescriptors, OneDescriptorPerConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    constexpr int Count = 20;
    std::vector<std::unique_ptr<QTcpSocket>> far;
    QList<QTcpSocket*> accepted;
    for (int i = 0; i < Count; ++i) {
        far.push_back(std::make_unique<QTcpSocket>());
        far.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(server.waitForNewConnection(WaitMs));
        accepted << server.nextPendingConnection();
    }
    // Counted after all accepts, so only descriptors opened by adopt itself would change the
    // count.
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<TkivSocket>> sockets;
    for (QTcpSocket* socket : accepted) {
        sockets.push_back(std::make_unique<TkivSocket>());
        sockets.back()->setLineMode(true);
        // Adoption takes over the accepted socket's descriptor; the check below requires that no
        // second descriptor is opened.
        sockets.back()->adopt(socket);
        ASSERT_TRUE(sockets.back()->isConnected());
    }
    EXPECT_EQ(OpenDescriptors(), before);
    for (auto& socket : sockets)
        socket->abort();
}

TEST_F(LineSocketTest, RefusedConnectionReportsWinsockCode)
{
    // A port on which this test expects nothing to listen, so the connect is refused.
    const quint16 port = FreePort();

    QList<LineSocket::State> states;
    QList<int> codes;
    QString description;
    QObject::connect(&client, &LineSocket::stateChanged, &client,
                     [&](LineSocket::State s) { states << s; });
    QObject::connect(&client, &LineSocket::errorOccurred, &client, [&](int code, const QString& d) {
        codes << code;
        description = d;
    });
    // A socket that has never connected is Invalid, not Closed.
    EXPECT_EQ(client.state(), LineSocket::State::Invalid);
    client.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return states.contains(LineSocket::State::Closed); }, WaitMs));
    EXPECT_EQ(codes, QList<int>{10061});
    EXPECT_EQ(description, "Connection refused");
    // A refused connect goes from Connecting straight to Closed, with no connected state between
    // them.
    EXPECT_EQ(states,
              (QList<LineSocket::State>{LineSocket::State::Connecting, LineSocket::State::Closed}));
}

TEST_F(LineSocketTest, SendCommandWritesFramesOnlyWhileConnected)
{
    TkivSocket never;
    // Sending on a socket that never connected still reports true and leaves it Invalid.
    EXPECT_TRUE(never.SendCommand(3000, QString()));
    EXPECT_EQ(never.state(), LineSocket::State::Invalid);

    connectClient();
    QByteArray got;
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] { got += peer->readAll(); });
    EXPECT_TRUE(client.SendCommand(1011, "0{p}1{p}"));
    EXPECT_TRUE(client.SendCommand(1051, u"me{p}Zo\u00EB{p}"_qs));
    // The ë goes out as its two UTF-8 bytes, C3 AB.
    const QByteArray expected = "  1011<0{p}1{p}{pe>\r\n  1051<me{p}Zo\xC3\xAB{p}{pe>\r\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= expected.size(); }, WaitMs));
    EXPECT_EQ(got, expected);

    client.close();
    // After close, the command still reports true, but the comparison below shows nothing more
    // reaches the peer.
    EXPECT_TRUE(client.SendCommand(3000, QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; },
                                WaitMs));
    got += peer->readAll();
    EXPECT_EQ(got, expected);
}

TEST_F(LineSocketTest, CloseWritesPendingOutputFirst)
{
    connectClient();
    QByteArray got;
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] { got += peer->readAll(); });
    // 4 MB, so most of it is still queued when close is called.
    QByteArray big(4 << 20, 'z');
    ASSERT_TRUE(client.sendString(big));
    client.close();
    // The state turns Closed at once, while the queued output is still written out before the
    // connection ends.
    EXPECT_EQ(client.state(), LineSocket::State::Closed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; },
                                WaitMs));
    got += peer->readAll();
    EXPECT_EQ(got.size(), big.size());
}

TEST_F(LineSocketTest, ReportsItsSendsUntilItCloses)
{
    connectClient();
    qint64 reported = 0;
    QObject::connect(&client, &LineSocket::bytesWritten, &client,
                     [&](qint64 bytes) { reported += bytes; });
    const QByteArray big(1 << 20, 'y');
    ASSERT_TRUE(client.sendString(big));
    EXPECT_GT(client.bytesToWrite(), 0);
    // The reported counts must add up exactly to what was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported == big.size(); }, WaitMs));
    EXPECT_EQ(client.bytesToWrite(), 0);

    // A closed socket reports nothing more, also of what it still flushes.
    ASSERT_TRUE(client.sendString(big));
    const qint64 before = reported;
    client.close();
    // Once closed, nothing counts as waiting to be written, even though the second megabyte may
    // still be going out.
    EXPECT_EQ(client.bytesToWrite(), 0);
    QTest::qWait(50);
    EXPECT_EQ(reported, before);
}

TEST(LineSocketCodes, MapsSocketErrorsToWinsockNumbers)
{
    using E = NetError;
    struct Case
    {
        E error;
        int sysErrno;
        const char* qtText;
        int code;
    };
    // Each row gives a Qt error kind, an errno and Qt's error text. The Network rows are told
    // apart by the text or the errno, the Unknown rows by errno alone; Unknown with no errno, and
    // Other even with an errno, give 0.
    const Case cases[] = {
        {E::ConnectionRefused, 0, "", 10061},
        {E::HostNotFound, 0, "", 11001},
        {E::SocketTimeout, 0, "", 10060},
        {E::Network, 0, "Host unreachable", 10065},
        {E::Network, 0, "Network unreachable", 10051},
        {E::Network, 0, "Connection timed out", 10060},
        {E::Network, ENETDOWN, "", 10050},
        {E::Network, ECONNABORTED, "", 10053},
        {E::Unknown, ECONNRESET, "", 10054},
        {E::Unknown, EMFILE, "", 10024},
        {E::Unknown, ENFILE, "", 10024},
        {E::Unknown, 0, "", 0},
        {E::Other, ECONNREFUSED, "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineSocket::WinsockCode(c.error, c.sysErrno, c.qtText), c.code)
            << int(c.error) << " " << c.sysErrno << " " << c.qtText;

    EXPECT_EQ(LineSocket::WinsockDescription(10061), "Connection refused");
    EXPECT_EQ(LineSocket::WinsockDescription(10054), "Connection reset by peer");
    EXPECT_EQ(LineSocket::WinsockDescription(10024), "Too many open files");
    EXPECT_EQ(LineSocket::WinsockDescription(11001), "Host not found");
    // A code that has no text of its own falls back to a generic text carrying its number.
    EXPECT_EQ(LineSocket::WinsockDescription(12345), "Socket error 12345");
}

// Qt names every resource failure alike; the one the member can mend is the descriptors.
TEST(LineSocketCodes, AResourceFailureForWantOfDescriptorsSaysSo)
{
    EXPECT_EQ(LineSocket::WinsockCode(NetError::SocketResource), 10055);
    std::vector<int> held;
    {
        // With the limit at four, opening "/" until open fails uses up every descriptor the
        // process may have.
        const OpenFileLimit limit(4);
        for (int fd; (fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        // The same SocketResource error now gives the code that the EMFILE and ENFILE rows map to.
        EXPECT_EQ(LineSocket::WinsockCode(NetError::SocketResource), 10024);
        for (int fd : held)
            ::close(fd);
    }
    // Once the descriptors are closed and the limit's scope has ended, the mapping returns to the
    // general resource code.
    EXPECT_EQ(LineSocket::WinsockCode(NetError::SocketResource), 10055);
}

} // namespace
