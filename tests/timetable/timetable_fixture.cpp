#include "timetable_fixture.h"

#include "app/windows.h"
#include "link/commport.h"
#include "timetable/time_table.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

TimetableFixture::TimetableFixture() {
    CreateAllWindows();
    if (!MakeSeqPacketPair(pair))
        return;
    ComPortForm->LinkSocket = pair.a;
    pair.a = -1; // the link owns it now
    ComPortForm->UseTCP = true;
    ComPortForm->VersionLine = "Zorvel DCC 2.2-PI06-";
    ComPortForm->MaxEngineAddress = 127;
    ComPortForm->MaxSpeedStep = 28;
    ComPortForm->TrackOutputs = 2;
    ComPortForm->ControllerReady = true;
    ok_ = true;
}

TimetableFixture::~TimetableFixture() {
    DestroyAllWindows();
}

void TimetableFixture::open() {
    TimeTableForm->show();
    writes();
}

QList<QByteArray> TimetableFixture::writes() {
    QList<QByteArray> out;
    for (;;) {
        const QByteArray message = ReadOnce(pair.b, 0);
        if (message.isEmpty())
            return out;
        out.append(message);
    }
}

QList<QByteArray> TimetableFixture::tick() {
    TimeTableForm->TimerTimer();
    return writes();
}

void TimetableFixture::reply(const QByteArray& line) {
    WriteAll(pair.b, line + '\n');
}

void TimetableFixture::addRow(const QStringList& cells) {
    TStringGrid* grid = TimeTableForm->sgTable;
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
