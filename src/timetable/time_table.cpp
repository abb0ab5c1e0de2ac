/*
 * Runs the timetable window: a five-column grid of events (time, decoder kind, address, action,
 * comment), a button bar, a status bar with two track panels, and a right-click menu for editing.
 * The grid's Tag holds the number of events. The grid always keeps at least one row, so an empty
 * timetable is a single blank row with Tag 0, and TStringGrid's helpers take 1-based rows. Engine
 * and point events are edited through the shared EngineEventForm and PointEventForm; closing
 * events and single times are edited through TimeEditForm. Every accepted edit writes the cells
 * and sets Modified. Showing the window installs an application-wide event filter, starts Timer
 * and sends the operating command; done runs FormClose, which undoes this, sends what is still
 * queued and offers to save.
 */
#include "timetable/time_table.h"

#include "common/controls.h"
#include "common/dialogs.h"
#include "common/qt_dialogs.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/timeform.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>

TTimeTableForm* TimeTableForm = nullptr;

namespace {

// Column indexes into the grid, in header order.
constexpr int kColTime = 0;
constexpr int kColDecoder = 1;
constexpr int kColAddress = 2;
constexpr int kColAction = 3;
constexpr int kColComment = 4;

// Texts written to the Decoder column. pumoEditSelectedEventClick compares against them to choose
// an editor.
const QString kEngine = QStringLiteral("ENGINE");
const QString kPoints = QStringLiteral("POINTS");
const QString kRepeat = QStringLiteral("TIMETABLE");
const QString kAllStop = QStringLiteral("ALL-STOP");

} // namespace

// Grid ------------------------------------------------------------------------

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(1, 5, parent) {
    // The grid is built with one row and five columns, and that row is the blank row an empty
    // timetable shows.
    setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Decoder"),
                               QStringLiteral("Address"), QStringLiteral("Action"),
                               QStringLiteral("Comment")});
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString TStringGrid::Cell(int column, int row) const {
    // Rows here are 1-based, so row 1 is the table's first row. A cell without an item reads as an
    // empty string.
    const QTableWidgetItem* cell = item(row - 1, column);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCell(int column, int row, const QString& text) {
    // The first write to a cell creates its item; later writes only change the text.
    if (QTableWidgetItem* cell = item(row - 1, column))
        cell->setText(text);
    else
        setItem(row - 1, column, new QTableWidgetItem(text));
}

void TStringGrid::SetRow(int row) {
    setCurrentCell(row - 1, 0);
}

void TStringGrid::ClearRow(int row) {
    // Deletes the row's items but keeps the row itself, which is how the last event is turned back
    // into a blank row.
    for (int column = 0; column < columnCount(); ++column)
        delete takeItem(row - 1, column);
}

// Status panels ---------------------------------------------------------------

TPowerPanel::TPowerPanel(QWidget* parent, const char* name, const QString& letter)
    : QWidget(parent), letter_(letter) {
    setObjectName(QLatin1String(name));
    setFixedWidth(40);
}

void TPowerPanel::SetState(std::optional<quint32> color) {
    // Repaints only when the state really changes. An empty state leaves the panel unpainted.
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void TPowerPanel::paintEvent(QPaintEvent*) {
    if (!color_)
        return;
    QPainter painter(this);
    // Fills the panel with its colour and draws its letter in black at the top centre.
    painter.fillRect(rect(), ToQColor(*color_));
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, letter_);
}

// Window ----------------------------------------------------------------------

TTimeTableForm::TTimeTableForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TimeTableForm"));
    setWindowTitle(QStringLiteral("Time Table"));
    BuildControls();
    FormCreate();
}

TTimeTableForm::~TTimeTableForm() {
    // If done never ran FormClose, the application-wide filter is still installed and is removed
    // here.
    if (open_)
        qApp->removeEventFilter(this);
}

void TTimeTableForm::BuildControls() {
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sgTable = new TStringGrid(this);
    sgTable->setObjectName(QStringLiteral("sgTable"));
    sgTable->setToolTip(QStringLiteral("Use right mouse button to add time table events"));
    // The context menu is suppressed; right clicks reach this window's eventFilter through the
    // viewport filter instead.
    sgTable->setContextMenuPolicy(Qt::PreventContextMenu);
    sgTable->viewport()->installEventFilter(this);
    // Column widths follow the viewport whenever it is resized.
    new ResizeWatcher(sgTable->viewport(), [this] { sgTableResize(); });
    connect(sgTable, &QTableWidget::cellDoubleClicked, this, &TTimeTableForm::sgTableDblClick);
    layout->addWidget(sgTable, 1);

    auto* pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    auto* buttons = new QHBoxLayout(pnButtons);
    const auto button = [pnButtons, buttons](QPushButton* b, const char* name, const char* hint) {
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(hint));
        // Not auto-default, so Enter in the window does not press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnLoadTimeTable = button(new QPushButton(QStringLiteral("Load Time Table"), pnButtons),
                              "btnLoadTimeTable", "Load a new time table from file");
    btnSaveTimeTable = button(new QPushButton(QStringLiteral("Save Time Table"), pnButtons),
                              "btnSaveTimeTable", "Save current time table to file");
    btnStart = button(new QPushButton(QStringLiteral("Start Time Table"), pnButtons), "btnStart",
                      "Start time table executing");
    btnStop = new TTagButton(pnButtons, "btnStop", QStringLiteral("Stop Time Table"));
    button(btnStop, "btnStop", "Stop time table executing");
    // btnStop's enabled state marks a running timetable. closeEvent and FormClose end a run by
    // disabling it.
    btnStop->setEnabled(false);
    btnPowerOnOff = new TTagButton(pnButtons, "btnPowerOnOff", QStringLiteral("Track Power Off"));
    button(btnPowerOnOff, "btnPowerOnOff", "Turn track power ON/OFF, use ALT key for both ON");
    // Hidden here and again each time the window opens.
    btnPowerOnOff->setVisible(false);
    buttons->addStretch(1);
    layout->addWidget(pnButtons);

    connect(btnLoadTimeTable, &QPushButton::clicked, this, &TTimeTableForm::btnLoadTimeTableClick);
    connect(btnSaveTimeTable, &QPushButton::clicked, this, &TTimeTableForm::btnSaveTimeTableClick);
    connect(btnStart, &QPushButton::clicked, this, &TTimeTableForm::btnStartClick);
    connect(btnStop, &TTagButton::mouseDown, this, &TTimeTableForm::btnStopMouseDown);
    connect(btnPowerOnOff, &TTagButton::mouseDown, this, &TTimeTableForm::btnPowerOnOffMouseDown);

    BuildStatusBar();
    layout->addWidget(Status_Bar);

    Timer = new TTimer(this, 50);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &QTimer::timeout, this, &TTimeTableForm::TimerTimer);

    BuildMenu();
}

void TTimeTableForm::BuildStatusBar() {
    Status_Bar = new QStatusBar(this);
    Status_Bar->setObjectName(QStringLiteral("Status_Bar"));
    Status_Bar->setSizeGripEnabled(false);
    pnStatusA = new TPowerPanel(Status_Bar, "pnStatusA", QStringLiteral("A"));
    pnStatusB = new TPowerPanel(Status_Bar, "pnStatusB", QStringLiteral("B"));
    lbStatusCurrent = new QLabel(QStringLiteral("0mA"), Status_Bar);
    lbStatusCurrent->setObjectName(QStringLiteral("lbStatusCurrent"));
    lbStatusCurrent->setFixedWidth(80);
    lbStatusCurrent->setAlignment(Qt::AlignCenter);
    lbStatusRun = new QLabel(QStringLiteral("Time Table Stopped"), Status_Bar);
    lbStatusRun->setObjectName(QStringLiteral("lbStatusRun"));
    Status_Bar->addWidget(pnStatusA);
    Status_Bar->addWidget(pnStatusB);
    Status_Bar->addWidget(lbStatusCurrent);
    Status_Bar->addWidget(lbStatusRun, 1);
    // The status bar and each of its parts get this window's event filter as well.
    for (QWidget* w : {static_cast<QWidget*>(Status_Bar), static_cast<QWidget*>(pnStatusA),
                       static_cast<QWidget*>(pnStatusB), static_cast<QWidget*>(lbStatusCurrent),
                       static_cast<QWidget*>(lbStatusRun)})
        w->installEventFilter(this);
}

void TTimeTableForm::BuildMenu() {
    pumusgTable = new QMenu(this);
    pumusgTable->setObjectName(QStringLiteral("pumusgTable"));
    const auto item = [this](const char* name, const char* caption,
                             void (TTimeTableForm::*slot)()) {
        QAction* action = pumusgTable->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    pumoAddEngineEvent =
        item("pumoAddEngineEvent", "Add Engine Event", &TTimeTableForm::pumoAddEngineEventClick);
    pumoInsertEngineEventBefore =
        item("pumoInsertEngineEventBefore", "Insert Engine Event Before Selected Row",
             &TTimeTableForm::pumoInsertEngineEventBeforeClick);
    pumoInsertEngineEventAfter =
        item("pumoInsertEngineEventAfter", "Insert Engine Event After Selected Row",
             &TTimeTableForm::pumoInsertEngineEventAfterClick);
    pumoAddPointsEvent =
        item("pumoAddPointsEvent", "Add Points Event", &TTimeTableForm::pumoAddPointsEventClick);
    MenuItem5 = item("MenuItem5", "Insert Points Event Before Selected Row",
                     &TTimeTableForm::MenuItem5Click);
    pumoInsertPointsEventAfter =
        item("pumoInsertPointsEventAfter", "Insert Points Event After Selected Row",
             &TTimeTableForm::pumoInsertPointsEventAfterClick);
    pumoAddTableRepeat = item("pumoAddTableRepeat", "Add Time Table Repeat Event",
                              &TTimeTableForm::pumoAddTableRepeatClick);
    pumoAllStop = item("pumoAllStop", "Add ALL STOP Event", &TTimeTableForm::pumoAllStopClick);
    pumoEditSelectedEvent = item("pumoEditSelectedEvent", "Edit Selected Event",
                                 &TTimeTableForm::pumoEditSelectedEventClick);
    pumoEditTime = item("pumoEditTime", "Edit Selected Time", &TTimeTableForm::pumoEditTimeClick);
    pumoDeleteSelectedEvent = item("pumoDeleteSelectedEvent", "Delete Seletected Event",
                                   &TTimeTableForm::pumoDeleteSelectedEventClick);
    pumoShowControllerComms = item("pumoShowControllerComms", "Show Controller Communcations",
                                   &TTimeTableForm::pumoShowControllerCommsClick);

    pumoSpaceBarOption = pumusgTable->addMenu(QStringLiteral("Space Bar Option"));
    pumoSpaceBarOption->setObjectName(QStringLiteral("pumoSpaceBarOption"));
    // The action group is exclusive, so exactly one space bar option is checked, starting with Do
    // Nothing.
    auto* group = new QActionGroup(pumoSpaceBarOption);
    const auto option = [this, group](const char* name, const char* caption) {
        QAction* action = pumoSpaceBarOption->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        group->addAction(action);
        return action;
    };
    pumoDoNothing = option("pumoDoNothing", "Do Nothing");
    pumoEStop = option("pumoEStop", "E-Stop All");
    pumoTrackPowerOff = option("pumoTrackPowerOff", "Power Tracks Off");
    pumoStopTimeTable = option("pumoStopTimeTable", "Stop Timetable");
    pumoDoNothing->setChecked(true);
}

void TTimeTableForm::FormCreate() {
    // Tag 0 together with the single blank row means no events.
    sgTable->Tag = 0;
    Modified = false;
    TrackAPowered = false;
    TrackBPowered = false;
    PowerCommandPending = false;
    Status_BarDrawPanel();
    // Centres the window on the primary screen; with no screen, the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TTimeTableForm::sgTableResize() {
    const int width = sgTable->viewport()->width();
    // Four columns at 15% and the comment at 40% fill the viewport. A width of 800 gives 120 for
    // each of the four and 320 for the comment.
    for (int column = kColTime; column <= kColAction; ++column)
        sgTable->setColumnWidth(column, int(width * 0.15));
    sgTable->setColumnWidth(kColComment, int(width * 0.4));
}

// Opening and closing ---------------------------------------------------------

void TTimeTableForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The viewport takes its final width while the window is being shown,
    // without a resize event of its own.
    sgTableResize();
    // open_ makes FormShow run once per opening, not on every later show while the window is open.
    if (!event->spontaneous() && !open_)
        FormShow();
}

void TTimeTableForm::closeEvent(QCloseEvent* event) {
    // A close request ends a run; closing is always allowed.
    btnStop->setEnabled(false);
    QDialog::closeEvent(event);
}

void TTimeTableForm::done(int result) {
    // FormClose runs before QDialog::done, so the cleanup happens however the dialog ends.
    if (open_)
        FormClose();
    QDialog::done(result);
}

void TTimeTableForm::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed so it cannot reject the dialog and close the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTimeTableForm::FormShow() {
    open_ = true;
    InstallApplicationFilter(this);
    // The engine dialog's name count follows the controller's highest engine address. This only
    // has an effect while that dialog's names are still empty.
    EngineEventForm->MaxAddress = ComPortForm->MaxEngineAddress;
    btnPowerOnOff->setVisible(false);
    setWindowTitle(QStringLiteral("Time Table - ") + QString::fromLatin1(ComPortForm->VersionLine));
    Status_BarDrawPanel();
    ComPortForm->Send(Cmd::Operating());
    ComPortForm->Send(Cmd::Operating());
    // Timer starts last, after the operating command has been sent.
    Timer->start();
}

void TTimeTableForm::FormClose() {
    open_ = false;
    // Ends a run that is still going; the loop notices once this returns.
    btnStop->setEnabled(false);
    // Reverses the filter FormShow installed.
    qApp->removeEventFilter(this);
    Timer->stop();
    // What the window has queued goes now, and a run that the close ends
    // stops its trains before any question below holds the window open.
    ComPortForm->FlushDeferred();
    SendUnsent();
    QueueRunStops();
    // The communications window closes together with the timetable.
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->close();
    // Only Yes saves; No closes without saving.
    if (Modified && MessageDlg(QStringLiteral("Save time table before closing ?"),
                               MsgType::Confirmation, mbYes | mbNo) == mbYes)
        btnSaveTimeTableClick();
}

// Editing ---------------------------------------------------------------------

std::optional<double> TTimeTableForm::RowTime(int Row) {
    // An unreadable time gives a warning naming its row and returns nothing, so callers stop
    // before opening a dialog.
    const QString text = sgTable->Cell(kColTime, Row);
    const std::optional<double> time = ReadEventTime(text);
    if (!time)
        MessageDlg(QStringLiteral("Time \"%1\" in row %2 is not a number.").arg(text).arg(Row),
                   MsgType::Warning, mbOK);
    return time;
}

// Row > 0 names an existing row to overwrite, 0 appends, and -n inserts at row n. Tag grows by one
// for every new event.
int TTimeTableForm::TargetRow(int Row) {
    const int count = sgTable->Tag;
    if (Row > 0)
        return Row;
    // A new event: an empty table fills its blank row, an insertion beyond the
    // end appends.
    const int at = Row == 0 || count == 0 ? count + 1 : qMin(-Row, count + 1);
    // With three events, -2 inserts a row at 2, while -5 gives min(5, 4) = 4 and appends. With no
    // events, row 1 is the blank row and no row is added.
    if (count > 0) {
        if (at > count)
            sgTable->SetRowCount(sgTable->RowCount() + 1);
        else
            sgTable->InsertRowAt(at);
    }
    sgTable->Tag = count + 1;
    return at;
}

void TTimeTableForm::EditEngineEvent(int Row) {
    // Rows beyond the last event, including the blank row of an empty table, are not edited.
    if (Row > sgTable->Tag)
        return;
    TEngineEventForm* dialog = EngineEventForm;
    // Only an existing row preloads the dialog; a new event starts from the values the dialog kept
    // from last time.
    if (Row > 0) {
        const std::optional<double> time = RowTime(Row);
        if (!time)
            return;
        dialog->seTime->setValue(*time);
        dialog->edComment->setText(sgTable->Cell(kColComment, Row));
        // The lookup needs the list the dialog is about to show.
        dialog->FillNamesWhenEmpty();
        dialog->EngineIndex = dialog->EngineNames().IndexOf(sgTable->Cell(kColAddress, Row));
        const EnginePreset preset = PresetForAction(sgTable->Cell(kColAction, Row));
        dialog->CommandIndex = preset.commandIndex;
        // A preset with no speed leaves the speed box as it was.
        if (preset.speed)
            dialog->seSpeed->setValue(*preset.speed);
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The grid row is made only after acceptance, so a cancelled insert leaves the table
    // unchanged.
    Modified = true;
    const int target = TargetRow(Row);
    const int command = dialog->CommandIndex;
    sgTable->SetCell(kColTime, target, FormatEventTime(dialog->seTime->value()));
    sgTable->SetCell(kColComment, target, dialog->edComment->text());
    sgTable->SetCell(kColDecoder, target, kEngine);
    sgTable->SetCell(kColAction, target, EngineActionText(command, dialog->seSpeed->value()));
    // The stop-all command is written with the address ALL instead of the selected engine's name.
    sgTable->SetCell(kColAddress, target,
                     command == kCommandStopAll ? QStringLiteral("ALL") : dialog->SelectedName());
}

void TTimeTableForm::EditPointsEvent(int Row) {
    if (Row > sgTable->Tag)
        return;
    TPointEventForm* dialog = PointEventForm;
    if (Row > 0) {
        const std::optional<double> time = RowTime(Row);
        if (!time)
            return;
        dialog->seTime->setValue(*time);
        dialog->edComment->setText(sgTable->Cell(kColComment, Row));
        dialog->PointIndex = dialog->PointNames().IndexOf(sgTable->Cell(kColAddress, Row));
        // When no value is read from the action text, the radio choice stays as it was.
        if (const std::optional<int> value = PointValue(sgTable->Cell(kColAction, Row)))
            dialog->SetValue(*value);
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    Modified = true;
    const int target = TargetRow(Row);
    sgTable->SetCell(kColTime, target, FormatEventTime(dialog->seTime->value()));
    sgTable->SetCell(kColComment, target, dialog->edComment->text());
    sgTable->SetCell(kColDecoder, target, kPoints);
    sgTable->SetCell(kColAddress, target, dialog->SelectedName());
    // The action column holds the checked value as a number, 0..7.
    sgTable->SetCell(kColAction, target, QString::number(dialog->SelectedValue()));
}

void TTimeTableForm::pumoAddEngineEventClick() {
    EditEngineEvent(0);
}

void TTimeTableForm::pumoInsertEngineEventBeforeClick() {
    // The selected row, at least 1, becomes a negative insert position. With row 3 selected,
    // "before" gives -3 (insert at 3) and "after" gives -4 (insert at 4). An empty table simply
    // fills its blank row.
    EditEngineEvent(sgTable->Tag == 0 ? 0 : -qMax(1, sgTable->Row()));
}

void TTimeTableForm::pumoInsertEngineEventAfterClick() {
    EditEngineEvent(sgTable->Tag == 0 ? 0 : -(qMax(1, sgTable->Row()) + 1));
}

void TTimeTableForm::pumoAddPointsEventClick() {
    EditPointsEvent(0);
}

void TTimeTableForm::MenuItem5Click() {
    EditPointsEvent(sgTable->Tag == 0 ? 0 : -qMax(1, sgTable->Row()));
}

void TTimeTableForm::pumoInsertPointsEventAfterClick() {
    EditPointsEvent(sgTable->Tag == 0 ? 0 : -(qMax(1, sgTable->Row()) + 1));
}

void TTimeTableForm::AddClosingEvent(bool Repeat) {
    const int count = sgTable->Tag;
    // An empty table proposes 10 seconds; otherwise the proposal is the time of the last event.
    double start = 10;
    if (count > 0) {
        const std::optional<double> last = RowTime(count);
        if (!last)
            return;
        start = *last;
    }
    TimeEditForm->setWindowTitle(Repeat ? QStringLiteral("REPEAT TIMETABLE AT")
                                        : QStringLiteral("ALL STOP AT"));
    TimeEditForm->seTime->setValue(start);
    if (TimeEditForm->exec() != QDialog::Accepted)
        return;
    Modified = true;
    // Closing events always go at the end, whatever row is selected.
    const int row = TargetRow(0);
    sgTable->SetCell(kColTime, row, FormatEventTime(TimeEditForm->seTime->value()));
    sgTable->SetCell(kColDecoder, row, Repeat ? kRepeat : kAllStop);
    // REPEAT rows have an empty address, and ALL-STOP rows use ALL.
    sgTable->SetCell(kColAddress, row, Repeat ? QString() : QStringLiteral("ALL"));
    sgTable->SetCell(kColAction, row, Repeat ? QStringLiteral("REPEAT") : kAllStop);
    sgTable->SetCell(kColComment, row,
                     Repeat ? QStringLiteral("Repeat the time table")
                            : QStringLiteral("Stop all engines"));
}

void TTimeTableForm::pumoAddTableRepeatClick() {
    AddClosingEvent(true);
}

void TTimeTableForm::pumoAllStopClick() {
    AddClosingEvent(false);
}

void TTimeTableForm::SetRowTime(int Row, double Seconds) {
    Modified = true;
    // Only the time cell changes; the rest of the event stays as it is.
    sgTable->SetCell(kColTime, Row, FormatEventTime(Seconds));
}

void TTimeTableForm::EditKindTime(int Row, const QString& Caption) {
    const std::optional<double> time = RowTime(Row);
    if (!time)
        return;
    TimeEditForm->setWindowTitle(Caption);
    TimeEditForm->seTime->setValue(*time);
    if (TimeEditForm->exec() == QDialog::Accepted)
        SetRowTime(Row, TimeEditForm->seTime->value());
}

void TTimeTableForm::pumoEditSelectedEventClick() {
    const int row = sgTable->Row();
    // Needs at least one event and a selected row.
    if (sgTable->Tag == 0 || row < 1)
        return;
    const QString kind = sgTable->Cell(kColDecoder, row);
    // The Decoder column decides which editor opens; any other text is ignored.
    if (kind == kEngine)
        EditEngineEvent(row);
    else if (kind == kPoints)
        EditPointsEvent(row);
    else if (kind == kRepeat)
        EditKindTime(row, QStringLiteral("TIMETABLE REPEAT AT"));
    else if (kind == kAllStop)
        EditKindTime(row, QStringLiteral("ALL STOP AT"));
}

void TTimeTableForm::sgTableDblClick() {
    pumoEditSelectedEventClick();
}

void TTimeTableForm::pumoEditTimeClick() {
    const int row = sgTable->Row();
    if (sgTable->Tag == 0 || row < 1)
        return;
    // The caption joins kind and address, for example "ENGINE - " followed by the engine name.
    EditKindTime(row, sgTable->Cell(kColDecoder, row) + QStringLiteral(" - ") +
                          sgTable->Cell(kColAddress, row));
}

void TTimeTableForm::pumoDeleteSelectedEventClick() {
    const int count = sgTable->Tag;
    // With several events, the selected row is removed. With one, row 1 is cleared back to the
    // blank row the grid keeps.
    if (count > 1) {
        const int row = sgTable->Row();
        if (row < 1)
            return;
        sgTable->DeleteRowAt(row);
        sgTable->Tag = count - 1;
        Modified = true;
        return;
    }
    sgTable->ClearRow(1);
    sgTable->Tag = 0;
    // Clearing a table that is already empty does not count as a change.
    if (count == 1)
        Modified = true;
}

void TTimeTableForm::pumoShowControllerCommsClick() {
    if (CommDiagForm->isVisible()) {
        MessageDlg(QStringLiteral("Controller communcation window already open."),
                   MsgType::Information, mbOK);
        return;
    }
    CommDiagForm->show();
}

QList<TimetableEvent> TTimeTableForm::Events() const {
    QList<TimetableEvent> events;
    events.reserve(sgTable->Tag);
    // Only rows 1..Tag are exported, so an empty timetable's blank row yields an empty list.
    for (int row = 1; row <= sgTable->Tag; ++row)
        events.append({sgTable->Cell(kColTime, row), sgTable->Cell(kColDecoder, row),
                       sgTable->Cell(kColAddress, row), sgTable->Cell(kColAction, row),
                       sgTable->Cell(kColComment, row)});
    return events;
}
