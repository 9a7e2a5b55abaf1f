/*
 * A font picker with lists of Latin font families, four styles, and the standard sizes within the
 * caller's limits, plus a field for a typed size and a live sample. Every change of row or typed
 * text runs Update, which enables OK only when a face, a style and an in-range whole size are all
 * chosen, and redraws the sample from Chosen. Chosen starts from the initial font, so fields the
 * dialog never sets are carried through unchanged. The size list and the size field follow each
 * other: a picked row fills the field, and typed text selects the matching row.
 */
#include "ui/platform/FontDialog.h"

#include "ui/platform/WindowFrame.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One row of StyleList: its text and the two flags it sets.
struct Style
{
    const char* name;
    bool bold;
    bool italic;
};

// In the order the desktop's own font dialogs list them.
constexpr Style Styles[] = {{"Regular", false, false},
                            {"Italic", false, true},
                            {"Bold", true, false},
                            {"Bold Italic", true, true}};

// Installed families that can write Latin text, without private families, in alphabetical order
// regardless of letter case.
QStringList LatinFamilies()
{
    QStringList families;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        if (!QFontDatabase::isPrivateFamily(family))
            families << family;
    }
    std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return families;
}

QListWidget* MakeList(QWidget* parent, const QString& name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// The row whose text is `text`, letter case ignored; -1 when none.
int RowOf(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// Limits given backwards are swapped: (18, 8) gives the range 8 to 18.
FontDialog::FontDialog(const Prompts::Font& initial, int minSize, int maxSize, QWidget* parent)
    : QDialog(parent), m_initial(initial), m_minSize(std::min(minSize, maxSize)),
      m_maxSize(std::max(minSize, maxSize))
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Font"));
    SetDialogFrame(this);

    FontList = MakeList(this, QStringLiteral("FontList"));
    const QStringList families = LatinFamilies();
    FontList->addItems(families);
    // A face that is not installed goes at the top, so it stays selected and is returned
    // unchanged.
    if (!initial.face.isEmpty() && RowOf(FontList, initial.face) < 0)
        FontList->insertItem(0, initial.face);
    // An empty or unmatched face selects row 0; with no families at all, there is no current item
    // and OK stays off.
    FontList->setCurrentRow(std::max(0, RowOf(FontList, initial.face)));

    StyleList = MakeList(this, QStringLiteral("StyleList"));
    for (const Style& style : Styles)
        StyleList->addItem(QString::fromLatin1(style.name));
    // Matches the order of Styles: bold without italic gives 1*2+0 = 2, "Bold".
    StyleList->setCurrentRow(int(initial.bold) * 2 + int(initial.italic));

    SizeEdit = new QLineEdit(this);
    SizeEdit->setObjectName(QStringLiteral("SizeEdit"));
    SizeEdit->setMaxLength(3);
    SizeList = MakeList(this, QStringLiteral("SizeList"));
    // Only the font database's standard sizes that lie within the limits are listed.
    for (const int size : QFontDatabase::standardSizes()) {
        if (size >= m_minSize && size <= m_maxSize)
            SizeList->addItem(QString::number(size));
    }
    // An initial size outside the limits is clamped: 40 with limits 8 to 18 shows 18.
    SizeEdit->setText(QString::number(std::clamp(initial.size, m_minSize, m_maxSize)));
    // A size that is not in the list, such as 13, gives -1, so no row is selected.
    SizeList->setCurrentRow(RowOf(SizeList, SizeEdit->text()));

    auto* sampleBox = new QGroupBox(QStringLiteral("Sample"), this);
    Sample = new QLabel(QStringLiteral("AaBbYyZz"), sampleBox);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setMinimumHeight(48);
    (new QVBoxLayout(sampleBox))->addWidget(Sample);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Font:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Font style:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Size:"), this), 0, 2);
    grid->addWidget(FontList, 1, 0, 2, 1);
    grid->addWidget(StyleList, 1, 1, 2, 1);
    grid->addWidget(SizeEdit, 1, 2);
    grid->addWidget(SizeList, 2, 2);
    grid->addWidget(sampleBox, 3, 0, 1, 3);
    grid->addWidget(Buttons, 4, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    connect(FontList, &QListWidget::currentRowChanged, this, &FontDialog::Update);
    connect(StyleList, &QListWidget::currentRowChanged, this, &FontDialog::Update);
    // The empty check keeps a list with no current row from blanking the field, and the equality
    // check stops the field and the list from updating each other in a loop.
    connect(SizeList, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && text != SizeEdit->text())
            SizeEdit->setText(text);
    });
    connect(SizeEdit, &QLineEdit::textChanged, this, &FontDialog::SizeTyped);
    // Sets the OK state and the sample before the dialog first shows.
    Update();
    // A fixed size, as dialogs have here.
    setFixedSize(460, 340);
}

int FontDialog::TypedSize() const
{
    bool ok = false;
    // Trimmed, base 10: " 12 " gives 12, while "12a" or an out-of-range number gives 0.
    const int size = SizeEdit->text().trimmed().toInt(&ok, 10);
    return ok && size >= m_minSize && size <= m_maxSize ? size : 0;
}

void FontDialog::SizeTyped()
{
    // Selects the row that matches the typed size, or none, so the list never points at a
    // different size.
    const int row = RowOf(SizeList, SizeEdit->text().trimmed());
    if (row >= 0)
        SizeList->setCurrentRow(row);
    else
        SizeList->clearSelection();
    Update();
}

Prompts::Font FontDialog::Chosen() const
{
    Prompts::Font font = m_initial;
    if (const QListWidgetItem* item = FontList->currentItem())
        font.face = item->text();
    // With no style row (-1), the clamp falls back to Regular.
    const int style = std::clamp(StyleList->currentRow(), 0, int(std::size(Styles)) - 1);
    font.bold = Styles[style].bold;
    font.italic = Styles[style].italic;
    // While the typed size is not valid, the initial size within the limits is used, so the sample
    // keeps a real size.
    font.size = TypedSize() ? TypedSize() : std::clamp(m_initial.size, m_minSize, m_maxSize);
    return font;
}

void FontDialog::Update()
{
    // OK only for a size within the limits: nothing else could be sent as it was chosen.
    const bool complete = FontList->currentItem() && StyleList->currentRow() >= 0 && TypedSize();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(complete);
    const Prompts::Font font = Chosen();
    // The sample follows Chosen even while OK is disabled.
    QFont sample(font.face);
    sample.setPointSize(font.size);
    sample.setBold(font.bold);
    sample.setItalic(font.italic);
    Sample->setFont(sample);
}
