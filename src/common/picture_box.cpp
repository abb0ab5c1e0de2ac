#include "common/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

// Paints the pixmap stretched over the widget, or scaled within it at its own aspect ratio and
// centred; a double click is accepted and emitted as doubleClicked.
PictureBox::PictureBox(Fit fit, QWidget* parent) : QWidget(parent), fit_(fit) {}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fit_ == Fit::Stretch) {
        painter.drawPixmap(rect(), picture_);
        return;
    }
    QSize size = picture_.size();
    // A 200x100 picture in a 300x300 widget scales to 300x150 and is drawn from (0, 75).
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawPixmap(target, picture_);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT doubleClicked();
}
