#pragma once

#include <QBrush>
#include <QCache>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws each item as QStyledItemDelegate does, and keeps the picture of what it drew: an item
// drawn again with the same text, icon, font, colours, state and size is copied from it, not
// laid out and drawn by the style once more. A refresh of a list moves most rows up or down
// and changes few; every row in view is drawn again all the same.
//
// The picture is made on the background the view's viewport paints under the item, in the
// format of the surface drawn on, so the copy gives the pixels a fresh draw would. Where that
// cannot be known (a background that is not one plain opaque colour, alternating rows, a
// painter that scales, draws half-transparent or on something other than the viewport's
// image), the item is drawn afresh each time.
class RowImageDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // At most `maxKilobytes` of pictures are kept; the least recently drawn go first.
    explicit RowImageDelegate(QAbstractItemView* view, int maxKilobytes = 1024);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How the items were drawn since the view was made: copied from a kept picture, drawn
    // and kept, or drawn without keeping.
    struct Counts
    {
        int copied = 0;
        int kept = 0;
        int direct = 0;
    };
    Counts counts() const { return m_counts; }
    qsizetype keptPictures() const { return m_rows.size(); }
    qsizetype keptKilobytes() const { return m_rows.totalCost(); }

    // Everything an item's picture depends on beside the model's data already in the option.
    struct RowKey
    {
        QString text;
        qint64 icon = 0;
        QFont font;
        QPalette palette;
        QBrush itemBackground;
        const QStyle* style = nullptr;
        QSize size;
        QSize decorationSize;
        int state = 0;
        int features = 0;
        int position = 0; // viewItemPosition
        int decorationPosition = 0;
        int displayAlignment = 0;
        int decorationAlignment = 0;
        int elide = 0;
        int checkState = 0;
        int direction = 0;
        int colorGroup = 0;
        int hints = 0;
        int format = 0;
        qreal ratio = 1;
        QRgb under = 0;

        friend bool operator==(const RowKey& a, const RowKey& b);
    };

private:
    QAbstractItemView* m_view;
    mutable QCache<RowKey, QImage> m_rows;
    mutable Counts m_counts;
};

size_t qHash(const RowImageDelegate::RowKey& key, size_t seed = 0);
