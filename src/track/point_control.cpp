/*
 * Flat coloured buttons for point controls, and a mouse-move reporter for track diagram widgets.
 * The watcher is owned by the widget it watches and passes every move to a callback.
 */
#include "track/point_control.h"

#include "common/controls.h"

#include <QColor>
#include <QMouseEvent>

TPointControl::TPointControl(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("PointControl"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    resize(23, 22);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setColor(clSilver);
}

void TPointControl::setColor(quint32 color) {
    // Skips rebuilding the sheet when nothing changes; the empty-sheet test lets the constructor's
    // first call through.
    if (color == color_ && !styleSheet().isEmpty())
        return;
    color_ = color;
    // Styles ignore the palette of a flat button; a style sheet paints it.
    const QColor shown(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid #808080; "
                                 "padding: 0px; }")
                      .arg(shown.name()));
}

MouseMoveWatcher::MouseMoveWatcher(QWidget* watched, Handler onMove)
    : QObject(watched), onMove_(std::move(onMove)) {
    watched->setMouseTracking(true);
    watched->installEventFilter(this);
}

bool MouseMoveWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QPoint at = move->position().toPoint();
        onMove_(static_cast<QWidget*>(watched), move->modifiers(), at.x(), at.y());
    }
    // Returning false lets the watched widget handle the move as well.
    return false;
}
