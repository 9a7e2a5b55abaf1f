#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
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
