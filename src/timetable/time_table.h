#pragma once

#include "timetable/timetable_format.h"
#include "timetable/timetable_rules.h"

#include <QDialog>
#include <QTableWidget>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class TTagButton;
class TTimer;

// The event grid. Grid row 0 is the heading; rows 1..N are the events, held in
// table rows 0..N-1. An empty table keeps one blank row. Tag is N.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent);
    int Tag = 0;

    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count) { setRowCount(qMax(1, count - 1)); }
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    // The selected row, 0 when none is.
    int Row() const { return currentRow() + 1; }
    void SetRow(int row);
    void InsertRowAt(int row) { insertRow(row - 1); }
    void DeleteRowAt(int row) { removeRow(row - 1); }
    void ClearRow(int row);
};

// A status-bar panel that shows a track output: lime when on, red when off,
// or the bar's own colour without its letter.
class TPowerPanel : public QWidget {
    Q_OBJECT
public:
    TPowerPanel(QWidget* parent, const char* name, const QString& letter);
    // nullopt: the bar's own colour and no letter.
    void SetState(std::optional<quint32> color);
    std::optional<quint32> Color() const { return color_; }
    QString Letter() const { return color_ ? letter_ : QString(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString letter_;
    std::optional<quint32> color_;
};

// The timetable window: a grid of timed engine, point, repeat and all-stop
// events, edited in the event dialogs, saved to and loaded from a file, and
// run against the clock. Everything a run sends goes through the link's four
// deferred slots, which the window's 50 ms tick sends.
class TTimeTableForm : public QDialog {
    Q_OBJECT
public:
    explicit TTimeTableForm(QWidget* parent = nullptr);
    ~TTimeTableForm() override;

    // Editing.
    void EditEngineEvent(int Row);
    void EditPointsEvent(int Row);
    void pumoAddEngineEventClick();
    void pumoInsertEngineEventBeforeClick();
    void pumoInsertEngineEventAfterClick();
    void pumoAddPointsEventClick();
    void MenuItem5Click();
    void pumoInsertPointsEventAfterClick();
    void pumoAddTableRepeatClick();
    void pumoAllStopClick();
    void pumoEditSelectedEventClick();
    void pumoEditTimeClick();
    void pumoDeleteSelectedEventClick();
    void pumoShowControllerCommsClick();
    void sgTableDblClick();
    void sgTableResize();

    // Running.
    void btnStartClick();
    void btnStopMouseDown();
    void ExecuteEvent();
    void QueueToController(const QByteArray& Command);
    void ProcessReply(const QByteArray& Line);
    void TimerTimer();
    void btnPowerOnOffMouseDown();
    void btnPowerOnOffKeyDown(Qt::KeyboardModifiers Shift);
    // True when the key is used and must not reach the focused control.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void Status_BarClick();
    void Status_BarDrawPanel();
    bool Running() const;
    // The text of a status-bar panel, 0..3.
    QString StatusPanelText(int panel) const;

    // File.
    void btnSaveTimeTableClick();
    void btnLoadTimeTableClick();

    void FormShow();
    void FormClose();
    // The event rows as they stand.
    QList<TimetableEvent> Events() const;

    bool Modified = false;
    bool TrackAPowered = false;
    bool TrackBPowered = false;
    bool Overloaded = false;
    QByteArray PendingPowerCommand;
    bool PowerCommandPending = false;
    bool AltPowerBoth = false;
    QString LastEngine;
    char LastDirection = ' ';

    TStringGrid* sgTable = nullptr;
    QPushButton* btnLoadTimeTable = nullptr;
    QPushButton* btnSaveTimeTable = nullptr;
    QPushButton* btnStart = nullptr;
    TTagButton* btnStop = nullptr;
    TTagButton* btnPowerOnOff = nullptr;
    QStatusBar* Status_Bar = nullptr;
    TPowerPanel* pnStatusA = nullptr;
    TPowerPanel* pnStatusB = nullptr;
    QLabel* lbStatusCurrent = nullptr;
    QLabel* lbStatusRun = nullptr;
    TTimer* Timer = nullptr;

    QMenu* pumusgTable = nullptr;
    QAction* pumoAddEngineEvent = nullptr;
    QAction* pumoInsertEngineEventBefore = nullptr;
    QAction* pumoInsertEngineEventAfter = nullptr;
    QAction* pumoAddPointsEvent = nullptr;
    QAction* MenuItem5 = nullptr;
    QAction* pumoInsertPointsEventAfter = nullptr;
    QAction* pumoAddTableRepeat = nullptr;
    QAction* pumoAllStop = nullptr;
    QAction* pumoEditSelectedEvent = nullptr;
    QAction* pumoEditTime = nullptr;
    QAction* pumoDeleteSelectedEvent = nullptr;
    QAction* pumoShowControllerComms = nullptr;
    QMenu* pumoSpaceBarOption = nullptr;
    QAction* pumoDoNothing = nullptr;
    QAction* pumoEStop = nullptr;
    QAction* pumoTrackPowerOff = nullptr;
    QAction* pumoStopTimeTable = nullptr;
    // False while a table runs: the grid then has no popup menu.
    bool PopupAttached = true;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    // Escape does not close the window.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void BuildStatusBar();
    void FormCreate();
    // The row that receives a new event: see EditEngineEvent.
    int TargetRow(int Row);
    // The time of a row; a warning naming the row when it does not read.
    std::optional<double> RowTime(int Row);
    void AddClosingEvent(bool Repeat);
    void EditKindTime(int Row, const QString& Caption);
    void SetRowTime(int Row, double Seconds);
    // Sends the stops of a run the link ended; the message that says so and
    // where they went.
    QString SendStopsOfFailedRun();
    void EndRun();
    // The two emergency stops that end a run, once per run, by whichever way
    // of ending comes first.
    void QueueRunStops();
    // Hands the texts, in order, to the first free deferred slots, waiting
    // for the tick while all four are taken. An action of several commands is
    // handed over in one call: what handlers queue during the wait goes behind
    // it, never between its commands.
    void QueueAll(const QList<QByteArray>& Commands);
    // Sends at once, in order, what still waits for a slot.
    void SendUnsent();
    void SpaceBarAction();
    void LoadFile(const QString& FileName);

    bool open_ = false;
    // Queued texts that have not got a slot yet.
    QList<QByteArray> unsent_;
    // A run has started and not yet queued its two stops.
    bool runStopsOwed_ = false;
    // The link failed a send during the run and the tick ended it.
    bool linkEndedRun_ = false;
    // Counts ticks, so that a repeat due at once restarts at most once a tick.
    quint64 ticks_ = 0;
};

extern TTimeTableForm* TimeTableForm;
