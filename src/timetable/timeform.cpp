/*
 * Builds a modal dialog with one labelled time spin box above OK and Cancel buttons; only OK is
 * wired here, and it accepts the dialog.
 */
#include "timetable/timeform.h"

#include "timetable/event_dialog_parts.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

// Starts null; nothing in this file assigns it.
TTimeEditForm* TimeEditForm = nullptr;

TTimeEditForm::TTimeEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TimeEditForm"));
    BuildControls();
}

void TTimeEditForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    seTime = MakeTimeBox(this, 1, 0);
    lbTime = AddLabelledRow(layout, "lbTime", QStringLiteral("Enter Time  : "), seTime);
    AddOkCancel(this, layout, bbOK, bbCancel);
    connect(bbOK, &QPushButton::clicked, this, &QDialog::accept);
}
