// The read-only rich text view: background picture, gutter, no navigation, plain copies.
#include "ui/conversation/ConversationTextLayout.h"
#include "ui/conversation/ConversationView.h"
#include "ui/platform/SteadyScrollBar.h"

#include <QEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextFrame>

TConversationText::TConversationText(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("MemoIn"));
    auto* layout = new ConversationTextLayout(document());
    layout->setPaintDevice(viewport());
    document()->setDocumentLayout(layout);
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
}

void TConversationText::SetBackgroundMode(BackgroundMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    viewport()->update();
}

void TConversationText::SetBackgroundPicture(const QImage& picture)
{
    m_picture = picture;
    // Converted once, not at every paint.
    m_pixmap = QPixmap::fromImage(picture);
    m_stretched = QPixmap();
    viewport()->update();
}

void TConversationText::SetGutter(bool on, int width)
{
    m_gutterOn = on && width > 0;
    m_gutterWidth = m_gutterOn ? width : 0;
    applyGutterMargin();
    viewport()->update();
}

void TConversationText::SetGutterPicture(const QImage& picture)
{
    m_gutterPicture = picture;
    m_gutterPixmap = QPixmap::fromImage(picture);
    viewport()->update();
}

bool TConversationText::PictureFixedToView() const
{
    return !m_pixmap.isNull() &&
           (m_mode == BackgroundMode::Centered || m_mode == BackgroundMode::Stretched);
}

QPoint TConversationText::TextOrigin() const
{
    return QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TConversationText::scrollContentsBy(int dx, int dy)
{
    // Tiles belong to the text and scroll with it, so Qt may move the pixels on screen and
    // paint only the strip that comes into view. A centred or stretched picture stays where
    // it is while the text moves over it: the whole view is painted again.
    QTextBrowser::scrollContentsBy(dx, dy);
    if (PictureFixedToView())
        viewport()->update();
}

void TConversationText::applyGutterMargin()
{
    // The text starts right of the gutter. Changing the root frame lays out the whole
    // document, so it is done only when the width really changes.
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const qreal left = document()->documentMargin() + GutterWidth();
    if (format.leftMargin() == left)
        return;
    format.setLeftMargin(left);
    root->setFrameFormat(format);
}

void TConversationText::HoldLayoutForTurn()
{
    // A change that makes the whole document is laid out in timed steps, and the view would
    // reach its newest line only after them: the first piece goes in laid out at once.
    if (m_layoutHeld || document()->isEmpty())
        return;
    m_layoutHeld = true;
    if (m_holdCursor.isNull())
        m_holdCursor = QTextCursor(document());
    // Inside an edit block the document tells its layout of the change only at the end: each
    // piece of a line would lay the line out again.
    m_holdCursor.beginEditBlock();
    QMetaObject::invokeMethod(this, &TConversationText::ReleaseLayout, Qt::QueuedConnection);
}

void TConversationText::ReleaseLayout()
{
    if (!m_layoutHeld)
        return;
    m_layoutHeld = false;
    m_holdCursor.endEditBlock();
}

bool TConversationText::event(QEvent* event)
{
    ReleaseLayout();
    return QTextBrowser::event(event);
}

bool TConversationText::viewportEvent(QEvent* event)
{
    ReleaseLayout();
    return QTextBrowser::viewportEvent(event);
}

QVariant TConversationText::loadResource(int, const QUrl&)
{
    // Only the pictures the view added itself are ever shown; a name never reaches a file.
    return {};
}

void TConversationText::doSetSource(const QUrl&, QTextDocument::ResourceType)
{
    // The view never navigates: its text is the conversation.
}

QMimeData* TConversationText::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(
        ConversationPlainText(document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TConversationText::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        const QRect dirty = event->rect() & area;
        if (!m_pixmap.isNull()) {
            switch (m_mode) {
            case BackgroundMode::None:
                break;
            case BackgroundMode::Centered:
                painter.drawPixmap(QPoint((area.width() - m_pixmap.width()) / 2,
                                          (area.height() - m_pixmap.height()) / 2),
                                   m_pixmap);
                break;
            case BackgroundMode::Tiled:
                // Anchored to the text's top left corner, not to the view's.
                painter.setBrushOrigin(TextOrigin());
                painter.fillRect(dirty, QBrush(m_pixmap));
                break;
            case BackgroundMode::Stretched:
                if (m_stretched.size() != area.size())
                    m_stretched = m_pixmap.scaled(area.size(), Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation);
                painter.drawPixmap(dirty.topLeft(), m_stretched, dirty);
                break;
            }
        }
        if (m_gutterOn && !m_gutterPixmap.isNull()) {
            painter.setBrushOrigin(QPoint(0, TextOrigin().y()));
            painter.fillRect(QRect(0, 0, m_gutterWidth, area.height()) & dirty,
                             QBrush(m_gutterPixmap));
        }
    }
    QTextBrowser::paintEvent(event);
}
