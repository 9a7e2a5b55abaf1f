// The cost of one line must not grow with the conversation's history: lines with emoticons
// and links are appended to a view holding 1,000 lines and to one holding 100,000, and the
// two rates are compared.
#include "platform/Registry.h"
#include "ui/conversation/ConversationView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Settings that are never stored: every value reads as its default.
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
        view.AppendSystemLine(QStringLiteral("Bob is typing a message"));
        break;
    }
}

// Lines per second over a batch appended one by one, the event loop running after each as
// it does when lines arrive from a connection (so the repaint is counted too).
double Rate(TConversationView& view, int first, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        AppendLine(view, i);
        QCoreApplication::processEvents();
    }
    return count * 1e9 / std::max<qint64>(timer.nsecsElapsed(), 1);
}

std::unique_ptr<TConversationView> Filled(const MemberContext& ctx, int lines)
{
    auto view = std::make_unique<TConversationView>(ctx, ConversationKind::PrivateChat);
    view->FMyName = QStringLiteral("Me");
    view->FPartner = QStringLiteral("Bob");
    view->resize(500, 400);
    view->show();
    for (int i = 0; i < lines; ++i) {
        AppendLine(*view, i);
        if (i % 1000 == 999)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return view;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    NoRegistry registry;
    MemberContext ctx;
    ctx.registry = &registry;
    ctx.programDir = dir.path() + "/";
    ctx.dataDir = dir.path() + "/";
    QDir().mkpath(ctx.programDir + "Icons");
    for (int k = 1; k <= 20; ++k) {
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(k * 17, 200, 200));
        picture.save(ctx.programDir + "Icons/" + QString::number(k) + ".bmp", "BMP");
    }

    // Both views are filled first, then measured in turns, best batch of each.
    constexpr int rounds = 5;
    constexpr int batch = 200;
    QElapsedTimer fill;
    fill.start();
    auto large = Filled(ctx, 100000);
    std::printf("filled 100,000 lines in %.1f s\n", fill.elapsed() / 1000.0);
    auto small = Filled(ctx, 1000);
    double smallRate = 0;
    double largeRate = 0;
    for (int r = 0; r < rounds; ++r) {
        smallRate = std::max(smallRate, Rate(*small, 1000 + r * batch, batch));
        largeRate = std::max(largeRate, Rate(*large, 100000 + r * batch, batch));
    }

    std::printf("lines per second while the view holds 1,000 lines: %.0f\n", smallRate);
    std::printf("lines per second while the view holds 100,000 lines: %.0f\n", largeRate);
    std::printf("ratio (100,000 / 1,000): %.2f\n", largeRate / smallRate);
    return 0;
}
