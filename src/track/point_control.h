#pragma once

#include <QToolButton>
#include <functional>

// A point control on the track diagram: a flat button that drives one
// accessory output. Its Tag is the accessory address, its caption the value
// sent (as typed), its hint the operator's label.
class TPointControl : public QToolButton {
    Q_OBJECT
public:
    explicit TPointControl(QWidget* parent);

    int Tag = 0;
    quint32 Color() const { return color_; }
    void setColor(quint32 color);
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    QString Hint() const { return toolTip(); }
    void setHint(const QString& hint) { setToolTip(hint); }

private:
    quint32 color_ = 0;
};

// Reports every mouse move over the watched widget, in its own coordinates;
// switches mouse tracking on so moves arrive without a button held.
class MouseMoveWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget* sender, Qt::KeyboardModifiers shift, int x, int y)>;
    MouseMoveWatcher(QWidget* watched, Handler onMove);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler onMove_;
};
