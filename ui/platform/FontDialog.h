#pragma once

#include "platform/Prompts.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The font dialog: the installed fonts that write Latin text, the four styles a conversation
// carries (regular, italic, bold, both) and the sizes between the caller's limits, with a
// sample; no effects, since underline and strike-out travel nowhere. The colour is kept as
// given (the colour dialog changes it). The font in use stays offered even when this desktop lacks
// it, so that changing only the size does not change the face the partner is sent.
//   FontDialog dialog(initial, 8, 18, window);
//   if (dialog.exec() == QDialog::Accepted) use(dialog.Chosen());
class FontDialog : public QDialog
{
    Q_OBJECT
public:
    FontDialog(const Prompts::Font& initial, int minSize, int maxSize, QWidget* parent = nullptr);

    // What is chosen now; the size is within the limits.
    Prompts::Font Chosen() const;

    QListWidget* FontList = nullptr;
    QListWidget* StyleList = nullptr;
    QLineEdit* SizeEdit = nullptr; // any whole size within the limits may be typed
    QListWidget* SizeList = nullptr;
    QLabel* Sample = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    // The typed size, or 0 when it is not a whole number within the limits.
    int TypedSize() const;
    void SizeTyped();
    void Update();

    Prompts::Font m_initial;
    int m_minSize;
    int m_maxSize;
};
