#pragma once

class QWidget;

// Moves the control so that its middle is level with the reference's middle:
// inside the reference when it is the control's parent, else beside it.
void CenterVertically(QWidget* control, const QWidget* reference);

// The top that CenterVertically gives; the division truncates toward zero.
int CenteredTop(int referenceTop, int referenceHeight, int controlHeight, bool referenceIsParent);
