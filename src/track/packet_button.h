#pragma once

#include <QToolButton>

// A packet button on the track diagram: a flat button sized to its caption
// (the operator's label) that carries a DCC packet text. The packet text is
// its hint, which is never shown.
class TPacketButton : public QToolButton {
    Q_OBJECT
public:
    explicit TPacketButton(QWidget* parent);

    QString Hint;
    quint32 Color() const { return color_; }
    void setColor(quint32 color);
    QString Caption() const { return text(); }
    // The button takes the width its caption needs.
    void setCaption(const QString& caption);

private:
    quint32 color_ = 0;
};
