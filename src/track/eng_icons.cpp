// The engine window's pictures, drawn here rather than shipped: the seven
// icons a function button can carry and the glyphs of the three speed buttons.
#include "track/eng_form.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <array>
#include <functional>

namespace {

// Every picture is a kSize x kSize pixmap; the drawing functions below place their shapes in this
// square.
constexpr int kSize = 24;

void Horn(QPainter& p) {
    p.setBrush(QColor(218, 165, 32));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    // The bell widens from x 3 at the left to the full height at x 21, and the small rectangle
    // drawn next sits over its narrow end.
    QPolygonF bell;
    bell << QPointF(3, 10) << QPointF(12, 9) << QPointF(21, 3) << QPointF(21, 21) << QPointF(12, 15)
         << QPointF(3, 14);
    p.drawPolygon(bell);
    p.drawRect(QRectF(1, 10, 3, 4));
}

void Siren(QPainter& p) {
    p.setPen(QPen(QColor(140, 0, 0), 1));
    p.setBrush(QColor(230, 30, 30));
    // Qt angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper half of the
    // ellipse as a dome above the grey base.
    p.drawChord(QRectF(5, 6, 14, 16), 0, 180 * 16);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(4, 14, 16, 4));
    p.setPen(QPen(QColor(230, 30, 30), 2));
    p.drawLine(QPointF(2, 4), QPointF(5, 7));
    p.drawLine(QPointF(22, 4), QPointF(19, 7));
    p.drawLine(QPointF(12, 0), QPointF(12, 3));
}

void Light(QPainter& p) {
    p.setPen(QPen(QColor(200, 150, 0), 2));
    // There are eight rays at 45 degree steps, each running from radius 7 to 11 about the centre
    // (12, 12). save and restore undo the translate and rotate, so each ray starts from the
    // unrotated painter.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(12, 12);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, 7), QPointF(0, 11));
        p.restore();
    }
    p.setPen(QPen(QColor(200, 150, 0), 1));
    p.setBrush(QColor(255, 230, 0));
    p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
}

void Whistle(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(170, 170, 180));
    p.drawRect(QRectF(9, 10, 6, 12));
    p.drawRect(QRectF(7, 20, 10, 3));
    // The two light ellipses above the body are the puffs.
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QPointF(8, 6), 4, 3);
    p.drawEllipse(QPointF(15, 4), 5, 3.5);
}

void Steam(QPainter& p) {
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(225, 225, 225));
    p.drawEllipse(QPointF(7, 15), 5, 5);
    p.drawEllipse(QPointF(13, 10), 6, 6);
    p.drawEllipse(QPointF(18, 16), 5, 5);
    // The dark chimney is drawn after the clouds, so it lies over their lower edges.
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(10, 19, 5, 5));
}

void Diesel(QPainter& p) {
    p.setPen(QPen(QColor(0, 50, 110), 1));
    p.setBrush(QColor(30, 110, 200));
    p.drawRoundedRect(QRectF(1, 7, 22, 11), 2, 2);
    p.setBrush(QColor(220, 240, 255));
    p.drawRect(QRectF(3, 9, 4, 4));
    p.drawRect(QRectF(17, 9, 4, 4));
    p.setBrush(QColor(30, 30, 30));
    // The four wheels are centred along y 19.5 beneath the body.
    for (double x : {5.0, 10.0, 14.0, 19.0})
        p.drawEllipse(QPointF(x, 19.5), 2, 2);
}

void Lamp(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(8, 2, 8, 3));
    p.drawRect(QRectF(7, 20, 10, 3));
    p.setBrush(QColor(255, 200, 60));
    p.drawRect(QRectF(7, 5, 10, 15));
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(QPointF(12, 5), QPointF(12, 20));
    p.setBrush(Qt::NoBrush);
    // The arc's rectangle starts at y -2, so part of the hook falls outside the pixmap and is cut
    // off.
    p.drawArc(QRectF(9, -2, 6, 6), 0, 180 * 16);
}

void Arrow(QPainter& p, bool up) {
    p.setPen(QPen(QColor(0, 90, 0), 1));
    p.setBrush(QColor(0, 170, 0));
    QPolygonF triangle;
    // The two triangles mirror each other about y 12: the apex is at the top for up and at the
    // bottom for down.
    if (up)
        triangle << QPointF(12, 3) << QPointF(22, 20) << QPointF(2, 20);
    else
        triangle << QPointF(12, 21) << QPointF(22, 4) << QPointF(2, 4);
    p.drawPolygon(triangle);
}

void StopGlyph(QPainter& p) {
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(220, 0, 0));
    p.drawRect(QRectF(4, 4, 16, 16));
}

} // namespace

namespace {

// The transparent fill lets the button show through around the shape. Antialiasing smooths the
// diagonal and round edges.
QPixmap Picture(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pixmap;
}

} // namespace

namespace {

// The three speed glyphs sit after the seven engine icons in the shared array.
constexpr int kGlyphs = 3;

// One icon per picture for the whole program: every window shares it, so the
// toolkit's caches of what is drawn from it do not grow with each window
// opened. Freed with the application.
std::array<QIcon, kEngineIcons + kGlyphs>* shared = nullptr;

// The array is built on the first call. Slots 0..6 hold Horn .. Lamp, 7 the up arrow, 8 the down
// arrow and 9 the stop square. slot is not checked here; EngineIcon and SpeedButtonIcon keep it in
// range.
const QIcon& SharedIcon(int slot) {
    if (!shared) {
        shared = new std::array<QIcon, kEngineIcons + kGlyphs>;
        static void (*const draw[kEngineIcons])(QPainter&) = {Horn,  Siren,  Light, Whistle,
                                                              Steam, Diesel, Lamp};
        for (int i = 0; i < kEngineIcons; ++i)
            (*shared)[size_t(i)] = QIcon(Picture(draw[i]));
        (*shared)[kEngineIcons] = QIcon(Picture([](QPainter& p) { Arrow(p, true); }));
        (*shared)[kEngineIcons + 1] = QIcon(Picture([](QPainter& p) { Arrow(p, false); }));
        (*shared)[kEngineIcons + 2] = QIcon(Picture(StopGlyph));
        // The routine runs when the application object is destroyed. The pointer is reset so that
        // a later call would build the icons again rather than use freed memory.
        qAddPostRoutine([] {
            delete shared;
            shared = nullptr;
        });
    }
    return (*shared)[size_t(slot)];
}

} // namespace

QIcon EngineIcon(int index) {
    // An index outside 0..6, such as the -1 of a button with no icon, yields a null icon.
    if (index < 0 || index >= kEngineIcons)
        return {};
    return SharedIcon(index);
}

QIcon SpeedButtonIcon(SpeedGlyph glyph) {
    // Up, Down and Stop are 0, 1 and 2, so they land in slots 7, 8 and 9.
    return SharedIcon(kEngineIcons + int(glyph));
}
