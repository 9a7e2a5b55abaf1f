// Draws the program's own pictures: the banner, the wizards' side pictures, the tree image
// strips (at the sizes of a menu and a tool bar) and the application icon (built in, and in the
// desktop's sizes and as a scalable file). Run on demand (target make_assets); its output is
// committed under assets/program/, assets/images/ and assets/icons/.

#include "core/TreeImages.h"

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

#include <cmath>
#include <vector>

namespace {

// Every picture is drawn on a grid of 16 units, scaled to the strip's size.
constexpr int kIcon = 16;
// Each size produces one strip file. Size 16 (kIcon) is named treeimgs.png, and the others carry
// their size, as in treeimgs24.png.
constexpr int kStripSizes[] = {16, 24, 32};

// Indexed by the gender code that figure and drawIcon compute. Code 0, the couples, is drawn as
// one person in colour 1 and one in colour 2.
const QColor kGenderColour[3] = {QColor(0x8e, 0x44, 0xad), QColor(0xd9, 0x3b, 0x7a),
                                 QColor(0x1f, 0x5f, 0xbf)};
// Indexed by index / 3 for the first nine pictures and by the offset from RoomG for the room
// bubbles, so both take values 0 to 2.
const QColor kRatingColour[3] = {QColor(0x2e, 0xa0, 0x43), QColor(0xf0, 0x9a, 0x1a),
                                 QColor(0xd0, 0x26, 0x26)};

// A head circle above `at` and a body made of two quadratic curves meeting over `at`. `scale`
// multiplies the offsets but not the pen width; at scale 1.1 the head radius is 2.53 units.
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

// Gender 0 draws two smaller figures side by side at scale 0.9; any other gender draws one larger
// figure, scale 1.1, centred at x = 8.
void figure(QPainter& p, int gender)
{
    if (gender == 0) {
        person(p, {5.5, 8.5}, 0.9, kGenderColour[1]);
        person(p, {10.5, 8.5}, 0.9, kGenderColour[2]);
    } else {
        person(p, {8, 8.5}, 1.1, kGenderColour[gender]);
    }
}

// The badge covers 10 to 15.5 on both axes in the lower right of the grid. Its white pen separates
// it from the figure underneath.
void badge(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(10, 10, 5.5, 5.5));
}

// The tail is added as an open polyline next to the rounded box. simplified() merges the two into
// one outline, so no seam is stroked where they meet.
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
    // The gradient's centre sits up and to the left of the disc's centre, so the lighter colour
    // lands off-centre.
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
    // The lens is a trapezoid fixed to the right side of the body, running from x 11 to 14.5.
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
    // A pixel size of 12 is in grid units, so the glyph grows with the painter's scale, reaching
    // 18 device pixels in the 24 strip. It is centred over the whole 16-unit square.
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, kIcon, kIcon), Qt::AlignCenter, text);
}

// A filled rounded square with a white glyph on top. The letter is passed in by the caller.
void action(QPainter& p, const QColor& colour, const QString& text)
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    glyph(p, text, Qt::white);
}

// A small round mark at the lower right, for the commands that add, remove or refuse.
void corner(QPainter& p, const QColor& colour, const QString& mark)
{
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    const QRectF box(8.5, 8.5, 7, 7);
    p.drawEllipse(box);
    QFont f("DejaVu Sans");
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The text box is moved up half a unit inside the 7-unit circle.
    p.drawText(box.adjusted(0, -0.5, 0, -0.5), Qt::AlignCenter, mark);
}

void card(QPainter& p)
{
    p.setPen(QPen(QColor(0x50, 0x60, 0x70), 1));
    p.setBrush(QColor(0xf4, 0xf7, 0xfb));
    p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 1.5, 1.5);
    person(p, {4.8, 8.2}, 0.7, kGenderColour[2]);
    // Three text-like lines on the card's right, beside a small person at scale 0.7.
    p.setPen(QPen(QColor(0x70, 0x80, 0x90), 1.2));
    for (double y : {5.5, 8.0, 10.5})
        p.drawLine(QPointF(8.5, y), QPointF(13.5, y));
}

void magnifier(QPainter& p)
{
    p.setPen(QPen(QColor(0x50, 0x38, 0x20), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(QPen(QColor(0x30, 0x50, 0x70), 1.6));
    p.setBrush(QColor(0xcf, 0xe8, 0xff));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
}

void page(QPainter& p)
{
    QPainterPath sheet;
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(9.5, 0.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 15.5);
    sheet.lineTo(2.5, 15.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({{9.5, 0.5}, {9.5, 4.5}, {13.5, 4.5}}));
}

// Both strokes of the arrowhead start 3 units back from the tip and 3 units above or below it. A
// length of 7 from x 4.5 puts the tip at 11.5.
void arrowRight(QPainter& p, QPointF from, double length, const QColor& colour)
{
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, from + QPointF(length, 0));
    p.drawPolyline(QPolygonF({from + QPointF(length - 3, -3), from + QPointF(length, 0),
                              from + QPointF(length - 3, 3)}));
}

void noEntry(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour, 2.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 6.2, 6.2);
    p.drawLine(QPointF(3.8, 12.2), QPointF(12.2, 3.8));
}

void tick(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{4.5, 8.2}, {7, 10.8}, {11.5, 5.2}}));
}

void power(QPainter& p)
{
    const QColor red(0xc8, 0x2a, 0x2a);
    p.setPen(QPen(red.darker(140), 1));
    p.setBrush(red);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree. The arc starts at 120° and spans 300°, which
    // leaves a 60° gap at the top for the vertical stroke.
    p.drawArc(QRectF(4, 4.5, 8, 8), 120 * 16, 300 * 16);
    p.drawLine(QPointF(8, 3), QPointF(8, 8));
}

void gear(QPainter& p)
{
    const QColor steel(0x6a, 0x7a, 0x8a);
    QPainterPath teeth;
    // There are eight teeth, one every 45°. Each is a 3.2 by 4 rectangle reaching from radius 3.5
    // to 7.5 and rotated about the centre (8, 8). simplified() fuses them with the 5.2-radius disc
    // into one outline.
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(8, 8);
        t.rotate(i * 45);
        teeth.addPolygon(t.map(QPolygonF(QRectF(-1.6, -7.5, 3.2, 4))));
    }
    teeth.addEllipse(QPointF(8, 8), 5.2, 5.2);
    p.setPen(QPen(steel.darker(150), 0.8));
    p.setBrush(steel);
    p.drawPath(teeth.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
}

void key(QPainter& p)
{
    const QColor gold(0xe0, 0xa8, 0x20);
    p.setPen(QPen(gold.darker(160), 1));
    p.setBrush(gold);
    QPainterPath shape;
    // The bow, shaft and two bits are separate subpaths. simplified() joins them before filling,
    // so the overlaps are neither stroked nor left unfilled.
    shape.addEllipse(QPointF(4.8, 8), 4, 4);
    shape.addRect(QRectF(7.5, 6.8, 8, 2.6));
    shape.addRect(QRectF(12, 8.5, 1.8, 3.5));
    shape.addRect(QRectF(14.2, 8.5, 1.4, 2.6));
    p.drawPath(shape.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(3.8, 8), 1.3, 1.3);
}

void pencil(QPainter& p)
{
    QTransform t;
    t.translate(8, 8);
    // The pencil is rotated 45° about the grid centre. setTransform with combine true keeps the
    // caller's scale, such as the strip's, in effect.
    t.rotate(45);
    p.save();
    p.setTransform(t, true);
    p.setPen(QPen(QColor(0x80, 0x50, 0x10), 0.8));
    p.setBrush(QColor(0xf2, 0xb1, 0x2b));
    p.drawRect(QRectF(-2, -7.5, 4, 10.5));
    p.setBrush(QColor(0xe8, 0x80, 0x90));
    p.drawRect(QRectF(-2, -7.5, 4, 2));
    p.setBrush(QColor(0xf5, 0xde, 0xb3));
    p.drawPolygon(QPolygonF({{-2, 3}, {2, 3}, {0, 7.5}}));
    // The restore undoes the rotation, so later drawing is not rotated. EditProfile draws the card
    // first and the pencil over it.
    p.restore();
}

void picture(QPainter& p)
{
    p.setPen(QPen(QColor(0x70, 0x50, 0x30), 1));
    p.setBrush(QColor(0xcf, 0xe8, 0xff));
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xc8, 0x30));
    p.drawEllipse(QPointF(11.5, 5.8), 1.6, 1.6);
    p.setBrush(QColor(0x3a, 0x90, 0x40));
    p.drawPolygon(QPolygonF({{1, 13}, {5.5, 6.5}, {9, 11}, {11, 9}, {15, 13}}));
}

void disc(QPainter& p, const QColor& colour, const QString& text)
{
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    glyph(p, text, Qt::white);
}

void globe(QPainter& p)
{
    const QColor sea(0x2a, 0x7f, 0xc8);
    p.setPen(QPen(sea.darker(150), 1));
    p.setBrush(sea);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 3, 7);
    p.drawLine(QPointF(1, 8), QPointF(15, 8));
    p.drawLine(QPointF(8, 1), QPointF(8, 15));
    p.drawLine(QPointF(2.2, 4.5), QPointF(13.8, 4.5));
    p.drawLine(QPointF(2.2, 11.5), QPointF(13.8, 11.5));
}

void microphone(QPainter& p)
{
    const QColor body(0x50, 0x58, 0x60);
    p.setPen(QPen(body.darker(150), 1));
    p.setBrush(QColor(0x90, 0x9a, 0xa4));
    p.drawRoundedRect(QRectF(5.5, 0.5, 5, 9), 2.5, 2.5);
    p.setPen(QPen(body, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3, 3.5, 10, 9), 180 * 16, 180 * 16);
    p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
    p.drawLine(QPointF(5, 15), QPointF(11, 15));
}

// An eight-point star whose points alternate between radius r and 0.35r at 45° steps. The first
// point is straight up and the order runs clockwise in y-down coordinates; with r = 3.2 the inner
// radius is 1.12.
void sparkle(QPainter& p, QPointF at, double r, const QColor& colour)
{
    QPainterPath star;
    for (int i = 0; i < 8; ++i) {
        const double len = i % 2 ? r * 0.35 : r;
        const double a = i * M_PI / 4;
        const QPointF pt = at + QPointF(len * std::sin(a), -len * std::cos(a));
        // The first point starts the subpath, and every later one is joined to it by a line.
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(colour.darker(150), 0.6));
    p.setBrush(colour);
    p.drawPath(star);
}

void window(QPainter& p)
{
    p.setPen(QPen(QColor(0x20, 0x40, 0x70), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setBrush(QColor(0x3c, 0x8d, 0xd8));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
}

// Broadcast arcs above a camera.
void waves(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF at(6.2, 4.6);
    // Two concentric arcs from 35° to 145° around `at`, radii 1.8 and 3.8, both above their centre
    // point.
    for (double r : {1.8, 3.8})
        p.drawArc(QRectF(at - QPointF(r, r), at + QPointF(r, r)), 35 * 16, 110 * 16);
}

void padlock(QPainter& p)
{
    const QColor gold(0xe0, 0xa8, 0x20);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.2));
    p.setBrush(Qt::NoBrush);
    // The shackle is the upper half of an ellipse, drawn with no fill before the body covers its
    // lower ends.
    p.drawArc(QRectF(10, 6.5, 5, 6), 0, 180 * 16);
    p.setPen(QPen(gold.darker(160), 0.8));
    p.setBrush(gold);
    p.drawRect(QRectF(9.2, 9.5, 6.6, 6));
}

// One drawing per index of the tree image list; the indexes are what the trees, the status
// bar and the commands ask for.
void drawIcon(QPainter& p, int index)
{
    using namespace TreeImage;
    // Indexes 0 to 8 combine a gender and a rating: index % 3 picks the figure and index / 3 the
    // badge colour. For example, index 5 gives gender 2 with rating colour 1.
    if (index <= 8) {
        figure(p, index % 3);
        badge(p, kRatingColour[index / 3]);
        return;
    }
    switch (index) {
    case RoomRoot:
        bubble(p, QColor(0x3c, 0x8d, 0xd8));
        glyph(p, "#", Qt::white);
        return;
    case CouplesRoot:
    case FemaleRoot:
    case MaleRoot: {
        // The gender is taken as 0, 1 or 2 by offset from CouplesRoot. CouplesRoot, FemaleRoot and
        // MaleRoot must therefore stay consecutive in that order, or kGenderColour would be read
        // out of range.
        const int gender = index - CouplesRoot;
        if (gender == 0) {
            figure(p, 0);
        } else {
            // The lighter figure is drawn first, smaller and higher up, so the full-colour one
            // overlaps it in front.
            person(p, {5.5, 8.5}, 0.85, kGenderColour[gender].lighter(130));
            person(p, {10.5, 9.5}, 0.95, kGenderColour[gender]);
        }
        return;
    }
    case RoomG:
    case RoomR:
    case RoomOther:
        // The same offset rule applies to the rooms: RoomG, RoomR and RoomOther must stay
        // consecutive to map onto kRatingColour 0 to 2.
        bubble(p, kRatingColour[index - RoomG]);
        return;
    case Message:
        envelope(p);
        return;
    case About:
        action(p, QColor(0x60, 0x7d, 0x8b), "i");
        return;
    case StatusOnline:
        dot(p, QColor(0x22, 0xb0, 0x3a));
        return;
    case CamByRequest:
        camera(p, QColor(0xf0, 0x9a, 0x1a));
        glyph(p, "?", QColor(0x40, 0x20, 0x00));
        return;
    case Camera:
        camera(p, QColor(0x3c, 0x8d, 0xd8));
        return;
    case Chat:
        bubble(p, QColor(0x2e, 0xa0, 0x43));
        return;
    case Profile:
        card(p);
        return;
    case AddFriend:
        person(p, {6.5, 8.5}, 1.1, kGenderColour[2]);
        corner(p, QColor(0x2e, 0xa0, 0x43), "+");
        return;
    case RemoveFriend:
        person(p, {6.5, 8.5}, 1.1, kGenderColour[2]);
        corner(p, QColor(0xd0, 0x26, 0x26), "-");
        return;
    case Find:
        magnifier(p);
        return;
    case InviteToCam:
        camera(p, QColor(0x3c, 0x8d, 0xd8));
        corner(p, QColor(0x2e, 0xa0, 0x43), "+");
        return;
    case SendFile:
        page(p);
        arrowRight(p, {4.5, 10}, 7, QColor(0x2e, 0x80, 0xd0));
        return;
    case Block:
        noEntry(p, QColor(0xd0, 0x26, 0x26));
        return;
    case Unblock:
        person(p, {6.5, 8.5}, 1.1, kGenderColour[2]);
        corner(p, QColor(0x2e, 0xa0, 0x43), "\u2713");
        return;
    case Exit:
        power(p);
        return;
    case Preferences:
        gear(p);
        return;
    case LogonInfo:
        key(p);
        return;
    case EditProfile:
        card(p);
        pencil(p);
        return;
    case ProfileImage:
        picture(p);
        return;
    case Help:
        disc(p, QColor(0x2a, 0x6f, 0xc8), "?");
        return;
    case WebSite:
        globe(p);
        return;
    case AudioWizard:
        microphone(p);
        sparkle(p, {13, 3.5}, 3.2, QColor(0xff, 0xd0, 0x20));
        return;
    case StatusOffline:
        dot(p, QColor(0xb0, 0x2a, 0x2a));
        return;
    case CamWizard:
        camera(p, QColor(0x3c, 0x8d, 0xd8));
        sparkle(p, {13, 3.5}, 3.2, QColor(0xff, 0xd0, 0x20));
        return;
    case ShowWindow:
        window(p);
        return;
    case CreateRoom:
        bubble(p, QColor(0x3c, 0x8d, 0xd8));
        glyph(p, "+", Qt::white);
        return;
    case Mail:
        envelope(p);
        glyph(p, "@", QColor(0x2a, 0x6f, 0xc8));
        return;
    case AcceptAll:
        tick(p, QColor(0x2e, 0xa0, 0x43));
        return;
    case AcceptFriends:
        person(p, {5.5, 8.5}, 0.9, kGenderColour[1]);
        person(p, {10.5, 8.5}, 0.9, kGenderColour[2]);
        corner(p, QColor(0x2e, 0xa0, 0x43), "\u2713");
        return;
    case AcceptNone:
        noEntry(p, QColor(0x80, 0x80, 0x80));
        return;
    case PublicCam:
        // The camera is moved 2 units down to make room. The translation is undone before the
        // arcs, so they are placed in untranslated grid units above it.
        p.translate(0, 2);
        camera(p, QColor(0x3c, 0x8d, 0xd8));
        p.translate(0, -2);
        waves(p, QColor(0x2e, 0xa0, 0x43));
        return;
    case PrivateCam:
        camera(p, QColor(0x3c, 0x8d, 0xd8));
        padlock(p);
        return;
    // An index without a case leaves its cell transparent.
    default:
        return;
    }
}

// The whole list in one row, each picture `size` pixels square.
QImage strip(int size)
{
    // One row of Count cells. The 24 strip, for example, is 24 × Count pixels wide, with picture i
    // starting at x = 24 × i.
    QImage image(size * TreeImage::Count, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < TreeImage::Count; ++i) {
        QImage one(size, size, QImage::Format_ARGB32);
        one.fill(Qt::transparent);
        QPainter p(&one);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The 16-unit grid is scaled to the cell, for example by 24 / 16 = 1.5.
        p.scale(double(size) / kIcon, double(size) / kIcon);
        drawIcon(p, i);
        p.end();
        // Each picture is drawn into its own size-square image first, so anything reaching past
        // the grid is clipped there and cannot bleed into the neighbouring cell.
        QPainter s(&image);
        s.drawImage(i * size, 0, one);
    }
    return image;
}

QImage banner(int width, int height, const QString& text)
{
    // The gradient covers every pixel, so no alpha channel is needed, and JPEG, the format it is
    // saved in, carries none.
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
    // The tail is joined to the rounded box, as in bubble, so the overlap is not painted twice
    // with the translucent white.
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
    // A translucent copy of the name, one pixel down and to the right, serves as a shadow under
    // the white text drawn next.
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
    // The outline in 64-unit grid coordinates, shared by the raster icons, the wizards' mark and
    // the SVG.
    QPainterPath path;
    // This also selects the SVG fill: the shared gradient when true, white otherwise.
    bool gradient; // the bubble's blue, else plain white
    // Whether the shape gets a stroke. Only the bubble has one, so the letters stay unstroked.
    bool outline;
};

constexpr double kIconGrid = 64;
const QColor kIconTop(0x3c, 0x8d, 0xd8);
const QColor kIconBottom(0x00, 0x4a, 0x9a);
const QColor kIconOutline(0x00, 0x30, 0x70);
// In grid units, so the stroke thins with the size. At 16 pixels, a scale of 0.25, it is half a
// pixel wide.
constexpr double kIconOutlineWidth = 2;
// The wizards' panel colour, $00966100.
const QColor kWizardPanel(0x00, 0x61, 0x96);

// The shapes come back in painting order: the bubble (box united with tail) first, then the
// letters over it. The rasteriser and the SVG writer both rely on that order.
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
    // addText puts the baseline at y = 0, so the glyphs lie above the origin. Moving by the
    // difference of the two centres centres the letters on the body, not on the tail.
    letters.translate(body.center() - letters.boundingRect().center());
    return {{box.united(tail), true, true}, {letters, false, false}};
}

QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 64 maps the grid onto the image, for example by 0.25 for the 16-pixel
    // icon.
    p.scale(size / kIconGrid, size / kIconGrid);
    // The gradient is given in grid units, top to bottom, matching the userSpaceOnUse gradient in
    // the SVG.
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

// The side picture of a wizard, at the size of its panel: the panel's blue running into the
// window colour, the program's mark, the wizard's name and its picture from the image list on
// a white disc. The four wizards share it but for the name and the picture.
QImage wizardPicture(int width, int height, const QString& name, int icon)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From the panel's own colour at the top (the picture meets the panel without a seam) to
    // the window colour at the foot.
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, kWizardPanel);
    fill.setColorAt(0.55, QColor(0x3c, 0x8d, 0xd8));
    fill.setColorAt(1, QColor(0xbe, 0xce, 0xe4));
    p.fillRect(image.rect(), fill);
    // Light rings behind the mark and the disc.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    // Translucent circles, partly outside the image, are clipped to its edges.
    p.drawEllipse(QPointF(width * 0.85, height * 0.12), width * 0.55, width * 0.55);
    p.drawEllipse(QPointF(width * 0.1, height * 0.78), width * 0.6, width * 0.6);

    // The mark, a little smaller than the panel is wide.
    const double markSide = width * 0.55;
    p.save();
    // The mark is centred across the width and sits 26 pixels from the top. At width 131, markSide
    // is 72.05, so the mark starts at x ≈ 29.5.
    p.translate((width - markSide) / 2, 26);
    p.scale(markSide / kIconGrid, markSide / kIconGrid);
    QLinearGradient bubble(0, 0, 0, kIconGrid);
    bubble.setColorAt(0, kIconTop);
    bubble.setColorAt(1, kIconBottom);
    for (const IconShape& shape : iconShapes()) {
        // The mark here gets a near-white outline 2.5 grid units wide, where appIcon uses the dark
        // outline colour.
        p.setPen(shape.outline ? QPen(QColor(255, 255, 255, 230), 2.5, Qt::SolidLine, Qt::RoundCap,
                                      Qt::RoundJoin)
                               : QPen(Qt::NoPen));
        p.setBrush(shape.gradient ? QBrush(bubble) : QBrush(Qt::white));
        p.drawPath(shape.path);
    }
    p.restore();

    // The wizard's name, on the darker part.
    QFont title("DejaVu Sans");
    title.setPixelSize(17);
    title.setBold(true);
    p.setFont(title);
    // The name box starts 10 pixels below the mark, at y ≈ 108 for width 131. Word wrap lets a
    // long name take a second line within its 48-pixel height.
    const QRectF names(4, 26 + markSide + 10, width - 8, 48);
    p.setPen(QColor(0, 0, 0, 80));
    p.drawText(names.translated(1, 1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
    p.setPen(Qt::white);
    p.drawText(names, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);

    // The wizard's picture on a white disc.
    const double disc = width * 0.52;
    // The disc is 0.52 of the width across and centred at 62% of the height. At 131 × 354 that
    // gives a diameter of about 68 centred at y ≈ 219.
    const QPointF centre(width / 2.0, height * 0.62);
    p.setPen(QPen(QColor(0x00, 0x4a, 0x9a, 120), 1.5));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(centre, disc / 2, disc / 2);
    // The picture fills 62% of the disc, about 42 pixels at width 131. It is scaled from the
    // 16-unit grid, here by about 2.6.
    const double side = disc * 0.62;
    p.save();
    p.translate(centre.x() - side / 2, centre.y() - side / 2);
    p.scale(side / kIcon, side / kIcon);
    drawIcon(p, icon);
    p.restore();
    return image;
}

QString svgNumber(double v)
{
    // The number is fixed to three decimals, then trailing zeros and a bare point are removed:
    // 2.500 becomes "2.5" and 12.000 becomes "12". A value that rounds to -0.000 ends as "-0" and
    // is written as "0".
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
    // "Z" is added only when the pen has come back to its subpath's start, so an open polyline
    // such as the bubble's tail stays open.
    const auto closeIfBack = [&] {
        if (!parts.isEmpty() && last == subpathStart)
            parts << "Z";
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Qt stores a cubic curve as a CurveToElement holding the first control point, followed by
        // two CurveToDataElements holding the second control point and the end point. They are
        // read together and skipped with i += 2.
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
    // The last subpath has no following move to close it, so it is checked here.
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
    // Each shape becomes one path element, in painting order. Qt's winding fill maps to "nonzero"
    // and its odd-even fill to "evenodd", so letters with holes fill as they do in the raster
    // icons.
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
    // A quality of -1 leaves the choice to the image writer; the callers pass their own for JPEG
    // and the desktop PNGs.
    if (image.save(path, format, quality))
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

bool saveBytes(const QByteArray& bytes, const QString& path)
{
    QFile file(path);
    // Truncate empties any earlier file, so a shorter new SVG leaves no old bytes at its end.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform must be set before QGuiApplication is created, so the tool needs no
    // display. The application object is still needed for fonts and text drawing.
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
    // mkpath creates any missing parent folders too. If any of the three cannot be made, the run
    // stops with 1 before drawing anything.
    if (!program.mkpath(".") || !builtIn.mkpath(".") || !icons.mkpath("."))
        return 1;
    // The logo is drawn at 241 × 40 and saved as JPEG at quality 92.
    bool ok = save(banner(241, 40, "KIV Messenger"), program.filePath("logo.jpg"), "JPG", 92);
    // The wizards' side pictures, at their panel's size (131 x 354).
    const struct
    {
        const char* file;
        const char* name;
        int icon;
    } wizards[] = {{"wizlogon.jpg", "Logon", TreeImage::LogonInfo},
                   {"wizcam.jpg", "WebCam", TreeImage::CamWizard},
                   {"wizaudio.jpg", "Audio", TreeImage::AudioWizard},
                   {"wizfiles.jpg", "Send Files", TreeImage::SendFile}};
    // save is called before `&& ok` is evaluated, so one failed file does not stop the rest from
    // being written; `ok` only remembers that something failed.
    for (const auto& w : wizards)
        ok = save(wizardPicture(131, 354, QString::fromLatin1(w.name), w.icon),
                  program.filePath(QString::fromLatin1(w.file)), "JPG", 95) &&
             ok;
    for (int size : kStripSizes) {
        const QString name = size == kIcon ? QStringLiteral("treeimgs.png")
                                           : QStringLiteral("treeimgs%1.png").arg(size);
        ok = save(strip(size), builtIn.filePath(name), "PNG") && ok;
    }
    // Two built-in PNG sizes, 64 and 16, are written to the built-in folder.
    ok = save(appIcon(64), builtIn.filePath("kiv.png"), "PNG") && ok;
    ok = save(appIcon(16), builtIn.filePath("kiv16.png"), "PNG") && ok;
    // Each desktop size is drawn fresh from the shapes rather than scaled from another bitmap.
    // Quality 0 is passed to the PNG writer for every one.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ok = save(appIcon(size), icons.filePath(QString("kiv-messenger-%1.png").arg(size)), "PNG",
                  0) &&
             ok;
    ok = saveBytes(appIconSvg(), icons.filePath("kiv-messenger.svg")) && ok;
    // The exit status is 0 only if every image and the SVG were written.
    return ok ? 0 : 1;
}
