/*
 * Implements the caching paint. CopyableSurface decides whether an item can be drawn apart and
 * copied, and records the target's format, pixel ratio and background colour. paint builds a
 * RowKey from the styled option and those values, then looks it up in a QCache costed in
 * kilobytes. A hit draws the kept image; a miss draws the item into a fresh image filled with the
 * background, draws that, and keeps it. operator== compares every key field while qHash mixes only
 * text, icon, state and size, so keys that differ elsewhere can share a hash but never match.
 */
#include "ui/platform/RowImageDelegate.h"

#include "platform/TextHash.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPaintEngine>
#include <QTransform>

#include <cmath>

namespace {

// The surface a kept picture must match, and the colour the viewport paints under an item.
struct Surface
{
    QImage::Format format = QImage::Format_Invalid;
    qreal ratio = 1;
    QRgb under = 0;
};

bool IsWhole(qreal value)
{
    // Allows for rounding in computed ratios and offsets: 2.0000000001 counts as 2.
    return std::abs(value - std::round(value)) < 1e-9;
}

// Whether a copy of a picture drawn apart gives the pixels a fresh draw would give here: the
// painter draws unscaled, opaque and whole pixels on the viewport's image, whose background is
// one opaque colour.
bool CopyableSurface(const QPainter* painter, const QAbstractItemView* view,
                     const QStyleOptionViewItem& option, Surface* surface)
{
    const QWidget* viewport = view->viewport();
    // The painter must draw on the viewport itself, the viewport must have no style sheet, and it
    // must fill its own background, so the colour under the item is known.
    if (painter->device() != viewport || viewport->testAttribute(Qt::WA_StyleSheet) ||
        !viewport->autoFillBackground() || viewport->testAttribute(Qt::WA_NoSystemBackground))
        return false;
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    const QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const qreal ratio = painter->device()->devicePixelRatio();
    // A fractional ratio such as 1.5 is refused, because item edges would not fall on whole device
    // pixels.
    if (!IsWhole(ratio) || ratio < 1 || device->devicePixelRatio() != ratio)
        return false;
    const QTransform transform = painter->combinedTransform();
    // Only a pure translation by whole pixels is allowed: an offset of 10.5 would resample the
    // copy.
    if (transform.type() > QTransform::TxTranslate || !IsWhole(transform.dx()) ||
        !IsWhole(transform.dy()))
        return false;
    if (painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    // Alternating rows change the background from row to row, which the key would not capture.
    if (option.features & QStyleOptionViewItem::Alternate)
        return false;
    const Qt::BrushStyle item = option.backgroundBrush.style();
    if (item != Qt::NoBrush && item != Qt::SolidPattern)
        return false;
    const QBrush background = viewport->palette().brush(viewport->backgroundRole());
    if (background.style() != Qt::SolidPattern || background.color().alpha() != 255)
        return false;
    // The cast holds because devType() was checked to be an image just above.
    surface->format = static_cast<const QImage*>(device)->format();
    surface->ratio = ratio;
    surface->under = background.color().rgba();
    return true;
}

} // namespace

bool operator==(const RowImageDelegate::RowKey& a, const RowImageDelegate::RowKey& b)
{
    return a.icon == b.icon && a.state == b.state && a.size == b.size && a.text == b.text &&
           a.style == b.style && a.decorationSize == b.decorationSize && a.features == b.features &&
           a.position == b.position && a.decorationPosition == b.decorationPosition &&
           a.displayAlignment == b.displayAlignment &&
           a.decorationAlignment == b.decorationAlignment && a.elide == b.elide &&
           a.checkState == b.checkState && a.direction == b.direction &&
           a.colorGroup == b.colorGroup && a.hints == b.hints && a.format == b.format &&
           a.ratio == b.ratio && a.under == b.under && a.itemBackground == b.itemBackground &&
           a.font == b.font && a.palette == b.palette;
}

size_t qHash(const RowImageDelegate::RowKey& key, size_t seed)
{
    return qHashMulti(seed, TextHash(key.text), key.icon, key.state, key.size.width(),
                      key.size.height());
}

RowImageDelegate::RowImageDelegate(QAbstractItemView* view, int maxKilobytes)
    : QStyledItemDelegate(view), m_view(view), m_rows(std::max(1, maxKilobytes))
{
}

void RowImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    Surface surface;
    // Empty items, and surfaces where a copy could differ, are drawn the ordinary way.
    if (opt.rect.isEmpty() || !CopyableSurface(painter, m_view, opt, &surface)) {
        ++m_counts.direct;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }

    RowKey key;
    key.text = opt.text;
    // Every null icon shares the key 0.
    key.icon = opt.icon.isNull() ? 0 : opt.icon.cacheKey();
    key.font = opt.font;
    key.palette = opt.palette;
    key.itemBackground = opt.backgroundBrush;
    key.style = style;
    key.size = opt.rect.size();
    key.decorationSize = opt.decorationSize;
    key.state = int(opt.state);
    key.features = int(opt.features);
    key.position = int(opt.viewItemPosition);
    key.decorationPosition = int(opt.decorationPosition);
    key.displayAlignment = int(opt.displayAlignment);
    key.decorationAlignment = int(opt.decorationAlignment);
    key.elide = int(opt.textElideMode);
    key.checkState = int(opt.checkState);
    key.direction = int(opt.direction);
    key.colorGroup = int(opt.palette.currentColorGroup());
    key.hints = int(painter->renderHints());
    key.format = int(surface.format);
    key.ratio = surface.ratio;
    key.under = surface.under;

    if (const QImage* kept = m_rows.object(key)) {
        ++m_counts.copied;
        painter->drawImage(opt.rect.topLeft(), *kept);
        return;
    }

    // The picture is sized in device pixels: a 200x20 item at ratio 2 gives 400x40.
    QImage picture(opt.rect.size() * surface.ratio, surface.format);
    picture.setDevicePixelRatio(surface.ratio);
    // Filling with the viewport's colour first makes antialiased edges blend exactly as they would
    // on the viewport.
    picture.fill(QColor::fromRgba(surface.under));
    {
        QPainter p(&picture);
        // Clears every hint and then sets the painter's own, so the picture is drawn with the same
        // hints.
        p.setRenderHints(p.renderHints(), false);
        p.setRenderHints(painter->renderHints(), true);
        p.setLayoutDirection(painter->layoutDirection());
        p.setFont(painter->font());
        p.setPen(painter->pen());
        p.setBrush(painter->brush());
        QStyleOptionViewItem local = opt;
        // Drawing at the origin leaves position out of the key, so an item that moves to another
        // row reuses its picture.
        local.rect.moveTo(0, 0);
        style->drawControl(QStyle::CE_ItemViewItem, &local, &p, widget);
    }
    painter->drawImage(opt.rect.topLeft(), picture);
    ++m_counts.kept;
    // The cost is rounded up: 400x40 pixels at 4 bytes is 64000 bytes, which gives 62 + 1 = 63 KB.
    const qsizetype kilobytes = picture.sizeInBytes() / 1024 + 1;
    // QCache takes ownership; a picture that costs more than the whole limit is deleted at once
    // and not kept.
    m_rows.insert(key, new QImage(std::move(picture)), kilobytes);
}
