#include "ui/platform/WizardParts.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

QLabel* MakeWizardBanner(const QString& pictureFile, const QColor& background, int width,
                         QWidget* parent)
{
    auto* banner = new QLabel(parent);
    banner->setFixedWidth(width);
    banner->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    banner->setAutoFillBackground(true);
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, background);
    banner->setPalette(palette);
    const QPixmap picture(pictureFile);
    if (!picture.isNull())
        banner->setPixmap(picture.width() > width
                              ? picture.scaledToWidth(width, Qt::SmoothTransformation)
                              : picture);
    return banner;
}

QLabel* MakeWizardText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakeWizardButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Enter in an edit must not press whichever button last had the focus.
    button->setAutoDefault(false);
    return button;
}
