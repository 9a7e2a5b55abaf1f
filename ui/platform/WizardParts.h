#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// What the program's wizards share: the banner picture on the left, wrapped page texts, and
// buttons that Enter in an edit never presses.

// A panel `width` wide in `background` with the picture of `pictureFile` at its top, cut to
// the width; without the picture the panel stays plain.
QLabel* MakeWizardBanner(const QString& pictureFile, const QColor& background, int width,
                         QWidget* parent);
// A plain text that wraps, aligned to the top left.
QLabel* MakeWizardText(const QString& text, QWidget* parent);
QPushButton* MakeWizardButton(const QString& name, const QString& caption, QWidget* parent);

// A wizard's frame on `dialog`, of that fixed size: the banner on the left, and on the right
// the pages (named "PageC") above the room for the buttons.
struct WizardFrame
{
    QLabel* banner = nullptr;
    QVBoxLayout* right = nullptr;
    QStackedWidget* pages = nullptr;
};
WizardFrame MakeWizardFrame(QWidget* dialog, int width, int height, const QString& pictureFile,
                            const QColor& background, int bannerWidth);
