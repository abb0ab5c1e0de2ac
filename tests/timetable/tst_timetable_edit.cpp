// The event dialogs with their name lists and the grid's editing: where new
// events go, what each dialog is preset with, deleting, the closing events,
// times that do not read, and the window's keys.
#include "link/commdiag.h"
#include "link/commport.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/time_table.h"
#include "timetable/timeform.h"
#include "timetable_fixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// Reads the five columns of a grid row, which hold time, type, address or name, action and
// comment, as the rows these tests write show.
QStringList RowCells(int row) {
    QStringList cells;
    for (int column = 0; column < 5; ++column)
        cells << TimeTableForm->sgTable->Cell(column, row);
    return cells;
}

int Events() {
    // Tag holds the event count, which can differ from RowCount: an empty table still shows row 1,
    // so 0 events and 2 grid rows go together.
    return TimeTableForm->sgTable->Tag;
}

int GridRows() {
    return TimeTableForm->sgTable->RowCount();
}

// An engine event through the dialog: the engine entry, the command, speed,
// time and comment.
void AnswerEngine(int engine, int command, int speed, double time, const QString& comment) {
    TEngineEventForm* d = EngineEventForm;
    // The answers are only queued here, so the caller must then open the dialog through a menu
    // action. engine and command are list rows, so engine 2 gives address 3 in the grid row.
    WhenShown(d, true, [=] {
        d->lbEngAddress->setCurrentRow(engine);
        d->lbEngCmd->setCurrentRow(command);
        d->seSpeed->setValue(speed);
        d->seTime->setValue(time);
        d->edComment->setText(comment);
    });
}

void AnswerPoint(int point, int value, double time) {
    // point is a list row as well, so AnswerPoint(4, ...) produces address 5 in the row that gets
    // added.
    TPointEventForm* d = PointEventForm;
    WhenShown(d, true, [=] {
        d->lbPointAddress->setCurrentRow(point);
        d->SetValue(value);
        d->seTime->setValue(time);
    });
}

// Columns 0 to 3 take 15 % of the grid's client width each, column 4 40 %.
bool ColumnsFitClientWidth() {
    const TStringGrid* grid = TimeTableForm->sgTable;
    // The viewport width is the client width, which excludes a shown scroll bar. int() truncates,
    // so a 1001-pixel viewport expects 150 for each of columns 0 to 3 and 400 for column 4.
    const int width = grid->viewport()->width();
    for (int column = 0; column < 4; ++column)
        if (grid->columnWidth(column) != int(width * 0.15))
            return false;
    return grid->columnWidth(4) == int(width * 0.4);
}

} // namespace

class TestTimetableEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void engineDialogFirstOpening_data();
    void engineDialogFirstOpening();
    void renamingFromTheNameList();
    void rightClickKeepsSelection();
    void ctrlClickKeepsACommand();
    void rightButtonLeavesGridRow();
    void cancelledDialogKeepsTypedValues();
    void emptyTableNewEventGoesToRowOne_data();
    void emptyTableNewEventGoesToRowOne();
    void insertBeforeAndAfter();
    void deleting();
    void closingEvents();
    void editPresetsFromRow_data();
    void editPresetsFromRow();
    void unknownNameEditsToEmpty();
    void nextEventStartsFromLastOne();
    void pointPresetIgnoresBadValue();
    void timesThatDoNotRead_data();
    void timesThatDoNotRead();
    void editTimeCaption();
    void showCommsTwice();
    void escapeAndSpaceBar();
    void columnWidths();

private:
    // Created afresh in init for each test function and deleted in cleanup, so no test sees
    // another test's grid or script.
    TimetableFixture* f = nullptr;
};

// The times these tests write have a decimal point; the user's number format
// has tests of its own.
void TestTimetableEdit::initTestCase() {
    QLocale::setDefault(QLocale::c());
}

void TestTimetableEdit::init() {
    f = new TimetableFixture;
    QVERIFY(f->ok());
    // Every test starts with the window shown and the link's opening writes already consumed.
    f->open();
}

void TestTimetableEdit::cleanup() {
    // timesThatDoNotRead sets another default locale, so cleanup restores C whether or not that
    // test passed.
    QLocale::setDefault(QLocale::c());
    // Read before the fixture is deleted, because the script belongs to it. The check comes after
    // the delete, so a failing check still frees everything.
    const QStringList unexpected = f->script.unexpected();
    // Many tests leave the table changed, so the flag is cleared before the window goes away with
    // the fixture.
    TimeTableForm->Modified = false;
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTimetableEdit::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // null: not checked
    QTest::addColumn<QString>("hint"); // null: not checked
    // Each row is tagged "Window.name". A null text or hint pointer becomes a null QString, which
    // controls() skips.
    const auto row = [](const char* window, const char* name, const char* text, const char* hint) {
        QTest::addRow("%s.%s", window, name)
            << QString::fromLatin1(window) + u'.' + QLatin1String(name)
            << (text ? QString::fromLatin1(text) : QString())
            << (hint ? QString::fromLatin1(hint) : QString());
    };
    const char* const tt = "TimeTableForm";
    row(tt, "sgTable", nullptr, "Use right mouse button to add time table events");
    row(tt, "btnLoadTimeTable", "Load Time Table", "Load a new time table from file");
    row(tt, "btnSaveTimeTable", "Save Time Table", "Save current time table to file");
    row(tt, "btnStart", "Start Time Table", "Start time table executing");
    row(tt, "btnStop", "Stop Time Table", "Stop time table executing");
    row(tt, "btnPowerOnOff", "Track Power Off", "Turn track power ON/OFF, use ALT key for both ON");
    row(tt, "lbStatusCurrent", "0mA", nullptr);
    row(tt, "lbStatusRun", "Time Table Stopped", nullptr);
    row(tt, "pumoAddEngineEvent", "Add Engine Event", nullptr);
    row(tt, "pumoInsertEngineEventBefore", "Insert Engine Event Before Selected Row", nullptr);
    row(tt, "pumoInsertEngineEventAfter", "Insert Engine Event After Selected Row", nullptr);
    row(tt, "pumoAddPointsEvent", "Add Points Event", nullptr);
    row(tt, "MenuItem5", "Insert Points Event Before Selected Row", nullptr);
    row(tt, "pumoInsertPointsEventAfter", "Insert Points Event After Selected Row", nullptr);
    row(tt, "pumoAddTableRepeat", "Add Time Table Repeat Event", nullptr);
    row(tt, "pumoAllStop", "Add ALL STOP Event", nullptr);
    row(tt, "pumoEditSelectedEvent", "Edit Selected Event", nullptr);
    row(tt, "pumoEditTime", "Edit Selected Time", nullptr);
    row(tt, "pumoDeleteSelectedEvent", "Delete Seletected Event", nullptr);
    row(tt, "pumoShowControllerComms", "Show Controller Communcations", nullptr);
    row(tt, "pumoSpaceBarOption", "Space Bar Option", nullptr);
    row(tt, "pumoDoNothing", "Do Nothing", nullptr);
    row(tt, "pumoEStop", "E-Stop All", nullptr);
    row(tt, "pumoTrackPowerOff", "Power Tracks Off", nullptr);
    row(tt, "pumoStopTimeTable", "Stop Timetable", nullptr);
    const char* const pe = "PointEventForm";
    row(pe, "lbPointAddress", nullptr,
        "Select Point For Time Event\nRight Click To Rename Point or Address");
    row(pe, "pumoNamePointsForAddress", "Name Points For Address", nullptr);
    row(pe, "rgPointDirection", " Direction/Value . . . ", nullptr);
    row(pe, "lbTime", "Event Time (secs) : ", nullptr);
    row(pe, "lbComment", "Comment : ", nullptr);
    row(pe, "edComment", nullptr, "Enter comment for event");
    row(pe, "bbOK", "&OK", nullptr);
    row(pe, "bbCancel", "Cancel", nullptr);
    const char* const ee = "EngineEventForm";
    row(ee, "lbEngAddress", nullptr,
        "Select Engine For Time Event\nRight Click To Rename Engine or Address");
    row(ee, "pumoNameEngineForAddress", "Name Engine For Address", nullptr);
    row(ee, "lbSpeed", "Loco Speed:", nullptr);
    row(ee, "seSpeed", nullptr, "Use negative speed values for reverse");
    row(ee, "lbTime", "Event Time (secs) : ", nullptr);
    row(ee, "lbComment", "Comment : ", nullptr);
    row(ee, "edComment", nullptr, "Enter comment for event");
    row(ee, "bbOK", "&OK", nullptr);
    row(ee, "bbCancel", "Cancel", nullptr);
    const char* const te = "TimeEditForm";
    row(te, "lbTime", "Enter Time  : ", nullptr);
    row(te, "bbOK", "&OK", nullptr);
    row(te, "bbCancel", "Cancel", nullptr);
}

// Each control by its name: caption and hint. Hints show their line break as
// LF alone.
void TestTimetableEdit::controls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    // The window part before the dot is matched against the objectName of the four forms. The part
    // after the dot is looked up with findChild, which searches recursively, so actions and menus
    // nested deeper are found as well.
    const QString window = name.section(u'.', 0, 0);
    QWidget* form = nullptr;
    for (QWidget* w : {static_cast<QWidget*>(TimeTableForm), static_cast<QWidget*>(PointEventForm),
                       static_cast<QWidget*>(EngineEventForm), static_cast<QWidget*>(TimeEditForm)})
        if (w->objectName() == window)
            form = w;
    QVERIFY(form);
    const QObject* control = form->findChild<QObject*>(name.section(u'.', 1));
    QVERIFY2(control, qPrintable(name));
    if (!text.isNull()) {
        QString shown;
        // Group boxes and menus show their caption as title. Buttons, labels and actions expose it
        // through the "text" property.
        if (const auto* box = qobject_cast<const QGroupBox*>(control))
            shown = box->title();
        else if (const auto* menu = qobject_cast<const QMenu*>(control))
            shown = menu->title();
        else
            shown = control->property("text").toString();
        QCOMPARE(shown, text);
    }
    if (!hint.isNull())
        QCOMPARE(control->property("toolTip").toString(), hint);
}

void TestTimetableEdit::engineDialogFirstOpening_data() {
    QTest::addColumn<int>("maximum");
    QTest::newRow("7-bit") << 127;
    QTest::newRow("long addresses") << 10239;
}

void TestTimetableEdit::engineDialogFirstOpening() {
    QFETCH(int, maximum);
    // The window is closed and opened again so that open copies the new maximum into MaxAddress,
    // as the next check confirms.
    TimeTableForm->close();
    ComPortForm->MaxEngineAddress = maximum;
    f->open();
    QCOMPARE(EngineEventForm->MaxAddress, maximum);
    // Cancel is queued before exec, and exec blocks until the zero-delay lambda clicks bbCancel.
    WhenShown(EngineEventForm, false);
    EngineEventForm->exec();
    // There is one entry per address from 1 to the maximum. For 127, row 126 reads "127".
    QCOMPARE(EngineEventForm->lbEngAddress->count(), maximum);
    QCOMPARE(EngineEventForm->lbEngAddress->item(maximum - 1)->text(), QString::number(maximum));
    QCOMPARE(EngineEventForm->lbEngAddress->currentRow(), 0);
    QCOMPARE(EngineEventForm->lbEngCmd->count(), 65);
    QCOMPARE(EngineEventForm->lbEngCmd->currentItem()->text(), QStringLiteral("Stop All"));
    // The start values of the three dialogs' boxes.
    QCOMPARE(EngineEventForm->seSpeed->value(), 1);
    QCOMPARE(EngineEventForm->seTime->value(), 0.1);
    QCOMPARE(PointEventForm->seTime->value(), 0.1);
    QCOMPARE(TimeEditForm->seTime->value(), 0.0);
    // The list is filled once: a later maximum does not resize it.
    EngineEventForm->MaxAddress = 5;
    WhenShown(EngineEventForm, false);
    EngineEventForm->exec();
    QCOMPARE(EngineEventForm->lbEngAddress->count(), maximum);
}

void TestTimetableEdit::renamingFromTheNameList() {
    TEngineEventForm* d = EngineEventForm;
    // Five renames are tried, but the last has no selection and asks nothing, so exactly four
    // input queries are recorded.
    WhenShown(d, false, [&] {
        d->lbEngAddress->setCurrentRow(2);
        f->script.answerInput(true, QStringLiteral(" Shunter, blue "));
        d->pumoNameEngineForAddressClick();
        d->lbEngAddress->setCurrentRow(9);
        f->script.answerInput(true, QStringLiteral("SHUNTER, BLUE"));
        d->pumoNameEngineForAddressClick();
        d->lbEngAddress->setCurrentRow(4);
        f->script.answerInput(true, QString());
        d->pumoNameEngineForAddressClick();
        d->lbEngAddress->setCurrentRow(5);
        f->script.answerInput(false, QStringLiteral("ignored"));
        d->pumoNameEngineForAddressClick();
        d->lbEngAddress->clearSelection();
        d->pumoNameEngineForAddressClick(); // no entry selected: no query
    });
    d->exec();
    QCOMPARE(f->script.calls().first().text, QStringLiteral("Engine Name|Enter Engine Name :"));
    QCOMPARE(f->script.calls().size(), 4);
    // Row 2 is address 3. The name is stored with its blanks, an accepted empty name leaves the
    // entry empty, and a cancelled query keeps "6".
    QCOMPARE(d->lbEngAddress->item(2)->text(), QStringLiteral(" Shunter, blue "));
    QCOMPARE(d->lbEngAddress->item(4)->text(), QString());
    QCOMPARE(d->lbEngAddress->item(5)->text(), QStringLiteral("6"));
    // Equal once the blanks around them are set aside: the lower address wins.
    QCOMPARE(d->EngineNames().AddressOf(QStringLiteral(" shunter, BLUE ")), 3);
    QCOMPARE(d->EngineNames().AddressOf(QStringLiteral("SHUNTER, BLUE")), 3);
    QCOMPARE(d->EngineNames().AddressOf(QString()), 5);
    // Naming engines changes the name list only, not the table.
    QVERIFY(!TimeTableForm->Modified);

    TPointEventForm* p = PointEventForm;
    WhenShown(p, false, [&] {
        p->lbPointAddress->setCurrentRow(4);
        f->script.answerInput(true, QStringLiteral("Main Jct"));
        p->pumoNamePointsForAddressClick();
    });
    p->exec();
    // The points list holds 512 entries, and the name given to row 4 belongs to address 5.
    QCOMPARE(p->lbPointAddress->count(), 512);
    QCOMPARE(p->lbPointAddress->item(4)->text(), QStringLiteral("Main Jct"));
    QCOMPARE(p->PointNames().AddressOf(QStringLiteral("main jct")), 5);
}

void TestTimetableEdit::rightClickKeepsSelection() {
    for (QListWidget* list : {EngineEventForm->lbEngAddress, PointEventForm->lbPointAddress}) {
        auto* dialog = static_cast<QDialog*>(list->window());
        // The dialog's context menu is found as its QMenu child. It must be open after the right
        // click.
        QMenu* menu = dialog->findChild<QMenu*>();
        QVERIFY(menu);
        bool checked = false;
        WhenShown(dialog, false, [&] {
            list->setCurrentRow(0);
            const QRect third = list->visualItemRect(list->item(2));
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, third.center());
            // Taken during the right click: the menu opens, but current row and selection stay on
            // row 0. The later left click moves the row to 2, checked after exec.
            checked = list->currentRow() == 0 && list->selectedItems().value(0) == list->item(0);
            QVERIFY(menu->isVisible());
            menu->close();
            // The left button still selects.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
        });
        dialog->exec();
        QVERIFY(checked);
        QCOMPARE(list->currentRow(), 2);
    }
}

// The grid's menu acts on the selected row: no press of the right button,
// double or single, selects another.
void TestTimetableEdit::rightButtonLeavesGridRow() {
    for (int i = 0; i < 3; ++i)
        TimetableFixture::addRow({"1.00", "OTHER", "", "", ""});
    TStringGrid* grid = TimeTableForm->sgTable;
    grid->SetRow(1);
    QVERIFY(QTest::qWaitForWindowExposed(TimeTableForm));
    // The centre of grid row 2, column 1, which lies in another row than the selected row 1.
    const QPoint third = grid->visualRect(grid->model()->index(2, 1)).center();
    const QPoint global = grid->viewport()->mapToGlobal(third);
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The release event reports no buttons held, because the right button is already up by
        // then.
        QMouseEvent mouse(type, third, global, Qt::RightButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &mouse);
        // Only the press opens the grid's menu. None of the three events may move the selected row
        // from 1.
        QCOMPARE(TimeTableForm->pumusgTable->isVisible(), type == QEvent::MouseButtonPress);
        TimeTableForm->pumusgTable->close();
        QCOMPARE(grid->Row(), 1);
    }
    // While a table runs the grid has no menu.
    TimeTableForm->PopupAttached = false;
    QMouseEvent press(QEvent::MouseButtonPress, third, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QVERIFY(!TimeTableForm->pumusgTable->isVisible());
    TimeTableForm->PopupAttached = true;
}

void TestTimetableEdit::ctrlClickKeepsACommand() {
    QListWidget* list = EngineEventForm->lbEngCmd;
    // A Ctrl-click on the current item can clear a Qt list's selection. After OK the command must
    // still be 7 and exactly one item selected.
    WhenShown(EngineEventForm, true, [list] {
        list->setCurrentRow(7);
        const QPoint at = list->visualItemRect(list->item(7)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    });
    EngineEventForm->exec();
    QCOMPARE(EngineEventForm->CommandIndex, 7);
    QCOMPARE(list->selectedItems().size(), 1);
}

void TestTimetableEdit::cancelledDialogKeepsTypedValues() {
    WhenShown(PointEventForm, false, [] {
        // These values are typed, then Cancel is pressed, then the dialog opens again and is
        // cancelled again.
        PointEventForm->seTime->setValue(12.5);
        PointEventForm->lbPointAddress->setCurrentRow(40);
    });
    PointEventForm->exec();
    WhenShown(PointEventForm, false);
    PointEventForm->exec();
    // The typed time survives the cancel, but the list row returns to 0. Neither cancel adds an
    // event or marks the table changed.
    QCOMPARE(PointEventForm->seTime->value(), 12.5);
    // A cancelled selection is not remembered.
    QCOMPARE(PointEventForm->lbPointAddress->currentRow(), 0);
    QCOMPARE(Events(), 0);
    QVERIFY(!TimeTableForm->Modified);
}

void TestTimetableEdit::emptyTableNewEventGoesToRowOne_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("add") << "pumoAddEngineEvent";
    QTest::newRow("insert before") << "pumoInsertEngineEventBefore";
    QTest::newRow("insert after") << "pumoInsertEngineEventAfter";
    QTest::newRow("points add") << "pumoAddPointsEvent";
    QTest::newRow("points before") << "MenuItem5";
    QTest::newRow("points after") << "pumoInsertPointsEventAfter";
}

void TestTimetableEdit::emptyTableNewEventGoesToRowOne() {
    QFETCH(QString, item);
    // Only names containing "Engine" open the engine dialog. MenuItem5 and the other point actions
    // open the points dialog.
    const bool engine = item.contains(QStringLiteral("Engine"));
    if (engine)
        AnswerEngine(2, 4, -12, 0.5, QStringLiteral("away"));
    else
        AnswerPoint(4, 3, 5.5);
    // Menu actions are children of the grid's menu and are found by objectName.
    auto* action = TimeTableForm->pumusgTable->findChild<QAction*>(item);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(Events(), 1);
    // The first event fills the existing row 1, so the grid keeps 2 rows.
    QCOMPARE(GridRows(), 2);
    QVERIFY(TimeTableForm->Modified);
    if (engine)
        QCOMPARE(RowCells(1), (QStringList{"0.50", "ENGINE", "3", "SPEED -12", "away"}));
    else
        QCOMPARE(RowCells(1).mid(0, 4), (QStringList{"5.50", "POINTS", "5", "3"}));
}

void TestTimetableEdit::insertBeforeAndAfter() {
    for (int i = 1; i <= 3; ++i) {
        // Adds points 2, 3 and 4 at times 1, 2 and 3 s in rows 1 to 3.
        AnswerPoint(i, 0, i);
        TimeTableForm->pumoAddPointsEventClick();
    }
    TimeTableForm->sgTable->SetRow(3);
    AnswerPoint(10, 7, 9);
    // Row 3 is the last, so address 11 lands in new row 4.
    TimeTableForm->pumoInsertPointsEventAfterClick(); // after the last: appends
    QCOMPARE(Events(), 4);
    QCOMPARE(GridRows(), 5);
    QCOMPARE(RowCells(4)[2], QStringLiteral("11"));
    TimeTableForm->sgTable->SetRow(1);
    AnswerPoint(20, 1, 0);
    // Address 21 goes into row 1 and the old rows shift down one: address 2 moves to row 2 and
    // address 11 to row 5.
    TimeTableForm->MenuItem5Click();
    QCOMPARE(Events(), 5);
    QCOMPARE(RowCells(1)[2], QStringLiteral("21"));
    QCOMPARE(RowCells(2)[2], QStringLiteral("2"));
    QCOMPARE(RowCells(5)[2], QStringLiteral("11"));
    // Insert after row 2 lands at row 3.
    TimeTableForm->sgTable->SetRow(2);
    AnswerEngine(6, 1, 0, 4, QString());
    // The engine event lands in row 3 and pushes address 3 from row 3 to row 4.
    TimeTableForm->pumoInsertEngineEventAfterClick();
    QCOMPARE(RowCells(3)[1], QStringLiteral("ENGINE"));
    QCOMPARE(RowCells(4)[2], QStringLiteral("3"));
    // Cancel changes nothing.
    TimeTableForm->Modified = false;
    WhenShown(EngineEventForm, false);
    // A cancelled dialog leaves the count at 6 and Modified false.
    TimeTableForm->pumoInsertEngineEventBeforeClick();
    QCOMPARE(Events(), 6);
    QVERIFY(!TimeTableForm->Modified);
}

void TestTimetableEdit::deleting() {
    // On an empty table, delete changes nothing and does not mark the table changed.
    TimeTableForm->pumoDeleteSelectedEventClick(); // empty table
    QCOMPARE(Events(), 0);
    QVERIFY(!TimeTableForm->Modified);
    for (int i = 1; i <= 2; ++i) {
        AnswerPoint(i, 0, i);
        TimeTableForm->pumoAddPointsEventClick();
    }
    TimeTableForm->Modified = false;
    TimeTableForm->sgTable->SetRow(1);
    // Deleting row 1 of two moves address 3 up into row 1.
    TimeTableForm->pumoDeleteSelectedEventClick();
    QCOMPARE(Events(), 1);
    QCOMPARE(GridRows(), 2);
    QCOMPARE(RowCells(1)[2], QStringLiteral("3"));
    QVERIFY(TimeTableForm->Modified);
    TimeTableForm->Modified = false;
    // Deleting the last event keeps 2 grid rows and leaves row 1 as five empty cells.
    TimeTableForm->pumoDeleteSelectedEventClick();
    QCOMPARE(Events(), 0);
    QCOMPARE(GridRows(), 2);
    QCOMPARE(RowCells(1), QStringList(5));
    QVERIFY(TimeTableForm->Modified);
}

void TestTimetableEdit::closingEvents() {
    // On an empty table, the repeat dialog offers 10 s. OK writes a TIMETABLE REPEAT row with a
    // fixed comment and the time to two decimals.
    WhenShown(TimeEditForm, true, [] {
        QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("REPEAT TIMETABLE AT"));
        QCOMPARE(TimeEditForm->seTime->value(), 10.0);
    });
    TimeTableForm->pumoAddTableRepeatClick();
    QCOMPARE(RowCells(1),
             (QStringList{"10.00", "TIMETABLE", "", "REPEAT", "Repeat the time table"}));
    // The time is changed by hand to 25.50, and the next all-stop dialog opens with 25.5 taken
    // from it.
    TimeTableForm->sgTable->SetCell(0, 1, QStringLiteral("25.50"));
    WhenShown(TimeEditForm, true, [] {
        QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("ALL STOP AT"));
        QCOMPARE(TimeEditForm->seTime->value(), 25.5);
        TimeEditForm->seTime->setValue(30);
    });
    TimeTableForm->pumoAllStopClick();
    QCOMPARE(Events(), 2);
    QCOMPARE(RowCells(2),
             (QStringList{"30.00", "ALL-STOP", "ALL", "ALL-STOP", "Stop all engines"}));
    // Editing the repeat row uses its own caption.
    TimeTableForm->sgTable->SetRow(1);
    WhenShown(TimeEditForm, true, [] {
        QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("TIMETABLE REPEAT AT"));
        TimeEditForm->seTime->setValue(61);
    });
    // A double-click on the repeat row opens the time dialog under its own caption and rewrites
    // only the time, giving 61.00.
    TimeTableForm->sgTableDblClick();
    QCOMPARE(RowCells(1)[0], QStringLiteral("61.00"));
}

void TestTimetableEdit::editPresetsFromRow_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("speed");
    // Action text and the expected command and speed shown when the row is edited. "WHISTLE" and
    // "SPEED 1x" fall back to Set Speed and keep the 7 already in the box.
    QTest::newRow("slow down") << "SPEED-"
                               << "Slow Down" << 7;
    QTest::newRow("set speed") << "SPEED -12"
                               << "Set Speed" << -12;
    QTest::newRow("unknown") << "WHISTLE"
                             << "Set Speed" << 7;
    QTest::newRow("bad speed kept") << "SPEED 1x"
                                    << "Set Speed" << 7;
    QTest::newRow("F3 off") << "F3 OFF"
                            << "F3 Off" << 7;
}

void TestTimetableEdit::editPresetsFromRow() {
    QFETCH(QString, action);
    QFETCH(QString, command);
    QFETCH(int, speed);
    // The speed box is set to 7 first, so rows without a readable speed show whether the old value
    // stays.
    EngineEventForm->seSpeed->setValue(7);
    TimetableFixture::addRow({"2.50", "ENGINE", "3", action, "c"});
    TimeTableForm->sgTable->SetRow(1);
    QString shownCommand;
    int shownSpeed = 0;
    double shownTime = 0;
    WhenShown(EngineEventForm, false, [&] {
        shownCommand = EngineEventForm->lbEngCmd->currentItem()->text();
        shownSpeed = EngineEventForm->seSpeed->value();
        shownTime = EngineEventForm->seTime->value();
        // Address 3 selects list row 2, and the row's comment fills the comment box.
        QCOMPARE(EngineEventForm->lbEngAddress->currentRow(), 2);
        QCOMPARE(EngineEventForm->edComment->text(), QStringLiteral("c"));
    });
    TimeTableForm->pumoEditSelectedEventClick();
    QCOMPARE(shownCommand, command);
    QCOMPARE(shownSpeed, speed);
    QCOMPARE(shownTime, 2.5);
}

void TestTimetableEdit::unknownNameEditsToEmpty() {
    TimetableFixture::addRow({"1.00", "ENGINE", "Ghost", "STOP", ""});
    TimeTableForm->sgTable->SetRow(1);
    bool noneSelected = false;
    WhenShown(EngineEventForm, true, [&] {
        // The name Ghost matches no entry, so nothing is selected. OK then writes an empty address
        // and keeps the STOP action.
        noneSelected = EngineEventForm->lbEngAddress->selectedItems().isEmpty();
        // Renaming with nothing selected asks nothing.
        EngineEventForm->pumoNameEngineForAddressClick();
    });
    TimeTableForm->pumoEditSelectedEventClick();
    QVERIFY(noneSelected);
    QCOMPARE(RowCells(1)[2], QString());
    QCOMPARE(RowCells(1)[3], QStringLiteral("STOP"));
}

void TestTimetableEdit::nextEventStartsFromLastOne() {
    TimetableFixture::addRow({"3.00", "ENGINE", "9", "SPEED 5", "first"});
    TimeTableForm->sgTable->SetRow(1);
    // The row is edited and accepted unchanged. The next add starts from those values, so OK alone
    // copies the row into row 2.
    WhenShown(EngineEventForm, true);
    TimeTableForm->pumoEditSelectedEventClick();
    WhenShown(EngineEventForm, true);
    TimeTableForm->pumoAddEngineEventClick();
    QCOMPARE(RowCells(2), (QStringList{"3.00", "ENGINE", "9", "SPEED 5", "first"}));
}

void TestTimetableEdit::pointPresetIgnoresBadValue() {
    // Value 9 in the row is not taken as a preset. The dialog keeps the 6 set here beforehand.
    PointEventForm->SetValue(6);
    TimetableFixture::addRow({"1.00", "POINTS", "5", "9", ""});
    TimeTableForm->sgTable->SetRow(1);
    int shown = -1;
    WhenShown(PointEventForm, false, [&] { shown = PointEventForm->SelectedValue(); });
    TimeTableForm->pumoEditSelectedEventClick();
    QCOMPARE(shown, 6);
}

void TestTimetableEdit::timesThatDoNotRead_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("locale");
    // Each menu item is tried under C with "0,50" and under German with "0.50", so the time never
    // parses in the current locale.
    QTest::addColumn<QString>("time"); // the other decimal separator than the locale's
    const QList<std::pair<const char*, const char*>> items{
        {"edit event", "pumoEditSelectedEvent"},
        {"edit time", "pumoEditTime"},
        {"repeat start value", "pumoAddTableRepeat"},
        {"all-stop start value", "pumoAllStop"}};
    for (const auto& [name, item] : items) {
        QTest::addRow("%s, decimal point", name) << item << "C"
                                                 << "0,50";
        QTest::addRow("%s, decimal comma", name) << item << "de_DE"
                                                 << "0.50";
    }
}

void TestTimetableEdit::timesThatDoNotRead() {
    QFETCH(QString, item);
    QFETCH(QString, locale);
    QFETCH(QString, time);
    QLocale::setDefault(QLocale(locale));
    TimetableFixture::addRow({time, "ENGINE", "3", "STOP", ""});
    TimeTableForm->sgTable->SetRow(1);
    f->script.answerMessage(mbOK);
    // The guard closes any modal window that opens and records its name, so a dialog that should
    // not appear fails the test instead of blocking it. The expected message goes through the
    // script with its queued OK.
    NoModalWindow guard;
    TimeTableForm->pumusgTable->findChild<QAction*>(item)->trigger();
    QCOMPARE(guard.opened(), QStringList());
    QCOMPARE(f->script.messages(),
             QStringList{QStringLiteral("Time \"%1\" in row 1 is not a number.").arg(time)});
    // The unreadable time is reported with its row number and left as typed. The table stays
    // unchanged and not modified.
    QCOMPARE(Events(), 1);
    QCOMPARE(RowCells(1)[0], time);
    QVERIFY(!TimeTableForm->Modified);
}

void TestTimetableEdit::editTimeCaption() {
    TimetableFixture::addRow({"1.00", "TIMETABLE", "", "REPEAT", ""});
    TimetableFixture::addRow({"2.00", "POINTS", "Main Jct", "1", ""});
    QStringList captions;
    // Cancelled time dialogs: the caption is the row's type, " - ", and its address column, so the
    // repeat row with an empty address gives "TIMETABLE - ".
    for (int row : {1, 2}) {
        TimeTableForm->sgTable->SetRow(row);
        WhenShown(TimeEditForm, false, [&] { captions << TimeEditForm->windowTitle(); });
        TimeTableForm->pumoEditTimeClick();
    }
    QCOMPARE(captions, (QStringList{"TIMETABLE - ", "POINTS - Main Jct"}));
    QVERIFY(!TimeTableForm->Modified);
}

void TestTimetableEdit::showCommsTwice() {
    TimeTableForm->pumoShowControllerCommsClick();
    QVERIFY(CommDiagForm->isVisible());
    f->script.answerMessage(mbOK);
    // A second request while the log is open only shows a message.
    TimeTableForm->pumoShowControllerCommsClick();
    QCOMPARE(f->script.messages(), QStringList{"Controller communcation window already open."});
    // Closing the window closes the log too.
    TimeTableForm->close();
    QVERIFY(!CommDiagForm->isVisible());
}

void TestTimetableEdit::escapeAndSpaceBar() {
    TimeTableForm->btnStart->setFocus();
    // Escape must not close the window.
    QTest::keyClick(TimeTableForm->btnStart, Qt::Key_Escape);
    QVERIFY(TimeTableForm->isVisible());
    // The space bar never presses the focused button (an empty table would
    // warn if Start ran).
    QTest::keyClick(TimeTableForm->btnStart, Qt::Key_Space);
    QVERIFY(f->script.calls().isEmpty());
    TimeTableForm->pumoEStop->setChecked(true);
    // With E-Stop chosen as the space bar option, space queues the stop, and the next tick writes
    // the two "!".
    QTest::keyClick(TimeTableForm->btnStart, Qt::Key_Space);
    QCOMPARE(f->tick(), (QList<QByteArray>{"!", "!"}));
    // With a modifier the key passes on.
    QVERIFY(!TimeTableForm->FormKeyDown(Qt::Key_Space, Qt::ShiftModifier));
}

void TestTimetableEdit::columnWidths() {
    // As first shown, before any resize by the operator.
    QVERIFY(QTest::qWaitForWindowExposed(TimeTableForm));
    QVERIFY(ColumnsFitClientWidth());
    // Widening by 101 pixels makes the widths depend on truncating the new client width again.
    TimeTableForm->resize(TimeTableForm->width() + 101, TimeTableForm->height());
    QTRY_VERIFY(ColumnsFitClientWidth());
    // Enough rows for the vertical scroll bar, which narrows the client area.
    const int before = TimeTableForm->sgTable->viewport()->width();
    // Sixty rows bring up the vertical scroll bar. Once the viewport has narrowed, the columns
    // must be fitted to the smaller width.
    for (int i = 0; i < 60; ++i)
        TimetableFixture::addRow({"1.00", "POINTS", "1", "1", ""});
    QTRY_VERIFY(TimeTableForm->sgTable->viewport()->width() < before);
    QTRY_VERIFY(ColumnsFitClientWidth());
}

QTEST_MAIN(TestTimetableEdit)
#include "tst_timetable_edit.moc"
