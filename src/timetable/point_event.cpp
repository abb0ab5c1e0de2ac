/*
 * Builds and runs the point-event dialog. It holds a name list of point addresses, eight radio
 * buttons for the values 0..7, the event time, a comment and OK/Cancel. The point names are
 * created and listed once in the constructor, and LoadPointNames only retitles the existing rows.
 * PointIndex carries the chosen row between openings: FormShow selects it and bbOKClick reads it
 * back. The radio buttons' ids equal their values, which is what SelectedValue returns and
 * SetValue takes.
 */
#include "timetable/point_event.h"

#include "common/dialogs.h"
#include "timetable/event_dialog_parts.h"
#include "timetable/timetable_format.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

TPointEventForm* PointEventForm = nullptr;

TPointEventForm::TPointEventForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PointEventForm"));
    setWindowTitle(QStringLiteral("Point Event"));
    BuildControls();
    FormCreate();
}

void TPointEventForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    lbPointAddress = MakeNameList(
        this, "lbPointAddress",
        QStringLiteral("Select Point For Time Event\nRight Click To Rename Point or Address"));
    lbPointAddress->setMinimumHeight(220);
    lbPointAddress->viewport()->installEventFilter(this);
    top->addWidget(lbPointAddress, 1);
    pumuPointAddress = new QMenu(this);
    pumuPointAddress->setObjectName(QStringLiteral("pumuPointAddress"));
    pumoNamePointsForAddress =
        pumuPointAddress->addAction(QStringLiteral("Name Points For Address"));
    pumoNamePointsForAddress->setObjectName(QStringLiteral("pumoNamePointsForAddress"));
    connect(pumoNamePointsForAddress, &QAction::triggered, this,
            &TPointEventForm::pumoNamePointsForAddressClick);

    rgPointDirection = new QGroupBox(QStringLiteral(" Direction/Value . . . "), this);
    rgPointDirection->setObjectName(QStringLiteral("rgPointDirection"));
    rgPointDirectionItems = new QButtonGroup(rgPointDirection);
    auto* grid = new QGridLayout(rgPointDirection);
    // Each button's id is its value, so checkedId and button(value) need no mapping. Value 5 goes
    // to row 1 of the second column.
    for (int value = 0; value < 8; ++value) {
        auto* item = new QRadioButton(QString::number(value), rgPointDirection);
        item->setObjectName(QStringLiteral("rgPointDirection_%1").arg(value));
        rgPointDirectionItems->addButton(item, value);
        // Two columns, filled top to bottom.
        grid->addWidget(item, value % 4, value / 4);
    }
    // A button group is exclusive by default, so starting with 0 checked keeps SelectedValue
    // within 0..7 from the first showing.
    rgPointDirectionItems->button(0)->setChecked(true);
    top->addWidget(rgPointDirection, 0, Qt::AlignTop);

    seTime = MakeTimeBox(this, 0.1, 0.1);
    lbTime = AddLabelledRow(layout, "lbTime", QStringLiteral("Event Time (secs) : "), seTime);
    edComment = MakeCommentEdit(this);
    lbComment = AddLabelledRow(layout, "lbComment", QStringLiteral("Comment : "), edComment);
    AddOkCancel(this, layout, bbOK, bbCancel);
    connect(bbOK, &QPushButton::clicked, this, &TPointEventForm::bbOKClick);
}

void TPointEventForm::FormCreate() {
    // Unlike the engine names, these are filled at construction, so the list holds kPointNameCount
    // rows from the start.
    names_.GrowTo(kPointNameCount);
    lbPointAddress->addItems(names_.Names());
    PointIndex = 0;
}

void TPointEventForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TPointEventForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbPointAddress->viewport() &&
        HandleNameListMouse(lbPointAddress, pumuPointAddress, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TPointEventForm::FormShow() {
    // PointIndex is not clamped, so -1 or a row the list lacks selects nothing.
    SelectRow(lbPointAddress, PointIndex);
}

void TPointEventForm::bbOKClick() {
    // Stores -1 when no point is selected.
    PointIndex = SelectedRow(lbPointAddress);
    accept();
}

QString TPointEventForm::SelectedName() const {
    const int row = SelectedRow(lbPointAddress);
    return row < 0 ? QString() : names_.Name(row);
}

int TPointEventForm::SelectedValue() const {
    // checkedId gives -1 only when no button is checked.
    return rgPointDirectionItems->checkedId();
}

void TPointEventForm::SetValue(int value) {
    // A value with no button, anything outside 0..7, leaves the current choice unchanged.
    if (QAbstractButton* item = rgPointDirectionItems->button(value))
        item->setChecked(true);
}

void TPointEventForm::pumoNamePointsForAddressClick() {
    // Renaming needs a selected row, and cancelling the prompt keeps the old name.
    const int row = SelectedRow(lbPointAddress);
    if (row < 0)
        return;
    QString name = names_.Name(row);
    if (!InputQuery(QStringLiteral("Point Name"), QStringLiteral("Enter Point Name :"), name))
        return;
    names_.Rename(row, name);
    lbPointAddress->item(row)->setText(name);
}

void TPointEventForm::SavePointNames(IniFile& Ini) const {
    WritePointNames(Ini, names_);
}

void TPointEventForm::LoadPointNames(const IniFile& Ini) {
    ReadPointNames(Ini, names_);
    // Rows are only retitled here, never added, so the list must already hold a row for each
    // loaded name.
    for (int i = 0; i < names_.size(); ++i)
        lbPointAddress->item(i)->setText(names_.Name(i));
}
