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

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

QStringList RowCells(int row) {
    QStringList cells;
    for (int column = 0; column < 5; ++column)
        cells << TimeTableForm->sgTable->Cell(column, row);
    return cells;
}

int Events() {
    return TimeTableForm->sgTable->Tag;
}

int GridRows() {
    return TimeTableForm->sgTable->RowCount();
}

// An engine event through the dialog: the engine entry, the command, speed,
// time and comment.
void AnswerEngine(int engine, int command, int speed, double time, const QString& comment) {
    TEngineEventForm* d = EngineEventForm;
    WhenShown(d, true, [=] {
        d->lbEngAddress->setCurrentRow(engine);
        d->lbEngCmd->setCurrentRow(command);
        d->seSpeed->setValue(speed);
        d->seTime->setValue(time);
        d->edComment->setText(comment);
    });
}

void AnswerPoint(int point, int value, double time) {
    TPointEventForm* d = PointEventForm;
    WhenShown(d, true, [=] {
        d->lbPointAddress->setCurrentRow(point);
        d->SetValue(value);
        d->seTime->setValue(time);
    });
}

} // namespace

class TestTimetableEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void engineDialogFirstOpening_data();
    void engineDialogFirstOpening();
    void renamingFromTheNameList();
    void rightClickKeepsSelection();
    void ctrlClickKeepsACommand();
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

private:
    TimetableFixture* f = nullptr;
};

void TestTimetableEdit::init() {
    f = new TimetableFixture;
    QVERIFY(f->ok());
    f->open();
}

void TestTimetableEdit::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    TimeTableForm->Modified = false;
    delete f;
    f = nullptr;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestTimetableEdit::engineDialogFirstOpening_data() {
    QTest::addColumn<int>("maximum");
    QTest::newRow("7-bit") << 127;
    QTest::newRow("long addresses") << 10239;
}

void TestTimetableEdit::engineDialogFirstOpening() {
    QFETCH(int, maximum);
    TimeTableForm->close();
    ComPortForm->MaxEngineAddress = maximum;
    f->open();
    QCOMPARE(EngineEventForm->MaxAddress, maximum);
    WhenShown(EngineEventForm, false);
    EngineEventForm->exec();
    QCOMPARE(EngineEventForm->lbEngAddress->count(), maximum);
    QCOMPARE(EngineEventForm->lbEngAddress->item(maximum - 1)->text(), QString::number(maximum));
    QCOMPARE(EngineEventForm->lbEngAddress->currentRow(), 0);
    QCOMPARE(EngineEventForm->lbEngCmd->count(), 65);
    QCOMPARE(EngineEventForm->lbEngCmd->currentItem()->text(), QStringLiteral("Stop All"));
    // The list is filled once: a later maximum does not resize it.
    EngineEventForm->MaxAddress = 5;
    WhenShown(EngineEventForm, false);
    EngineEventForm->exec();
    QCOMPARE(EngineEventForm->lbEngAddress->count(), maximum);
}

void TestTimetableEdit::renamingFromTheNameList() {
    TEngineEventForm* d = EngineEventForm;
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
    QCOMPARE(d->lbEngAddress->item(2)->text(), QStringLiteral(" Shunter, blue "));
    QCOMPARE(d->lbEngAddress->item(4)->text(), QString());
    QCOMPARE(d->lbEngAddress->item(5)->text(), QStringLiteral("6"));
    QCOMPARE(d->EngineNames().AddressOf(QStringLiteral(" shunter, BLUE ")), 3);
    QCOMPARE(d->EngineNames().AddressOf(QStringLiteral("SHUNTER, BLUE")), 10);
    QCOMPARE(d->EngineNames().AddressOf(QString()), 5);
    QVERIFY(!TimeTableForm->Modified);

    TPointEventForm* p = PointEventForm;
    WhenShown(p, false, [&] {
        p->lbPointAddress->setCurrentRow(4);
        f->script.answerInput(true, QStringLiteral("Main Jct"));
        p->pumoNamePointsForAddressClick();
    });
    p->exec();
    QCOMPARE(p->lbPointAddress->count(), 512);
    QCOMPARE(p->lbPointAddress->item(4)->text(), QStringLiteral("Main Jct"));
    QCOMPARE(p->PointNames().AddressOf(QStringLiteral("main jct")), 5);
}

void TestTimetableEdit::rightClickKeepsSelection() {
    for (QListWidget* list : {EngineEventForm->lbEngAddress, PointEventForm->lbPointAddress}) {
        auto* dialog = static_cast<QDialog*>(list->window());
        QMenu* menu = dialog->findChild<QMenu*>();
        QVERIFY(menu);
        bool checked = false;
        WhenShown(dialog, false, [&] {
            list->setCurrentRow(0);
            const QRect third = list->visualItemRect(list->item(2));
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, third.center());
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

void TestTimetableEdit::ctrlClickKeepsACommand() {
    QListWidget* list = EngineEventForm->lbEngCmd;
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
        PointEventForm->seTime->setValue(12.5);
        PointEventForm->lbPointAddress->setCurrentRow(40);
    });
    PointEventForm->exec();
    WhenShown(PointEventForm, false);
    PointEventForm->exec();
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
    const bool engine = item.contains(QStringLiteral("Engine"));
    if (engine)
        AnswerEngine(2, 4, -12, 0.5, QStringLiteral("away"));
    else
        AnswerPoint(4, 3, 5.5);
    auto* action = TimeTableForm->pumusgTable->findChild<QAction*>(item);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(Events(), 1);
    QCOMPARE(GridRows(), 2);
    QVERIFY(TimeTableForm->Modified);
    if (engine)
        QCOMPARE(RowCells(1), (QStringList{"0.50", "ENGINE", "3", "SPEED -12", "away"}));
    else
        QCOMPARE(RowCells(1).mid(0, 4), (QStringList{"5.50", "POINTS", "5", "3"}));
}

void TestTimetableEdit::insertBeforeAndAfter() {
    for (int i = 1; i <= 3; ++i) {
        AnswerPoint(i, 0, i);
        TimeTableForm->pumoAddPointsEventClick();
    }
    TimeTableForm->sgTable->SetRow(3);
    AnswerPoint(10, 7, 9);
    TimeTableForm->pumoInsertPointsEventAfterClick(); // after the last: appends
    QCOMPARE(Events(), 4);
    QCOMPARE(GridRows(), 5);
    QCOMPARE(RowCells(4)[2], QStringLiteral("11"));
    TimeTableForm->sgTable->SetRow(1);
    AnswerPoint(20, 1, 0);
    TimeTableForm->MenuItem5Click();
    QCOMPARE(Events(), 5);
    QCOMPARE(RowCells(1)[2], QStringLiteral("21"));
    QCOMPARE(RowCells(2)[2], QStringLiteral("2"));
    QCOMPARE(RowCells(5)[2], QStringLiteral("11"));
    // Insert after row 2 lands at row 3.
    TimeTableForm->sgTable->SetRow(2);
    AnswerEngine(6, 1, 0, 4, QString());
    TimeTableForm->pumoInsertEngineEventAfterClick();
    QCOMPARE(RowCells(3)[1], QStringLiteral("ENGINE"));
    QCOMPARE(RowCells(4)[2], QStringLiteral("3"));
    // Cancel changes nothing.
    TimeTableForm->Modified = false;
    WhenShown(EngineEventForm, false);
    TimeTableForm->pumoInsertEngineEventBeforeClick();
    QCOMPARE(Events(), 6);
    QVERIFY(!TimeTableForm->Modified);
}

void TestTimetableEdit::deleting() {
    TimeTableForm->pumoDeleteSelectedEventClick(); // empty table
    QCOMPARE(Events(), 0);
    QVERIFY(!TimeTableForm->Modified);
    for (int i = 1; i <= 2; ++i) {
        AnswerPoint(i, 0, i);
        TimeTableForm->pumoAddPointsEventClick();
    }
    TimeTableForm->Modified = false;
    TimeTableForm->sgTable->SetRow(1);
    TimeTableForm->pumoDeleteSelectedEventClick();
    QCOMPARE(Events(), 1);
    QCOMPARE(GridRows(), 2);
    QCOMPARE(RowCells(1)[2], QStringLiteral("3"));
    QVERIFY(TimeTableForm->Modified);
    TimeTableForm->Modified = false;
    TimeTableForm->pumoDeleteSelectedEventClick();
    QCOMPARE(Events(), 0);
    QCOMPARE(GridRows(), 2);
    QCOMPARE(RowCells(1), QStringList(5));
    QVERIFY(TimeTableForm->Modified);
}

void TestTimetableEdit::closingEvents() {
    WhenShown(TimeEditForm, true, [] {
        QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("REPEAT TIMETABLE AT"));
        QCOMPARE(TimeEditForm->seTime->value(), 10.0);
    });
    TimeTableForm->pumoAddTableRepeatClick();
    QCOMPARE(RowCells(1),
             (QStringList{"10.00", "TIMETABLE", "", "REPEAT", "Repeat the time table"}));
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
    TimeTableForm->sgTableDblClick();
    QCOMPARE(RowCells(1)[0], QStringLiteral("61.00"));
}

void TestTimetableEdit::editPresetsFromRow_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("speed");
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
    WhenShown(EngineEventForm, true);
    TimeTableForm->pumoEditSelectedEventClick();
    WhenShown(EngineEventForm, true);
    TimeTableForm->pumoAddEngineEventClick();
    QCOMPARE(RowCells(2), (QStringList{"3.00", "ENGINE", "9", "SPEED 5", "first"}));
}

void TestTimetableEdit::pointPresetIgnoresBadValue() {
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
    QTest::newRow("edit event") << "pumoEditSelectedEvent";
    QTest::newRow("edit time") << "pumoEditTime";
    QTest::newRow("repeat start value") << "pumoAddTableRepeat";
    QTest::newRow("all-stop start value") << "pumoAllStop";
}

void TestTimetableEdit::timesThatDoNotRead() {
    QFETCH(QString, item);
    TimetableFixture::addRow({"0,50", "ENGINE", "3", "STOP", ""});
    TimeTableForm->sgTable->SetRow(1);
    f->script.answerMessage(mbOK);
    TimeTableForm->pumusgTable->findChild<QAction*>(item)->trigger();
    QCOMPARE(f->script.messages(), QStringList{"Time \"0,50\" in row 1 is not a number."});
    QCOMPARE(Events(), 1);
    QCOMPARE(RowCells(1)[0], QStringLiteral("0,50"));
    QVERIFY(!TimeTableForm->Modified);
}

void TestTimetableEdit::editTimeCaption() {
    TimetableFixture::addRow({"1.00", "TIMETABLE", "", "REPEAT", ""});
    TimetableFixture::addRow({"2.00", "POINTS", "Main Jct", "1", ""});
    QStringList captions;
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
    TimeTableForm->pumoShowControllerCommsClick();
    QCOMPARE(f->script.messages(), QStringList{"Controller communcation window already open."});
    // Closing the window closes the log too.
    TimeTableForm->close();
    QVERIFY(!CommDiagForm->isVisible());
}

void TestTimetableEdit::escapeAndSpaceBar() {
    TimeTableForm->btnStart->setFocus();
    QTest::keyClick(TimeTableForm->btnStart, Qt::Key_Escape);
    QVERIFY(TimeTableForm->isVisible());
    // The space bar never presses the focused button (an empty table would
    // warn if Start ran).
    QTest::keyClick(TimeTableForm->btnStart, Qt::Key_Space);
    QVERIFY(f->script.calls().isEmpty());
    TimeTableForm->pumoEStop->setChecked(true);
    QTest::keyClick(TimeTableForm->btnStart, Qt::Key_Space);
    QCOMPARE(f->tick(), (QList<QByteArray>{"!", "!"}));
    // With a modifier the key passes on.
    QVERIFY(!TimeTableForm->FormKeyDown(Qt::Key_Space, Qt::ShiftModifier));
}

QTEST_MAIN(TestTimetableEdit)
#include "tst_timetable_edit.moc"
