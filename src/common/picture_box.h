#pragma once

#include <QPixmap>
#include <QWidget>

// An image control: paints its picture stretched over the whole control, or
// centred and scaled in proportion; reports double clicks.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Stretch, CenterProportional };
    explicit PictureBox(Fit fit, QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Fit fit_;
    QPixmap picture_;
};
