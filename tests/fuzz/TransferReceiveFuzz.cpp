// The receiving end of a file transfer against a sender that says anything. The input, cut at
// "\0\0", is the inviter's name, the offered path, one byte choosing a picture or a package,
// and what the sender sends, after which it stops sending. Checked: nothing is made outside
// Files/<inviter as one folder>/, no more bytes are written there than the size the link took
// (never more than the free space the disk has, less the margin), the link writes only whole
// frames of its own commands, and it acknowledges only a file written whole.
#include "FuzzLink.h"

#include "conversation/TransferLink.h"
#include "conversation/TransferNames.h"
#include "core/MessageParams.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

class Host : public FileTransferHost
{
public:
    void TransferStatus(const QString&) override {}
    void TransferProgress(qint64, qint64 total) override { begun = std::max(begun, total); }
    void TransferCompleted() override { ++completed; }
    void TransferClosed() override { ++closed; }
    void TransferLog(const QString&) override {}
    int completed = 0;
    int closed = 0;
    qint64 begun = -1; // the largest file the link began to write
};

// A small disk: the largest file it takes.
constexpr qint64 FreeBytes = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp();
    static QTemporaryDir root;
    FUZZ_CHECK(root.isValid());
    const QString files = QDir(root.path()).filePath(QStringLiteral("Files"));
    const QList<QByteArray> parts = FuzzSplit(FuzzBytes(data, size), 4);
    // Name and path as the invitation's reader hands them over: one line each.
    const QString sender = ReadParams(CommandFrame::DecodeWire(parts.value(0))).value(0);
    const QString offered = ReadParams(CommandFrame::DecodeWire(parts.value(1))).value(0);
    const int kind = parts.value(2).isEmpty() || parts.value(2)[0] % 2 == 0 ? tkImage : tkPackage;
    const QByteArray stream = parts.value(3);

    {
        Host host;
        TkivSocket socket;
        FileReceiveLink link(&socket, host);
        FileReceiveLink::Request request{sender, offered, kind, files, QStringLiteral("bob")};
        request.freeSpace = [](const QString&) { return FreeBytes + Transfer::FreeSpaceMargin; };
        if (link.Prepare(request)) {
            link.Connect(QStringLiteral("127.0.0.1"), FuzzFar::ListenPort());
            FuzzFar far;
            FUZZ_CHECK(far.Accept());
            far.Send(stream);
            // The end comes once the link has done what it will with the input (a sender
            // waits for the acknowledgement before it goes), and what the link wrote is read
            // once it has closed its end or gone quiet.
            int turns = 0;
            FuzzSpin([&] { return host.completed + host.closed > 0 || ++turns > 200; });
            far.EndSending();
            FuzzSpin([&] { return host.completed + host.closed > 0; });
            turns = 0;
            FuzzSpin([&] { return far.Closed() || ++turns > 200; });

            // What the link wrote: its own commands, whole, in the order of the exchange.
            const QList<QByteArray> lines = FuzzLines(far.Received());
            for (const QByteArray& line : lines)
                FUZZ_CHECK(FuzzWholeFrame(line));
            FUZZ_CHECK(lines.size() <= 3);
            if (!lines.isEmpty())
                FUZZ_CHECK(lines[0].startsWith("  3010<bob{p}"));
            if (lines.size() > 1)
                FUZZ_CHECK(lines[1] == "  3012<{pe>\r\n");
            const bool acknowledged = lines.size() == 3;
            if (acknowledged)
                FUZZ_CHECK(lines[2] == "  3013<{pe>\r\n" && host.completed == 1);
            FUZZ_CHECK(host.begun <= FreeBytes);
            FUZZ_CHECK(link.Size() <= FreeBytes || lines.size() < 2);
            FUZZ_CHECK(link.Received() <= link.Size());
            if (host.completed) {
                FUZZ_CHECK(acknowledged && link.Received() == link.Size());
                FUZZ_CHECK(QFileInfo(link.TargetFile()).size() == link.Size());
            }
        }
    }
    FuzzSettle();
    FuzzFar::DropPending();

    // Nothing beside the inviter's folder; inside it, no more than one file's announced size.
    const QString folder = Transfer::SafeFolderName(sender);
    qint64 written = 0;
    QDirIterator it(root.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(root.path()).relativeFilePath(it.next());
        FUZZ_CHECK(path == QStringLiteral("Files") || path == QStringLiteral("Files/") + folder ||
                   path.startsWith(QStringLiteral("Files/") + folder + u'/'));
        FUZZ_CHECK(!it.fileInfo().isSymLink());
        if (it.fileInfo().isFile())
            written += it.fileInfo().size();
    }
    FUZZ_CHECK(written <= FreeBytes);
    QDir(files).removeRecursively();
    return 0;
}
