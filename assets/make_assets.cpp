// Draws the program's own pictures: the banner, the tree image strip and the application icon
// (built in, and in the desktop's sizes and as a scalable file). Run on demand (target
// make_assets); its output is committed under assets/program/, assets/images/ and assets/icons/.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace {

constexpr int kIcon = 16;
constexpr int kStripCount = 40;

const QColor kGenderColour[3] = {QColor(0x8e, 0x44, 0xad), QColor(0xd9, 0x3b, 0x7a),
                                 QColor(0x1f, 0x5f, 0xbf)};
const QColor kRatingColour[3] = {QColor(0x2e, 0xa0, 0x43), QColor(0xf0, 0x9a, 0x1a),
                                 QColor(0xd0, 0x26, 0x26)};

void person(QPainter& p, QPointF at, double scale, const QColor& colour)
{
    p.setPen(QPen(colour.darker(150), 0.8));
    p.setBrush(colour);
    p.drawEllipse(QPointF(at.x(), at.y() - 3.2 * scale), 2.3 * scale, 2.3 * scale);
    QPainterPath body;
    body.moveTo(at.x() - 3.6 * scale, at.y() + 4.5 * scale);
    body.quadTo(at.x() - 3.6 * scale, at.y() - 0.6 * scale, at.x(), at.y() - 0.6 * scale);
    body.quadTo(at.x() + 3.6 * scale, at.y() - 0.6 * scale, at.x() + 3.6 * scale,
                at.y() + 4.5 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void figure(QPainter& p, int gender)
{
    if (gender == 0) {
        person(p, {5.5, 8.5}, 0.9, kGenderColour[1]);
        person(p, {10.5, 8.5}, 0.9, kGenderColour[2]);
    } else {
        person(p, {8, 8.5}, 1.1, kGenderColour[gender]);
    }
}

void badge(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(10, 10, 5.5, 5.5));
}

void bubble(QPainter& p, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 3, 3);
    path.moveTo(4, 11);
    path.lineTo(3.5, 14.5);
    path.lineTo(7.5, 11);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(path.simplified());
}

void dot(QPainter& p, const QColor& colour)
{
    QRadialGradient g(QPointF(6.5, 6), 7);
    g.setColorAt(0, colour.lighter(160));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}

void camera(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 4.5, 9.5, 7.5), 1.5, 1.5);
    QPolygonF lens({{11, 7}, {14.5, 5}, {14.5, 11.5}, {11, 9.5}});
    p.drawPolygon(lens);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4, 6.5, 3.5, 3.5));
}

void envelope(QPainter& p)
{
    p.setPen(QPen(QColor(0x80, 0x60, 0x20), 1));
    p.setBrush(QColor(0xff, 0xf4, 0xc8));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({{1.5, 3.5}, {8, 9}, {14.5, 3.5}}));
}

void glyph(QPainter& p, const QString& text, const QColor& colour)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, kIcon, kIcon), Qt::AlignCenter, text);
}

void action(QPainter& p, const QColor& colour, const QString& text)
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    glyph(p, text, Qt::white);
}

// One drawing per index of the tree image list; the indexes are what the trees and the status
// bar ask for.
void drawIcon(QPainter& p, int index)
{
    if (index <= 8) {
        figure(p, index % 3);
        badge(p, kRatingColour[index / 3]);
        return;
    }
    switch (index) {
    case 9:
        bubble(p, QColor(0x3c, 0x8d, 0xd8));
        glyph(p, "#", Qt::white);
        return;
    case 10:
    case 11:
    case 12: {
        const int gender = index - 10;
        if (gender == 0) {
            figure(p, 0);
        } else {
            person(p, {5.5, 8.5}, 0.85, kGenderColour[gender].lighter(130));
            person(p, {10.5, 9.5}, 0.95, kGenderColour[gender]);
        }
        return;
    }
    case 13:
    case 14:
    case 15:
        bubble(p, kRatingColour[index - 13]);
        return;
    case 16:
        envelope(p);
        return;
    case 17:
        action(p, QColor(0x60, 0x7d, 0x8b), "i");
        return;
    case 18:
        dot(p, QColor(0x22, 0xb0, 0x3a));
        return;
    case 19:
        camera(p, QColor(0xf0, 0x9a, 0x1a));
        glyph(p, "?", QColor(0x40, 0x20, 0x00));
        return;
    case 20:
        camera(p, QColor(0x3c, 0x8d, 0xd8));
        return;
    case 21:
        bubble(p, QColor(0x2e, 0xa0, 0x43));
        return;
    case 38:
        dot(p, QColor(0xb0, 0x2a, 0x2a));
        return;
    default:
        break;
    }
    // The remaining entries are plain action buttons, each with its own mark.
    static const char* marks = "+-x!>F*S@=?%&$~^";
    const int n = index - 22;
    const QColor colour = QColor::fromHsv((n * 37) % 360, 150, 190);
    action(p, colour, QString(QChar(marks[n % 16])));
}

QImage strip()
{
    QImage image(kIcon * kStripCount, kIcon, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < kStripCount; ++i) {
        QImage one(kIcon, kIcon, QImage::Format_ARGB32);
        one.fill(Qt::transparent);
        QPainter p(&one);
        p.setRenderHint(QPainter::Antialiasing);
        drawIcon(p, i);
        p.end();
        QPainter s(&image);
        s.drawImage(i * kIcon, 0, one);
    }
    return image;
}

QImage banner(int width, int height, const QString& text)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(0x00, 0x4a, 0x9a));
    g.setColorAt(1, QColor(0x6f, 0xa8, 0xe6));
    p.fillRect(image.rect(), g);
    // A speech bubble as the mark, then the name.
    QPainterPath mark;
    mark.addRoundedRect(QRectF(8, 7, 30, 20), 6, 6);
    mark.moveTo(14, 26);
    mark.lineTo(12, 34);
    mark.lineTo(22, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawPath(mark.simplified());
    QFont small("DejaVu Sans");
    small.setPixelSize(11);
    small.setBold(true);
    p.setFont(small);
    p.setPen(QColor(0x00, 0x4a, 0x9a));
    p.drawText(QRectF(8, 7, 30, 20), Qt::AlignCenter, "KIV");
    QFont f("DejaVu Sans");
    f.setPixelSize(19);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(47, 1, width - 47, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.setPen(Qt::white);
    p.drawText(QRectF(46, 0, width - 46, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    return image;
}

// The application icon as shapes on a 64 x 64 grid: every pixel size and the scalable file are
// drawn from the same shapes.
struct IconShape
{
    QPainterPath path;
    bool gradient; // the bubble's blue, else plain white
    bool outline;
};

constexpr double kIconGrid = 64;
const QColor kIconTop(0x3c, 0x8d, 0xd8);
const QColor kIconBottom(0x00, 0x4a, 0x9a);
const QColor kIconOutline(0x00, 0x30, 0x70);
constexpr double kIconOutlineWidth = 2;

std::vector<IconShape> iconShapes()
{
    const QRectF body(4, 6, 56, 42);
    QPainterPath box;
    box.addRoundedRect(body, 12, 12);
    QPainterPath tail;
    tail.moveTo(14, 46);
    tail.lineTo(10, 60);
    tail.lineTo(28, 46);
    tail.closeSubpath();
    QFont f("DejaVu Sans");
    f.setPixelSize(24);
    f.setBold(true);
    QPainterPath letters;
    letters.addText(0, 0, f, "KIV");
    letters.translate(body.center() - letters.boundingRect().center());
    return {{box.united(tail), true, true}, {letters, false, false}};
}

QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kIconGrid, size / kIconGrid);
    QLinearGradient g(0, 0, 0, kIconGrid);
    g.setColorAt(0, kIconTop);
    g.setColorAt(1, kIconBottom);
    for (const IconShape& shape : iconShapes()) {
        p.setPen(shape.outline ? QPen(kIconOutline, kIconOutlineWidth, Qt::SolidLine, Qt::RoundCap,
                                      Qt::RoundJoin)
                               : QPen(Qt::NoPen));
        p.setBrush(shape.gradient ? QBrush(g) : QBrush(Qt::white));
        p.drawPath(shape.path);
    }
    return image;
}

QString svgNumber(double v)
{
    QString text = QString::number(v, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? "0" : text;
}

// SVG path data for a painter path: moves, lines and cubic curves, each closed subpath closed.
QString svgPathData(const QPainterPath& path)
{
    QStringList parts;
    QPointF subpathStart;
    QPointF last;
    const auto point = [](const QPointF& at) {
        return svgNumber(at.x()) + ' ' + svgNumber(at.y());
    };
    const auto closeIfBack = [&] {
        if (!parts.isEmpty() && last == subpathStart)
            parts << "Z";
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            closeIfBack();
            subpathStart = last = e;
            parts << "M" + point(e);
            break;
        case QPainterPath::LineToElement:
            last = e;
            parts << "L" + point(e);
            break;
        case QPainterPath::CurveToElement: {
            const QPointF c2 = path.elementAt(i + 1);
            last = path.elementAt(i + 2);
            parts << "C" + point(e) + ' ' + point(c2) + ' ' + point(last);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    closeIfBack();
    return parts.join(' ');
}

QByteArray appIconSvg()
{
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
           "viewBox=\"0 0 64 64\">\n"
        << "<defs><linearGradient id=\"blue\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"64\" "
           "gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\""
        << kIconTop.name() << "\"/><stop offset=\"1\" stop-color=\"" << kIconBottom.name()
        << "\"/></linearGradient></defs>\n";
    for (const IconShape& shape : iconShapes()) {
        out << "<path fill=\"" << (shape.gradient ? "url(#blue)" : "#ffffff") << "\" fill-rule=\""
            << (shape.path.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd") << '"';
        if (shape.outline)
            out << " stroke=\"" << kIconOutline.name() << "\" stroke-width=\""
                << svgNumber(kIconOutlineWidth) << "\" stroke-linejoin=\"round\"";
        out << " d=\"" << svgPathData(shape.path) << "\"/>\n";
    }
    out << "</svg>\n";
    out.flush();
    return svg.toUtf8();
}

bool save(const QImage& image, const QString& path, const char* format, int quality = -1)
{
    if (image.save(path, format, quality))
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

bool saveBytes(const QByteArray& bytes, const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        QTextStream(stderr) << "usage: make_assets <program folder> <built-in images folder> "
                               "<desktop icons folder>\n";
        return 2;
    }
    // Beside the program: what the member may replace. Built in: what the windows need. The
    // desktop's icons: the sizes its menus and docks ask for, and the scalable one.
    const QDir program(QString::fromLocal8Bit(argv[1]));
    const QDir builtIn(QString::fromLocal8Bit(argv[2]));
    const QDir icons(QString::fromLocal8Bit(argv[3]));
    if (!program.mkpath(".") || !builtIn.mkpath(".") || !icons.mkpath("."))
        return 1;
    bool ok = save(banner(241, 40, "KIV Messenger"), program.filePath("logo.jpg"), "JPG", 92);
    ok = save(strip(), builtIn.filePath("treeimgs.png"), "PNG") && ok;
    ok = save(appIcon(64), builtIn.filePath("kiv.png"), "PNG") && ok;
    ok = save(appIcon(16), builtIn.filePath("kiv16.png"), "PNG") && ok;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ok = save(appIcon(size), icons.filePath(QString("kiv-messenger-%1.png").arg(size)), "PNG",
                  0) &&
             ok;
    ok = saveBytes(appIconSvg(), icons.filePath("kiv-messenger.svg")) && ok;
    return ok ? 0 : 1;
}
