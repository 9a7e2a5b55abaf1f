#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The frame every wizard of the program shares: a banner panel on the left, pages without
// tabs, a line, and "<< Back", "Next >>" and "Cancel" at the bottom right.
struct WizardFrame
{
    QLabel* ImgLogo = nullptr;
    QStackedWidget* PageC = nullptr;
    QPushButton* ButBack = nullptr;
    QPushButton* Button1 = nullptr; // "Next >>" / "Finish"
    QPushButton* Button2 = nullptr; // "Cancel"
};

// The hint at the foot of a page that leads on to another.
extern const QString WizardNextHint;

// Builds the frame into `dialog` at a fixed client size; the banner shows `picture` (scaled to
// the panel's width) on `panel`, plain when the picture cannot be read.
WizardFrame BuildWizardFrame(QDialog* dialog, QSize size, const QString& picture,
                             const QColor& panel);
// A plain text that wraps, aligned to the top left.
QLabel* MakeWizardText(const QString& text, QWidget* parent);
// Lays out `page` with its texts at the top; the caller adds what follows.
QVBoxLayout* WizardPageLayout(QWidget* page, const QStringList& texts);
// A new page of `pages` laid out as WizardPageLayout does; its column, for what follows.
QVBoxLayout* AddWizardPageLayout(QStackedWidget* pages, const QStringList& texts);
// Ends a page's column: the height left over, then the hint at the foot.
void EndWizardPage(QVBoxLayout* column, const QString& hint);
// Lays out `page`: its texts, its control (may be null), and the hint at the bottom.
void FillWizardPage(QWidget* page, const QStringList& texts, QWidget* control, const QString& hint);
// A new page of `pages`, filled as FillWizardPage does.
QWidget* AddWizardPage(QStackedWidget* pages, const QStringList& texts, QWidget* control,
                       const QString& hint);
// A button that Enter in an edit does not press.
QPushButton* MakeWizardButton(const QString& name, const QString& caption, QWidget* parent);
