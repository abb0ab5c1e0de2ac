/*
 * Lines up a control's vertical middle with a reference widget's middle by moving the control and
 * keeping its x.
 */
#include "common/center_vertically.h"

#include <QWidget>

int CenteredTop(int referenceTop, int referenceHeight, int controlHeight, bool referenceIsParent) {
    // Example: reference 30 high, control 21 high gives offset (30 - 21) / 2 = 4.
    const int offset = (referenceHeight - controlHeight) / 2;
    return referenceIsParent ? offset : referenceTop + offset;
}

void CenterVertically(QWidget* control, const QWidget* reference) {
    const bool isParent = control->parentWidget() == reference;
    control->move(control->x(),
                  CenteredTop(reference->y(), reference->height(), control->height(), isParent));
}
