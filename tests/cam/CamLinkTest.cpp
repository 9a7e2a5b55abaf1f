#include "media/CamLink.h"
#include "core/ParserModule.h"
#include "core/kivSocket.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int WaitMs = 5000;

// Bytes that look like lines and frames, so a reader still in line mode would split them.
QByteArray PictureBytes(int size, quint32 seed)
{
    QByteArray bytes;
    bytes.reserve(size);
    const QByteArray traps = QByteArray("\r\n  2106<>\r\n", 12) + QByteArray(1, '\0') + "<>";
    // A seeded linear congruential sequence, so each seed gives the same bytes on every run. When
    // a step's top byte is a multiple of 16, about one step in 16, the 15-byte trap sequence goes
    // in instead of one byte; resize trims a final trap that runs past the size.
    quint32 x = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        x = x * 1664525u + 1013904223u;
        if ((x >> 24) % 16 == 0)
            bytes += traps;
        else
            bytes += char(x >> 16);
    }
    bytes.resize(size);
    return bytes;
}

QString Shown(QString text)
{
    // Makes CR and LF show as backslash escapes in log entries, so an entry stays on one line.
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

// A cam link reader on a client line socket against a plain socket accepted on 127.0.0.1;
// every line, picture and end the reader reports goes into one log.
class CamLinkTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }

    // pictureCode is the code whose count line switches the reader to picture mode; the default
    // matches the "  2104<n>" lines the tests send. The handlers use the reader as context, so
    // they go with it, and peer is set once both ends are connected.
    void Connect(CamSide side = CamSide::Viewer, int pictureCode = CAM_VIEW_IMAGE)
    {
        reader = std::make_unique<CamLinkReader>(&client, side);
        reader->SetPictureCode(pictureCode);
        QObject::connect(reader.get(), &CamLinkReader::lineReceived, reader.get(),
                         [this](int code, const QString& params) {
                             log << QStringLiteral("line %1 %2").arg(code).arg(Shown(params));
                         });
        QObject::connect(reader.get(), &CamLinkReader::pictureReceived, reader.get(),
                         [this](const QByteArray& jpeg, const QString& fileName) {
                             // Line mode is back before the picture is handed on.
                             EXPECT_TRUE(client.lineMode());
                             pictures << jpeg;
                             files << fileName;
                             log << QStringLiteral("picture %1").arg(pictures.size());
                         });
        QObject::connect(reader.get(), &CamLinkReader::pictureFailed, reader.get(),
                         [this](const QString& status) { log << "failed " + status; });
        QObject::connect(reader.get(), &CamLinkReader::linkEnded, reader.get(),
                         [this](const QString& line) { log << "ended " + line; });
        client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.isConnected(); }, WaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, WaitMs));
        peer = server.nextPendingConnection();
    }

    void Send(const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    bool WaitForLog(qsizetype entries)
    {
        return QTest::qWaitFor([&] { return log.size() >= entries; }, WaitMs);
    }

    bool WaitForPeerClosed()
    {
        return QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; },
                               WaitMs);
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr; // owned by the server
    LineSocket client;
    std::unique_ptr<CamLinkReader> reader;
    QStringList log;
    QList<QByteArray> pictures;
    QStringList files;
};

TEST_F(CamLinkTest, SetsTheSocketUpForItsSide)
{
    Connect(CamSide::PrivateServer, 0);
    // The reader configures its socket when it is built, and the private-server side gets a line
    // limit of its own.
    EXPECT_TRUE(client.lineMode());
    EXPECT_EQ(client.receiveSize(), CamReceiveSize);
    EXPECT_EQ(client.lineLimit(), PrivateCamLineLimit);
    LineSocket other;
    CamLinkReader viewer(&other, CamSide::Viewer);
    EXPECT_EQ(other.lineLimit(), CamLineLimit);
}

TEST_F(CamLinkTest, PictureSentByteByByteIsCompleteAtItsCount)
{
    Connect();
    const QByteArray picture = PictureBytes(300, 1);
    Send("  2104<300>\r\n");
    // qWait(0) between bytes lets the event loop deliver them in separate reads, so the picture is
    // put together from 300 pieces.
    for (char c : picture) {
        Send(QByteArray(1, c));
        QTest::qWait(0);
    }
    Send("  2106<>\r\n");
    ASSERT_TRUE(WaitForLog(2));
    EXPECT_EQ(log, (QStringList{"picture 1", "line 2106 "}));
    EXPECT_EQ(pictures.value(0), picture);
    // Without a save folder the picture arrives in memory and the file name is empty.
    EXPECT_EQ(files.value(0), QString());
}

TEST_F(CamLinkTest, PictureTailAndNextFrameInOneWrite)
{
    Connect();
    const QByteArray picture = PictureBytes(5000, 2);
    // The first write stops partway into the picture. The second holds the rest and two whole
    // frames, which must be read as lines once the 5000th byte is in.
    Send("  2104<5000>\r\n" + picture.left(1234));
    QTest::qWait(20);
    Send(picture.mid(1234) + "  2106<>\r\n  2105<>\r\n");
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(log, (QStringList{"picture 1", "line 2106 ", "line 2105 "}));
    EXPECT_EQ(pictures.value(0), picture);
}

TEST_F(CamLinkTest, PicturesBackToBackInOneWrite)
{
    Connect();
    const QByteArray a = PictureBytes(2047, 3);
    const QByteArray b = PictureBytes(9000, 4);
    // Both pictures and a frame arrive in one write; the traps inside the picture bytes must not
    // be read as lines.
    Send("  2104<2047>\r\n" + a + "  2104<9000>\r\n" + b + "  2101<>\r\n");
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(log, (QStringList{"picture 1", "picture 2", "line 2101 "}));
    EXPECT_EQ(pictures.value(0), a);
    EXPECT_EQ(pictures.value(1), b);
}

TEST_F(CamLinkTest, LinesReadAsTheSideReadsThem)
{
    Connect(CamSide::PrivateServer, 0);
    Send("  2100<anna,x{p}bob{p}>\r\n\r\n  2103<>\r\n");
    ASSERT_TRUE(WaitForLog(3));
    // At the private server {p} becomes CR LF, and the empty line is reported with the unknown
    // code, logged as 9999.
    EXPECT_EQ(log, (QStringList{"line 2100 anna,x\\r\\nbob\\r\\n", "line 9999 ", "line 2103 "}));
}

TEST_F(CamLinkTest, ViewerIgnoresEmptyLines)
{
    Connect();
    Send("\r\n   \r\n  2101<>\r\n");
    ASSERT_TRUE(WaitForLog(1));
    // The extra wait gives a late entry for an empty line time to show up.
    QTest::qWait(20);
    EXPECT_EQ(log, QStringList{"line 2101 "});
}

class BadCount : public CamLinkTest, public ::testing::WithParamInterface<const char*>
{
};

// A count the reader does not take would hang the link or grow without end: it ends it.
TEST_P(BadCount, EndsTheLinkWithALogLine)
{
    Connect();
    const QByteArray count(GetParam());
    // Picture bytes and a frame follow the bad count. None of them may be logged, so the log holds
    // only the ending.
    Send("  2104<" + count + ">\r\n" + PictureBytes(64, 5) + "  2106<>\r\n");
    ASSERT_TRUE(WaitForLog(1));
    ASSERT_TRUE(WaitForPeerClosed());
    // The ending text carries the count as sent, so an empty count leaves nothing after the colon.
    EXPECT_EQ(log, QStringList{"ended Invalid Cam Image Size: " + QString::fromLatin1(count)});
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(pictures.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Counts, BadCount,
                         ::testing::Values("abc", "0", "4194305", "", "-1", "99999999999"));

TEST_F(CamLinkTest, SaveModePutsEachPictureInANewFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connect();
    reader->SetSaveFolder(dir.path());
    const QByteArray a = PictureBytes(3000, 6);
    const QByteArray b = PictureBytes(100, 7);
    Send("  2104<3000>\r\n" + a + "  2104<100>\r\n" + b);
    ASSERT_TRUE(WaitForLog(2));
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(files[0], files[1]);
    const QByteArray expected[] = {a, b};
    for (int i = 0; i < 2; ++i) {
        // In save mode the picture signal carries an empty byte array along with the file's path.
        EXPECT_TRUE(pictures[i].isEmpty());
        EXPECT_EQ(QFileInfo(files[i]).absolutePath(), QDir(dir.path()).absolutePath());
        QFile file(files[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), expected[i]);
    }
    // Back to memory: the change takes effect with the next picture.
    reader->SetSaveFolder(QString());
    Send("  2104<100>\r\n" + b);
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(pictures.value(2), b);
    // The third picture stayed in memory, so the folder still has two files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(CamLinkTest, PictureFileThatCannotBeCreatedEndsTheLink)
{
    QTemporaryDir dir;
    Connect();
    reader->SetSaveFolder(dir.path() + QStringLiteral("/missing"));
    Send("  2104<10>\r\n0123456789");
    ASSERT_TRUE(WaitForLog(1));
    ASSERT_TRUE(WaitForPeerClosed());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QLatin1String("ended Creating Cam Image File: ")))
        << log[0].toStdString();
}

TEST_F(CamLinkTest, LinkLostMidPictureRemovesThePartialFile)
{
    QTemporaryDir dir;
    Connect();
    reader->SetSaveFolder(dir.path());
    Send("  2104<1000>\r\n" + PictureBytes(400, 8));
    // Waits until 400 of the announced 1000 bytes are in; by then the partial file exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->Receiver().Received() == 400; }, WaitMs));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isConnected(); }, WaitMs));
    // Losing the link ends picture mode and removes the partial file, with no log entry.
    EXPECT_FALSE(reader->ReceivingPicture());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

// The writer on one end, the reader on the other: frames and picture bytes back to back.
TEST_F(CamLinkTest, WriterAndReaderAgree)
{
    Connect();
    LineSocket source;
    // The accepted socket is wrapped so that the library's own writers send to the reader.
    source.adopt(peer);
    ASSERT_TRUE(source.isConnected());
    const QByteArray a = PictureBytes(4000, 9);
    const QByteArray b = PictureBytes(17, 10);
    EXPECT_TRUE(SendCamFrame(source, CAM_VIEW_GRANTED));
    EXPECT_TRUE(SendCamPicture(source, CAM_VIEW_IMAGE, a));
    EXPECT_TRUE(SendCamPicture(source, CAM_VIEW_IMAGE, b));
    EXPECT_TRUE(SendCamFrame(source, CAM_VIEW_SKIPPED));
    // An empty picture is refused with false, and nothing from it shows in the log.
    EXPECT_FALSE(SendCamPicture(source, CAM_VIEW_IMAGE, QByteArray()));
    ASSERT_TRUE(WaitForLog(4));
    EXPECT_EQ(log, (QStringList{"line 2101 ", "picture 1", "picture 2", "line 2106 "}));
    EXPECT_EQ(pictures.value(0), a);
    EXPECT_EQ(pictures.value(1), b);
}

TEST(CamLinkWriter, WritesNothingWhenNotConnected)
{
    LineSocket socket;
    // With no connection both writers still return true, and the socket stays in its Invalid
    // state.
    EXPECT_TRUE(SendCamFrame(socket, CAM_NEXT_IMAGE));
    EXPECT_TRUE(SendCamPicture(socket, CAM_IMAGE, QByteArray("x")));
    EXPECT_EQ(socket.state(), LineSocket::State::Invalid);
}

TEST(CamPictureReceiver, TakesNoByteBeyondItsCount)
{
    CamPictureReceiver receiver;
    // Append returns how many bytes it took: 3 of "abc", then 2 of "defgh" to reach the count of
    // 5, then none once the picture is complete.
    ASSERT_EQ(receiver.BeginPicture(QStringLiteral("5")), CamPictureReceiver::Start::Ok);
    EXPECT_EQ(receiver.Append("abc", 3), 3);
    EXPECT_EQ(receiver.Append("defgh", 5), 2);
    EXPECT_TRUE(receiver.Complete());
    EXPECT_EQ(receiver.Append("x", 1), 0);
    // Finish hands over the picture and ends receiving. A count of 0 is refused and does not start
    // a picture.
    receiver.Finish();
    EXPECT_EQ(receiver.Picture(), QByteArray("abcde"));
    EXPECT_FALSE(receiver.Receiving());
    EXPECT_EQ(receiver.BeginPicture(QStringLiteral("0")), CamPictureReceiver::Start::BadCount);
    EXPECT_FALSE(receiver.Receiving());
}

} // namespace
