/*
 * Fills a combo box with named colour swatches whose item data is the colour value. It also keeps
 * one extra "Custom" item, added when first needed and reused after that, for any value that is
 * not among them. Selected reads the current item's data, so it returns what setSelected stored.
 */
#include "common/color_box.h"

#include "common/qt_dialogs.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr quint32 kSilver = 0xC0C0C0;

struct NamedColor {
    const char* name;
    quint32 color;
};

constexpr NamedColor kColors[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080},      {"Green", 0x008000},
    {"Olive", 0x008080}, {"Navy", 0x800000},        {"Purple", 0x800080},
    {"Teal", 0x808000},  {"Gray", 0x808080},        {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},   {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF},     {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF}, {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6},
    {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
};

QIcon Swatch(quint32 color) {
    QPixmap pixmap(16, 12);
    // Values above $00FFFFFF are no RGB colour; they show as silver and keep
    // their value.
    pixmap.fill(ToQColor(color > 0xFFFFFF ? kSilver : color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

} // namespace

TColorBox::TColorBox(QWidget* parent, const char* name) : QComboBox(parent) {
    setObjectName(QLatin1String(name));
    for (const NamedColor& c : kColors)
        addItem(Swatch(c.color), QLatin1String(c.name), c.color);
    // Silver is among the named colours, so this selects its item and adds no custom item.
    setSelected(kSilver);
}

quint32 TColorBox::Colors(int index) const {
    return itemData(index).value<quint32>();
}

quint32 TColorBox::Selected() const {
    // With no current item, silver is reported, the same colour the constructor selects.
    return currentIndex() < 0 ? kSilver : Colors(currentIndex());
}

void TColorBox::setSelected(quint32 color) {
    for (int i = 0; i < count(); ++i) {
        // Skipping the custom item means a repeated custom colour takes the branch below and
        // rewrites that item rather than matching it.
        if (i != customIndex_ && Colors(i) == color) {
            setCurrentIndex(i);
            return;
        }
    }
    const QString text = QStringLiteral("Custom");
    if (customIndex_ < 0) {
        addItem(Swatch(color), text, color);
        // The custom item is appended after all the named ones, and its index stays fixed because
        // items are never removed here.
        customIndex_ = count() - 1;
    } else {
        setItemIcon(customIndex_, Swatch(color));
        setItemData(customIndex_, color);
    }
    setCurrentIndex(customIndex_);
}
