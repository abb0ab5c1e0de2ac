// The start window: its controls, the caption in the user's number format, the
// mode buttons after the connection dialog, and the two idle-mode sends after
// every mode window however it was closed.
#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/picture_box.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "service/sm_unit.h"
#include "support/dialog_script.h"
#include "support/fd_pair.h"
#include "timetable/time_table.h"
#include "track/track_form.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The three mode windows, in the order of the tests' tables, then the
// connection dialog.
QDialog* modeWindow(int window) {
    // The index order is track, service, timetable, then the connection dialog, so the same 0 to 3
    // picks the same window here and in openModeWindow; callers pass only 0 to 3.
    QDialog* const windows[] = {TrackForm, ServiceModeForm, TimeTableForm, ComPortForm};
    return windows[window];
}

// Opens a mode window as its start-window button does; returns when it closed.
void openModeWindow(int window) {
    // Any value other than 0, 1 or 2 opens the connection dialog. The click runs the window's own
    // event loop, so tests queue their actions with a zero-delay single shot before calling this.
    if (window == 0)
        MainForm->btnOperationalClick();
    else if (window == 1)
        MainForm->btnServiceModeClick();
    else if (window == 2)
        MainForm->btnTimeTableClick();
    else
        MainForm->btnConfigurationClick();
}

} // namespace

// QtTest runs init before and cleanup after every test function and every data row, so each test
// starts with newly created windows and a new socket pair.
class TestStartWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void caption();
    void windowsCreatedInOrder();
    void buttons_data();
    void buttons();
    void buttonsInTwoRowsOfThree();
    void connectionDialogResultSetsModeButtons();
    void leaveModeAfterEveryModeWindow_data();
    void leaveModeAfterEveryModeWindow();
    void overloadCurrentAroundServiceMode_data();
    void overloadCurrentAroundServiceMode();
    void logWindowOpensOnce();
    void logUsableBesideModeWindows_data();
    void logUsableBesideModeWindows();

private:
    // Collects the commands the link wrote to its end of the pair.
    QList<QByteArray> sent(int timeoutMs = 200);
    // Records dialogs that appear without being expected; cleanup fails the test if any were
    // recorded.
    DialogScript* script = nullptr;
    // End a goes to the link, end b is read by sent().
    FdPair pair;
};

void TestStartWindow::init() {
    script = new DialogScript;
    CreateAllWindows();
    // Each read of end b yields one sent command, which the whole-line comparisons such as "M0\n"
    // rely on.
    QVERIFY(MakeSeqPacketPair(pair));
    ComPortForm->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    ComPortForm->UseTCP = true;
}

// Windows go first so the link is finished with its end before end b closes; unexpected dialogs
// are then reported one per line.
void TestStartWindow::cleanup() {
    DestroyAllWindows();
    pair.closeB();
    QVERIFY2(script->unexpected().isEmpty(), qPrintable(script->unexpected().join(u'\n')));
    delete script;
    script = nullptr;
}

QList<QByteArray> TestStartWindow::sent(int timeoutMs) {
    QList<QByteArray> out;
    // Waits up to timeoutMs for the first command, then only 20 ms for each further one, stopping
    // at the first empty read; with the default, a silent link costs 200 ms.
    for (QByteArray m = ReadOnce(pair.b, timeoutMs); !m.isEmpty(); m = ReadOnce(pair.b, 20))
        out << m;
    return out;
}

// Runs registered for a given locale name the caption; any other run expects
// the user's own decimal separator.
void TestStartWindow::caption() {
    // Without the variable, an English locale expects "Zorvel 2.2" and a German one "Zorvel 2,2".
    const QString expected =
        qEnvironmentVariableIsSet("VANTREL_EXPECT_CAPTION")
            ? qEnvironmentVariable("VANTREL_EXPECT_CAPTION")
            : QStringLiteral("Zorvel 2") + QLocale::system().decimalPoint() + QLatin1Char('2');
    QCOMPARE(MainForm->windowTitle(), expected);
}

void TestStartWindow::windowsCreatedInOrder() {
    // QObject keeps children in the order they were parented, so these positions reflect creation
    // order.
    const QList<QObject*> order{ComPortForm, ServiceModeForm, TrackForm, TimeTableForm};
    QVERIFY(MainForm && MainForm->parent() == nullptr);
    const QObjectList children = MainForm->children();
    // Starting at -1 makes a missing window fail too: indexOf returns -1, which is not greater
    // than -1.
    qsizetype last = -1;
    for (QObject* w : order) {
        const qsizetype at = children.indexOf(w);
        QVERIFY(at > last);
        last = at;
    }
    // Either not shown yet, or shown as a top-level window.
    QVERIFY(!MainForm->isVisible() || MainForm->isWindow());
    QCOMPARE(MainForm->size(), QSize(439, 323));
}

// Each row gives a start-window button's object name, text, tooltip and enabled state; only the
// three mode buttons start disabled.
void TestStartWindow::buttons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("configuration")
        << "btnConfiguration"
        << "Configuration"
        << "Select Serial Port or WIFI for Zorvel Connection & Options" << true;
    QTest::newRow("track") << "btnOperational"
                           << "Track Control"
                           << "Run trains and control points" << false;
    QTest::newRow("service") << "btnServiceMode"
                             << "Service Mode"
                             << "Program decoder CV values" << false;
    QTest::newRow("timetable") << "btnTimeTable"
                               << "Time Table"
                               << "Run Trains Using Time Table" << false;
    QTest::newRow("updates") << "btnCheckUpdates"
                             << "Check Updates"
                             << "Check Internet For Software Updates" << true;
    QTest::newRow("exit") << "btnExit"
                          << "Exit Zorvel"
                          << "Exit DCC Controller Software" << true;
}

void TestStartWindow::buttons() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    auto* button = MainForm->findChild<QPushButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->isEnabled(), enabled);
}

void TestStartWindow::buttonsInTwoRowsOfThree() {
    const QList<QPushButton*> top{MainForm->btnConfiguration, MainForm->btnOperational,
                                  MainForm->btnCheckUpdates};
    const QList<QPushButton*> bottom{MainForm->btnServiceMode, MainForm->btnTimeTable,
                                     MainForm->btnExit};
    // Column i shares one x in both rows; right() is the last pixel, so buttons that touch still
    // pass the ordering check.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(top[i]->y(), top[0]->y());
        QCOMPARE(bottom[i]->y(), bottom[0]->y());
        QCOMPARE(bottom[i]->x(), top[i]->x());
        if (i > 0)
            QVERIFY(top[i]->x() >= top[i - 1]->geometry().right());
    }
    // The bottom row must start no higher than the top row's last pixel row.
    QVERIFY(bottom[0]->y() >= top[0]->geometry().bottom());
    // All of it inside the black bar at the bottom, left of the logo.
    for (QPushButton* b : top + bottom) {
        QCOMPARE(b->parentWidget(), MainForm->pnButtons);
        QVERIFY(b->geometry().right() < MainForm->Image2->x());
    }
    QCOMPARE(MainForm->pnButtons->height(), 65);
    QCOMPARE(MainForm->Image2->size(), QSize(51, 51));
}

void TestStartWindow::connectionDialogResultSetsModeButtons() {
    const QList<QPushButton*> modes{MainForm->btnServiceMode, MainForm->btnOperational,
                                    MainForm->btnTimeTable};
    // With a link open, every showing re-reads the controller's status; this
    // test is about the dialog's result alone.
    ComPortForm->CloseLink();
    // The queued lambda runs inside the dialog's loop, setting readiness and closing with the
    // given result; the click returns once it has closed.
    auto closeDialog = [](bool ready, int result) {
        QTimer::singleShot(0, [=] {
            ComPortForm->ControllerReady = ready;
            ComPortForm->done(result);
        });
        MainForm->btnConfigurationClick();
    };
    // Cancel at the first use leaves them disabled, even with the link ready.
    closeDialog(true, QDialog::Rejected);
    for (QPushButton* b : modes)
        QVERIFY(!b->isEnabled());
    closeDialog(true, QDialog::Accepted);
    for (QPushButton* b : modes)
        QVERIFY(b->isEnabled());
    // Cancel after an earlier OK changes nothing.
    closeDialog(false, QDialog::Rejected);
    for (QPushButton* b : modes)
        QVERIFY(b->isEnabled());
    closeDialog(false, QDialog::Accepted);
    for (QPushButton* b : modes)
        QVERIFY(!b->isEnabled());
}

void TestStartWindow::leaveModeAfterEveryModeWindow_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("how");
    const char* windows[] = {"track", "service", "timetable"};
    const char* hows[] = {"close box", "reject", "accept"};
    // Nine rows, one for each window and way of closing, e.g. "service, reject".
    for (int w = 0; w < 3; ++w)
        for (int h = 0; h < 3; ++h)
            QTest::addRow("%s, %s", windows[w], hows[h]) << w << h;
}

void TestStartWindow::leaveModeAfterEveryModeWindow() {
    QFETCH(int, window);
    QFETCH(int, how);
    QDialog* dialog = modeWindow(window);

    QList<QByteArray> whileOpen;
    bool wasOpen = false;
    // Runs while the window is open: notes that it showed, takes what opening it sent, then closes
    // it the chosen way.
    QTimer::singleShot(0, [&] {
        wasOpen = dialog->isVisible();
        whileOpen = sent(20);
        if (how == 0) {
            dialog->close();
        } else if (how == 1) {
            dialog->reject();
        } else {
            dialog->accept();
        }
    });
    openModeWindow(window);

    // Opening sends no "M0\n" and closing sends exactly two, as the last two commands; other
    // traffic may come first.
    QVERIFY(wasOpen);
    QVERIFY(!dialog->isVisible());
    const QList<QByteArray> after = sent();
    QVERIFY2(after.size() >= 2, qPrintable(QString::number(after.size())));
    QCOMPARE(after.mid(after.size() - 2), (QList<QByteArray>{"M0\n", "M0\n"}));
    QCOMPARE((whileOpen + after).count("M0\n"), 2);
}

// With a current sensor, the service-mode limit goes out before the window opens and the operating
// limit after the two idle sends; without one, no limit is sent.
void TestStartWindow::overloadCurrentAroundServiceMode_data() {
    QTest::addColumn<bool>("sensor");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("current sensor")
        << true << QList<QByteArray>{"OLC=800\n", "M0\n", "M0\n", "OLC=2500\n"};
    QTest::newRow("no current sensor") << false << QList<QByteArray>{"M0\n", "M0\n"};
}

void TestStartWindow::overloadCurrentAroundServiceMode() {
    QFETCH(bool, sensor);
    QFETCH(QList<QByteArray>, expected);
    ComPortForm->HasINA219 = sensor;
    // 0.8 A and 2.5 A go out in milliamps, 800 and 2500.
    ComPortForm->fseOverloadAmpsSM->setValue(0.8);
    ComPortForm->fseOverloadAmpsOP->setValue(2.5);

    QList<QByteArray> before;
    QTimer::singleShot(0, [&] {
        before = sent(20);
        ServiceModeForm->reject();
    });
    MainForm->btnServiceModeClick();
    const QList<QByteArray> all = before + sent();
    // Only limit and idle commands are compared; any other traffic around them is ignored.
    QList<QByteArray> relevant;
    for (const QByteArray& m : all)
        if (m.startsWith("OLC=") || m == "M0\n")
            relevant << m;
    QCOMPARE(relevant, expected);
    // The limits must also be the very first and very last commands, and the operating value must
    // be kept as the current limit.
    if (sensor) {
        QCOMPARE(all.first(), QByteArray("OLC=800\n"));
        QCOMPARE(all.last(), QByteArray("OLC=2500\n"));
        QCOMPARE(ComPortForm->OverloadCurrentMA, 2500);
    }
}

void TestStartWindow::logWindowOpensOnce() {
    QVERIFY(!CommDiagForm->isVisible());
    // Double-clicking the logo opens the log.
    QTest::mouseDClick(MainForm->Image2, Qt::LeftButton);
    QVERIFY(CommDiagForm->isVisible());
    QTest::mouseDClick(MainForm->Image2, Qt::LeftButton);
    QVERIFY(CommDiagForm->isVisible());
    // A second double-click must reuse the one log window, not make another.
    int logs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        logs += qobject_cast<TCommDiagForm*>(w) != nullptr;
    QCOMPARE(logs, 1);
    // It closes by its menu or close box, not by Escape.
    QTest::keyClick(CommDiagForm->memDiag, Qt::Key_Escape);
    QVERIFY(CommDiagForm->isVisible());
    CommDiagForm->close();
}

void TestStartWindow::logUsableBesideModeWindows_data() {
    QTest::addColumn<int>("window");
    QTest::newRow("track") << 0;
    QTest::newRow("service") << 1;
    QTest::newRow("timetable") << 2;
    QTest::newRow("connection dialog") << 3;
}

// The mode windows and the connection dialog are modal to the start window
// only: the log, shown beside one of them, still takes the mouse and keeps its
// menu and close box usable.
void TestStartWindow::logUsableBesideModeWindows() {
    QFETCH(int, window);
    QDialog* dialog = modeWindow(window);
    // The connection dialog would read the status of an open link first.
    if (dialog == ComPortForm)
        ComPortForm->CloseLink();
    int presses = 0;
    // Counts mouse presses reaching the log's text viewport; returning false lets each press go on
    // as usual.
    struct PressCounter : QObject {
        int* count;
        explicit PressCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } counter(&presses);
    CommDiagForm->memDiag->viewport()->installEventFilter(&counter);
    // Runs inside the modal loop opened below.
    QTimer::singleShot(0, [&] {
        CommDiagForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm));
        // Through the window system, where modality decides who gets the click.
        const QPoint inLog = CommDiagForm->memDiag->viewport()->mapTo(CommDiagForm, QPoint(10, 10));
        QTest::mouseClick(CommDiagForm->windowHandle(), Qt::LeftButton, {}, inLog);
        // Closing the dialog ends its loop and lets openModeWindow return.
        dialog->close();
    });
    openModeWindow(window);
    // Removed before the counter leaves scope.
    CommDiagForm->memDiag->viewport()->removeEventFilter(&counter);
    // One press means the click reached the log despite the modal window.
    QCOMPARE(presses, 1);
    CommDiagForm->close();
}

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestStartWindow)
#include "tst_start_window.moc"
