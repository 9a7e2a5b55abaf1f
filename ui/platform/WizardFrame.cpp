#include "ui/platform/WizardFrame.h"

#include "ui/platform/KnownPictures.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int BannerWidth = 131;

// A paragraph of a wizard page. Layouts ask a word-wrapped label for its height several times
// while a page is laid out, at two or three widths in turn, and QLabel lays the whole text out
// anew for each answer; the answers are kept for the text and font they were given for.
class WrappedText : public QLabel
{
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (text() != m_text) {
            m_text = text();
            m_heights.clear();
        }
        for (const auto& [known, height] : m_heights) {
            if (known == width)
                return height;
        }
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() == MaxKept)
            m_heights.removeFirst();
        m_heights.append({width, height});
        return height;
    }

    // The page is as wide as the fixed dialog lets it be and the paragraph takes that width:
    // QLabel's own hints would lay the whole text out five more times, at widths the page
    // never has, for a window that is never resized.
    QSize sizeHint() const override
    {
        const int width = HintChars * fontMetrics().averageCharWidth();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {fontMetrics().averageCharWidth() + margins.left() + margins.right(),
                fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ContentsRectChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    static constexpr int MaxKept = 4;
    static constexpr int HintChars = 60;
    mutable QList<std::pair<int, int>> m_heights; // width, height
    mutable QString m_text;
};

} // namespace

const QString WizardNextHint = QStringLiteral("Click \"Next\" to continue...");

QLabel* MakeWizardText(const QString& text, QWidget* parent)
{
    auto* label = new WrappedText(text, parent);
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

QVBoxLayout* WizardPageLayout(QWidget* page, const QStringList& texts)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(10);
    for (const QString& text : texts)
        layout->addWidget(MakeWizardText(text, page));
    return layout;
}

QVBoxLayout* AddWizardPageLayout(QStackedWidget* pages, const QStringList& texts)
{
    auto* page = new QWidget(pages);
    pages->addWidget(page);
    return WizardPageLayout(page, texts);
}

void EndWizardPage(QVBoxLayout* column, const QString& hint)
{
    column->addStretch(1);
    column->addWidget(MakeWizardText(hint, column->parentWidget()));
}

void FillWizardPage(QWidget* page, const QStringList& texts, QWidget* control, const QString& hint)
{
    QVBoxLayout* layout = WizardPageLayout(page, texts);
    if (control) {
        control->setParent(page);
        layout->addWidget(control, 0, Qt::AlignLeft);
    }
    EndWizardPage(layout, hint);
}

QWidget* AddWizardPage(QStackedWidget* pages, const QStringList& texts, QWidget* control,
                       const QString& hint)
{
    auto* page = new QWidget(pages);
    FillWizardPage(page, texts, control, hint);
    pages->addWidget(page);
    return page;
}

WizardFrame BuildWizardFrame(QDialog* dialog, QSize size, const QString& picture,
                             const QColor& panel)
{
    WizardFrame f;
    dialog->setFixedSize(size);

    auto* root = new QHBoxLayout(dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    f.ImgLogo = new QLabel(dialog);
    f.ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    f.ImgLogo->setFixedWidth(BannerWidth);
    f.ImgLogo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    f.ImgLogo->setAutoFillBackground(true);
    QPalette banner = f.ImgLogo->palette();
    banner.setColor(QPalette::Window, panel);
    f.ImgLogo->setPalette(banner);
    const QPixmap logo = KnownPixmap(picture);
    if (!logo.isNull())
        f.ImgLogo->setPixmap(logo.width() > BannerWidth
                                 ? logo.scaledToWidth(BannerWidth, Qt::SmoothTransformation)
                                 : logo);
    root->addWidget(f.ImgLogo);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 8, 8);
    right->setSpacing(6);
    root->addLayout(right, 1);

    f.PageC = new QStackedWidget(dialog);
    f.PageC->setObjectName(QStringLiteral("PageC"));
    f.PageC->setFocusPolicy(Qt::NoFocus);
    right->addWidget(f.PageC, 1);

    auto* line = new QFrame(dialog);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    right->addWidget(line);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    f.ButBack = MakeWizardButton(QStringLiteral("ButBack"), QStringLiteral("<< Back"), dialog);
    f.Button1 = MakeWizardButton(QStringLiteral("Button1"), QStringLiteral("Next >>"), dialog);
    f.Button2 = MakeWizardButton(QStringLiteral("Button2"), QStringLiteral("Cancel"), dialog);
    // No default button: Enter presses nothing, a member typing into a page moves on by the
    // button only (Esc is Cancel's, as in every dialog).
    buttons->addWidget(f.ButBack);
    buttons->addWidget(f.Button1);
    buttons->addSpacing(12);
    buttons->addWidget(f.Button2);
    right->addLayout(buttons);
    return f;
}
