#include "core/Listings.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "ui/main/MainTrees.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString NameOf(int i)
{
    // Mixed case and lengths, as members pick them.
    static const char* const stems[] = {"anna", "Bob",  "carla", "Dieter", "eve", "Frank_",
                                        "gina", "Hugo", "ida",   "Jules",  "kim", "Lars"};
    return QString::fromLatin1(stems[i % 12]) + QString::number(i * 7919 % 10007);
}

QString RoomListing()
{
    QString rooms;
    for (int i = 0; i < 16; ++i)
        rooms += QString("Lounge%1{rm}%2{rm}0{rm}%3{re}").arg(i).arg(i % 3).arg(i * 3);
    for (int i = 0; i < 16; ++i)
        rooms += QString("Den%1{rm}%2{rm}1{rm}%3{rm}Welcome{c} all{r}{n}{rm}%4{re}")
                     .arg(i)
                     .arg(i % 3)
                     .arg(NameOf(i))
                     .arg(i);
    return rooms;
}

// As many users as fit in one frame beside the rooms.
QByteArray FullFrame(QStringList* names)
{
    const QString rooms = RoomListing();
    QString online;
    for (int i = 0;; ++i) {
        const QString entry = NameOf(i) + "{u}" + QString::number(i % 3) + "{u}" +
                              QString::number(i % 3) + "{u}" + QString::number(i % 5 % 3) + "{ue}";
        if (TPar::BuildFrame(SRV_LISTS, TPar::JoinParams({online + entry, rooms})).size() >
            MaxFrameBytes)
            break;
        online += entry;
        names->append(NameOf(i));
    }
    return TPar::BuildFrame(SRV_LISTS, TPar::JoinParams({online, rooms}));
}

// Best of several batches, in microseconds per run.
double Time(const std::function<void()>& run)
{
    constexpr int batches = 7;
    constexpr int runs = 300;
    double best = 1e300;
    for (int b = 0; b < batches; ++b) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < runs; ++r)
            run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1000.0 / runs);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // The trees are real widgets; no display is needed to fill them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList names;
    const QByteArray frame = FullFrame(&names);

    // Every third user is a friend, plus friends who are offline.
    QStringList friends;
    for (qsizetype i = 0; i < names.size(); i += 3)
        friends << names[i];
    for (int i = 0; i < 20; ++i)
        friends << QString("away%1").arg(i);

    ContactTrees trees(
        [&friends] { return friends; },
        [](const QString& text) { std::fprintf(stderr, "log: %s\n", qPrintable(text.left(80))); });

    qsizetype sink = 0;
    const double reference = Time([&] {
        const TPar::Line line = TPar::ParseLine(frame);
        sink += TPar::SplitParams(line.params).size();
    });
    const double refresh = Time([&] {
        const TPar::Line line = TPar::ParseLine(frame);
        const TPar::ParamList params = TPar::SplitParams(line.params);
        trees.LoadLists(params.at(0), params.at(1));
        sink += trees.Model(ContactTrees::FriendTree).roots.size();
    });

    // The same refresh, each rebuilt model applied to its tree widget as the main window does.
    QTabWidget tabs;
    QTreeWidget* widgets[4];
    for (QTreeWidget*& tree : widgets) {
        tree = new QTreeWidget(&tabs);
        tree->setHeaderHidden(true);
        tabs.addTab(tree, QString());
    }
    tabs.show();
    QVector<QIcon> icons;
    const QPixmap strip(":/kiv/treeimgs.png");
    for (int x = 0; x + 16 <= strip.width(); x += 16)
        icons << QIcon(strip.copy(x, 0, 16, 16));
    const TreeIconFunction icon = [&icons](int index) {
        return index >= 0 && index < icons.size() ? icons[index] : QIcon();
    };
    QObject::connect(&trees, &ContactTrees::treeRebuilt, [&](ContactTrees::Tree tree) {
        FillTree(widgets[tree], trees.Model(tree), icon);
    });
    const double widgetRefresh = Time([&] {
        const TPar::Line line = TPar::ParseLine(frame);
        const TPar::ParamList params = TPar::SplitParams(line.params);
        trees.LoadLists(params.at(0), params.at(1));
        sink += widgets[ContactTrees::OnlineTree]->topLevelItemCount();
    });

    const TreeModel& online = trees.Model(ContactTrees::OnlineTree);
    std::printf(
        "frame: %lld bytes, %lld users, %lld rooms, %lld friends (%d online)\n",
        static_cast<long long>(frame.size()), static_cast<long long>(names.size()),
        static_cast<long long>(trees.Model(ContactTrees::RoomTree).roots[0].children.size() +
                               trees.Model(ContactTrees::RoomTree).roots[1].children.size()),
        static_cast<long long>(friends.size()),
        OnlineFriendCount(trees.Model(ContactTrees::FriendTree)));
    std::printf("online roots: %s, %s, %s\n", qPrintable(online.roots[0].caption),
                qPrintable(online.roots[1].caption), qPrintable(online.roots[2].caption));
    std::printf("reference (ParseLine + SplitParams): %.1f us per frame\n", reference);
    std::printf("refresh into tree models: %.1f us per refresh\n", refresh);
    std::printf("refresh into four tree widgets: %.1f us per refresh\n", widgetRefresh);
    std::printf("(check %lld)\n", static_cast<long long>(sink % 7));
    std::printf("ratio refresh/reference: %.2f\n", refresh / reference);
    std::printf("ratio widget refresh/reference: %.2f\n", widgetRefresh / reference);
    return 0;
}
