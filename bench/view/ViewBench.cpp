// One line and its paint per step, in the real conversation view with the default theme (the
// tiled picture of theme 1 and the shipped emoticons), against a plain QTextBrowser fed the
// same pieces with QTextCursor::insertText and insertImage, each holding 1,000 and 100,000
// lines, each line in one edit; the four are measured in turns, and each ratio is the median
// of the rounds' own ratios. Also the bulk filling of a room window's view through the path a
// line from the network takes: 100,000 lines written to the room link on loopback as fast as
// the room window reads them, from the first written to the last shown.
//   bench_view [rounds]
#include "bench/BenchTools.h"
#include "bench/room/BenchChatHost.h"
#include "platform/Registry.h"
#include "ui/conversation/ChatUnit.h"
#include "ui/conversation/ConversationView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextImageFormat>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Settings that are never stored: every value reads as its default (theme 1).
class NoRegistry : public Registry
{
public:
    bool keyExists(const QString&) const override { return false; }
    std::optional<Value> value(const QString&, const QString&) const override { return {}; }
    bool setValue(const QString&, const QString&, const Value&) override { return true; }
    bool createKey(const QString&) override { return true; }
    bool deleteValue(const QString&, const QString&) override { return true; }
};

const char* const Texts[] = {
    "hello :) how are you?",
    "look at http://kiv.net/some/page?id=42 it is great :D",
    "O:) ;p <> mail me at mailto:ann@kiv.net or not",
    "a plain line of chat text with nothing special in it at all",
    ":( :*( ;-) :@ :~ and http://kiv.net",
};
const QString SystemText = QStringLiteral("Bob is typing a message");

constexpr int ViewWidth = 500;
constexpr int ViewHeight = 400;

// Line i as the windows show it: two incoming lines, an own line, a system line.
void AppendLine(TConversationView& view, int i)
{
    const QString text = TPar::EncodeEmoticons(QString::fromLatin1(Texts[i % 5])) + "\r\n";
    switch (i % 4) {
    case 0:
    case 1:
        view.ShowIncomingLine(text);
        break;
    case 2:
        view.ShowOwnLine(text);
        break;
    default:
        view.AppendSystemLine(SystemText);
        break;
    }
}

// The same lines for a plain QTextBrowser: the same pieces in the same fonts, each inserted at
// the end on its own, the newest line scrolled into sight.
class PlainBrowser
{
public:
    explicit PlainBrowser(const MemberContext& ctx)
    {
        m_browser.resize(ViewWidth, ViewHeight);
        m_browser.setReadOnly(true);
        m_browser.show();
        for (int k = 1; k <= TPar::EmoticonCount; ++k) {
            const QString name = QString::number(k) + ".bmp";
            m_browser.document()->addResource(QTextDocument::ImageResource, QUrl(name),
                                              QImage(ctx.programDir + "Icons/" + name));
        }
        const auto format = [](const QString& face, int size, const QColor& colour) {
            QTextCharFormat f;
            f.setFont(QFont(face, size));
            f.setForeground(colour);
            return f;
        };
        m_in = format("Verdana", 10, QColor(0, 0, 128));
        m_own = format("Verdana", 10, Qt::black);
        m_sys = format("Tahoma", 9, Qt::black);
        for (int t = 0; t < 5; ++t)
            m_pieces[t] =
                CutDisplayText(TPar::EncodeEmoticons(QString::fromLatin1(Texts[t])) + "\r\n");
        m_end = QTextCursor(m_browser.document());
    }

    void AppendLine(int i)
    {
        m_end.movePosition(QTextCursor::End);
        m_end.beginEditBlock();
        switch (i % 4) {
        case 0:
        case 1:
            insertLine(QStringLiteral("Bob: "), m_pieces[i % 5], m_in);
            break;
        case 2:
            insertLine(QStringLiteral("Me: "), m_pieces[i % 5], m_own);
            break;
        default:
            insert(SystemText + "\r\n", m_sys);
            break;
        }
        m_end.endEditBlock();
        QScrollBar* bar = m_browser.verticalScrollBar();
        bar->setValue(bar->maximum());
    }

private:
    void insert(const QString& text, const QTextCharFormat& format)
    {
        m_end.movePosition(QTextCursor::End);
        m_end.insertText(text, format);
    }

    void insertLine(const QString& name, const QList<DisplayPiece>& pieces,
                    const QTextCharFormat& format)
    {
        insert(name, format);
        for (const DisplayPiece& piece : pieces) {
            if (piece.kind == DisplayPiece::Picture) {
                QTextImageFormat image;
                image.setName(QString::number(piece.number) + ".bmp");
                m_end.movePosition(QTextCursor::End);
                m_end.insertImage(image);
            } else if (piece.kind == DisplayPiece::Link) {
                QTextCharFormat link = format;
                link.setFontUnderline(true);
                link.setAnchor(true);
                link.setAnchorHref(LinkTarget(piece.text));
                insert(piece.text, link);
            } else {
                insert(piece.text, format);
            }
        }
    }

    QTextBrowser m_browser;
    QTextCursor m_end;
    QTextCharFormat m_in, m_own, m_sys;
    QList<DisplayPiece> m_pieces[5];
};

std::unique_ptr<TConversationView> MakeView(const MemberContext& ctx)
{
    auto view = std::make_unique<TConversationView>(ctx, ConversationKind::PrivateChat);
    view->FMyName = QStringLiteral("Me");
    view->FPartner = QStringLiteral("Bob");
    view->resize(ViewWidth, ViewHeight);
    view->show();
    return view;
}

// Lines appended one at a time, the events let through every 1,000 lines (no paint per line).
void Fill(const std::function<void(int)>& append, int lines)
{
    for (int i = 0; i < lines; ++i) {
        append(i);
        if (i % 1000 == 999)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

// The room service's side of a room link on loopback, on a thread of its own: the greeting,
// the room's state once the window joins, then `frames` written as fast as the window reads.
class FloodingRoom
{
public:
    FloodingRoom()
    {
        m_server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_server >= 0 &&
            bind(m_server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(m_server, 1) == 0 &&
            getsockname(m_server, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~FloodingRoom()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_server >= 0)
            close(m_server);
    }
    quint16 Port() const { return m_port; }

    void Start(std::string frames)
    {
        m_thread = std::thread([this, frames = std::move(frames)] {
            const int fd = accept(m_server, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string join;
            char chunk[256];
            bool ok = writeAll(fd, "  1000<{pe>\r\n");
            while (ok && join.find("\r\n") == std::string::npos) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                ok = n > 0;
                if (ok)
                    join.append(chunk, size_t(n));
            }
            ok = ok && writeAll(fd, "  1022<member{u}0{u}1{u}0{cl}Bob{u}0{u}2{u}0{pr}Lobby{rm}0{rm}"
                                    "0{rm}host{rm}Welcome{rm}2{p}{pe>\r\n");
            m_started = std::chrono::steady_clock::now().time_since_epoch().count();
            ok = ok && writeAll(fd, frames);
            m_written = ok;
            // The window reads on after the last byte left; the link stays up until then.
            while (read(fd, chunk, sizeof chunk) > 0) {
            }
            close(fd);
        });
    }
    bool Written() const { return m_written; }
    std::chrono::steady_clock::time_point Started() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_started.load()));
    }

private:
    static bool writeAll(int fd, const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    int m_server = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<std::chrono::steady_clock::rep> m_started{0};
    std::atomic<bool> m_written{false};
};

// Lines per second into a room window's view through its room link, from the first line
// written to the last one shown; 0 when they did not all come.
double FillThroughRoomLink(const MemberContext& ctx, int lines)
{
    const char* const fonts[] = {"Verdana{f}$00800000{f}10{f}0", "Arial{f}$00008000{f}11{f}1",
                                 "Tahoma{f}$00000080{f}9{f}2"};
    std::string frames;
    for (int i = 0; i < lines; ++i) {
        const std::string sender = "user" + std::to_string(i % 7);
        const std::string font = fonts[i % 3];
        frames += "  1025<" + sender + "{p}" + sender + "{p}" + Texts[i % 5] + "{p}" + font +
                  "{p}{p}" + font + "{p}{pe>\r\n";
    }
    FloodingRoom room;
    if (room.Port() == 0)
        return 0;
    BenchChatHost host(room.Port());
    auto chat = std::make_unique<TfrmChat>(ctx, host, QStringLiteral("member"), QStringLiteral("0"),
                                           QStringLiteral("1"));
    int texts = 0;
    QObject::connect(chat->Socket(), &LineSocket::lineReceived, chat.get(),
                     [&](const QByteArray& line) { texts += line.startsWith("  1025<"); });
    room.Start(std::move(frames));
    chat->EnterRoom(QStringLiteral("Lobby"));
    QElapsedTimer limit;
    limit.start();
    bool connected = false;
    while (texts < lines && limit.elapsed() < 120000) {
        QCoreApplication::processEvents();
        if (connected && !chat->LinkConnected())
            break;
        connected = connected || chat->LinkConnected();
    }
    // The last line laid out and drawn.
    QCoreApplication::processEvents();
    const auto shown = std::chrono::steady_clock::now();
    chat->close();
    if (texts < lines || !room.Written()) {
        std::fprintf(stderr, "the room window showed %d of %d lines\n", texts, lines);
        return 0;
    }
    return lines / std::chrono::duration<double>(shown - room.Started()).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    QTemporaryDir dir;
    NoRegistry registry;
    MemberContext ctx;
    ctx.registry = &registry;
    ctx.programDir = QDir(QStringLiteral(KIV_PROGRAM_DIR)).absolutePath() + "/";
    ctx.dataDir = dir.path() + "/";

    constexpr int small = 1000;
    constexpr int large = 100000;
    constexpr int batch = 200;

    const double fillRate = FillThroughRoomLink(ctx, large);
    auto largeView = MakeView(ctx);
    Fill([&](int i) { AppendLine(*largeView, i); }, large);
    auto smallView = MakeView(ctx);
    Fill([&](int i) { AppendLine(*smallView, i); }, small);
    PlainBrowser largePlain(ctx);
    Fill([&](int i) { largePlain.AppendLine(i); }, large);
    PlainBrowser smallPlain(ctx);
    Fill([&](int i) { smallPlain.AppendLine(i); }, small);

    struct Series
    {
        std::function<void(int)> append;
        int next;
        std::vector<double> us;
    };
    Series series[] = {
        {[&](int i) { AppendLine(*smallView, i); }, small, {}},
        {[&](int i) { AppendLine(*largeView, i); }, large, {}},
        {[&](int i) { smallPlain.AppendLine(i); }, small, {}},
        {[&](int i) { largePlain.AppendLine(i); }, large, {}},
    };
    // In turns, so that a busy moment of the machine falls on all four alike, each pair in
    // the other order every other round so that neither always runs first; a first batch of
    // each warms it up.
    constexpr int orders[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
    for (int r = -1; r < rounds; ++r) {
        for (const int k : orders[(r + 2) % 2]) {
            Series& s = series[k];
            const double us = MicrosPerStep(s.append, s.next, batch);
            s.next += batch;
            if (r >= 0)
                s.us.push_back(us);
        }
    }
    const double view1k = Median(series[0].us), view100k = Median(series[1].us);
    const double plain1k = Median(series[2].us), plain100k = Median(series[3].us);
    // Each ratio is the median of the rounds' own ratios.
    const double growth = MedianRatio(series[1].us, series[0].us);
    const double against =
        std::max(MedianRatio(series[0].us, series[2].us), MedianRatio(series[1].us, series[3].us));

    std::printf("theme %d (tiled picture), %d x %d, %d rounds of %d lines, medians; ratios "
                "as the median of the rounds' ratios\n",
                largeView->Looks().FTheme, ViewWidth, ViewHeight, rounds, batch);
    std::printf("bulk filling of a room window's view through its room link: %.0f lines/s "
                "(goal at least 20000)\n",
                fillRate);
    std::printf("view, 1,000 lines:           %7.1f us per line with its paint\n", view1k);
    std::printf("view, 100,000 lines:         %7.1f us per line with its paint\n", view100k);
    std::printf("QTextBrowser, 1,000 lines:   %7.1f us per line with its paint\n", plain1k);
    std::printf("QTextBrowser, 100,000 lines: %7.1f us per line with its paint\n", plain100k);
    std::printf("view 100,000 / 1,000 lines: %.2f (goal at most 1.1)\n", growth);
    std::printf("goal: at most 0.5 of QTextBrowser's time per line\n");
    std::printf("ratio view/QTextBrowser: %.2f\n", against);
    return 0;
}
