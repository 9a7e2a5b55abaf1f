// The read-only rich text view: background picture, gutter, no navigation, plain copies.
#include "ui/conversation/ConversationView.h"

#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextFrame>

TConversationText::TConversationText(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("MemoIn"));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    data->setText(ConversationPlainText(document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TConversationText::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        if (!m_picture.isNull()) {
            switch (m_mode) {
            case BackgroundMode::None:
                break;
            case BackgroundMode::Centered:
                painter.drawImage(QPoint((area.width() - m_picture.width()) / 2,
                                         (area.height() - m_picture.height()) / 2),
                                  m_picture);
                break;
            case BackgroundMode::Tiled:
                painter.fillRect(area, QBrush(QPixmap::fromImage(m_picture)));
                break;
            case BackgroundMode::Stretched:
                painter.drawImage(area, m_picture);
                break;
            }
        }
        if (m_gutterOn && !m_gutterPicture.isNull())
            painter.fillRect(QRect(0, 0, m_gutterWidth, area.height()),
                             QBrush(QPixmap::fromImage(m_gutterPicture)));
    }
    QTextBrowser::paintEvent(event);
}
