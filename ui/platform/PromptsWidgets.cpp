/*
 * Implements each Prompts question with a modal Qt Widgets dialog, either run by exec() or shown
 * through a static QFileDialog, QInputDialog or QColorDialog helper. Each result becomes an
 * Answer, or an optional that is empty when the user cancels. Every prompt first builds a
 * CloseAfterPrompt on its parent, so a window that frees itself on close, and is closed while the
 * dialog's own event loop runs, is closed only after the dialog has returned. Boxes built here get
 * SetDialogFrame before they run. The helpers in the anonymous namespace translate between the
 * Prompts enums and Qt's.
 */
#include "ui/platform/PromptsWidgets.h"

#include "ui/platform/FontDialog.h"
#include "ui/platform/WindowFrame.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QMessageBox::Icon boxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::None:
        return QMessageBox::NoIcon;
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum's cases; such a box shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(Prompts::Buttons buttons)
{
    switch (buttons) {
    case Prompts::Buttons::Ok:
        return QMessageBox::Ok;
    case Prompts::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompts::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Prompts::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enum's cases; such a box offers just Ok.
    return QMessageBox::Ok;
}

// Escape and the close box give the box's refusing answer.
Prompts::Answer refusal(Prompts::Buttons buttons)
{
    switch (buttons) {
    case Prompts::Buttons::Ok:
        return Prompts::Answer::Ok;
    case Prompts::Buttons::YesNo:
        return Prompts::Answer::No;
    case Prompts::Buttons::OkCancel:
    case Prompts::Buttons::YesNoCancel:
        return Prompts::Answer::Cancel;
    }
    // Reached only for a value outside the enum's cases.
    return Prompts::Answer::Cancel;
}

// A window that frees itself when closed, and is closed while one of its prompts runs (its
// link lost, the program told to end), would be freed inside the prompt's event loop, taking
// the prompt with it, under the code that asked. Its close waits until the prompt is over.
class CloseAfterPrompt : public QObject
{
public:
    // Watches the parent's top-level window, and only when that window deletes itself on close;
    // with a null parent or any other window the guard does nothing.
    explicit CloseAfterPrompt(QWidget* parent)
    {
        QWidget* window = parent ? parent->window() : nullptr;
        if (window && window->testAttribute(Qt::WA_DeleteOnClose)) {
            m_window = window;
            window->installEventFilter(this);
        }
    }
    ~CloseAfterPrompt() override
    {
        // m_window is a QPointer, so a window freed some other way during the prompt leaves it
        // null and nothing is touched.
        if (!m_window)
            return;
        m_window->removeEventFilter(this);
        // Replays a close that was asked for during the prompt, now that the prompt's event loop
        // is over.
        if (m_closeWanted)
            m_window->close();
    }

protected:
    // Swallows every Close event the window gets while the guard lives: ignore() keeps Qt from
    // closing it, and returning true keeps the window from seeing it; only the fact that a close
    // was asked is kept.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        m_closeWanted = true;
        event->ignore();
        return true;
    }

private:
    QPointer<QWidget> m_window;
    bool m_closeWanted = false;
};

} // namespace

Prompts::Answer PromptsWidgets::message(QWidget* parent, const QString& caption,
                                        const QString& text, Icon icon, Buttons buttons)
{
    // The guard is made before the box, so it is destroyed after it: the delayed close runs only
    // once the box is gone.
    const CloseAfterPrompt guard(parent);
    QMessageBox box(boxIcon(icon), caption, text, boxButtons(buttons), parent);
    SetDialogFrame(&box);
    // Texts name users, rooms and files from the network: never markup. An address or a path
    // in a box can be copied from it.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // exec() returns the standard button that was pressed; any other value falls back to the box's
    // refusing answer.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return refusal(buttons);
    }
}

std::optional<QString> PromptsWidgets::input(QWidget* parent, const QString& caption,
                                             const QString& label, const QString& initial)
{
    const CloseAfterPrompt guard(parent);
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, label, QLineEdit::Normal, initial, &ok);
    // ok is false when the box is cancelled; an accepted empty text still comes back as an empty
    // string.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> PromptsWidgets::openFile(QWidget* parent, const QString& caption,
                                                const QString& folder, const QString& filter)
{
    const CloseAfterPrompt guard(parent);
    const QString file = QFileDialog::getOpenFileName(parent, caption, folder, filter);
    // The dialog returns an empty name when cancelled, so an empty result means no file.
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QStringList> PromptsWidgets::openFiles(QWidget* parent, const QString& caption,
                                                     const QString& folder, const QString& filter)
{
    const CloseAfterPrompt guard(parent);
    const QStringList files = QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    // An empty list is what the dialog returns when cancelled.
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

std::optional<QString> PromptsWidgets::saveFile(QWidget* parent, const QString& caption,
                                                const QString& folder, const QString& name,
                                                const QString& filter)
{
    const CloseAfterPrompt guard(parent);
    // With a name, the dialog starts on that name inside the folder (folder "docs", name "a.txt"
    // gives "docs/a.txt"); without one it opens on the folder alone.
    const QString start = name.isEmpty() ? folder : QDir(folder).filePath(name);
    const QString file = QFileDialog::getSaveFileName(parent, caption, start, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<Prompts::Font> PromptsWidgets::font(QWidget* parent, const Font& initial, int minSize,
                                                  int maxSize)
{
    const CloseAfterPrompt guard(parent);
    // The size bounds go to FontDialog as given.
    FontDialog dialog(initial, minSize, maxSize, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The chosen font is read only after the dialog was accepted.
    return dialog.Chosen();
}

std::optional<quint32> PromptsWidgets::color(QWidget* parent, quint32 initial)
{
    // Stored colours keep blue in the high byte: $00BBGGRR.
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF),
                       int((initial >> 16) & 0xFF));
    // The colour conversion above runs before the guard. For example, initial 0x00336699 gives red
    // 0x99, green 0x66 and blue 0x33.
    const CloseAfterPrompt guard(parent);
    const QColor chosen = QColorDialog::getColor(start, parent);
    // getColor returns an invalid colour when cancelled.
    if (!chosen.isValid())
        return std::nullopt;
    // Packs the choice back as $00BBGGRR; any alpha is dropped.
    return quint32(chosen.red()) | (quint32(chosen.green()) << 8) | (quint32(chosen.blue()) << 16);
}

std::optional<int> PromptsWidgets::choice(QWidget* parent, const QString& caption,
                                          const QString& label, const QStringList& items,
                                          int current)
{
    // An empty list returns nothing without showing a dialog.
    if (items.isEmpty())
        return std::nullopt;
    const CloseAfterPrompt guard(parent);
    QInputDialog dialog(parent);
    SetDialogFrame(&dialog);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    // A negative current index selects the first item. An index past the end makes items.value
    // give an empty text.
    dialog.setTextValue(items.value(std::max(0, current)));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The answer is mapped back by its text, so among duplicate items the first match wins: with
    // items {"a","b","a"}, picking the third gives 0.
    const int index = int(items.indexOf(dialog.textValue()));
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

std::optional<QList<int>> PromptsWidgets::settings(QWidget* parent, const QString& caption,
                                                   const QList<Setting>& settings)
{
    const CloseAfterPrompt guard(parent);
    QDialog dialog(parent);
    SetDialogFrame(&dialog);
    dialog.setWindowTitle(caption);
    // Every widget and layout is owned by the dialog and freed with it. The lambdas hold raw
    // pointers to them, which is why all values are read before this function returns.
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Each row reads its value and puts its default back.
    QList<std::function<int()>> values;
    QList<std::function<void()>> defaults;
    for (const Setting& setting : settings) {
        // A setting with choices becomes a combo box, and its value and standard are indexes into
        // those choices.
        if (!setting.choices.isEmpty()) {
            auto* combo = new QComboBox(&dialog);
            combo->addItems(setting.choices);
            combo->setCurrentIndex(setting.value);
            form->addRow(setting.name, combo);
            values << [combo] { return combo->currentIndex(); };
            defaults << [combo, standard = setting.standard] { combo->setCurrentIndex(standard); };
            continue;
        }
        // Any other setting becomes a slider beside a spin box, both with the setting's range.
        auto* row = new QHBoxLayout;
        auto* slider = new QSlider(Qt::Horizontal, &dialog);
        auto* number = new QSpinBox(&dialog);
        slider->setRange(setting.minimum, setting.maximum);
        number->setRange(setting.minimum, setting.maximum);
        slider->setMinimumWidth(160);
        slider->setValue(setting.value);
        number->setValue(setting.value);
        // These two connections keep the slider and the spin box in step; setValue emits
        // valueChanged only when the value changes, so they do not loop.
        QObject::connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
        QObject::connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        row->addWidget(slider, 1);
        row->addWidget(number);
        form->addRow(setting.name, row);
        values << [number] { return number->value(); };
        defaults << [number, standard = setting.standard] { number->setValue(standard); };
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* reset =
        buttons->addButton(QStringLiteral("Defaults"), QDialogButtonBox::ResetRole);
    // defaults is captured by reference; it lives as long as this function, which runs the dialog
    // and destroys it.
    QObject::connect(reset, &QPushButton::clicked, &dialog, [&defaults] {
        for (const auto& put : defaults)
            put();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QList<int> chosen;
    // One int per setting, in the order of the settings list.
    for (const auto& read : values)
        chosen << read();
    return chosen;
}
