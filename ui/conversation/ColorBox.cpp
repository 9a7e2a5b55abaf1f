/*
 * Builds a colour drop-down whose entry 0 is a custom colour and whose other entries are the named
 * colours, each item holding its TColor as data. Changing the entry emits colorChanged. Activating
 * entry 0 asks the prompts for a colour and stores the result in that entry. SetSelected picks a
 * matching named entry, else fills the custom entry, without emitting.
 */
#include "ui/conversation/ColorBox.h"

#include "platform/Prompts.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kCustomIndex = 0;
const QSize kSwatch(16, 12);

QIcon swatch(TColor color)
{
    QPixmap picture(kSwatch);
    picture.fill(QColor::fromRgb(ColorToRgb(color)));
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    // The rectangle runs to size minus one so the pen's one-pixel outline stays inside the pixmap.
    painter.drawRect(0, 0, kSwatch.width() - 1, kSwatch.height() - 1);
    return QIcon(picture);
}

} // namespace

TColorBox::TColorBox(Prompts* prompts, QWidget* parent) : QComboBox(parent), m_prompts(prompts)
{
    setIconSize(kSwatch);
    addItem(swatch(clBlack), QStringLiteral("Custom..."), QVariant::fromValue(clBlack));
    // Plain, extended and system colours; clNone and clDefault are no colour to draw.
    for (const ColorName& n : ColorNames()) {
        if (n.value == clNone || n.value == clDefault)
            continue;
        addItem(swatch(n.value), ReadableName(QString::fromLatin1(n.name)),
                QVariant::fromValue(n.value));
    }
    connect(this, &QComboBox::currentIndexChanged, this,
            [this](int) { emit colorChanged(Selected()); });
    // activated fires even when the same entry is chosen again, so picking Custom a second time
    // reopens the dialog.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index == kCustomIndex)
            PickCustom();
    });
}

QString TColorBox::ReadableName(const QString& colorName)
{
    const QString bare = colorName.startsWith(QLatin1String("cl")) ? colorName.mid(2) : colorName;
    QString words;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        const QChar c = bare[i];
        // "MoneyGreen": 'G' follows lowercase 'y', so a space goes before it, giving "Money
        // Green".
        if (i > 0 && c.isUpper()) {
            const QChar before = bare[i - 1];
            const bool nextLower = i + 1 < bare.size() && bare[i + 1].isLower();
            // "BtnFace" → "Btn Face", "3DDkShadow" → "3D Dk Shadow".
            if (before.isLower() || (before.isUpper() && nextLower))
                words += u' ';
        }
        words += c;
    }
    return words;
}

TColor TColorBox::Selected() const
{
    // An empty list (index -1) reads the custom entry.
    const int index = currentIndex() < 0 ? kCustomIndex : currentIndex();
    return itemData(index).value<TColor>();
}

void TColorBox::SetSelected(TColor color)
{
    const QSignalBlocker quiet(this);
    // Starting after the custom entry makes a colour that also has a name select its named entry.
    for (int i = kCustomIndex + 1; i < count(); ++i) {
        if (itemData(i).value<TColor>() == color) {
            setCurrentIndex(i);
            return;
        }
    }
    SetCustom(color);
    setCurrentIndex(kCustomIndex);
}

void TColorBox::SetCustom(TColor color)
{
    setItemData(kCustomIndex, QVariant::fromValue(color));
    setItemIcon(kCustomIndex, swatch(color));
}

void TColorBox::PickCustom()
{
    if (!m_prompts)
        return;
    // A system colour starts as what it draws.
    const std::optional<quint32> chosen =
        m_prompts->color(window(), ColorFromRgb(ColorToRgb(Selected())));
    if (!chosen)
        return;
    SetCustom(TColor(*chosen));
    // The index may not change when Custom was already selected, so the signal is emitted here.
    emit colorChanged(Selected());
}
