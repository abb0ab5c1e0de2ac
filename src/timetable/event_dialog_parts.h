#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QDoubleSpinBox;
class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;

// Controls the three event dialogs share.

// Event time in seconds, 0..9999, starting at start.
QDoubleSpinBox* MakeTimeBox(QWidget* parent, double step, double start);
// A label level with the control beside it, both added to the layout as one row.
QLabel* AddLabelledRow(QBoxLayout* layout, const char* labelName, const QString& caption,
                       QWidget* control);
QLineEdit* MakeCommentEdit(QWidget* parent);
// "&OK" (default, accepts) and "Cancel" (rejects), right-aligned.
void AddOkCancel(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);

// -1 when no entry is selected.
int SelectedRow(const QListWidget* list);
// Selects the entry; -1 (or a row the list does not have) selects none.
void SelectRow(QListWidget* list, int row);
// A name list: single selection, no editing, right mouse button handled by
// HandleNameListMouse.
QListWidget* MakeNameList(QWidget* parent, const char* name, const QString& hint);
// The right mouse button on a name list opens its menu and leaves the
// selection where it was (the list would move it to the item under the mouse).
// True when the event was used.
bool HandleNameListMouse(QListWidget* list, QMenu* menu, QEvent* event);
