// A file transfer as two members make it: the sender's package of mixed files zipped at the
// strongest level, then sent from its link to the receiver's over loopback and written there.
// The reference does the same with plain tools in the same run: libzip zipping the same files
// at the same level, and cat copying the package to a file. The transfer runs at a sixteenth
// of the size first, so that the peak memory after each shows whether it grows with the size.
// The files are made in a temporary folder, removed at the end.
//   bench_transfer [MiB of the package, 1024 unless given]
#include "conversation/TransferLink.h"
#include "conversation/TransferPackage.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <zip.h>

namespace {

constexpr qint64 MiB = 1 << 20;

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Fills a file piece by piece: noise (what pictures and archives look like to deflate), text
// or zeros.
enum class Fill
{
    Noise,
    Text,
    Zeros
};

bool MakeFile(const QString& path, qint64 size, Fill fill, quint64 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece(MiB, '\0');
    const QByteArray line = "The quick brown fox jumps over the lazy dog, line of a report.\r\n";
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qint64 left = size; left > 0;) {
        if (fill == Fill::Noise) {
            auto* words = reinterpret_cast<quint64*>(piece.data());
            for (qsizetype i = 0; i < piece.size() / 8; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                words[i] = x;
            }
        } else if (fill == Fill::Text) {
            for (qsizetype i = 0; i < piece.size(); ++i)
                piece[i] = line[(i + left) % line.size()];
        }
        const qint64 n = std::min<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Noise to the package's size, and text and zeros that deflate takes to almost nothing.
QStringList MakeFiles(const QString& dir, qint64 packageBytes)
{
    struct Spec
    {
        const char* name;
        qint64 size;
        Fill fill;
    };
    const Spec specs[] = {{"video.bin", packageBytes / 2, Fill::Noise},
                          {"photos.bin", packageBytes / 4, Fill::Noise},
                          {"music.bin", packageBytes - packageBytes / 2 - packageBytes / 4,
                           Fill::Noise},
                          {"report.txt", packageBytes / 16, Fill::Text},
                          {"log.txt", packageBytes / 16, Fill::Text},
                          {"disk.img", packageBytes / 16, Fill::Zeros}};
    QStringList files;
    quint64 seed = 1;
    for (const Spec& s : specs) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(s.name));
        if (!MakeFile(path, s.size, s.fill, seed++))
            return {};
        files << path;
    }
    return files;
}

qint64 TotalSize(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(f).size();
    return total;
}

class Receiver : public FileTransferHost
{
public:
    void TransferStatus(const QString&) override {}
    void TransferProgress(qint64, qint64) override {}
    void TransferCompleted() override { done = ok = true; }
    void TransferClosed() override { done = true; }
    void TransferLog(const QString& line) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
    bool done = false;
    bool ok = false;
};

struct Run
{
    bool ok = false;
    qint64 packageBytes = 0;
    double zipS = 0;
    double linkS = 0;
    long peakKb = 0;
};

// Zips the files into a package in `sender`, then moves it from the sender's link to the
// receiver's, which writes it into its Files folder under `receiver`.
Run SendPackage(const QStringList& files, const QString& sender, const QString& receiver)
{
    Run run;
    QElapsedTimer clock;
    clock.start();
    const Transfer::PackResult made = Transfer::PackFiles(sender, files);
    run.zipS = Seconds(clock);
    if (made.zipped != files.size()) {
        std::fprintf(stderr, "zipping failed: %s\n", qPrintable(made.error));
        return run;
    }
    run.packageBytes = QFileInfo(made.path).size();

    FileOfferList offers;
    offers.Add({QStringLiteral("bob"), made.path, tkPackage});
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    TkivSocket accepted;
    Receiver sendHost;
    std::unique_ptr<FileSendLink> sending;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        accepted.adopt(server.nextPendingConnection());
        accepted.setLineMode(true);
        QObject::connect(&accepted, &LineSocket::lineReceived, &server,
                         [&](const QByteArray& piece) {
                             QObject::disconnect(&accepted, nullptr, &server, nullptr);
                             sending = std::make_unique<FileSendLink>(&accepted, sendHost);
                             sending->StartSession(TPar::ParseLine(piece).params, offers);
                         });
        accepted.SendCommand(PEER_HELLO, QString());
    });

    clock.restart();
    TkivSocket socket;
    Receiver receiveHost;
    FileReceiveLink receiving(&socket, receiveHost);
    receiving.Prepare({QStringLiteral("alice"), made.path, tkPackage, receiver,
                       QStringLiteral("bob")});
    receiving.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    QEventLoop loop;
    while (!(receiveHost.done && sendHost.done))
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    run.linkS = Seconds(clock);
    run.ok = receiveHost.ok && sendHost.ok &&
             QFileInfo(receiving.TargetFile()).size() == run.packageBytes;
    run.peakKb = PeakKb();
    QFile::remove(receiving.TargetFile());
    QFile::remove(made.path);
    return run;
}

// The same files zipped by libzip alone at the same level.
bool ZipAlone(const QStringList& files, const QString& package)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(package).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    for (const QString& path : files) {
        zip_source_t* source = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
        const zip_int64_t index =
            zip_file_add(za, QFileInfo(path).fileName().toUtf8().constData(), source, 0);
        if (index < 0)
            return false;
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    return zip_close(za) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * MiB;
    if (size <= 0) {
        std::fprintf(stderr, "usage: bench_transfer [MiB]\n");
        return 2;
    }
    QTemporaryDir work;
    const QDir dir(work.path());
    for (const char* sub : {"small", "files", "alice", "bob", "copy"})
        dir.mkpath(QString::fromLatin1(sub));

    const QStringList small = MakeFiles(dir.filePath("small"), size / 16);
    const QStringList files = MakeFiles(dir.filePath("files"), size);
    if (small.isEmpty() || files.isEmpty()) {
        std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(work.path()));
        return 1;
    }
    const Run first = SendPackage(small, dir.filePath("alice"), dir.filePath("bob"));
    for (const QString& f : small)
        QFile::remove(f);
    const Run whole = SendPackage(files, dir.filePath("alice"), dir.filePath("bob"));
    if (!first.ok || !whole.ok) {
        std::fprintf(stderr, "the transfer failed\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const QString package = dir.filePath("copy/reference.zip");
    if (!ZipAlone(files, package)) {
        std::fprintf(stderr, "libzip failed\n");
        return 1;
    }
    const double zipS = Seconds(clock);
    clock.restart();
    QProcess cat;
    cat.setStandardOutputFile(dir.filePath("copy/copied.zip"));
    cat.start(QStringLiteral("cat"), {package});
    if (!cat.waitForFinished(-1) || cat.exitCode() != 0) {
        std::fprintf(stderr, "cat failed\n");
        return 1;
    }
    const double catS = Seconds(clock);

    const double inMiB = double(TotalSize(files)) / MiB;
    const double ours = whole.zipS + whole.linkS;
    const double reference = zipS + catS;
    std::printf("files: %.0f MiB in %lld files; package %.0f MiB (reference %.0f MiB)\n", inMiB,
                qlonglong(files.size()), double(whole.packageBytes) / MiB,
                double(QFileInfo(package).size()) / MiB);
    std::printf("transfer: zip %.2f s + send and receive %.2f s = %.2f s, %.1f MiB/s\n",
                whole.zipS, whole.linkS, ours, inMiB / ours);
    std::printf("libzip + cat: zip %.2f s + copy %.2f s = %.2f s, %.1f MiB/s\n", zipS, catS,
                reference, inMiB / reference);
    std::printf("send and receive alone: %.1f MiB/s of package\n",
                double(whole.packageBytes) / MiB / whole.linkS);
    std::printf("peak memory: %.1f MiB after a %.0f MiB package, %.1f MiB after %.0f MiB\n",
                double(first.peakKb) / 1024, double(first.packageBytes) / MiB,
                double(whole.peakKb) / 1024, double(whole.packageBytes) / MiB);
    std::printf("ratio transfer/(zip+cat): %.2f\n", ours / reference);
    return 0;
}
