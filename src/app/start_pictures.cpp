/*
 * Paints the start window's scene and the logo badge with QPainter into new pixmaps, deriving
 * every coordinate, radius, pen width and font size from the requested size so the pictures fit
 * any widget. StartPicture paints sky, sun, two hill outlines, a perspective track and the title
 * text in that order, each layer over the ones before. LogoPicture draws a ring and a stepped wave
 * on a transparent square.
 */
#include "app/vantrel_start.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The start picture: a line running towards the hills at dusk, drawn at any size.
QPixmap StartPicture(QSize size) {
    // The pixmap is left unfilled, because the opaque sky gradient painted over the whole
    // rectangle below covers every pixel.
    QPixmap pixmap(size);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h * 0.62);
    sky.setColorAt(0, QColor(24, 38, 84));
    sky.setColorAt(0.65, QColor(214, 120, 72));
    sky.setColorAt(1, QColor(246, 196, 120));
    p.fillRect(QRectF(0, 0, w, h), sky);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 226, 150));
    p.drawEllipse(QPointF(w * 0.74, h * 0.50), h * 0.08, h * 0.08);

    // The far hills are drawn before the near ones so that the nearer, darker range overlaps them;
    // both paths close along the bottom edge and fill everything below their ridge line.
    QPainterPath far;
    far.moveTo(0, h * 0.62);
    far.cubicTo(w * 0.2, h * 0.42, w * 0.35, h * 0.58, w * 0.55, h * 0.48);
    far.cubicTo(w * 0.75, h * 0.40, w * 0.9, h * 0.55, w, h * 0.50);
    far.lineTo(w, h);
    far.lineTo(0, h);
    p.setBrush(QColor(72, 64, 96));
    p.drawPath(far);

    QPainterPath near;
    near.moveTo(0, h * 0.70);
    near.cubicTo(w * 0.3, h * 0.60, w * 0.6, h * 0.68, w, h * 0.62);
    near.lineTo(w, h);
    near.lineTo(0, h);
    p.setBrush(QColor(46, 78, 52));
    p.drawPath(near);

    // Track in perspective: sleepers first, then the two rails over them.
    const QPointF vanish(w * 0.52, h * 0.64);
    const qreal baseLeft = w * 0.18, baseRight = w * 0.86;
    // Interpolates from a point on the bottom edge (t = 0) to the vanishing point (t = 1); with h
    // = 300 the vanishing point sits at y = 192, so t = 0.5 gives y = 300 + (192 - 300) * 0.5 =
    // 246.
    auto at = [&](qreal x0, qreal t) {
        return QPointF(x0 + (vanish.x() - x0) * t, h + (vanish.y() - h) * t);
    };
    p.setPen(QPen(QColor(92, 66, 44), 1));
    // Squaring t packs the sleepers closer towards the horizon: t = 0.035 and 0.07 give depths
    // 0.0012 and 0.0049, while near t = 0.9 neighbours differ by about 0.06. Each sleeper reaches
    // 0.06 w beyond both rails, and its pen thins from 7 towards a floor of 1 as depth grows.
    for (qreal t = 0.0; t < 0.95; t += 0.035) {
        const qreal depth = t * t;
        const QPointF l = at(baseLeft - w * 0.06, depth);
        const QPointF r = at(baseRight + w * 0.06, depth);
        p.setPen(QPen(QColor(92, 66, 44), qMax(1.0, 7.0 * (1.0 - depth))));
        p.drawLine(l, r);
    }
    p.setPen(QPen(QColor(200, 200, 210), 3));
    p.drawLine(at(baseLeft, 0), vanish);
    p.drawLine(at(baseRight, 0), vanish);

    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(int(h * 0.16));
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 248, 230));
    p.drawText(QRectF(0, h * 0.06, w, h * 0.2), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Vantrel"));
    QFont sub(QStringLiteral("Arial"));
    sub.setPixelSize(int(h * 0.055));
    p.setFont(sub);
    p.drawText(QRectF(0, h * 0.25, w, h * 0.08), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("DCC model railway control"));
    return pixmap;
}

// The logo: a DCC square wave on a round badge.
QPixmap LogoPicture(int side) {
    // Filled transparent so that the corners outside the round badge stay see-through.
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    p.setPen(QPen(QColor(246, 196, 120), s * 0.05));
    p.setBrush(QColor(24, 38, 84));
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
    QPainterPath wave;
    const qreal hi = s * 0.38, lo = s * 0.62;
    // Each entry is one level's width as a fraction of the side, and the level flips after every
    // entry, so the six entries give high, low, high, low, high, low; at side 102 the wave runs
    // from x = 18.4 to 18.4 + 0.48 * 102 = 67.3.
    const qreal widths[] = {0.10, 0.10, 0.06, 0.06, 0.10, 0.06};
    qreal x = s * 0.18;
    bool up = true;
    wave.moveTo(x, lo);
    for (const qreal step : widths) {
        wave.lineTo(x, up ? hi : lo);
        x += s * step;
        wave.lineTo(x, up ? hi : lo);
        up = !up;
    }
    wave.lineTo(x, lo);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 230, 140), s * 0.045, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(wave);
    return pixmap;
}
