/*
 * Drives the timetable window by hand for tests. open shows it and discards the link's pending
 * writes, tick runs one timer step and returns what that step sent, and addRow writes grid rows
 * directly. WhenShown and NoModalWindow each post a zero-delay timer, so their lambdas run only
 * once an event loop spins, usually inside a dialog's exec.
 */
#include "timetable_fixture.h"

#include "link/commport.h"
#include "timetable/time_table.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

TimetableFixture::TimetableFixture() {
    ComPortForm->MaxEngineAddress = 127;
}

void TimetableFixture::open() {
    TimeTableForm->show();
    writes();
}

QList<QByteArray> TimetableFixture::tick() {
    TimeTableForm->TimerTimer();
    return writes();
}

void TimetableFixture::addRow(const QStringList& cells) {
    TStringGrid* grid = TimeTableForm->sgTable;
    // Tag counts the events and row 1 exists even in an empty grid, so only the second and later
    // events add a row: with Tag 0, the first event goes into row 1 and the row count stays the
    // same.
    const int row = grid->Tag + 1;
    if (grid->Tag > 0)
        grid->SetRowCount(grid->RowCount() + 1);
    grid->Tag = row;
    for (int column = 0; column < 5; ++column)
        grid->SetCell(column, row, cells.value(column));
}

void WhenShown(QDialog* dialog, bool ok, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, ok, act] {
        if (act)
            act();
        // Through the buttons, as the operator closes it.
        auto* button = dialog->findChild<QPushButton*>(ok ? "bbOK" : "bbCancel");
        if (button)
            button->click();
        else
            dialog->done(ok ? QDialog::Accepted : QDialog::Rejected);
    });
}

NoModalWindow::NoModalWindow() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        opened_ << window->objectName();
        window->close();
    });
    timer_.start(0);
}
