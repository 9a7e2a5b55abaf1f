// Draws and synthesises the conversation windows' assets into a program folder:
//   Icons/1.bmp … 20.bmp   the emoticon pictures, 20 x 20, on pure white (the key colour)
//   Themes/themes.kiv       the eight themes, with their background pictures
//   chatlogo.jpg            the banner of the room and private message windows
//   Sounds/*.wav            the sound effects (the spoken sounds are made by the script)
// Run by make_conversation_assets.sh; the results are committed.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Returns false after printing the path to stderr when Qt cannot encode or write the picture, so
// callers can stop at the first failure. A quality of -1 leaves the choice to the format's writer.
bool saveImage(const QImage& image, const QString& path, const char* format, int quality = -1)
{
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// --- Emoticons --------------------------------------------------------------------------
// Drawn at four times the size and scaled down, so the edges blend into the white key.
// Nothing inside a face is pure white, so keying white out leaves the face whole.

const QColor Ink(0x3a, 0x24, 0x00);
// One step below white, so the teeth in the grin stay opaque when pure white is keyed out.
const QColor OffWhite(0xfe, 0xfe, 0xfe);

// The gradient's centre sits up and to the left of the disc's centre (32,28 against 40,41), so the
// face looks lit from that side. With radius 34 and a 3-pixel pen, the disc spans about 4.5 to
// 75.5, inside the 80-pixel canvas.
void face(QPainter& p, QColor top = QColor(0xff, 0xe8, 0x5c),
          QColor bottom = QColor(0xf2, 0xb4, 0x00))
{
    QRadialGradient g(QPointF(32, 28), 44);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(QColor(0xa8, 0x70, 0x00), 3));
    p.setBrush(g);
    p.drawEllipse(QPointF(40, 41), 34, 34);
}

// `h` is the full height of the eye, halved here for the radius, and the width is fixed at 9. The
// eye is filled with no outline.
void eye(QPainter& p, double x, double y, double h = 11)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(x, y), 4.5, h / 2);
}

void eyes(QPainter& p)
{
    eye(p, 28, 32);
    eye(p, 52, 32);
}

// Sets the pen and clears the brush, so a later fill in the same drawing must set its brush again.
// Every call leaves the painter in this pen state.
void stroke(QPainter& p, const QPainterPath& path, double width = 4.5, QColor colour = Ink)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// An upward arc for a closed eye. The ends are at y+1 and the control point at y-5, so the curve's
// top is at (y+1 + 2(y-5) + y+1)/4 = y-2.
void winkEye(QPainter& p, double x, double y)
{
    QPainterPath w;
    w.moveTo(x - 6, y + 1);
    w.quadTo(x, y - 5, x + 6, y + 1);
    stroke(p, w);
}

// The quadratic's lowest point is halfway to its control point, at 48 + depth. The default depth
// of 12 puts the bottom of the smile at y=60, and depth 6 puts it at 54.
void smile(QPainter& p, double depth = 12)
{
    QPainterPath m;
    m.moveTo(24, 48);
    m.quadTo(40, 48 + depth * 2, 56, 48);
    stroke(p, m);
}

// The mirror of a smile: the ends are at y=60 and the control point at 44, so the arc peaks at
// (60+88+60)/4 = 52.
void frown(QPainter& p)
{
    QPainterPath m;
    m.moveTo(26, 60);
    m.quadTo(40, 44, 54, 60);
    stroke(p, m);
}

// Draws a dark red oval with an ink outline, used for the surprised and shouting mouths.
void openMouth(QPainter& p, QRectF r)
{
    p.setPen(QPen(Ink, 3));
    p.setBrush(QColor(0x8a, 0x1c, 0x10));
    p.drawEllipse(r);
}

// A flat top edge at y=46 closes into a bowl reaching y=68 with two curves. The band of teeth is
// drawn afterwards, with no pen, inset from 20..60 to 23..57 so it stays inside the outline.
void grin(QPainter& p)
{
    QPainterPath m;
    m.moveTo(20, 46);
    m.lineTo(60, 46);
    m.quadTo(58, 68, 40, 68);
    m.quadTo(22, 68, 20, 46);
    p.setPen(QPen(Ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x8a, 0x1c, 0x10));
    p.drawPath(m);
    p.setPen(Qt::NoPen);
    p.setBrush(OffWhite);
    p.drawRect(QRectF(23, 47.5, 34, 6));
}

// The tongue is drawn before the shallow smile (its bottom at 54), so the mouth line crosses the
// tongue's top at 52.
void tongue(QPainter& p)
{
    p.setPen(QPen(QColor(0x9a, 0x20, 0x30), 2));
    p.setBrush(QColor(0xf0, 0x60, 0x78));
    p.drawRoundedRect(QRectF(38, 52, 13, 16), 6, 6);
    smile(p, 6);
}

// A drop whose point is at (x,y) and whose round end is at y+14, with each side bulging 6 pixels
// out.
void tear(QPainter& p, double x, double y)
{
    QPainterPath t;
    t.moveTo(x, y);
    t.quadTo(x + 6, y + 10, x, y + 14);
    t.quadTo(x - 6, y + 10, x, y);
    p.setPen(QPen(QColor(0x10, 0x60, 0xb0), 1.5));
    p.setBrush(QColor(0x60, 0xb8, 0xf8));
    p.drawPath(t);
}

// Any character other than '!' gets the question-mark hook. The hook reaches x=78, past the face's
// edge, which is why the sign carries its own dark outline.
void mark(QPainter& p, QChar which, QColor colour)
{
    // A bold sign in the upper right, outlined so it stands on the face and on white.
    QPainterPath s;
    if (which == u'!') {
        s.addRoundedRect(QRectF(62, 2, 9, 20), 3, 3);
        s.addEllipse(QPointF(66.5, 27), 4.5, 4.5);
    } else {
        s.moveTo(58, 12);
        s.cubicTo(58, 0, 78, 0, 78, 11);
        s.cubicTo(78, 18, 69, 18, 69, 24);
        s.lineTo(69, 26);
        s.lineTo(63, 26);
        s.lineTo(63, 22);
        s.cubicTo(63, 14, 72, 15, 72, 11);
        s.cubicTo(72, 6, 64, 6, 64, 12);
        s.closeSubpath();
        s.addEllipse(QPointF(66, 32), 4, 4);
    }
    p.setPen(QPen(QColor(0x40, 0x00, 0x00), 2));
    p.setBrush(colour);
    p.drawPath(s);
}

// No face is drawn. Stem, leaves and bloom are painted back to front, and the swirl is stroked
// last so it sits on the bloom.
void rose(QPainter& p)
{
    // "@-": a rose on its stem.
    QPainterPath stem;
    stem.moveTo(40, 36);
    stem.cubicTo(36, 52, 46, 62, 40, 78);
    stroke(p, stem, 4, QColor(0x1e, 0x7a, 0x22));
    p.setPen(QPen(QColor(0x14, 0x5a, 0x18), 1.5));
    p.setBrush(QColor(0x3c, 0xa8, 0x3a));
    QPainterPath leaf;
    leaf.moveTo(40, 58);
    leaf.quadTo(52, 46, 62, 52);
    leaf.quadTo(52, 62, 40, 58);
    p.drawPath(leaf);
    QPainterPath leaf2;
    leaf2.moveTo(40, 66);
    leaf2.quadTo(26, 56, 18, 62);
    leaf2.quadTo(28, 72, 40, 66);
    p.drawPath(leaf2);
    QRadialGradient g(QPointF(36, 18), 26);
    g.setColorAt(0, QColor(0xff, 0x50, 0x60));
    g.setColorAt(1, QColor(0xb0, 0x00, 0x18));
    p.setPen(QPen(QColor(0x70, 0x00, 0x10), 2));
    p.setBrush(g);
    p.drawEllipse(QPointF(40, 22), 19, 18);
    QPainterPath swirl;
    swirl.moveTo(40, 22);
    swirl.arcTo(QRectF(33, 15, 14, 14), 0, 270);
    swirl.arcTo(QRectF(27, 9, 26, 26), 180, -200);
    stroke(p, swirl, 2.5, QColor(0x70, 0x00, 0x10));
}

// No face is drawn. The facet lines are stroked over the filled outline, and the translucent
// highlight is drawn last.
void gem(QPainter& p)
{
    // "<>": a cut gem.
    QPolygonF outline(
        {QPointF(16, 30), QPointF(28, 14), QPointF(52, 14), QPointF(64, 30), QPointF(40, 70)});
    QLinearGradient g(0, 14, 0, 70);
    g.setColorAt(0, QColor(0x9a, 0xe0, 0xff));
    g.setColorAt(1, QColor(0x10, 0x58, 0xc8));
    p.setPen(QPen(QColor(0x08, 0x30, 0x80), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPolygon(outline);
    QPainterPath facets;
    facets.moveTo(16, 30);
    facets.lineTo(64, 30);
    facets.moveTo(28, 14);
    facets.lineTo(34, 30);
    facets.lineTo(40, 70);
    facets.lineTo(46, 30);
    facets.lineTo(52, 14);
    facets.moveTo(34, 30);
    facets.lineTo(40, 14);
    facets.lineTo(46, 30);
    stroke(p, facets, 1.5, QColor(0x08, 0x30, 0x80));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xfc, 0xff, 220));
    p.drawEllipse(QPointF(30, 22), 4, 3);
}

// Two chevrons pointing inward, drawn in place of the eyes.
void squint(QPainter& p)
{
    // "><": both eyes screwed shut.
    QPainterPath e;
    e.moveTo(22, 25);
    e.lineTo(33, 31);
    e.lineTo(22, 37);
    e.moveTo(58, 25);
    e.lineTo(47, 31);
    e.lineTo(58, 37);
    stroke(p, e);
}

// The same ellipse is drawn twice: a wide dark ring, then a narrower light ring on top, which
// leaves a dark rim on each side. It overlaps the top of the face (the face starts near y=7), so
// it must be drawn after `face`.
void halo(QPainter& p)
{
    p.setPen(QPen(QColor(0xc8, 0x98, 0x00), 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(18, 1, 44, 11));
    p.setPen(QPen(QColor(0xff, 0xf0, 0x80), 2));
    p.drawEllipse(QRectF(18, 1, 44, 11));
}

// Draws picture `n` at 80 x 80 on white and scales it to 20 x 20, a factor of four. Any `n`
// outside 1..20 matches no case and yields a plain white picture. Smooth scaling mixes edge pixels
// with the white around them, and the result is converted to a three-bytes-per-pixel format with
// no alpha channel.
QImage emoticon(int n)
{
    QImage big(80, 80, QImage::Format_RGB32);
    big.fill(Qt::white);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    switch (n) {
    case 1: // :)
        face(p);
        eyes(p);
        smile(p);
        break;
    case 2: { // :~ queasy
        face(p, QColor(0xe8, 0xf4, 0x70), QColor(0xa8, 0xc0, 0x20));
        eyes(p);
        QPainterPath m;
        m.moveTo(22, 56);
        m.cubicTo(30, 46, 34, 64, 40, 56);
        m.cubicTo(46, 48, 50, 64, 58, 54);
        stroke(p, m);
        break;
    }
    case 3: // :o
        face(p);
        eye(p, 28, 30, 13);
        eye(p, 52, 30, 13);
        openMouth(p, QRectF(32, 48, 16, 18));
        break;
    case 4: // :D
        face(p);
        eyes(p);
        grin(p);
        break;
    case 5: { // ;-) wink with a nose
        face(p);
        eye(p, 28, 32);
        winkEye(p, 52, 33);
        QPainterPath nose;
        nose.moveTo(40, 38);
        nose.lineTo(37, 46);
        nose.lineTo(41, 46);
        stroke(p, nose, 3);
        smile(p, 10);
        break;
    }
    case 6: // ;)
        face(p);
        eye(p, 28, 32);
        winkEye(p, 52, 33);
        smile(p);
        break;
    // Both eyes sit 2 pixels further left than usual, to leave the upper right free for the sign.
    case 7: // :! startled
        face(p);
        eye(p, 26, 32, 13);
        eye(p, 48, 32, 13);
        openMouth(p, QRectF(30, 52, 14, 9));
        mark(p, u'!', QColor(0xe8, 0x18, 0x18));
        break;
    case 8: { // :|
        face(p);
        eyes(p);
        QPainterPath m;
        m.moveTo(26, 56);
        m.lineTo(54, 56);
        stroke(p, m);
        break;
    }
    case 9: // @- a rose
        rose(p);
        break;
    case 10: // <> a gem
        gem(p);
        break;
    case 11: { // >< squeezed shut
        face(p);
        squint(p);
        QPainterPath m;
        m.moveTo(28, 56);
        m.lineTo(34, 52);
        m.lineTo(40, 56);
        m.lineTo(46, 52);
        m.lineTo(52, 56);
        stroke(p, m, 3.5);
        break;
    }
    // The eyes are shifted left and made uneven, and the sign fills the upper right as in case 7.
    case 12: { // :? puzzled
        face(p);
        eye(p, 26, 32);
        eye(p, 48, 30, 13);
        QPainterPath m;
        m.moveTo(26, 58);
        m.quadTo(36, 52, 50, 56);
        stroke(p, m);
        mark(p, u'?', QColor(0x20, 0x70, 0xe0));
        break;
    }
    case 13: // :(
        face(p);
        eyes(p);
        frown(p);
        break;
    case 14: // :*( crying
        face(p, QColor(0xff, 0xe8, 0x5c), QColor(0xe0, 0xa8, 0x00));
        winkEye(p, 28, 34);
        winkEye(p, 52, 34);
        frown(p);
        tear(p, 24, 38);
        tear(p, 56, 40);
        break;
    // The heart is drawn with the lips' pen still set, so both share the dark red outline.
    case 15: { // :-* a kiss
        face(p);
        eye(p, 28, 30);
        winkEye(p, 52, 31);
        p.setPen(QPen(QColor(0x80, 0x00, 0x20), 2));
        p.setBrush(QColor(0xe0, 0x18, 0x48));
        QPainterPath lips;
        lips.moveTo(32, 54);
        lips.quadTo(36, 46, 40, 51);
        lips.quadTo(44, 46, 48, 54);
        lips.quadTo(40, 64, 32, 54);
        p.drawPath(lips);
        QPainterPath heart;
        heart.moveTo(66, 14);
        heart.cubicTo(60, 6, 52, 14, 66, 24);
        heart.cubicTo(80, 14, 72, 6, 66, 14);
        p.setBrush(QColor(0xff, 0x30, 0x60));
        p.drawPath(heart);
        break;
    }
    case 16: // ;O shouting
        face(p);
        eye(p, 28, 30);
        winkEye(p, 52, 30);
        openMouth(p, QRectF(26, 42, 28, 26));
        break;
    case 17: { // ;^O laughing out loud
        face(p);
        QPainterPath e;
        e.moveTo(22, 34);
        e.quadTo(28, 24, 34, 34);
        e.moveTo(46, 34);
        e.quadTo(52, 24, 58, 34);
        stroke(p, e);
        grin(p);
        tear(p, 16, 36);
        break;
    }
    case 18: { // :@ angry
        face(p, QColor(0xff, 0x90, 0x60), QColor(0xd0, 0x20, 0x10));
        eye(p, 28, 35, 9);
        eye(p, 52, 35, 9);
        QPainterPath brows;
        brows.moveTo(18, 22);
        brows.lineTo(34, 28);
        brows.moveTo(62, 22);
        brows.lineTo(46, 28);
        stroke(p, brows, 5);
        frown(p);
        break;
    }
    case 19: // O:) an angel
        face(p);
        halo(p);
        eyes(p);
        smile(p);
        break;
    case 20: // ;p
        face(p);
        eye(p, 28, 32);
        winkEye(p, 52, 33);
        tongue(p);
        break;
    }
    p.end();
    return big.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// --- Themes -----------------------------------------------------------------------------
// Light pictures only: the member's own font is never changed by a theme, so dark text must
// stay readable on every one of them.

std::mt19937 rng(20240607);

// Every draw comes from the one seeded engine, so the output repeats between runs only while the
// order and number of calls stay the same. The themes, the typing, both applause sounds and the
// breaking glass all draw from it, so adding one call early changes everything after it. The
// engine's sequence is fixed by the standard, but the distribution's mapping may differ between
// standard libraries.
double uniform(double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Draws `shape` at `at` and where it wraps across the edges of a tile, so tiles meet
// without a seam.
void wrapped(int size, QPointF at, const std::function<void(QPointF)>& shape)
{
    // Draws nine copies, offset by -size, 0 and +size on each axis. A shape sticking out past one
    // edge therefore reappears at the opposite edge. This only works for shapes smaller than a
    // tile.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            shape(at + QPointF(dx * size, dy * size));
}

// Makes a 128-pixel tile scattered with 220 faint specks. Each speck has an alpha of 6 to 18 and
// radii of 1 to 4 pixels, and is wrapped so the tile repeats without a seam.
QImage paper()
{
    QImage img(128, 128, QImage::Format_RGB32);
    img.fill(QColor(0xf3, 0xf7, 0xfd));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 220; ++i) {
        p.setBrush(QColor(0x90, 0xb0, 0xd8, int(uniform(6, 18))));
        const double rx = uniform(1, 4), ry = uniform(1, 4);
        wrapped(128, QPointF(uniform(0, 128), uniform(0, 128)),
                [&](QPointF c) { p.drawEllipse(c, rx, ry); });
    }
    return img;
}

// Antialiasing stays off so the one-pixel lines land on whole pixels. The eight light lines each
// way sit at 0, 8, … 56. The darker lines along the top and left edges mark every tile boundary
// once the tile repeats.
QImage grid()
{
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor(0xfd, 0xfd, 0xf6));
    QPainter p(&img);
    p.setPen(QColor(0xc8, 0xdc, 0xf0));
    for (int x = 0; x < 64; x += 8) {
        p.drawLine(x, 0, x, 63);
        p.drawLine(0, x, 63, x);
    }
    p.setPen(QColor(0x98, 0xbc, 0xe0));
    p.drawLine(0, 0, 63, 0);
    p.drawLine(0, 0, 0, 63);
    return img;
}

// A 256-pixel tile: 16 rows of 16-pixel bricks fill the height exactly, and the joints repeat
// every 32 pixels, which divides 256, so the bricks continue across the tile's edges.
QImage graffiti()
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(0xf3, 0xea, 0xe2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Pale bricks, then soft sprays and tags.
    p.setPen(QColor(0xdc, 0xc8, 0xba));
    for (int row = 0; row < 16; ++row) {
        const int y = row * 16;
        p.drawLine(0, y, 255, y);
        // Odd rows start their joints 16 pixels in, half a brick, which staggers the rows.
        for (int x = (row % 2) * 16; x < 256; x += 32)
            p.drawLine(x, y, x, y + 16);
    }
    const QColor sprays[] = {QColor(0xff, 0x80, 0xc0), QColor(0x80, 0xd0, 0xff),
                             QColor(0xa0, 0xf0, 0x80), QColor(0xff, 0xd0, 0x60),
                             QColor(0xc0, 0xa0, 0xff)};
    // A gradient brush is fixed in painter coordinates, so each wrapped copy needs its own
    // gradient moved to the copy's position. Otherwise the copies across the edge would be painted
    // with the gradient's transparent outer part.
    for (int i = 0; i < 14; ++i) {
        const QPointF c(uniform(0, 256), uniform(0, 256));
        const double r = uniform(18, 44);
        // The colour's alpha goes from 90 at the centre to 0 at the rim, so each spray fades into
        // the wall.
        QColor col = sprays[i % 5];
        QRadialGradient g(c, r);
        col.setAlpha(90);
        g.setColorAt(0, col);
        col.setAlpha(0);
        g.setColorAt(1, col);
        p.setPen(Qt::NoPen);
        wrapped(256, c, [&](QPointF at) {
            QRadialGradient moved(g);
            moved.setCenter(at);
            moved.setFocalPoint(at);
            p.setBrush(moved);
            p.drawEllipse(at, r, r);
        });
    }
    // Each tag is four curved strokes, each moving 5 to 25 pixels to the right. Passing the origin
    // to `wrapped` makes its argument a pure offset, and that offset translates the whole path.
    for (int i = 0; i < 8; ++i) {
        QPainterPath tag;
        QPointF at(uniform(10, 230), uniform(10, 230));
        tag.moveTo(at);
        for (int k = 0; k < 4; ++k) {
            const QPointF c1 = at + QPointF(uniform(-20, 30), uniform(-25, 25));
            at += QPointF(uniform(5, 25), uniform(-15, 15));
            tag.quadTo(c1, at);
        }
        // darker(120) divides the brightness by 1.2. The +2 shift gives the tags different colours
        // from the sprays with the same index.
        QColor col = sprays[(i + 2) % 5].darker(120);
        col.setAlpha(110);
        p.setPen(QPen(col, uniform(3, 6), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        wrapped(256, QPointF(), [&](QPointF d) { p.drawPath(tag.translated(d)); });
    }
    return img;
}

// Drawn once at full size rather than as a repeating tile. The sky gradient ends at y=120, and the
// area below it keeps the last colour.
QImage wasteland()
{
    QImage img(320, 240, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(0xfb, 0xe8, 0xd0));
    sky.setColorAt(1, QColor(0xfd, 0xf4, 0xe4));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xf6, 0xd0));
    p.drawEllipse(QPointF(250, 52), 22, 22);
    const QColor dunes[] = {QColor(0xf4, 0xdc, 0xb4), QColor(0xf0, 0xd2, 0xa4),
                            QColor(0xec, 0xca, 0x98)};
    // Three dune bands at bases 120, 158 and 196 are painted in that order, so each nearer, darker
    // band covers the bottom of the one behind it. Each crest rises 8 to 30 pixels above its base.
    for (int d = 0; d < 3; ++d) {
        QPainterPath dune;
        const double base = 120 + d * 38;
        dune.moveTo(0, 240);
        dune.lineTo(0, base);
        // Nine 40-pixel steps end at x=360, so the last bump runs past the right edge and is
        // clipped.
        for (int x = 0; x <= 320; x += 40)
            dune.quadTo(x + 20, base - uniform(8, 30), x + 40, base + uniform(-6, 6));
        dune.lineTo(320, 240);
        dune.closeSubpath();
        p.setBrush(dunes[d]);
        p.drawPath(dune);
    }
    // A dead tree and a few stones.
    QPen branch(QColor(0xb8, 0xa0, 0x88), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(branch);
    p.drawLine(QPointF(60, 190), QPointF(62, 140));
    p.drawLine(QPointF(61, 160), QPointF(44, 146));
    p.drawLine(QPointF(62, 150), QPointF(78, 134));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd8, 0xc0, 0xa0));
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QPointF(uniform(100, 300), uniform(180, 230)), uniform(3, 7), uniform(2, 4));
    return img;
}

// Traces start on an 8-pixel grid (0 to 128, rounded to 17 positions) and take three steps of 8 to
// 40 pixels. Each step goes right, down, or diagonally down or up.
QImage circuits()
{
    QImage img(128, 128, QImage::Format_RGB32);
    img.fill(QColor(0xee, 0xf6, 0xee));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor trace(0xb4, 0xd8, 0xb8);
    p.setPen(QPen(trace, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 18; ++i) {
        QPainterPath t;
        QPointF at(std::round(uniform(0, 16)) * 8, std::round(uniform(0, 16)) * 8);
        t.moveTo(at);
        for (int k = 0; k < 3; ++k) {
            const double len = std::round(uniform(1, 5)) * 8;
            // int() truncates a value in [0,4) to 0..3, one of the four directions.
            const int dir = int(uniform(0, 4));
            at += dir == 0   ? QPointF(len, 0)
                  : dir == 1 ? QPointF(0, len)
                  : dir == 2 ? QPointF(len, len)
                             : QPointF(len, -len);
            t.lineTo(at);
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(t);
        // Fills the end pad with the background colour while keeping the trace pen, giving a
        // hollow ring.
        p.setBrush(QColor(0xee, 0xf6, 0xee));
        p.drawEllipse(at, 3, 3);
    }
    p.setPen(QPen(QColor(0xa8, 0xc8, 0xac), 1));
    p.setBrush(QColor(0xd8, 0xe8, 0xda));
    for (int i = 0; i < 3; ++i) {
        // Chips start on the grid plus 2 pixels, at most 98, and are 22 x 14. Each has four pins 5
        // pixels apart on its top and bottom edges.
        const QRectF chip(std::round(uniform(0, 12)) * 8 + 2, std::round(uniform(0, 12)) * 8 + 2,
                          22, 14);
        p.drawRect(chip);
        for (int k = 0; k < 4; ++k) {
            p.drawLine(QPointF(chip.left() + 3 + k * 5, chip.top()),
                       QPointF(chip.left() + 3 + k * 5, chip.top() - 3));
            p.drawLine(QPointF(chip.left() + 3 + k * 5, chip.bottom()),
                       QPointF(chip.left() + 3 + k * 5, chip.bottom() + 3));
        }
    }
    return img;
}

// A 3 x 3 quilt of 32-pixel patches, 96 pixels across. The colour index is (x + 2y) mod 6; for
// example the patch at x=2, y=1 gets colour 4.
QImage patchwork()
{
    QImage img(96, 96, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor patches[] = {QColor(0xfc, 0xe4, 0xe4), QColor(0xe4, 0xf0, 0xfc),
                              QColor(0xf0, 0xfc, 0xe4), QColor(0xfc, 0xf6, 0xe0),
                              QColor(0xf0, 0xe8, 0xfc), QColor(0xe4, 0xfa, 0xf6)};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const QRectF r(x * 32, y * 32, 32, 32);
            p.fillRect(r, patches[(x + y * 2) % 6]);
            p.setPen(QColor(0, 0, 0, 14));
            // Patches alternate like a checkerboard: where x+y is odd, faint diagonals 6 pixels
            // apart; otherwise a faint circle. The pen's alpha is only 14 of 255.
            if ((x + y) % 2)
                for (int d = -32; d < 32; d += 6)
                    p.drawLine(QPointF(r.left() + d, r.top()),
                               QPointF(r.left() + d + 32, r.bottom()));
            else
                p.drawEllipse(r.center(), 6, 6);
            QPen stitch(QColor(0xb8, 0xa8, 0x98), 1, Qt::DashLine);
            p.setPen(stitch);
            p.setBrush(Qt::NoBrush);
            // The dashed stitching is inset 2.5 pixels on every side, so each patch has its own
            // seam inside its edge.
            p.drawRect(r.adjusted(2.5, 2.5, -2.5, -2.5));
        }
    }
    return img;
}

// Lays out 20 columns, 8 pixels apart, and 12 rows, 13.4 pixels apart, filling the 160-pixel tile.
// About a quarter of the cells are left empty, and each digit gets an alpha of 30 to 80. If the
// named font is not installed, Qt substitutes another one, which changes the result.
QImage binary()
{
    QImage img(160, 160, QImage::Format_RGB32);
    img.fill(QColor(0xf2, 0xf8, 0xf2));
    QPainter p(&img);
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(11);
    p.setFont(f);
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 20; ++col) {
            if (uniform(0, 1) < 0.25)
                continue;
            p.setPen(QColor(0x60, 0xb0, 0x70, int(uniform(30, 80))));
            p.drawText(QPointF(col * 8, row * 13.4 + 11), uniform(0, 1) < 0.5 ? "0" : "1");
        }
    }
    return img;
}

QImage artsy()
{
    QImage img(320, 240, QImage::Format_RGB32);
    img.fill(QColor(0xfd, 0xfa, 0xf4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tones[] = {QColor(0xff, 0xb0, 0xa0), QColor(0xa0, 0xd0, 0xff),
                            QColor(0xff, 0xe0, 0x90), QColor(0xb0, 0xf0, 0xc0),
                            QColor(0xe0, 0xb8, 0xff)};
    // Shapes cycle by i mod 3: an ellipse, a rotated square-ish rectangle, then a triangle. All
    // are translucent at alpha 60, so overlaps mix.
    for (int i = 0; i < 16; ++i) {
        QColor c = tones[i % 5];
        c.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QPointF at(uniform(0, 320), uniform(0, 240));
        if (i % 3 == 0) {
            p.drawEllipse(at, uniform(20, 60), uniform(20, 60));
        } else if (i % 3 == 1) {
            // Saving and restoring the painter keeps the rotation from carrying over to the shapes
            // drawn after this one.
            p.save();
            p.translate(at);
            p.rotate(uniform(0, 90));
            p.drawRect(QRectF(-30, -30, uniform(30, 80), uniform(30, 80)));
            p.restore();
        } else {
            QPolygonF tri({at, at + QPointF(uniform(30, 90), uniform(-20, 40)),
                           at + QPointF(uniform(-20, 40), uniform(40, 90))});
            p.drawPolygon(tri);
        }
    }
    // Five curves, one in a darker shade of each colour, are stroked over the shapes.
    for (int i = 0; i < 5; ++i) {
        QColor c = tones[i].darker(130);
        c.setAlpha(80);
        p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath s;
        s.moveTo(uniform(0, 320), uniform(0, 240));
        s.cubicTo(uniform(0, 320), uniform(0, 240), uniform(0, 320), uniform(0, 240),
                  uniform(0, 320), uniform(0, 240));
        p.drawPath(s);
    }
    return img;
}

// Few colours each: an 8-bit bitmap keeps the folder small.
QImage indexed(const QImage& img)
{
    // Reduces a picture to at most 256 palette colours, with diffuse dithering spreading the
    // rounding error across neighbouring pixels.
    return img.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
}

// One theme's settings: the number used in its section name, the picture's file name and the
// function that draws it, the layout and margin values, and the incoming font's face, colour, size
// and style. The colour strings are written out as given.
struct ThemeSpec
{
    int number;
    const char* picture;
    std::function<QImage()> draw;
    int imgStyle, margin;
    const char *inFace, *inColor;
    int inSize, inStyle;
};

bool writeThemes(const QDir& dir)
{
    const ThemeSpec themes[] = {
        {1, "normal.bmp", paper, 1, 0, "Verdana", "clNavy", 10, 0},
        {2, "gridleft.bmp", grid, 1, 24, "Courier New", "$00603000", 10, 0},
        {3, "grafiti.bmp", graffiti, 1, 0, "Comic Sans MS", "clPurple", 11, 1},
        {4, "wasteland.bmp", wasteland, 2, 0, "Georgia", "$00204080", 10, 2},
        {5, "computers.bmp", circuits, 1, 0, "Tahoma", "clGreen", 10, 1},
        {6, "patchwork.bmp", patchwork, 1, 16, "Verdana", "clMaroon", 10, 0},
        {7, "binary.bmp", binary, 1, 0, "Courier New", "clTeal", 10, 1},
        {8, "artsy.bmp", artsy, 2, 0, "Trebuchet MS", "$00A03070", 11, 3},
    };
    QFile file(dir.filePath("themes.kiv"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "; KIV Messenger themes: the incoming font, the background picture and its layout.\r\n"
           "; ImgStyle 0 centred, 1 tiled, 2 stretched; Margin is a tiled gutter at the left.\r\n"
           "; InStyle and OutStyle: 0 plain, 1 bold, 2 italic, 3 both.\r\n";
    for (const ThemeSpec& t : themes) {
        if (!saveImage(indexed(t.draw()), dir.filePath(t.picture), "BMP"))
            return false;
        // The outgoing font is the same for every theme; only the incoming font and the picture
        // vary.
        out << "\r\n[Theme" << t.number << "]\r\n"
            << "OutFace=Verdana\r\nOutColor=clBlack\r\nOutSize=10\r\nOutStyle=0\r\n"
            << "InFace=" << t.inFace << "\r\nInColor=" << t.inColor << "\r\nInSize=" << t.inSize
            << "\r\nInStyle=" << t.inStyle << "\r\nBgImg=" << t.picture
            << "\r\nImgStyle=" << t.imgStyle << "\r\nMargin=" << t.margin << "\r\n";
    }
    return true;
}

// The stops at 0.35 and 0.65 share one colour, so the middle 30 percent is flat. At a width of 468
// that band runs from about x=164 to x=304, and the repeated middle column comes from it.
QImage chatBanner(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The windows widen the banner by repeating its middle column, so the middle is the
    // panel's own colour from top to bottom: the mark and the name keep the left end, the
    // links the right end.
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(0x00, 0x4a, 0x9a));
    g.setColorAt(0.35, QColor(0x00, 0x61, 0x96));
    g.setColorAt(0.65, QColor(0x00, 0x61, 0x96));
    g.setColorAt(1, QColor(0x6f, 0xa8, 0xe6));
    p.fillRect(image.rect(), g);
    // Two overlapping bubbles: a conversation.
    p.setPen(Qt::NoPen);
    // The back bubble is more transparent, at alpha 150 against 230 for the front one.
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRoundedRect(QRectF(20, 5, 26, 17), 5, 5);
    QPainterPath front;
    front.addRoundedRect(QRectF(8, 13, 28, 19), 6, 6);
    front.moveTo(13, 31);
    front.lineTo(11, 38);
    front.lineTo(21, 31);
    p.setBrush(QColor(255, 255, 255, 230));
    // The tail's triangle overlaps the bottom strip of the rounded rectangle, and the path's
    // default odd-even fill would leave that overlap empty. simplified() merges the two into one
    // outline first.
    p.drawPath(front.simplified());
    QFont mark("DejaVu Sans");
    mark.setPixelSize(10);
    mark.setBold(true);
    p.setFont(mark);
    p.setPen(QColor(0x00, 0x4a, 0x9a));
    p.drawText(QRectF(8, 13, 28, 19), Qt::AlignCenter, "KIV");
    QFont title("DejaVu Sans");
    title.setPixelSize(19);
    title.setBold(true);
    p.setFont(title);
    // The title is drawn twice: first as a faint dark shadow one pixel down and right, then in
    // white.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(55, 1, width, height), Qt::AlignVCenter | Qt::AlignLeft, "KIV Chat");
    p.setPen(Qt::white);
    p.drawText(QRectF(54, 0, width, height), Qt::AlignVCenter | Qt::AlignLeft, "KIV Chat");
    QFont small("DejaVu Sans");
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 200));
    // The tagline is right-aligned 12 pixels in from the right edge.
    p.drawText(QRectF(0, 0, width - 12, height), Qt::AlignVCenter | Qt::AlignRight,
               "rooms \u00b7 private chat \u00b7 messages");
    return image;
}

// --- Sound effects ----------------------------------------------------------------------

constexpr int Rate = 16000;
using Samples = std::vector<double>;

// Noise has its own seeded engine, separate from the pictures' one. The growl and the oinks also
// draw from it inside their pitch functions, so changing any sound that uses noise shifts the
// noise of every sound made after it.
std::mt19937 noiseRng(7);

double noise()
{
    return std::uniform_real_distribution<double>(-1, 1)(noiseRng);
}

Samples silence(double seconds)
{
    // The length is truncated to whole samples at the 16000-per-second rate.
    return Samples(size_t(seconds * Rate), 0.0);
}

// Adds `part` into `to` starting at `at` seconds.
void mix(Samples& to, const Samples& part, double at = 0, double gain = 1)
{
    // Negative start times are treated as zero. `to` grows with zeros to fit, so mixing into an
    // empty buffer just copies. For example, a 100-sample `to` mixed with 50 samples at 0.005 s
    // (start 80) grows to 130 samples.
    const size_t start = size_t(std::max(0.0, at) * Rate);
    if (to.size() < start + part.size())
        to.resize(start + part.size(), 0.0);
    for (size_t i = 0; i < part.size(); ++i)
        to[start + i] += part[i] * gain;
}

// A tone whose frequency follows `freq(t)`, shaped by `env(t)`; `shape` maps phase to a wave.
Samples tone(
    double seconds, const std::function<double(double)>& freq,
    const std::function<double(double)>& env,
    const std::function<double(double)>& shape = [](double ph) { return std::sin(ph); })
{
    // Adding up the phase sample by sample, instead of computing it from `freq(t) * t`, keeps the
    // wave continuous while the frequency glides. `env` and `freq` are given the time in seconds
    // from the tone's own start.
    Samples out(size_t(seconds * Rate));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / Rate;
        out[i] = shape(phase) * env(t);
        phase += 2 * Pi * freq(t) / Rate;
    }
    return out;
}

double saw(double ph)
{
    // Maps each cycle of phase onto a rising ramp from -1 to 1.
    const double x = std::fmod(ph, 2 * Pi) / (2 * Pi);
    return 2 * x - 1;
}

double square(double ph)
{
    // A square wave at ±0.7, which keeps its loudness close to the other shapes.
    return std::sin(ph) >= 0 ? 0.7 : -0.7;
}

std::function<double(double)> decay(double rate, double attack = 0.004)
{
    // A linear rise over `attack` seconds, then an exponential fall. For example, decay(40, 0.001)
    // gives about 0.49 at 0.5 ms and exp(-2) ≈ 0.135 at 50 ms.
    return [=](double t) { return std::min(1.0, t / attack) * std::exp(-rate * t); };
}

std::function<double(double)> constant(double v)
{
    return [=](double) { return v; };
}

// Gentle ends, so no part starts or stops with a click.
std::function<double(double)> gate(double seconds, double fade = 0.02)
{
    // A trapezoid: the level rises over `fade`, holds at 1, and falls to zero at `seconds`. With
    // seconds 0.45 and fade 0.02, it is 0.5 at both t=0.01 and t=0.44.
    return [=](double t) { return std::min({1.0, t / fade, std::max(0.0, (seconds - t) / fade)}); };
}

// One-pole filters.
Samples lowpass(Samples s, double cutoff)
{
    // The smoothing factor for a one-pole filter. For a 900 Hz cutoff: 2π·900/16000 ≈ 0.353 and
    // exp(-0.353) ≈ 0.702, so a ≈ 0.298. The filter state starts at zero.
    const double a = 1 - std::exp(-2 * Pi * cutoff / Rate);
    double y = 0;
    for (double& x : s)
        x = y += a * (x - y);
    return s;
}

Samples highpass(Samples s, double cutoff)
{
    // A high-pass made by subtracting the low-passed copy from the original, sample by sample.
    const Samples low = lowpass(s, cutoff);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] -= low[i];
    return s;
}

Samples bandpass(const Samples& s, double lo, double hi)
{
    // Expects `lo` below `hi`: the high-pass removes what lies below `lo`, then the low-pass
    // removes what lies above `hi`.
    return lowpass(highpass(s, lo), hi);
}

Samples noiseBurst(double seconds, const std::function<double(double)>& env)
{
    Samples out(size_t(seconds * Rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = noise() * env(double(i) / Rate);
    return out;
}

// Three partials at 1, 2.76 and 5.4 times `f`. Each higher one is quieter and dies faster. For
// f=660 they fall at about 1822 Hz and 3564 Hz.
Samples bell(double f, double seconds, double rate)
{
    Samples out = tone(seconds, constant(f), decay(rate));
    mix(out, tone(seconds, constant(f * 2.76), decay(rate * 1.8)), 0, 0.35);
    mix(out, tone(seconds, constant(f * 5.4), decay(rate * 3)), 0, 0.15);
    return out;
}

// A 60 ms burst of noise, kept to roughly 700 to 2600 Hz, used for every single clap.
Samples clap()
{
    return bandpass(noiseBurst(0.06, decay(70, 0.001)), 700, 2600);
}

Samples ringing()
{
    Samples out;
    for (int burst = 0; burst < 2; ++burst) {
        const auto env = [](double t) {
            // A 20 Hz tremolo swings the level between 0.1 and 1.0, inside a gate around each 0.45
            // s ring.
            return (0.55 + 0.45 * std::sin(2 * Pi * 20 * t)) * gate(0.45)(t);
        };
        Samples b = tone(0.45, constant(1000), env);
        mix(b, tone(0.45, constant(1250), env), 0, 0.8);
        // Two rings, at 0 and 0.65 s, each pairing a 1000 Hz tone with a quieter 1250 Hz one.
        mix(out, b, burst * 0.65);
    }
    return out;
}

Samples cashRegister()
{
    // Two low thuds, at 0 and 0.12 s, followed by two bells at 0.22 and 0.30 s.
    Samples out = lowpass(noiseBurst(0.08, decay(40, 0.001)), 900);
    mix(out, lowpass(noiseBurst(0.05, decay(60, 0.001)), 1500), 0.12, 0.8);
    mix(out, bell(2100, 1.0, 4.5), 0.22, 0.6);
    mix(out, bell(2650, 0.9, 5), 0.30, 0.45);
    return out;
}

Samples gunShot()
{
    // A 0.5 s crack of noise, low-passed, under a thump whose pitch falls from 140 Hz to 90 Hz
    // over 0.25 s.
    Samples out = noiseBurst(0.5, decay(12, 0.0005));
    out = lowpass(out, 2500);
    mix(out,
        tone(
            0.25, [](double t) { return 140 - 200 * t; }, decay(18)),
        0, 0.6);
    return out;
}

Samples ricochet()
{
    // A short hit of noise, then a whine gliding down from 3400 Hz to about 1280 Hz by 0.75 s,
    // with a 9 Hz wobble of ±40 Hz.
    Samples out = lowpass(noiseBurst(0.12, decay(30, 0.0005)), 3000);
    mix(out,
        tone(
            0.75,
            [](double t) { return 3400 * std::exp(-1.3 * t) + 40 * std::sin(2 * Pi * 9 * t); },
            [](double t) { return std::min(1.0, t / 0.02) * std::exp(-3.5 * t) * 0.6; }),
        0.06);
    return out;
}

Samples laser()
{
    Samples out;
    // Two square-wave sweeps, 0.3 s apart, each falling from 2400 Hz toward 200 Hz.
    for (int shot = 0; shot < 2; ++shot)
        mix(out,
            tone(
                0.28, [](double t) { return 200 + 2200 * std::exp(-14 * t); }, decay(8, 0.002),
                square),
            shot * 0.3, 0.5);
    return out;
}

Samples explosion()
{
    Samples out = lowpass(
        noiseBurst(1.8, [](double t) { return std::min(1.0, t / 0.01) * std::exp(-2.2 * t); }),
        380);
    // writeWave scales the whole sound to its peak. This factor therefore only sets the rumble's
    // level against the crack and the thump mixed in after it.
    for (double& s : out)
        s *= 3.5;
    mix(out, highpass(noiseBurst(0.15, decay(25, 0.0005)), 1500), 0, 0.5);
    mix(out,
        tone(
            0.9, [](double t) { return 55 - 20 * t; }, decay(3.5)),
        0, 0.7);
    return out;
}

Samples typing()
{
    Samples out;
    double at = 0;
    // Fourteen key clicks, 0.07 to 0.16 s apart, with a 0.25 s pause after the tenth. Timing and
    // loudness come from the shared picture engine.
    for (int k = 0; k < 14; ++k) {
        Samples key = bandpass(noiseBurst(0.03, decay(160, 0.0005)), 1500, 5000);
        mix(key, tone(0.03, constant(uniform(180, 260)), decay(120)), 0, 0.3);
        mix(out, key, at, uniform(0.5, 0.9));
        at += k == 9 ? 0.25 : uniform(0.07, 0.16);
    }
    // `at` is where the next key would have come, so the space bar falls one gap after the last
    // key.
    mix(out, lowpass(noiseBurst(0.06, decay(60, 0.001)), 600), at, 0.8); // the space bar
    return out;
}

Samples applause(double seconds, double perSecond, double fade)
{
    Samples out = silence(seconds);
    // For example, 2.6 s at 70 per second gives 182 claps.
    const int claps = int(seconds * perSecond);
    for (int i = 0; i < claps; ++i) {
        // Starting no later than 0.06 s before the end lets every clap finish inside the buffer.
        const double at = uniform(0, seconds - 0.06);
        // Claps near either end are quieter. With a fade of 0.5, a clap at 0.25 s gets half level.
        const double level = std::min({1.0, at / fade, (seconds - at) / fade});
        mix(out, clap(), at, uniform(0.3, 0.7) * level);
    }
    return out;
}

Samples smallApplause()
{
    Samples out;
    // Three people clapping seven times each, every one at a steady pace of 0.17 to 0.23 s varied
    // by ±5 percent per clap.
    for (int person = 0; person < 3; ++person) {
        double at = uniform(0, 0.1);
        const double step = uniform(0.17, 0.23);
        for (int k = 0; k < 7; ++k, at += step * uniform(0.95, 1.05))
            mix(out, clap(), at, 0.7);
    }
    return out;
}

Samples drumRoll()
{
    Samples out;
    const double roll = 1.4;
    // About 35 hits, 0.04 s apart, over 1.4 s. Their gain rises from 0.25 to 0.75 as the roll goes
    // on.
    for (double at = 0; at < roll; at += 0.04) {
        Samples hit = bandpass(noiseBurst(0.05, decay(80, 0.001)), 800, 5000);
        mix(hit, tone(0.05, constant(190), decay(60)), 0, 0.4);
        mix(out, hit, at, 0.25 + 0.5 * at / roll);
    }
    // A cymbal and a low thump land together where the roll ends.
    mix(out, highpass(noiseBurst(1.0, decay(3.5, 0.002)), 4000), roll, 0.9);
    mix(out,
        tone(
            0.5, [](double t) { return 70 - 30 * t; }, decay(6)),
        roll, 0.9);
    return out;
}

Samples breakingGlass()
{
    Samples out = highpass(noiseBurst(0.4, decay(14, 0.0005)), 2500);
    // Eighteen high tinkles, started anywhere from 0.02 to 0.9 s. This carries the sound well past
    // the 0.4 s crash.
    for (int k = 0; k < 18; ++k) {
        const double f = uniform(2800, 6500);
        mix(out, tone(0.12, constant(f), decay(uniform(30, 60), 0.001)), uniform(0.02, 0.9),
            uniform(0.15, 0.35));
    }
    return out;
}

Samples growl()
{
    const double seconds = 1.4;
    // The saw's pitch is 85 Hz, wobbling ±12 Hz three times a second. Each sample also adds random
    // jitter of up to ±10 Hz, which draws from the noise engine.
    Samples out = tone(
        seconds, [](double t) { return 85 + 12 * std::sin(2 * Pi * 3 * t) + 10 * noise(); },
        [=](double t) {
            // A 23 Hz roughness whose timing is itself bent by a 3 Hz wave, so the rasp is uneven.
            const double rough =
                0.6 + 0.4 * std::sin(2 * Pi * 23 * t + 2 * std::sin(2 * Pi * 3 * t));
            return rough * gate(seconds, 0.15)(t);
        },
        saw);
    mix(out, noiseBurst(seconds, [=](double t) { return 0.25 * gate(seconds, 0.15)(t); }));
    // Two low-pass passes cut the saw's upper harmonics more steeply than one pass would.
    out = lowpass(lowpass(out, 900), 1400);
    for (double& s : out)
        s *= 1.8;
    return out;
}

Samples pigOinks()
{
    Samples out;
    for (int k = 0; k < 3; ++k) {
        // Two short oinks and a longer third. They start 0.26 s apart, so the third begins at 0.52
        // s.
        const double len = k == 2 ? 0.28 : 0.17;
        Samples oink = tone(
            len, [=](double t) { return 230 - 120 * t / len + 15 * noise(); },
            [=](double t) { return (0.7 + 0.3 * std::sin(2 * Pi * 38 * t)) * gate(len, 0.03)(t); },
            saw);
        mix(out, bandpass(oink, 300, 1600), k * 0.26);
    }
    for (double& s : out)
        s *= 2;
    return out;
}

Samples moo()
{
    const double seconds = 1.5;
    Samples voice = tone(
        seconds, [](double t) { return 118 - 18 * t + 2 * std::sin(2 * Pi * 5 * t); },
        [=](double t) { return gate(seconds, 0.25)(t); }, saw);
    // "mm" low, opening to "oo" as the mouth opens.
    Samples closed = lowpass(voice, 350);
    Samples open = bandpass(voice, 250, 1100);
    Samples out(voice.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / Rate;
        // The mix moves from the closed sound to the open one between 0.2 s and 0.7 s. At 0.45 s,
        // o = 0.5, an even blend.
        const double o = std::min(1.0, std::max(0.0, (t - 0.2) / 0.5));
        out[i] = 1.6 * ((1 - o) * closed[i] + o * open[i]);
    }
    return out;
}

Samples alien()
{
    const double seconds = 1.5;
    Samples out = tone(
        seconds,
        [](double t) {
            // A slow 0.7 Hz swoop of ±260 Hz around 520 Hz, with a faster 7 Hz vibrato of ±70 Hz
            // on top.
            return 520 + 260 * std::sin(2 * Pi * 0.7 * t) + 70 * std::sin(2 * Pi * 7 * t);
        },
        gate(seconds, 0.1));
    mix(out, tone(
                 seconds, [](double t) { return 1043 + 140 * std::sin(2 * Pi * 11 * t); },
                 [=](double t) { return 0.3 * gate(seconds, 0.1)(t); }));
    return out;
}

Samples ahooga()
{
    Samples out;
    for (int k = 0; k < 2; ++k) {
        const auto f = [](double t) {
            // The pitch rises from 180 Hz to 360 Hz over the first 0.3 s, then sags 30 Hz per
            // second, reaching 345 Hz at 0.8 s.
            return t < 0.3 ? 180 + 180 * t / 0.3 : 360 - 30 * (t - 0.3);
        };
        Samples horn = tone(0.8, f, gate(0.8, 0.04), saw);
        // A second saw at 1.5 times the pitch, at 0.4 gain, thickens the horn. The lambda captures
        // `f` by reference, which is fine because `tone` runs immediately.
        mix(horn,
            tone(
                0.8, [&](double t) { return f(t) * 1.5; }, gate(0.8, 0.04), saw),
            0, 0.4);
        // Two honks, at 0 and 0.95 s.
        mix(out, bandpass(horn, 200, 2500), k * 0.95, 0.9);
    }
    return out;
}

Samples boing()
{
    return tone(
        1.0,
        [](double t) {
            // The pitch starts at 210 Hz and wobbles 11 times a second, with a swing of up to ±140
            // Hz that dies away. It settles toward 150 Hz.
            return 150 + 140 * std::exp(-2.5 * t) * std::sin(2 * Pi * 11 * t) +
                   60 * std::exp(-4 * t);
        },
        decay(3.2, 0.003), [](double ph) { return std::sin(ph) + 0.3 * std::sin(2 * ph); });
}

Samples wolfWhistle()
{
    // The first whistle rises from 900 Hz to 2600 Hz in 0.32 s.
    Samples out = tone(
        0.32, [](double t) { return 900 + 1700 * t / 0.32; }, gate(0.32, 0.05));
    mix(out,
        tone(
            0.6,
            [](double t) {
                // The second starts at 0.45 s, rises from 1000 Hz to 2500 Hz in 0.2 s, then falls
                // to 600 Hz by its end at 0.6 s.
                return t < 0.2 ? 1000 + 1500 * t / 0.2 : 2500 - 1900 * (t - 0.2) / 0.4;
            },
            gate(0.6, 0.06)),
        0.45);
    // Faint breath noise lasting 1.05 s, the end of the second whistle (0.45 + 0.6).
    mix(out, bandpass(noiseBurst(1.05, constant(0.06)), 1500, 4000));
    return out;
}

Samples wrongBuzzer()
{
    // Two square waves at 110 Hz and 116 Hz beat against each other six times a second, then the
    // mix is low-passed.
    Samples out = tone(0.75, constant(110), gate(0.75, 0.01), square);
    mix(out, tone(0.75, constant(116), gate(0.75, 0.01), square));
    return lowpass(out, 1800);
}

Samples squeakyBed()
{
    Samples out;
    // Five squeaks, 0.42 s apart.
    for (int k = 0; k < 5; ++k) {
        const double len = 0.26;
        mix(out,
            tone(
                len,
                [=](double t) {
                    // sin(πt/len) goes from 0 to 1 and back, so each squeak's pitch arcs from 950
                    // Hz up to 1370 Hz and back down.
                    return 950 + 420 * std::sin(Pi * t / len) + 35 * std::sin(2 * Pi * 42 * t);
                },
                [=](double t) { return gate(len, 0.04)(t) * 0.5; },
                [](double ph) { return std::sin(ph) + 0.25 * std::sin(3 * ph); }),
            k * 0.42);
    }
    return out;
}

Samples chime(std::initializer_list<double> notes, double step, double length, double rate)
{
    Samples out;
    double at = 0;
    // Notes play in the order given, each a bell at 0.6 gain, `step` seconds after the one before.
    for (const double f : notes) {
        mix(out, bell(f, length, rate), at, 0.6);
        at += step;
    }
    return out;
}

Samples blip()
{
    // A 90 ms tone rising from 1180 Hz to about 1260 Hz.
    return tone(
        0.09, [](double t) { return 1180 + 900 * t; }, gate(0.09, 0.012));
}

Samples whoosh()
{
    // A half-sine window over 0.55 s makes the noise swell and fade. A four-note chime follows at
    // 0.05 s.
    Samples out = noiseBurst(0.55, [](double t) { return std::sin(Pi * t / 0.55); });
    out = bandpass(out, 400, 2500);
    mix(out, chime({784, 988, 1175, 1568}, 0.07, 0.4, 7), 0.05, 0.7);
    return out;
}

bool writeWave(const QString& path, Samples s)
{
    // The starting value keeps the division finite for a silent or empty buffer.
    double peak = 1e-9;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    QByteArray data;
    data.reserve(qsizetype(s.size() * 2));
    for (double v : s) {
        // Scales the loudest sample to 85 percent of full scale. For example, with a peak of 2.0,
        // a sample of 1.0 becomes round(0.425 · 32767) = 13926.
        const qint16 sample = qint16(std::lround(v / peak * 0.85 * 32767));
        // Each 16-bit sample is written low byte first, as the format requires.
        data.append(char(sample & 0xff));
        data.append(char((sample >> 8) & 0xff));
    }
    QByteArray out;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    // The header for one-channel, 16-bit PCM: the RIFF size counts the 36 header bytes after it
    // plus the data, the format chunk is 16 bytes long, format code 1, one channel, 16000 samples
    // and 32000 bytes per second, and 2-byte frames.
    out += "RIFF";
    u32(quint32(36 + data.size()));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(Rate);
    u32(Rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(quint32(data.size()));
    out += data;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Each sound is made when its turn in the table comes, and the first write failure returns false.
// Because several sounds draw from the shared engines, reordering or inserting entries changes the
// sounds after them.
bool writeSounds(const QDir& dir)
{
    const struct
    {
        const char* file;
        std::function<Samples()> make;
    } effects[] = {
        {"ringin.wav", ringing},
        {"chikchng.wav", cashRegister},
        {"ricochet.wav", ricochet},
        {"shotfire.wav", gunShot},
        {"laser.wav", laser},
        {"bigbang.wav", explosion},
        {"typing.wav", typing},
        {"bigclap.wav", [] { return applause(2.6, 70, 0.5); }},
        {"smclap.wav", smallApplause},
        {"drumroll.wav", drumRoll},
        {"brokegls.wav", breakingGlass},
        {"dog.wav", growl},
        {"pig.wav", pigOinks},
        {"moo.wav", moo},
        {"alien.wav", alien},
        {"ahooga.wav", ahooga},
        {"boing.wav", boing},
        {"wolfwhis.wav", wolfWhistle},
        {"wrong.wav", wrongBuzzer},
        {"squeeky.wav", squeakyBed},
        {"incoming.wav",
         [] {
             return chime({660, 880}, 0.16, 0.7, 5);
         }},
        {"textin.wav", blip},
        {"message.wav",
         [] {
             return chime({1047, 1319, 1568}, 0.12, 0.6, 6);
         }},
        {"transfer.wav", whoosh},
        {"complete.wav",
         [] {
             return chime({784, 1047, 1319}, 0.1, 0.9, 4);
         }},
        {"friend.wav",
         [] {
             return chime({880, 698}, 0.3, 0.9, 4);
         }},
    };
    for (const auto& e : effects) {
        if (!writeWave(dir.filePath(e.file), e.make()))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is created, so the drawing and font setup run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Text drawing needs the application object to exist before any picture with text is made.
    QGuiApplication app(argc, argv);
    // A usage error exits with 2 and any write failure with 1, so the calling script can tell them
    // apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    const QDir program(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : {"Icons", "Themes", "Sounds"}) {
        // mkpath also succeeds when the folder already exists.
        if (!program.mkpath(sub)) {
            std::fprintf(stderr, "cannot make %s\n", sub);
            return 1;
        }
    }
    const QDir icons(program.filePath("Icons")), themes(program.filePath("Themes")),
        sounds(program.filePath("Sounds"));
    // Emoticons come first, then themes, banner and sounds. The themes and several sounds share
    // one seeded engine, so this order fixes what they come out as.
    for (int n = 1; n <= 20; ++n) {
        if (!saveImage(emoticon(n), icons.filePath(QString::number(n) + ".bmp"), "BMP"))
            return 1;
    }
    if (!writeThemes(themes))
        return 1;
    // The banner is written as JPEG at quality 90.
    if (!saveImage(chatBanner(468, 40), program.filePath("chatlogo.jpg"), "JPG", 90))
        return 1;
    if (!writeSounds(sounds))
        return 1;
    return 0;
}
