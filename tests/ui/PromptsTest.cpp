// The real prompts over a window that frees itself when closed: a close that arrives while
// one of its prompts is open (a link lost, the program told to end) must not free the window,
// and the prompt with it, under the code that asked.

#include "fakes/TestMain.h"
#include "ui/platform/FontDialog.h"
#include "ui/platform/PromptsWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

class SelfFreeingWindow : public QWidget
{
public:
    SelfFreeingWindow() { setAttribute(Qt::WA_DeleteOnClose); }
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->accept();
    }
};

// Closes `window` while the prompt is open, then answers the prompt with `answer`.
void CloseThenAnswer(QWidget* window, std::function<void(QWidget*)> answer)
{
    QTimer::singleShot(20, [window, answer] {
        ASSERT_TRUE(QApplication::activeModalWidget());
        window->close();
        QTimer::singleShot(20, [answer] {
            QWidget* prompt = QApplication::activeModalWidget();
            ASSERT_TRUE(prompt) << "the prompt went with its window";
            answer(prompt);
        });
    });
}

struct PromptCase
{
    const char* name;
    // Opens the prompt over the window; true when it gave the answer the case gave it.
    std::function<bool(PromptsWidgets&, QWidget*)> ask;
    std::function<void(QWidget*)> answer;
};

class ClosedDuringPrompt : public ::testing::TestWithParam<PromptCase>
{
};

TEST_P(ClosedDuringPrompt, WindowClosesOnceThePromptIsAnswered)
{
    auto* window = new SelfFreeingWindow;
    window->show();
    QPointer<SelfFreeingWindow> alive(window);
    PromptsWidgets prompts;

    CloseThenAnswer(window, GetParam().answer);
    EXPECT_TRUE(GetParam().ask(prompts, window));

    // The code that asked still has its window; the close it was sent has been done.
    ASSERT_TRUE(alive);
    EXPECT_EQ(window->closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, ClosedDuringPrompt,
    ::testing::Values(
        PromptCase{"message",
                   [](PromptsWidgets& prompts, QWidget* window) {
                       return prompts.message(window, "Voice", "One voice chat at a time",
                                              Prompts::Icon::Question,
                                              Prompts::Buttons::YesNo) == Prompts::Answer::Yes;
                   },
                   [](QWidget* prompt) {
                       auto* box = qobject_cast<QMessageBox*>(prompt);
                       ASSERT_TRUE(box);
                       box->button(QMessageBox::Yes)->click();
                   }},
        PromptCase{"input",
                   [](PromptsWidgets& prompts, QWidget* window) {
                       return prompts.input(window, "Room", "Name", "") == QString("lounge");
                   },
                   [](QWidget* prompt) {
                       auto* dialog = qobject_cast<QInputDialog*>(prompt);
                       ASSERT_TRUE(dialog);
                       dialog->setTextValue("lounge");
                       dialog->accept();
                   }},
        PromptCase{
            "choice",
            [](PromptsWidgets& prompts, QWidget* window) {
                return prompts.choice(window, "Video Format", "Format", {"small", "large"}, 0) == 1;
            },
            [](QWidget* prompt) {
                auto* dialog = qobject_cast<QInputDialog*>(prompt);
                ASSERT_TRUE(dialog);
                dialog->setTextValue("large");
                dialog->accept();
            }},
        PromptCase{"settings",
                   [](PromptsWidgets& prompts, QWidget* window) {
                       return prompts.settings(window, "Device Options",
                                               {{"Zoom", 100, 400, 100, 100, {}}}) ==
                              QList<int>{250};
                   },
                   [](QWidget* prompt) {
                       auto* number = prompt->findChild<QSpinBox*>();
                       ASSERT_TRUE(number);
                       number->setValue(250);
                       qobject_cast<QDialog*>(prompt)->accept();
                   }}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// Box texts name users, rooms and files from the network: one that looks like markup is shown
// as it is, never read as a picture from the member's disk.
TEST(PromptsWidgets, BoxShowsItsTextAsText)
{
    const QString text = QStringLiteral("The User: <img src=\"/nonexistent.png\" width=400 "
                                        "height=300> has gone offline.");
    int labelHeight = -1;
    QString shown;
    QTimer::singleShot(20, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown = label->text();
            labelHeight = label->sizeHint().height();
        }
        box->button(QMessageBox::Ok)->click();
    });
    PromptsWidgets prompts;
    prompts.message(nullptr, "Offline", text, Prompts::Icon::Information, Prompts::Buttons::Ok);
    EXPECT_EQ(shown, text);
    EXPECT_GT(labelHeight, 0);
    EXPECT_LT(labelHeight, 100);
}

struct FontLimits
{
    int minSize;
    int maxSize;
    QStringList sizes; // listed; any other whole size within the limits may be typed
    QString typedOutside;
    QString typedInside;
};

// The real font dialog: only the sizes within the caller's limits, the four styles a
// conversation carries and no effects; what is chosen comes back as chosen, the colour kept.
TEST(PromptsWidgets, FontDialogOffersOnlyTheSizesAndStylesThatTravel)
{
    const FontLimits cases[] = {
        {8, 18, {"8", "9", "10", "11", "12", "14", "16", "18"}, "24", "13"},
        {1,
         72,
         {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28",
          "36", "48", "72"},
         "73",
         "1"},
    };
    for (const FontLimits& c : cases) {
        SCOPED_TRACE(c.maxSize);
        Prompts::Font initial;
        initial.face = "Verdana";
        initial.color = 0x000000FF;
        initial.size = 10;
        initial.bold = false;
        initial.italic = true;
        QStringList sizes, styles, checks;
        QString face, style, size;
        bool okWithOutside = true, okWithInside = false;
        QTimer::singleShot(20, [&] {
            auto* dialog = qobject_cast<FontDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            for (int i = 0; i < dialog->SizeList->count(); ++i)
                sizes << dialog->SizeList->item(i)->text();
            for (int i = 0; i < dialog->StyleList->count(); ++i)
                styles << dialog->StyleList->item(i)->text();
            for (const QCheckBox* box : dialog->findChildren<QCheckBox*>())
                checks << box->text();
            face = dialog->FontList->currentItem()->text();
            style = dialog->StyleList->currentItem()->text();
            size = dialog->SizeEdit->text();
            QPushButton* ok = dialog->Buttons->button(QDialogButtonBox::Ok);
            dialog->SizeEdit->setText(c.typedOutside);
            okWithOutside = ok->isEnabled();
            dialog->SizeList->setCurrentRow(dialog->SizeList->count() - 1);
            dialog->StyleList->setCurrentRow(3);
            dialog->SizeEdit->setText(c.typedInside);
            okWithInside = ok->isEnabled();
            ok->click();
        });
        PromptsWidgets prompts;
        const std::optional<Prompts::Font> chosen =
            prompts.font(nullptr, initial, c.minSize, c.maxSize);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(styles, (QStringList{"Regular", "Italic", "Bold", "Bold Italic"}));
        EXPECT_TRUE(checks.isEmpty()) << checks.join(", ").toStdString();
        // The font in use is offered, installed or not.
        EXPECT_EQ(face, "Verdana");
        EXPECT_EQ(style, "Italic");
        EXPECT_EQ(size, "10");
        EXPECT_FALSE(okWithOutside);
        EXPECT_TRUE(okWithInside);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->face, "Verdana");
        EXPECT_EQ(chosen->size, c.typedInside.toInt());
        EXPECT_TRUE(chosen->bold);
        EXPECT_TRUE(chosen->italic);
        EXPECT_EQ(chosen->color, 0x000000FFu);
    }
}

TEST(PromptsWidgets, FontDialogCancelledGivesNothing)
{
    QTimer::singleShot(20, [] {
        auto* dialog = qobject_cast<FontDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->Buttons->button(QDialogButtonBox::Cancel)->click();
    });
    PromptsWidgets prompts;
    EXPECT_FALSE(prompts.font(nullptr, Prompts::Font{"Verdana", 0, 12, true, false}, 8, 18));
}

// The real settings dialog: a slider with its number for each range, a list for each set of
// choices, each at its value; the slider and the number move together, "Defaults" puts every
// row back to its default, and OK gives the values in their order. Cancel gives nothing.
TEST(PromptsWidgets, SettingsDialogShowsEachValueAndPutsBackTheDefaults)
{
    const QList<Prompts::Setting> settings = {
        {"Brightness", -100, 100, 35, 0, {}},
        {"White balance", 0, 0, 2, 0, {"Auto", "Sunlight", "Cloudy"}},
        {"Contrast", 0, 200, 150, 100, {}},
    };
    struct Step
    {
        const char* name;
        std::function<void(QWidget*)> act;
        std::optional<QList<int>> chosen;
    };
    const Step steps[] = {
        {"as shown", [](QWidget*) {}, QList<int>{35, 2, 150}},
        {"slider moved",
         [](QWidget* dialog) { dialog->findChildren<QSlider*>().value(1)->setValue(20); },
         QList<int>{35, 2, 20}},
        {"defaults",
         [](QWidget* dialog) {
             for (QPushButton* button : dialog->findChildren<QPushButton*>())
                 if (button->text() == "Defaults")
                     button->click();
         },
         QList<int>{0, 0, 100}},
        {"cancelled", [](QWidget*) {}, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QStringList shown;
        QTimer::singleShot(20, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Device Options");
            for (const QSpinBox* number : dialog->findChildren<QSpinBox*>())
                shown << QString::number(number->value());
            for (const QComboBox* list : dialog->findChildren<QComboBox*>())
                shown << list->currentText();
            step.act(dialog);
            if (step.chosen)
                dialog->accept();
            else
                dialog->reject();
        });
        PromptsWidgets prompts;
        EXPECT_EQ(prompts.settings(nullptr, "Device Options", settings), step.chosen);
        EXPECT_EQ(shown, (QStringList{"35", "150", "Cloudy"}));
    }
}

TEST(ClosedDuringPrompt, AfterAPromptTheWindowClosesAtOnce)
{
    auto* window = new SelfFreeingWindow;
    window->show();
    QPointer<SelfFreeingWindow> alive(window);
    PromptsWidgets prompts;
    QTimer::singleShot(20, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        box->button(QMessageBox::Ok)->click();
    });
    prompts.message(window, "Cam", "No Cam Device", Prompts::Icon::Error, Prompts::Buttons::Ok);
    EXPECT_EQ(window->closes, 0);

    EXPECT_TRUE(window->close());
    EXPECT_EQ(window->closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

} // namespace

KIV_TEST_MAIN(QApplication)
