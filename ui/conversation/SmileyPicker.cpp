/*
 * An emoticon picker: twenty clickable picture cells on a raised panel, which starts hidden. A
 * cell emits its tag on a full left click, and that signal is relayed as the picker's ImageClick.
 * The picker emits PImgsExit on Escape, or when it loses the focus for any reason other than a
 * pop-up.
 */
#include "ui/conversation/SmileyPicker.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace {

constexpr int CellSize = 20;
// A step two pixels larger than the cell leaves a 2-pixel gap between neighbouring cells.
constexpr int CellStep = 22;
constexpr int Columns = 5;
constexpr int Origin = 2;

} // namespace

TSmileyCell::TSmileyCell(int tag, QWidget* parent) : QLabel(parent), m_tag(tag)
{
    setObjectName(QStringLiteral("Image") + QString::number(tag + 1));
    setFixedSize(CellSize, CellSize);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TSmileyCell::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a click. Any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TSmileyCell::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must be a left release inside the cell, so a press dragged out of the cell
    // clicks nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked(m_tag);
}

TSmileyPicker::TSmileyPicker(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PImgs"));
    setFixedSize(114, 92);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("PImgCont"));
    m_container->setGeometry(1, 1, 112, 90);
    for (int tag = 0; tag < CellCount; ++tag) {
        auto* cell = new TSmileyCell(tag, m_container);
        // Tag 7 is column 7 % 5 = 2 and row 7 / 5 = 1, so the cell sits at (2 + 44, 2 + 22) = (46,
        // 24).
        cell->move(Origin + (tag % Columns) * CellStep, Origin + (tag / Columns) * CellStep);
        // A signal-to-signal connection: a cell's tag reaches ImageClick unchanged.
        connect(cell, &TSmileyCell::clicked, this, &TSmileyPicker::ImageClick);
        m_cells[size_t(tag)] = cell;
    }
    hide();
}

void TSmileyPicker::SetPicture(int k, const QImage& picture)
{
    // k counts from 1, and any k outside 1..20 is ignored.
    if (k < 1 || k > CellCount)
        return;
    TSmileyCell* cell = m_cells[size_t(k - 1)];
    if (picture.isNull()) {
        cell->clear();
        return;
    }
    QImage shown = picture;
    // Pictures are only ever shrunk. A 32 by 16 picture becomes 20 by 10, while smaller ones keep
    // their size and are centred.
    if (shown.width() > CellSize || shown.height() > CellSize)
        shown = shown.scaled(CellSize, CellSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cell->setPixmap(QPixmap::fromImage(shown));
}

TSmileyCell* TSmileyPicker::Cell(int tag) const
{
    // Returns null for any tag outside 0..19.
    if (tag < 0 || tag >= CellCount)
        return nullptr;
    return m_cells[size_t(tag)];
}

void TSmileyPicker::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    // A pop-up menu opening over it is no reason to go.
    if (isVisible() && event->reason() != Qt::PopupFocusReason)
        emit PImgsExit();
}

void TSmileyPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit PImgsExit();
        return;
    }
    QFrame::keyPressEvent(event);
}
