// A full-size SRV_LISTS refresh of the real main window's trees (their font, pictures and
// expanded roots, the Online tab in view), the events let through after each refresh so the
// layout and the paint count, against a plain QTreeWidget refilled with the same users the
// same way. The listings alternate between two that differ by a few users and one room's
// count, so every refresh changes all four trees; a refresh that changes nothing is shown too.
//   bench_lists [rounds]
#include "bench/BenchTools.h"
#include "core/Listings.h"
#include "core/ParserModule.h"
#include "core/protocol/Commands.h"
#include "fakes/TestMember.h"
#include "ui/main/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QString NameOf(int i)
{
    // Mixed case and lengths, as members pick them.
    static const char* const stems[] = {"anna", "Bob",  "carla", "Dieter", "eve", "Frank_",
                                        "gina", "Hugo", "ida",   "Jules",  "kim", "Lars"};
    return QString::fromLatin1(stems[i % 12]) + QString::number(i * 7919 % 10007);
}

QString UserEntryOf(const QString& name, int i)
{
    return name + "{u}" + QString::number(i % 3) + "{u}" + QString::number(i % 3) + "{u}" +
           QString::number(i % 5 % 3) + "{ue}";
}

QString RoomListing(int lobbyCount)
{
    QString rooms;
    for (int i = 0; i < 16; ++i)
        rooms += QString("Lounge%1{rm}%2{rm}0{rm}%3{re}")
                     .arg(i)
                     .arg(i % 3)
                     .arg(i == 0 ? lobbyCount : i * 3);
    for (int i = 0; i < 16; ++i)
        rooms += QString("Den%1{rm}%2{rm}1{rm}%3{rm}Welcome{c} all{r}{n}{rm}%4{re}")
                     .arg(i)
                     .arg(i % 3)
                     .arg(NameOf(i))
                     .arg(i);
    return rooms;
}

// User 6 is a friend with a cam and user 10 neither; the second listing lacks both and has a
// newcomer, so the online, cam and friend trees change between the two, and one room's count
// changes the room tree.
constexpr int LeavingFriend = 6;
constexpr int LeavingOther = 10;

struct Listings
{
    QByteArray first, second;
    QStringList names; // of the first listing
};

Listings MakeListings()
{
    Listings out;
    const QString rooms = RoomListing(3);
    QString online;
    for (int i = 0;; ++i) {
        const QString entry = UserEntryOf(NameOf(i), i);
        if (TPar::BuildFrame(SRV_LISTS, TPar::JoinParams({online + entry, rooms})).size() >
            MaxFrameBytes)
            break;
        online += entry;
        out.names.append(NameOf(i));
    }
    QString changed;
    for (qsizetype i = 0; i < out.names.size(); ++i) {
        if (i != LeavingFriend && i != LeavingOther)
            changed += UserEntryOf(out.names[i], int(i));
    }
    changed += UserEntryOf(QStringLiteral("newcomer"), 1);
    out.first = TPar::BuildFrame(SRV_LISTS, TPar::JoinParams({online, rooms}));
    out.second = TPar::BuildFrame(SRV_LISTS, TPar::JoinParams({changed, RoomListing(4)}));
    return out;
}

// The plain way: the listing split with QString::split, the tree cleared and filled with one
// item per user under its gender's root, the roots expanded.
void PlainRefill(QTreeWidget* tree, const QString& listing)
{
    tree->clear();
    QTreeWidgetItem* roots[3];
    for (QTreeWidgetItem*& root : roots)
        root = new QTreeWidgetItem(tree);
    roots[0]->setText(0, "Couples");
    roots[1]->setText(0, "Female");
    roots[2]->setText(0, "Male");
    for (const QString& entry : listing.split("{ue}", Qt::SkipEmptyParts)) {
        const QStringList fields = entry.split("{u}");
        if (fields.size() < 4 || fields[0].isEmpty())
            continue;
        const int gender = fields[2].toInt();
        new QTreeWidgetItem(roots[gender == 0 || gender == 1 ? gender : 2], {fields[0]});
    }
    tree->expandAll();
}

TPar::ParamList ParamsOf(const QByteArray& frame)
{
    return TPar::SplitParams(TPar::ParseLine(frame).params);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    constexpr int batch = 60;

    const Listings listings = MakeListings();
    const QByteArray frames[2] = {listings.first, listings.second};

    // A member logged on as far as the trees go: the built assets, every third user a friend
    // plus friends who are offline, no server (the show's connect gives up at once).
    TestMember m;
    m.ctx.programDir = QStringLiteral(KIV_PROGRAM_DIR) + "/";
    m.ctx.timings.refreshMs = 3600 * 1000;
    m.storeLogon("alice", "alice-pw", "1111", 0);
    TfrmMain w(m.ctx);
    for (qsizetype i = 0; i < listings.names.size(); i += 3)
        w.AddFriend(listings.names[i]);
    for (int i = 0; i < 20; ++i)
        w.AddFriend(QString("away%1").arg(i));
    w.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents();
    w.ShowSessionState(SessionState::LoggedOn);
    w.PageControl1()->setCurrentWidget(w.OnTree());
    {
        const TPar::ParamList p = ParamsOf(frames[0]);
        w.LoadLists(p.at(0), p.at(1));
    }
    for (QTreeWidget* tree : {w.OnTree(), w.CamTree(), w.RoomTree(), w.FriendTree()})
        tree->expandAll();
    QCoreApplication::processEvents();

    QTreeWidget plain;
    plain.setHeaderHidden(true);
    plain.resize(w.OnTree()->size());
    plain.show();

    int turn = 0;
    const auto changing = [&](int) {
        const TPar::ParamList p = ParamsOf(frames[++turn % 2]);
        w.LoadLists(p.at(0), p.at(1));
    };
    const auto unchanged = [&](int) {
        const TPar::ParamList p = ParamsOf(frames[turn % 2]);
        w.LoadLists(p.at(0), p.at(1));
    };
    int plainTurn = 0;
    const auto reference = [&](int) {
        const TPar::ParamList p = ParamsOf(frames[++plainTurn % 2]);
        PlainRefill(&plain, p.at(0));
    };

    std::vector<double> changed, same, plainUs;
    // In turns, so that a busy moment of the machine falls on all alike, the trees and the
    // plain tree in the other order every other round so that neither always runs first; a
    // first batch warms.
    for (int r = -1; r < rounds; ++r) {
        double c = 0, p = 0;
        if (r % 2 == 0) {
            p = MicrosPerStep(reference, 0, batch);
            c = MicrosPerStep(changing, 0, batch);
        } else {
            c = MicrosPerStep(changing, 0, batch);
            p = MicrosPerStep(reference, 0, batch);
        }
        const double s = MicrosPerStep(unchanged, 0, batch);
        if (r < 0)
            continue;
        changed.push_back(c);
        same.push_back(s);
        plainUs.push_back(p);
    }
    const double changedUs = Median(changed), sameUs = Median(same), referenceUs = Median(plainUs);
    // The ratio is the median of the rounds' own ratios.
    const double ratio = MedianRatio(changed, plainUs);

    const auto childCount = [](const QTreeWidget* tree) {
        int n = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            n += tree->topLevelItem(i)->childCount();
        return n;
    };
    std::printf("frame: %lld bytes, %lld users, %d rooms, %d friends (%d online), %d cams\n",
                static_cast<long long>(listings.first.size()),
                static_cast<long long>(listings.names.size()), childCount(w.RoomTree()),
                childCount(w.FriendTree()), w.FriendTree()->topLevelItem(1)->childCount(),
                childCount(w.CamTree()));
    std::printf("online roots: %s, %s, %s (all roots expanded, the Online tab in view)\n",
                qPrintable(w.OnTree()->topLevelItem(0)->text(0)),
                qPrintable(w.OnTree()->topLevelItem(1)->text(0)),
                qPrintable(w.OnTree()->topLevelItem(2)->text(0)));
    std::printf("%d rounds of %d refreshes, medians, events let through after each; the ratio as "
                "the median of the rounds' ratios\n",
                rounds, batch);
    std::printf("plain QTreeWidget refill:            %7.1f us per refresh\n", referenceUs);
    std::printf("main window trees, listing changed:  %7.1f us per refresh\n", changedUs);
    std::printf("main window trees, listing the same: %7.1f us per refresh\n", sameUs);
    std::printf("goal: at most 0.5 of the plain refill (a changed listing)\n");
    std::printf("ratio trees/QTreeWidget: %.2f\n", ratio);
    return 0;
}
