// What the contact trees show on the screen is what Qt's own drawing shows: rows copied from
// pictures kept from earlier paints, and scroll bars left as they were when their range moved,
// against the same tree drawn the plain way.

#include "fakes/ScreenPixels.h"
#include "ui/platform/RowImageDelegate.h"
#include "ui/platform/SteadyScrollBar.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

QIcon Picture(QColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.drawEllipse(1, 2, 13, 12);
    return QIcon(pixmap);
}

enum class Background
{
    Plain,
    Coloured,
    AlternatingRows,
    Gradient
};

struct LookCase
{
    const char* name;
    Background background;
    bool copies; // some rows are copied from kept pictures
    bool draws;  // some rows are drawn afresh each time
};

void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two trees side by side in one window, set up alike: one draws with RowImageDelegate, the
// other the plain way. Neither takes the focus, so both draw the same states.
class TwoTrees : public ::testing::TestWithParam<LookCase>
{
protected:
    void SetUp() override
    {
        auto* layout = new QHBoxLayout(&window);
        for (QTreeWidget*& tree : trees) {
            tree = new QTreeWidget(&window);
            tree->setHeaderHidden(true);
            tree->setIndentation(19);
            tree->setIconSize(QSize(16, 16));
            tree->setUniformRowHeights(true);
            tree->setFocusPolicy(Qt::NoFocus);
            tree->setFixedSize(180, 260);
            if (GetParam().background == Background::AlternatingRows)
                tree->setAlternatingRowColors(true);
            if (GetParam().background == Background::Coloured) {
                QPalette palette = tree->palette();
                palette.setColor(QPalette::Base, QColor(255, 250, 215));
                tree->setPalette(palette);
            }
            if (GetParam().background == Background::Gradient) {
                QLinearGradient shade(0, 0, 0, 260);
                shade.setColorAt(0, QColor(250, 250, 235));
                shade.setColorAt(1, QColor(200, 220, 250));
                QPalette palette = tree->palette();
                palette.setBrush(QPalette::Base, shade);
                tree->setPalette(palette);
            }
            layout->addWidget(tree);
        }
        delegate = new RowImageDelegate(trees[0]);
        trees[0]->setItemDelegate(delegate);
        QFont bold = trees[0]->font();
        bold.setBold(true);
        for (QTreeWidget* tree : trees) {
            for (const char* caption : {"Couples (3)", "Female (40)"}) {
                auto* root = new QTreeWidgetItem(tree, QStringList(caption));
                root->setFont(0, bold);
                root->setIcon(0, Picture(Qt::darkCyan));
            }
            for (int i = 0; i < 3; ++i)
                new QTreeWidgetItem(tree->topLevelItem(0), {QString("couple%1").arg(i)});
            for (int i = 0; i < 40; ++i) {
                auto* child =
                    new QTreeWidgetItem(tree->topLevelItem(1), {QString("member_%1").arg(i * 37)});
                child->setIcon(0, Picture(i % 2 ? Qt::red : Qt::darkGreen));
            }
            tree->expandAll();
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        LetPaintsRun();
    }

    void ExpectSamePixels(const char* when)
    {
        const QImage cached = OnScreen(trees[0]->viewport());
        const QImage plain = OnScreen(trees[1]->viewport());
        const int differ = DifferentPixels(cached, plain);
        EXPECT_EQ(differ, 0) << when << ": " << differ << " of " << plain.width() * plain.height()
                             << " pixels differ";
    }

    QWidget window;
    QTreeWidget* trees[2] = {};
    RowImageDelegate* delegate = nullptr;
};

TEST_P(TwoTrees, CopiedRowsShowWhatFreshlyDrawnRowsShow)
{
    ExpectSamePixels("the first paint");
    const struct
    {
        const char* name;
        std::function<void(QTreeWidget*)> change;
    } steps[] = {
        {"a row put in above the others",
         [](QTreeWidget* t) {
             t->topLevelItem(1)->insertChild(0, new QTreeWidgetItem({"aaron"}));
         }},
        {"a row taken out", [](QTreeWidget* t) { delete t->topLevelItem(1)->takeChild(2); }},
        {"a caption changed",
         [](QTreeWidget* t) { t->topLevelItem(0)->setText(0, "Couples (4)"); }},
        {"a picture changed",
         [](QTreeWidget* t) { t->topLevelItem(1)->child(3)->setIcon(0, Picture(Qt::blue)); }},
        {"a picture taken away",
         [](QTreeWidget* t) { t->topLevelItem(1)->child(4)->setIcon(0, QIcon()); }},
        {"a row in bold",
         [](QTreeWidget* t) {
             QFont bold = t->font();
             bold.setBold(true);
             t->topLevelItem(1)->child(2)->setFont(0, bold);
         }},
        {"a row selected", [](QTreeWidget* t) { t->setCurrentItem(t->topLevelItem(1)->child(1)); }},
        {"the selection moved",
         [](QTreeWidget* t) { t->setCurrentItem(t->topLevelItem(1)->child(5)); }},
        {"the selection gone",
         [](QTreeWidget* t) {
             t->clearSelection();
             t->setCurrentItem(nullptr);
         }},
        {"narrower, the long captions cut",
         [](QTreeWidget* t) {
             t->topLevelItem(1)->child(6)->setText(0, "a_member_with_a_very_long_name_indeed");
             t->setFixedWidth(120);
         }},
        {"wider again", [](QTreeWidget* t) { t->setFixedWidth(200); }},
        {"scrolled down", [](QTreeWidget* t) { t->verticalScrollBar()->setValue(7); }},
        {"a root closed", [](QTreeWidget* t) { t->topLevelItem(0)->setExpanded(false); }},
        {"disabled", [](QTreeWidget* t) { t->setEnabled(false); }},
    };
    for (const auto& step : steps) {
        for (QTreeWidget* tree : trees)
            step.change(tree);
        LetPaintsRun();
        ExpectSamePixels(step.name);
    }

    const RowImageDelegate::Counts counts = delegate->counts();
    if (GetParam().copies) {
        EXPECT_GT(counts.copied, 0);
        EXPECT_GT(counts.kept, 0);
    } else {
        EXPECT_EQ(counts.copied + counts.kept, 0);
    }
    if (GetParam().draws)
        EXPECT_GT(counts.direct, 0);
    else
        EXPECT_EQ(counts.direct, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backgrounds, TwoTrees,
    // Alternating rows: the rows on the plain base are copied, the others drawn.
    ::testing::Values(LookCase{"plain", Background::Plain, true, false},
                      LookCase{"coloured", Background::Coloured, true, false},
                      LookCase{"alternating_rows", Background::AlternatingRows, true, true},
                      LookCase{"gradient", Background::Gradient, false, true}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

// The pictures kept stay within the bound given, the least recently drawn going first.
TEST(RowImageDelegate, KeepsNoMorePicturesThanItsBoundHolds)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    tree.resize(200, 300);
    auto* delegate = new RowImageDelegate(&tree, 64);
    tree.setItemDelegate(delegate);
    for (int i = 0; i < 200; ++i)
        new QTreeWidgetItem(&tree, {QString("row %1").arg(i)});
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    for (int value = 0; value <= tree.verticalScrollBar()->maximum(); value += 10) {
        tree.verticalScrollBar()->setValue(value);
        LetPaintsRun();
    }
    EXPECT_GT(delegate->counts().kept, 40);
    EXPECT_GT(delegate->keptPictures(), 0);
    EXPECT_LT(delegate->keptPictures(), 40);
    EXPECT_LE(delegate->keptKilobytes(), 64);
}

// A list that gains or loses a row among hundreds keeps its scroll bar as it was drawn, and
// what the screen shows of it is what a fresh paint shows, also when the handle does move.
TEST(SteadyScrollBar, ATreeGainingRowsShowsTheBarAFreshPaintShows)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    auto* bar = new SteadyScrollBar(Qt::Vertical, &tree);
    tree.setVerticalScrollBar(bar);
    tree.resize(180, 260);
    for (int i = 0; i < 300; ++i)
        new QTreeWidgetItem(&tree, {QString("row %1").arg(i)});
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    LetPaintsRun();
    ASSERT_TRUE(bar->isVisible());

    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);

    const auto expectFresh = [&](const std::string& when) {
        const QImage screen = OnScreen(bar);
        const QImage fresh = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int differ = DifferentPixels(screen, fresh);
        EXPECT_EQ(differ, 0) << when << ": " << differ << " of " << fresh.width() * fresh.height()
                             << " pixels differ";
    };

    // One row more, one row fewer: the handle keeps its pixels.
    new QTreeWidgetItem(&tree, {QString("one more")});
    LetPaintsRun();
    delete tree.takeTopLevelItem(0);
    LetPaintsRun();
    EXPECT_EQ(counter.paints, 0);
    expectFresh("a row more and one fewer");

    // Most rows gone: the handle grows, and the bar is drawn again.
    while (tree.topLevelItemCount() > 20)
        delete tree.takeTopLevelItem(0);
    LetPaintsRun();
    EXPECT_GT(counter.paints, 0);
    expectFresh("most rows gone");

    // At the end of the list, a row fewer moves the handle to the new end.
    tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    LetPaintsRun();
    delete tree.takeTopLevelItem(0);
    LetPaintsRun();
    expectFresh("a row fewer at the end");
}

} // namespace
