/*
 * Builds the parts of a wizard window: a banner label on a solid panel, plain word-wrapped texts,
 * and buttons that are never auto-default. MakeWizardFrame combines them. It gives the dialog a
 * fixed size and a margin-free row with the banner from MakeWizardBanner on the left and a right
 * column on the right. That column holds the stacked pages, and the caller adds the buttons below
 * them through frame.right.
 */
#include "ui/platform/WizardParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

QLabel* MakeWizardBanner(const QString& pictureFile, const QColor& background, int width,
                         QWidget* parent)
{
    auto* banner = new QLabel(parent);
    banner->setFixedWidth(width);
    banner->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Without auto-fill the label does not paint its Window colour, so the background set below
    // would never show.
    banner->setAutoFillBackground(true);
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, background);
    banner->setPalette(palette);
    const QPixmap picture(pictureFile);
    // A missing or unreadable file gives a null pixmap, which leaves the panel plain.
    // scaledToWidth keeps the aspect ratio, so a 262 by 400 picture in a 131-wide banner becomes
    // 131 by 200. A narrower picture is never enlarged.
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

WizardFrame MakeWizardFrame(QWidget* dialog, int width, int height, const QString& pictureFile,
                            const QColor& background, int bannerWidth)
{
    dialog->setFixedSize(width, height);
    auto* root = new QHBoxLayout(dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    WizardFrame frame;
    frame.banner = MakeWizardBanner(pictureFile, background, bannerWidth, dialog);
    frame.banner->setObjectName(QStringLiteral("ImgLogo"));
    root->addWidget(frame.banner);
    frame.right = new QVBoxLayout;
    frame.right->setContentsMargins(0, 0, 8, 8);
    frame.right->setSpacing(6);
    // Stretch 1 gives the right column all the width the fixed-width banner leaves.
    root->addLayout(frame.right, 1);
    frame.pages = new QStackedWidget(dialog);
    frame.pages->setObjectName(QStringLiteral("PageC"));
    // Stretch 1 lets the pages take the height that the caller's buttons, added to the column
    // later, do not need.
    frame.right->addWidget(frame.pages, 1);
    return frame;
}
