/*
 * Builds and runs the engine-event dialog. It holds a name list of engine addresses, the engine
 * commands with a speed box, the event time, a comment and OK/Cancel. Right mouse presses on the
 * name list's viewport go through eventFilter to HandleNameListMouse, which pops up the rename
 * menu without moving the selection. EngineIndex and CommandIndex carry the chosen rows between
 * openings: FormShow selects them on showing, and bbOKClick reads them back before accepting. The
 * names are filled lazily the first time they are needed, and ShowNames brings the list rows in
 * line with names_ after a fill or a load.
 */
#include "timetable/eng_event.h"

#include "common/dialogs.h"
#include "timetable/event_dialog_parts.h"
#include "timetable/timetable_format.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

// Starts null; the timetable window reaches the dialog through this pointer.
TEngineEventForm* EngineEventForm = nullptr;

TEngineEventForm::TEngineEventForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EngineEventForm"));
    setWindowTitle(QStringLiteral("Engine Event"));
    BuildControls();
    FormCreate();
}

void TEngineEventForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    lbEngAddress = MakeNameList(
        this, "lbEngAddress",
        QStringLiteral("Select Engine For Time Event\nRight Click To Rename Engine or Address"));
    lbEngAddress->setMinimumHeight(260);
    // Mouse events arrive at the list's viewport, not at the list itself, so the filter has to sit
    // there.
    lbEngAddress->viewport()->installEventFilter(this);
    top->addWidget(lbEngAddress, 1);
    pumuEngAddress = new QMenu(this);
    pumuEngAddress->setObjectName(QStringLiteral("pumuEngAddress"));
    pumoNameEngineForAddress = pumuEngAddress->addAction(QStringLiteral("Name Engine For Address"));
    pumoNameEngineForAddress->setObjectName(QStringLiteral("pumoNameEngineForAddress"));
    connect(pumoNameEngineForAddress, &QAction::triggered, this,
            &TEngineEventForm::pumoNameEngineForAddressClick);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    lbEngCmd = new QListWidget(this);
    lbEngCmd->setObjectName(QStringLiteral("lbEngCmd"));
    lbEngCmd->setSelectionMode(QAbstractItemView::SingleSelection);
    lbEngCmd->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbEngCmd->addItems(EngineCommandItems());
    // A Ctrl+click on the selected command would leave none selected.
    connect(lbEngCmd, &QListWidget::itemSelectionChanged, this, [this] {
        if (lbEngCmd->selectedItems().isEmpty() && lbEngCmd->currentItem())
            lbEngCmd->currentItem()->setSelected(true);
    });
    right->addWidget(lbEngCmd, 1);
    seSpeed = new QSpinBox(this);
    seSpeed->setObjectName(QStringLiteral("seSpeed"));
    // Runs from -28 to 28 and starts at 1; negative values stand for reverse.
    seSpeed->setRange(-28, 28);
    seSpeed->setSingleStep(1);
    seSpeed->setValue(1);
    seSpeed->setToolTip(QStringLiteral("Use negative speed values for reverse"));
    lbSpeed = AddLabelledRow(right, "lbSpeed", QStringLiteral("Loco Speed:"), seSpeed);

    seTime = MakeTimeBox(this, 0.1, 0.1);
    lbTime = AddLabelledRow(layout, "lbTime", QStringLiteral("Event Time (secs) : "), seTime);
    edComment = MakeCommentEdit(this);
    lbComment = AddLabelledRow(layout, "lbComment", QStringLiteral("Comment : "), edComment);
    AddOkCancel(this, layout, bbOK, bbCancel);
    connect(bbOK, &QPushButton::clicked, this, &TEngineEventForm::bbOKClick);
}

void TEngineEventForm::FormCreate() {
    EngineIndex = 0;
    CommandIndex = 0;
}

void TEngineEventForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show requested by the program reselects the stored rows.
    if (!event->spontaneous())
        FormShow();
}

bool TEngineEventForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbEngAddress->viewport() &&
        HandleNameListMouse(lbEngAddress, pumuEngAddress, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TEngineEventForm::FillNamesWhenEmpty() {
    // A list that is already filled, whether by an earlier call or by LoadEngineNames, is left as
    // it is.
    if (!names_.isEmpty())
        return;
    // Asks for MaxAddress names, clamped to 0..kMaxEngineNames.
    names_.GrowTo(qBound(0, MaxAddress, kMaxEngineNames));
    ShowNames();
}

void TEngineEventForm::FormShow() {
    FillNamesWhenEmpty();
    // EngineIndex is not clamped. An index the list does not have, such as -1, makes SelectRow
    // select nothing.
    SelectRow(lbEngAddress, EngineIndex);
    // The command index is clamped to the list. With ten commands, a stored 12 selects the last
    // row, 9.
    SelectRow(lbEngCmd, qBound(0, CommandIndex, int(lbEngCmd->count()) - 1));
}

void TEngineEventForm::bbOKClick() {
    // With nothing selected, SelectedRow gives -1, and that is what gets stored.
    EngineIndex = SelectedRow(lbEngAddress);
    CommandIndex = SelectedRow(lbEngCmd);
    accept();
}

QString TEngineEventForm::SelectedName() const {
    const int row = SelectedRow(lbEngAddress);
    return row < 0 ? QString() : names_.Name(row);
}

void TEngineEventForm::pumoNameEngineForAddressClick() {
    // Renaming needs a selected row, and a cancelled prompt changes nothing.
    const int row = SelectedRow(lbEngAddress);
    if (row < 0)
        return;
    QString name = names_.Name(row);
    if (!InputQuery(QStringLiteral("Engine Name"), QStringLiteral("Enter Engine Name :"), name))
        return;
    names_.Rename(row, name);
    // names_ and the visible row are updated together, so the list shows the new name at once.
    lbEngAddress->item(row)->setText(name);
}

void TEngineEventForm::SaveEngineNames(IniFile& Ini) const {
    WriteEngineNames(Ini, names_, MaxAddress);
}

void TEngineEventForm::LoadEngineNames(const IniFile& Ini) {
    ReadEngineNames(Ini, names_);
    ShowNames();
}

void TEngineEventForm::ShowNames() {
    const int shown = int(lbEngAddress->count());
    // Updates are switched off while rows are rewritten, so the list repaints once instead of once
    // per row.
    lbEngAddress->setUpdatesEnabled(false);
    // Rows already present are retitled in place, and only names beyond them are appended. With 10
    // rows and 20 names, rows 0..9 get new text and names 10..19 are added.
    for (int i = 0; i < shown; ++i)
        lbEngAddress->item(i)->setText(names_.Name(i));
    lbEngAddress->addItems(names_.Names().mid(shown));
    lbEngAddress->setUpdatesEnabled(true);
}
