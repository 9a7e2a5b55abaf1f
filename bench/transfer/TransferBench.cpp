// A file transfer as two members meet it: the real sending window in one process (behind the
// real peer listener) and the real receiving window in another, both shown, moving one file
// over loopback. The reference, in the same run and on the same CPUs: a plain program in two
// processes copying the same file from a file through a socket to a file with read and write.
// Goals: at least 0.8x the copy's throughput, at most 1.5x its CPU, and each side's peak
// memory flat from 64 MiB to the full size. Zipping and unpacking a package of mixed files
// are measured apart against libzip alone.
//   bench_transfer [MiB, 1024 unless given] [rounds, 3 unless given]
// The sender, the receiver and this program each run on one CPU of KIV_BENCH_CPUS (three
// numbers, "12,13,14" unless given; "" leaves them unpinned). Without a display the windows
// are shown offscreen. The files are made in memory (/dev/shm), so that the disk's writing
// back of other programs' files does not fall on one side of a pair; KIV_BENCH_DIR names
// another folder. They are removed at the end.
#include "bench/BenchTools.h"
#include "bench/Children.h"
#include "conversation/TransferNames.h"
#include "conversation/TransferPackage.h"
#include "core/PeerListener.h"
#include "ui/conversation/FilesIn.h"
#include "ui/conversation/FilesOut.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

// Sizes given in MiB are multiplied by this (1 << 20 = 1048576 bytes), and MakeFile writes in
// pieces of one MiB.
constexpr qint64 MiB = 1 << 20;
constexpr int PieceBytes = 64 * 1024; // the plain copy's read and write size
// Five minutes. It bounds each wait for a child's line and each child's own event loop, so a stuck
// side ends the run instead of hanging it.
constexpr int TimeoutMs = 300000;

// Monotonic seconds as a double. Only differences against an earlier Now() are used, so a change
// of the wall clock cannot bend a timing.
double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User plus system CPU time of this process so far. Seconds and microseconds are summed apart,
// e.g. 1 s 600000 µs and 2 s 500000 µs give 3 + 1.1 = 4.1 s.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A negative CPU leaves the affinity as it is; this is how unpinned setups (cpus of -1) pass
// through. A failing sched_setaffinity is not reported, and the process then simply stays
// unpinned.
void Pin(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// What a child reports once: the time and CPU its side of the transfer took.
void Report(bool ok, double started, double cpuStarted)
{
    // The one line the parent parses: e.g. "result ok 12.345678 3.210000", read back by Finish
    // with "%15s %lf %lf".
    std::printf("result %s %.6f %.6f\n", ok ? "ok" : "failed", Now() - started,
                CpuSeconds() - cpuStarted);
    // Stdout of a child is a pipe and so fully buffered; without the flush the parent could wait
    // for the line until its timeout.
    std::fflush(stdout);
}

// --- Our side: the real windows --------------------------------------------------------------

// The sender's main window, as far as the listener and the sending window ask for it.
class SenderHost : public PeerHost, public TransferWindowHost
{
public:
    // Keeps a reference, so the context must outlive the host; in RunSender the context is the
    // earlier local and is destroyed last.
    explicit SenderHost(const MemberContext& ctx) : m_ctx(ctx) {}

    void LogError(const QString& text) override
    {
        std::fprintf(stderr, "sender: %s\n", qPrintable(text));
    }
    // The listener may ask whether the member is on the server; the benchmark has no server, so it
    // always answers yes.
    bool ServerConnected() override { return true; }
    // Only file sending is measured, so any chat request is refused.
    bool OpenChatWindow(TkivSocket*, const QString&) override { return false; }
    // The sender's clock starts here, when the listener hands over the peer's connection, so Qt's
    // own start-up is not counted on this side.
    bool OpenFileSendWindow(TkivSocket* socket, const QString& params, const FileOffer&) override
    {
        m_started = Now();
        m_cpuStarted = CpuSeconds();
        // Made without a parent; its deletion is the only signal that ends the sender's run.
        auto* out = new TfrmFileOut(m_ctx, *this);
        // The window closes itself on the acknowledgement, and only then.
        QObject::connect(out, &QObject::destroyed, [this] {
            Report(m_served, m_started, m_cpuStarted);
            QCoreApplication::quit();
        });
        // The window's destroyed handler reads m_served later, so the result is stored here.
        // m_offers must already point at the listener's offers.
        m_served = out->StartSession(socket, params, *m_offers);
        return true;
    }
    // Set by RunSender to the listener's offer list before the listener starts; null until then.
    const FileOfferList* m_offers = nullptr;

private:
    const MemberContext& m_ctx;
    double m_started = 0, m_cpuStarted = 0;
    bool m_served = false;
};

// The child of "--send": it offers the file, prints "port N", and runs until the sending window is
// destroyed (exit 0 through quit) or the timeout (exit 1).
int RunSender(const QString& file, int cpu)
{
    Pin(cpu);
    // QApplication keeps references to argc and argv, so both are locals that live as long as app.
    int argc = 1;
    char name[] = "bench_transfer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The window's close ends the run only once it is gone and has reported.
    app.setQuitOnLastWindowClosed(false);
    MemberContext ctx;
    SenderHost host(ctx);
    PeerListener listener(ctx, host);
    // Listens on loopback only, where the receiver connects.
    listener.SetListenAddress(NetAddress::LocalHost());
    // Offered to "bob", the name ReceiverHost gives as its own, so the receiver's request matches
    // this offer.
    listener.FileOffers().Add({QStringLiteral("bob"), file, tkImage});
    host.m_offers = &listener.FileOffers();
    // The port the listener ends up on is read back from ServerPort rather than chosen here.
    if (!listener.StartListener(QStringLiteral("0")))
        return 1;
    // RunPair waits for this line before it starts the receiver, which connects to this port.
    std::printf("port %u\n", unsigned(listener.ServerPort()));
    std::fflush(stdout);
    QTimer::singleShot(TimeoutMs, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

// The receiving side's host: received files go under FilesDir, and RunPair looks for them there in
// a folder named after the sender ("alice").
class ReceiverHost : public FilesInHost
{
public:
    explicit ReceiverHost(QString files) : m_files(std::move(files)) {}
    QString FilesDir() const override { return m_files; }
    QString OwnUserName() const override { return QStringLiteral("bob"); }
    void LogError(const QString& text) override
    {
        std::fprintf(stderr, "receiver: %s\n", qPrintable(text));
    }

private:
    QString m_files;
};

// The real receiving window; only its ending is watched.
class BenchFilesIn : public TfrmFilesIn
{
public:
    using TfrmFilesIn::TfrmFilesIn;
    // The base window handles the ending first; the report only adds the verdict: a completed
    // transfer counts as ok, a closed one as failed.
    void TransferCompleted() override
    {
        TfrmFilesIn::TransferCompleted();
        End(true);
    }
    void TransferClosed() override
    {
        TfrmFilesIn::TransferClosed();
        End(false);
    }
    // Set by RunReceiver just before StartTransfer, so the receiver's time includes connecting.
    double started = 0, cpuStarted = 0;

private:
    // Reports at once but exits only 500 ms later; the exit code repeats the verdict, which Finish
    // also checks.
    void End(bool ok)
    {
        Report(ok, started, cpuStarted);
        // The acknowledgement is still on its way out of the closed socket.
        QTimer::singleShot(500, qApp, [ok] { QCoreApplication::exit(ok ? 0 : 1); });
    }
};

// The child of "--receive": it connects to the sender's port, fetches the offered file into
// `files`, and exits through End or the timeout.
int RunReceiver(quint16 port, const QString& offered, const QString& files, int cpu)
{
    Pin(cpu);
    int argc = 1;
    char name[] = "bench_transfer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    MemberContext ctx;
    ReceiverHost host(files);
    auto* in = new BenchFilesIn(ctx, host);
    // The window is kept on close, so it still exists while End's timer runs and is deleted here
    // once the loop has ended.
    in->setAttribute(Qt::WA_DeleteOnClose, false);
    in->FSender = QStringLiteral("alice");
    in->FOfferPath = offered;
    in->FKind = tkImage;
    in->started = Now();
    in->cpuStarted = CpuSeconds();
    // The address and port are those the sender printed; port arrives as a number from the command
    // line.
    in->StartTransfer(QStringLiteral("127.0.0.1"), QString::number(port));
    QTimer::singleShot(TimeoutMs, &app, [] { QCoreApplication::exit(1); });
    const int code = app.exec();
    // Deleted after exec returns, once nothing in the event loop can still use it.
    delete in;
    return code;
}

// --- The reference: a plain copy through a socket ----------------------------------------------

bool WriteAll(int fd, const char* data, ssize_t size)
{
    // Loops until every byte is written: a short write advances the pointer, an interrupted one is
    // retried, and a write of zero or less is a failure.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies `from` to `to` until the end of `from`.
bool Copy(int from, int to)
{
    // Reads pieces of PieceBytes until a read returns 0; on a socket that happens once the sender
    // has closed its end.
    std::vector<char> buffer(PieceBytes);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer.data(), n))
            return false;
    }
}

// The child of "--copy-receive": it listens on a loopback port, prints it, and copies the one
// accepted connection into `file`.
int RunCopyReceiver(const char* file, int cpu)
{
    Pin(cpu);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port 0, and getsockname then reads back the port that bind
    // assigned; `length` is both the input and output size there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(server, 1) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::printf("port %u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);
    // Blocks until the sender connects; the clock starts after this, so the wait for the sender's
    // start is not counted.
    const int link = ::accept(server, nullptr, nullptr);
    const double started = Now(), cpuStarted = CpuSeconds();
    const int out = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The result of close is checked too, so an error reported only when the file is closed counts
    // as a failure.
    const bool ok = link >= 0 && out >= 0 && Copy(link, out) && ::close(out) == 0;
    Report(ok, started, cpuStarted);
    return ok ? 0 : 1;
}

// The child of "--copy-send": its clock starts before opening the file and connecting, and closing
// the socket is what ends the receiver's read loop.
int RunCopySender(quint16 port, const char* file, int cpu)
{
    Pin(cpu);
    const int link = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const double started = Now(), cpuStarted = CpuSeconds();
    const int in = ::open(file, O_RDONLY | O_CLOEXEC);
    const bool ok = link >= 0 && in >= 0 &&
                    ::connect(link, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    Copy(in, link);
    ::close(link);
    Report(ok, started, cpuStarted);
    return ok ? 0 : 1;
}

// --- The run -------------------------------------------------------------------------------------

// Reads the child's lines until one starts with `word`; its rest.
bool ReadWord(Child& child, const std::string& word, std::string* rest)
{
    // The space is part of the match, so "port" does not match a line starting with "ports"; for
    // "port 40123" the rest is "40123".
    std::string line;
    if (!ReadChildLineStarting(child, word + ' ', &line, TimeoutMs))
        return false;
    *rest = line.substr(word.size() + 1);
    return true;
}

struct Side
{
    bool ok = false;
    double seconds = 0, cpu = 0;
    double peakMiB = 0;
};

// A side is ok only if its result line says "ok" with both numbers parsed and the child exited
// with 0. With no line before the timeout the child is killed, and its peak memory is still read.
Side Finish(Child& child)
{
    Side side;
    std::string rest;
    if (ReadWord(child, "result", &rest)) {
        // Sixteen bytes with "%15s" leave room for the terminator whatever the child writes.
        char verdict[16] = {};
        side.ok =
            std::sscanf(rest.c_str(), "%15s %lf %lf", verdict, &side.seconds, &side.cpu) == 3 &&
            std::strcmp(verdict, "ok") == 0;
    } else {
        kill(child.pid, SIGKILL);
    }
    close(child.out);
    int status = 0;
    rusage usage{};
    if (wait4(child.pid, &status, 0, &usage) != child.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        side.ok = false;
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
    side.peakMiB = double(usage.ru_maxrss) / 1024;
    return side;
}

// A pair is ok only when both sides are; its CPU is the two sides' sum.
struct Pair
{
    Side sender, receiver;
    bool ok() const { return sender.ok && receiver.ok; }
    double cpu() const { return sender.cpu + receiver.cpu; }
};

// cpus holds the sender's, the receiver's and this program's CPU, in that order; -1 means
// unpinned.
struct Setup
{
    std::string program;
    std::vector<std::string> env;
    int cpus[3] = {-1, -1, -1};
    bool inMemory = false; // the files are on a file system in memory
};

// The receiver's side first when it listens, the sender's otherwise: each pair's listener
// says its port on its first line.
Pair RunPair(const Setup& s, bool ours, const std::string& file, const std::string& dir)
{
    Pair pair;
    // On a disk, the last pair's file goes there now, not while this pair runs.
    if (!s.inMemory)
        ::sync();
    Child listener, connector;
    const std::string sendCpu = std::to_string(s.cpus[0]), receiveCpu = std::to_string(s.cpus[1]);
    std::string port;
    const std::string copied = dir + "/copied.bin";
    // In the real transfer the sender listens and the receiver connects; for the plain copy it is
    // the other way round, so each branch starts its listener first.
    if (ours) {
        if (!SpawnChild({s.program, "--send", file, sendCpu}, s.env, &listener, false, true) ||
            !ReadWord(listener, "port", &port) ||
            !SpawnChild({s.program, "--receive", port, file, dir, receiveCpu}, s.env, &connector,
                        false, true))
            return pair;
        // The receiver is finished first because the sending window closes only on its
        // acknowledgement; a receiver that failed would leave the sender waiting until its own
        // timeout.
        pair.receiver = Finish(connector);
        // A sending window whose transfer failed stays open with its state: it is ended here.
        if (!pair.receiver.ok)
            kill(listener.pid, SIGKILL);
        pair.sender = Finish(listener);
        // The receiving window stores the file as <dir>/alice/<name>, so that is where its size is
        // compared with the original.
        const QString got = QString::fromStdString(dir) + QStringLiteral("/alice/") +
                            QFileInfo(QString::fromStdString(file)).fileName();
        pair.receiver.ok = pair.receiver.ok &&
                           QFileInfo(got).size() == QFileInfo(QString::fromStdString(file)).size();
        // Removed so that the next pair writes a new file and finds none from this one.
        QFile::remove(got);
    } else {
        if (!SpawnChild({s.program, "--copy-receive", copied, receiveCpu}, s.env, &listener, false,
                        true) ||
            !ReadWord(listener, "port", &port) ||
            !SpawnChild({s.program, "--copy-send", port, file, sendCpu}, s.env, &connector, false,
                        true))
            return pair;
        // Finished in connector, listener order as well; the receiver's verdict also requires a
        // copied file as large as the original.
        pair.sender = Finish(connector);
        pair.receiver = Finish(listener);
        pair.receiver.ok = pair.receiver.ok && QFileInfo(QString::fromStdString(copied)).size() ==
                                                   QFileInfo(QString::fromStdString(file)).size();
        QFile::remove(QString::fromStdString(copied));
    }
    return pair;
}

// Noise (what pictures and archives look like to deflate), text, or zeros.
enum class Fill
{
    Noise,
    Text,
    Zeros
};

// Writes `size` bytes in one-MiB pieces, the last one shortened: 64.5 MiB gives 64 full pieces and
// one of half a MiB. Zeros leaves the piece as allocated.
bool MakeFile(const QString& path, qint64 size, Fill fill, quint64 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece(MiB, '\0');
    const QByteArray line = "The quick brown fox jumps over the lazy dog, line of a report.\r\n";
    // The starting state depends on the seed, so files with different seeds get different noise.
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qint64 left = size; left > 0;) {
        // A shift-and-xor step on the 64-bit state fills each 8-byte word; the state carries over
        // between pieces, so no two pieces repeat.
        if (fill == Fill::Noise) {
            auto* words = reinterpret_cast<quint64*>(piece.data());
            for (qsizetype i = 0; i < piece.size() / 8; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                words[i] = x;
            }
        } else if (fill == Fill::Text) {
            // The text's phase depends on `left`, so the line's position shifts from piece to
            // piece.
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

// Mostly noise, and text and zeros that deflate takes to almost nothing.
QStringList MakeMixedFiles(const QString& dir, qint64 bytes)
{
    struct Spec
    {
        const char* name;
        qint64 size;
        Fill fill;
    };
    // For 128 MiB: 64, 32 and 16 MiB, and 16 MiB of zeros; the last size takes the remainder, so
    // the four always add up to `bytes`.
    const Spec specs[] = {{"video.bin", bytes / 2, Fill::Noise},
                          {"photos.bin", bytes / 4, Fill::Noise},
                          {"report.txt", bytes / 8, Fill::Text},
                          {"disk.img", bytes - bytes / 2 - bytes / 4 - bytes / 8, Fill::Zeros}};
    QStringList files;
    // Seeds 7 to 10, one per file; only the noise files use them.
    quint64 seed = 7;
    for (const Spec& s : specs) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(s.name));
        // Any failure gives an empty list, which later fails the check of how many files were
        // zipped.
        if (!MakeFile(path, s.size, s.fill, seed++))
            return {};
        files << path;
    }
    return files;
}

// The reference package: every file deflated at level 9. libzip reads and compresses the files in
// zip_close, so the timing of this call includes that work.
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

// Unpacks each entry into `folder` in reads of PieceBytes and stops at the first entry that fails
// to open or write. zip_discard closes the read-only archive without writing anything.
bool UnzipAlone(const QString& package, const QString& folder)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &error);
    if (!za)
        return false;
    std::vector<char> buffer(PieceBytes);
    bool ok = QDir().mkpath(folder);
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        QFile out(QDir(folder).filePath(QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0))));
        ok = zf && out.open(QIODevice::WriteOnly);
        for (zip_int64_t n = 0; ok && (n = zip_fread(zf, buffer.data(), buffer.size())) > 0;)
            ok = out.write(buffer.data(), n) == n;
        if (zf)
            zip_fclose(zf);
    }
    zip_discard(za);
    return ok;
}

// Elapsed time in seconds at nanosecond resolution, for the zip timings.
double Seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// KIV_BENCH_CPUS wins when set, even if empty; otherwise "12,13,14" only with at least 15 CPUs
// online. Anything but exactly three numbers, e.g. "12,13", gives an empty list and so no pinning.
std::vector<int> BenchCpus()
{
    const QByteArray given =
        qEnvironmentVariableIsSet("KIV_BENCH_CPUS")
            ? qgetenv("KIV_BENCH_CPUS")
            : QByteArray(sysconf(_SC_NPROCESSORS_ONLN) >= 15 ? "12,13,14" : "");
    std::vector<int> cpus;
    for (const QByteArray& part : given.split(','))
        if (!part.trimmed().isEmpty())
            cpus.push_back(part.trimmed().toInt());
    return cpus.size() == 3 ? cpus : std::vector<int>{};
}

// Runs the whole benchmark in this process: it makes the files, warms up, times `rounds` pairs of
// copy and transfer, then zipping and unpacking, prints the results, and returns 0 only if the
// goals are met.
int Orchestrate(const char* program, qint64 size, int rounds)
{
    // Line buffering lets each round's line show as soon as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Setup s;
    s.program = program;
    const std::vector<int> cpus = BenchCpus();
    if (!cpus.empty()) {
        std::copy(cpus.begin(), cpus.end(), s.cpus);
        // This program takes the third CPU, so it does not compete with either side.
        Pin(s.cpus[2]);
    }
    // The children get this environment with one QT_QPA_PLATFORM: the inherited value, otherwise
    // "offscreen" without DISPLAY and "xcb" with it.
    std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            s.env.push_back(*e);
    }
    if (platform.empty())
        platform = qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb";
    s.env.push_back("QT_QPA_PLATFORM=" + platform);

    QString tmp = qEnvironmentVariable("KIV_BENCH_DIR");
    if (tmp.isEmpty())
        tmp = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                 : QDir::tempPath();
    struct statfs disk = {};
    // Decides whether RunPair syncs before each pair: only a tmpfs folder counts as memory.
    s.inMemory =
        ::statfs(QFile::encodeName(tmp).constData(), &disk) == 0 && disk.f_type == TMPFS_MAGIC;
    const QByteArray rootTemplate = QFile::encodeName(tmp) + "/kivbench-transfer.XXXXXX";
    std::string root = rootTemplate.toStdString();
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const QString rootDir = QString::fromStdString(root);
    QDir(rootDir).mkpath(QStringLiteral("in"));
    // The full-size file and one of at most 64 MiB; the latter is the point against which memory
    // growth is measured.
    const std::string whole = root + "/movie.bin", small = root + "/clip.bin";
    const std::string in = root + "/in";
    if (!MakeFile(QString::fromStdString(whole), size, Fill::Noise, 1) ||
        !MakeFile(QString::fromStdString(small), std::min<qint64>(64 * MiB, size), Fill::Noise,
                  2)) {
        std::fprintf(stderr, "cannot make the files in %s\n", root.c_str());
        return 1;
    }

    std::printf("transfer of %lld MiB on loopback, files in %s, windows shown (%s), %s\n",
                qlonglong(size / MiB), s.inMemory ? "memory" : qPrintable(tmp), platform.c_str(),
                cpus.empty() ? "unpinned"
                             : ("sender on CPU " + std::to_string(s.cpus[0]) +
                                ", receiver on CPU " + std::to_string(s.cpus[1]))
                                   .c_str());
    bool failed = false;
    std::vector<double> ourRate, copyRate, ourCpu, copyCpu, sendPeak, receivePeak;
    // The file cache and the programs warm.
    RunPair(s, false, small, in);
    RunPair(s, true, small, in);
    Pair first = RunPair(s, true, small, in);
    for (int r = 0; r < rounds && !failed; ++r) {
        // Copy and transfer run back to back in each round, so that a slow stretch of the machine
        // falls on both.
        const Pair copy = RunPair(s, false, whole, in);
        const Pair ours = RunPair(s, true, whole, in);
        if (!copy.ok() || !ours.ok()) {
            std::fprintf(stderr, "round %d failed (socket copy %s, transfer %s)\n", r + 1,
                         copy.ok() ? "ok" : "failed", ours.ok() ? "ok" : "failed");
            failed = true;
            break;
        }
        // Throughput is the receiver's time to have the whole file: e.g. 1024 MiB in 2 s gives 512
        // MiB/s.
        const double mib = double(size) / MiB;
        copyRate.push_back(mib / copy.receiver.seconds);
        ourRate.push_back(mib / ours.receiver.seconds);
        copyCpu.push_back(copy.cpu());
        ourCpu.push_back(ours.cpu());
        sendPeak.push_back(ours.sender.peakMiB);
        receivePeak.push_back(ours.receiver.peakMiB);
        std::printf("round %d: socket copy %6.0f MiB/s, %.2f s CPU; transfer %6.0f MiB/s, %.2f s "
                    "CPU (sender %.2f, receiver %.2f)\n",
                    r + 1, copyRate.back(), copy.cpu(), ourRate.back(), ours.cpu(), ours.sender.cpu,
                    ours.receiver.cpu);
    }
    if (!first.ok())
        failed = true;
    if (failed) {
        QDir(rootDir).removeRecursively();
        std::fprintf(stderr, "the transfer failed\n");
        return 1;
    }

    // Zipping and unpacking, on this program's CPU: ours against libzip alone.
    const qint64 zipBytes = std::max<qint64>(MiB, size / 8);
    QDir(rootDir).mkpath(QStringLiteral("mixed"));
    QDir(rootDir).mkpath(QStringLiteral("packages"));
    const QStringList mixed = MakeMixedFiles(rootDir + QStringLiteral("/mixed"), zipBytes);
    QElapsedTimer clock;
    clock.start();
    const Transfer::PackResult made =
        Transfer::PackFiles(rootDir + QStringLiteral("/packages"), mixed);
    const double ourZip = Seconds(clock);
    clock.restart();
    const QString reference = rootDir + QStringLiteral("/packages/reference.zip");
    const bool zipped = ZipAlone(mixed, reference);
    const double libZip = Seconds(clock);
    clock.restart();
    const Transfer::UnpackResult got =
        Transfer::UnpackPackage(made.path, rootDir + QStringLiteral("/ours"));
    const double ourUnzip = Seconds(clock);
    clock.restart();
    const bool unzipped = UnzipAlone(reference, rootDir + QStringLiteral("/alone"));
    const double libUnzip = Seconds(clock);
    // The folder goes before the check, so a failure leaves nothing behind either.
    QDir(rootDir).removeRecursively();
    // PackFiles and UnpackPackage report counts, which must match the number of files made.
    if (made.zipped != mixed.size() || !zipped || got.unpacked != mixed.size() || !unzipped) {
        std::fprintf(stderr, "zipping or unpacking failed: %s\n",
                     qPrintable(made.error + got.error));
        return 1;
    }

    // The median of each round's own ratio, not the ratio of the medians.
    const double rate = MedianRatio(ourRate, copyRate);
    const double cpu = MedianRatio(ourCpu, copyCpu);
    // The growth from the 64 MiB file to the full one, e.g. 40.0 MiB against 36.5 MiB gives +3.5.
    const double sendGrowth = Median(sendPeak) - first.sender.peakMiB;
    const double receiveGrowth = Median(receivePeak) - first.receiver.peakMiB;
    // Flat: what a sixteenth of the file costs, the whole costs too, give or take a few pages.
    constexpr double FlatMiB = 8;
    std::printf("throughput: transfer %.0f MiB/s, socket copy %.0f MiB/s (medians)\n",
                Median(ourRate), Median(copyRate));
    std::printf("CPU: transfer %.2f s, socket copy %.2f s (medians, both sides)\n", Median(ourCpu),
                Median(copyCpu));
    std::printf("peak memory, sender: %.1f MiB at %lld MiB, %.1f MiB at %lld MiB\n",
                first.sender.peakMiB, qlonglong(std::min<qint64>(64 * MiB, size) / MiB),
                Median(sendPeak), qlonglong(size / MiB));
    std::printf("peak memory, receiver: %.1f MiB at %lld MiB, %.1f MiB at %lld MiB\n",
                first.receiver.peakMiB, qlonglong(std::min<qint64>(64 * MiB, size) / MiB),
                Median(receivePeak), qlonglong(size / MiB));
    std::printf("zip %lld MiB of mixed files: ours %.2f s, libzip alone %.2f s, ratio %.2f\n",
                qlonglong(zipBytes / MiB), ourZip, libZip, ourZip / libZip);
    std::printf("unpack it: ours %.2f s, libzip alone %.2f s, ratio %.2f\n", ourUnzip, libUnzip,
                ourUnzip / libUnzip);
    // The zip and unpack ratios are printed but are not part of the goals.
    const bool met = rate >= 0.8 && cpu <= 1.5 && sendGrowth <= FlatMiB && receiveGrowth <= FlatMiB;
    std::printf("ratio CPU transfer/socket copy: %.2f (goal: at most 1.5)\n", cpu);
    std::printf("memory growth to the full size: sender %+.1f MiB, receiver %+.1f MiB (goal: at "
                "most %.0f)\n",
                sendGrowth, receiveGrowth, FlatMiB);
    std::printf("goals %s (throughput at least 0.8x)\n", met ? "met" : "MISSED");
    std::printf("ratio transfer/socket copy: %.2f\n", rate);
    return met ? 0 : 1;
}

} // namespace

// A child mode is chosen by its flag together with the exact number of arguments; anything else
// runs the orchestration.
int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--send" && argc == 4)
        return RunSender(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (mode == "--receive" && argc == 6)
        return RunReceiver(quint16(std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]), std::atoi(argv[5]));
    if (mode == "--copy-receive" && argc == 4)
        return RunCopyReceiver(argv[2], std::atoi(argv[3]));
    if (mode == "--copy-send" && argc == 5)
        return RunCopySender(quint16(std::atoi(argv[2])), argv[3], std::atoi(argv[4]));
    // A first argument that is not a positive number gives a size of 0 or less and ends at the
    // usage line.
    const qint64 size = (argc > 1 ? std::atoll(argv[1]) : 1024) * MiB;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (size <= 0) {
        std::fprintf(stderr, "usage: bench_transfer [MiB] [rounds]\n");
        return 2;
    }
    // The children are this program; its own path finds it again.
    char self[4096] = {};
    // readlink writes no terminator; the zeroed buffer read with one byte fewer stays terminated,
    // and argv[0] serves if it fails.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return Orchestrate(n > 0 ? self : argv[0], size, rounds);
}
