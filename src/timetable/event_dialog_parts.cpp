/*
 * Factory and helper functions that build the controls the event dialogs have in common and handle
 * their name lists. Each maker creates a widget owned by the given parent, sets its object name
 * and defaults, and returns it for the caller to keep. AddLabelledRow and AddOkCancel also place
 * what they build into the caller's layout. SelectedRow and SelectRow translate between a list's
 * selection and a row index, with -1 meaning none. HandleNameListMouse is called from a dialog's
 * event filter on the list viewport.
 */
#include "timetable/event_dialog_parts.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

QDoubleSpinBox* MakeTimeBox(QWidget* parent, double step, double start) {
    auto* box = new QDoubleSpinBox(parent);
    // Every time box gets the same object name, one per dialog.
    box->setObjectName(QStringLiteral("seTime"));
    box->setRange(0, 9999);
    box->setDecimals(2);
    box->setSingleStep(step);
    box->setValue(start);
    return box;
}

QLabel* AddLabelledRow(QBoxLayout* layout, const char* labelName, const QString& caption,
                       QWidget* control) {
    auto* row = new QHBoxLayout;
    // The label takes the control's parent, so it belongs to the same dialog as the control beside
    // it.
    auto* label = new QLabel(caption, control->parentWidget());
    label->setObjectName(QLatin1String(labelName));
    row->addWidget(label, 0, Qt::AlignVCenter);
    // Stretch 1 gives the control the spare width, while the label keeps its own size.
    row->addWidget(control, 1, Qt::AlignVCenter);
    layout->addLayout(row);
    return label;
}

QLineEdit* MakeCommentEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edComment"));
    edit->setToolTip(QStringLiteral("Enter comment for event"));
    return edit;
}

void AddOkCancel(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("&OK"), dialog);
    ok->setObjectName(QStringLiteral("bbOK"));
    // OK answers Enter. Cancel is kept from becoming the Enter target even when it has focus.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("bbCancel"));
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // Only Cancel is connected here. The caller connects OK, so each dialog can store its choices
    // before accepting.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // A dialog keeps its size: the layout fixes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Single selection leaves at most one item selected, so the first is the only one.
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SelectRow(QListWidget* list, int row) {
    // An out-of-range row also clears the current item, so no row is left marked as current.
    if (row < 0 || row >= list->count()) {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return;
    }
    // Makes the row current and the only selection in one step, then scrolls it into view.
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row));
}

QListWidget* MakeNameList(QWidget* parent, const char* name, const QString& hint) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setToolTip(hint);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    // The list neither shows a context menu nor passes the request to its parent, so the menu from
    // HandleNameListMouse is the only one.
    list->setContextMenuPolicy(Qt::PreventContextMenu);
    return list;
}

bool HandleNameListMouse(QListWidget* list, QMenu* menu, QEvent* event) {
    // Press, double-click and release are all swallowed for the right button, which keeps the list
    // from moving its selection. The menu pops up only on the press, so one click opens it once.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick &&
        event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton)
        return false;
    if (event->type() == QEvent::MouseButtonPress)
        menu->popup(list->viewport()->mapToGlobal(mouse->position().toPoint()));
    return true;
}
