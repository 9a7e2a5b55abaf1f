// The sending end of a file transfer against a receiver that says anything. The input, cut at
// "\0\0", is the request's parameter text (3010, in which "%D" stands for the offer's folder,
// a name no input could guess), and what the receiver sends after the answer, after which it
// stops sending. One file is offered to "anna", another lies beside it
// unoffered. Checked: the link answers with one whole 3011 of the offered file's size when
// the request names exactly that offer, else with 3014 alone; after a 3011 it writes at most
// the file, exactly once and nothing after it; the unoffered file never leaves; and it counts
// the transfer done only when the receiver acknowledged every byte.
#include "FuzzLink.h"

#include "conversation/TransferLink.h"
#include "core/MessageParams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Host : public FileTransferHost
{
public:
    void TransferStatus(const QString&) override {}
    void TransferProgress(qint64, qint64) override {}
    void TransferCompleted() override { ++completed; }
    void TransferClosed() override { ++closed; }
    void TransferLog(const QString&) override {}
    int completed = 0;
    int closed = 0;
};

QByteArray Pattern(char seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + (i >> 8));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    static const QString offered = QDir(dir.path()).filePath(QStringLiteral("kiv0001.zip"));
    static const QString secret = QDir(dir.path()).filePath(QStringLiteral("secret.txt"));
    static const QByteArray content = Pattern('a', 700 * 1024); // more than a piece
    static const QByteArray hidden = "never to leave: " + Pattern('Z', 64);
    static const bool made = [] {
        QFile a(offered), b(secret);
        return a.open(QIODevice::WriteOnly) && a.write(content) == content.size() &&
               b.open(QIODevice::WriteOnly) && b.write(hidden) == hidden.size();
    }();
    FUZZ_CHECK(made);
    const QList<QByteArray> parts = FuzzSplit(FuzzBytes(data, size), 2);
    const QString params =
        CommandFrame::DecodeWire(parts.value(0)).replace(QStringLiteral("%D"), dir.path());
    FileOfferList offers;
    offers.Add({QStringLiteral("anna"), offered, tkPackage});

    {
        Host host;
        TkivSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), FuzzFar::ListenPort());
        FuzzFar far;
        FUZZ_CHECK(far.Accept());
        FuzzSpin([&] { return socket.isConnected(); });
        FileSendLink link(&socket, host);
        const bool served = link.StartSession(params, offers);
        const QStringList p = ReadParams(params);
        FUZZ_CHECK(served == (p.size() >= 2 &&
                              p[0].compare(QStringLiteral("anna"), Qt::CaseInsensitive) == 0 &&
                              p[1] == offered));
        far.WaitAnswered();
        far.Send(parts.value(1));
        far.EndSendingOnceAnswered();
        FuzzSpin([&] { return host.completed + host.closed > 0; });
        FuzzSpin([&] { return far.Closed(); });

        const QByteArray got = far.Received();
        const QByteArray answer = served
                                      ? "  3011<" + QByteArray::number(content.size()) + "{pe>\r\n"
                                      : QByteArray("  3014<{pe>\r\n");
        FUZZ_CHECK(got.startsWith(answer));
        const QByteArray rest = got.mid(answer.size());
        FUZZ_CHECK(served || rest.isEmpty());
        FUZZ_CHECK(content.startsWith(rest)); // a front part of the file, once, then nothing
        FUZZ_CHECK(!got.contains("never to leave"));
        if (host.completed)
            FUZZ_CHECK(rest == content && link.state() == FileSendLink::State::Done);
    }
    FuzzSettle();
    FuzzFar::DropPending();
    return 0;
}
