// One line and its paint per step, in the real conversation view with the default theme (the
// tiled picture of theme 1 and the shipped emoticons), against a plain QTextBrowser fed the
// same pieces with QTextCursor::insertText and insertImage, each holding 1,000 and 100,000
// lines; the four are measured in turns, and each ratio is the median of the rounds' own
// ratios. Also the bulk filling of the real view (a line at a time, the events let through
// every 1,000 lines).
//   bench_view [rounds]
#include "bench/BenchTools.h"
#include "platform/Registry.h"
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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

    QElapsedTimer fill;
    fill.start();
    auto largeView = MakeView(ctx);
    Fill([&](int i) { AppendLine(*largeView, i); }, large);
    const double fillSeconds = fill.nsecsElapsed() / 1e9;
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
    const double against = std::max(MedianRatio(series[0].us, series[2].us),
                                    MedianRatio(series[1].us, series[3].us));

    std::printf("theme %d (tiled picture), %d x %d, %d rounds of %d lines, medians; ratios "
                "as the median of the rounds' ratios\n",
                largeView->Looks().FTheme, ViewWidth, ViewHeight, rounds, batch);
    std::printf("bulk filling of the view: 100,000 lines in %.2f s, %.0f lines/s (goal 20000)\n",
                fillSeconds, large / fillSeconds);
    std::printf("view, 1,000 lines:           %7.1f us per line with its paint\n", view1k);
    std::printf("view, 100,000 lines:         %7.1f us per line with its paint\n", view100k);
    std::printf("QTextBrowser, 1,000 lines:   %7.1f us per line with its paint\n", plain1k);
    std::printf("QTextBrowser, 100,000 lines: %7.1f us per line with its paint\n", plain100k);
    std::printf("view 100,000 / 1,000 lines: %.2f (goal at most 1.1)\n", growth);
    std::printf("goal: at most 0.5 of QTextBrowser's time per line\n");
    std::printf("ratio view/QTextBrowser: %.2f\n", against);
    return 0;
}
