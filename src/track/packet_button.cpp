#include "track/packet_button.h"

#include "common/controls.h"
#include "common/qt_dialogs.h"

#include <QColor>

TPacketButton::TPacketButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("PacketButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setColor(clSilver);
    adjustSize();
}

void TPacketButton::setColor(quint32 color) {
    color_ = color;
    // Styles ignore the palette of a flat button; a style sheet paints it.
    // A value beyond $00FFFFFF is no RGB colour: it shows as silver and is
    // kept as it is.
    const QColor shown = ToQColor(color > 0xFFFFFF ? clSilver : color);
    setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid #808080; "
                                 "padding: 1px 4px; }")
                      .arg(shown.name()));
}

void TPacketButton::setCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}
