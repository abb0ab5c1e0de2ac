// The service-mode window's speed table, its file, and the batch runs it
// starts in the batch CV window.
#include "common/atomic_write.h"
#include "common/bounded_file.h"
#include "common/clock.h"
#include "common/controls.h"
#include "common/dialogs.h"
#include "link/commport.h"
#include "service/multi_cv.h"
#include "service/service_format.h"
#include "service/service_rules.h"
#include "service/sm_controls.h"
#include "service/sm_unit.h"

// Speed table -------------------------------------------------------------------

void TServiceModeForm::btnLinearFillClick() {
    // The step prompt starts at 1. A false return from InputQuery ends the click before any cell
    // of the table has changed.
    QString stepText = QStringLiteral("1");
    if (!InputQuery(QStringLiteral("Fill Step Size"),
                    QStringLiteral("Enter step size for each value :"), stepText))
        return;
    // UserWholeNumber yields nothing for text that is not a whole number. The warning then ends
    // the fill before the start value is even asked for.
    const std::optional<int> step = UserWholeNumber(stepText);
    if (!step) {
        MessageDlg(QStringLiteral("Invalid value entered (not a number)"), MsgType::Warning, mbOK);
        return;
    }
    // The start prompt defaults to 3. Cancelling here still leaves the grid as it was, even though
    // a valid step was already taken.
    QString startText = QStringLiteral("3");
    if (!InputQuery(QStringLiteral("Fill Start Value"), QStringLiteral("Enter first step value :"),
                    startText))
        return;
    const std::optional<int> start = UserWholeNumber(startText);
    if (!start) {
        MessageDlg(QStringLiteral("Invalid start value entered (not a number)"), MsgType::Warning,
                   mbOK);
        return;
    }
    // LinearFill builds one text per speed step from the start and step values. Grid rows run from
    // 1, so row r of column 1 takes entry r-1; for example, row 1 gets cells[0].
    const QStringList cells = LinearFill(*start, *step);
    for (int row = 1; row <= kSpeedSteps; ++row)
        sgSpeedtable->SetCells(1, row, cells[row - 1]);
}

void TServiceModeForm::btnSaveSpeedTableClick() {
    // An empty name from the save dialog ends the click with nothing written.
    const QString fileName = SaveFileName(SaveDialogSpeedTable);
    if (fileName.isEmpty())
        return;
    QString error;
    // Column 1 of the grid is turned into file text in one step. On failure the message gives the
    // file name and, on a new line, the error text the writer filled in.
    if (!WriteFileAtomically(fileName, SpeedTableFileText(sgSpeedtable->Values()), &error))
        MessageDlg(QStringLiteral("Cannot write speed table file ") + fileName + QLatin1Char('\n') +
                       error,
                   MsgType::Error, mbOK);
}

void TServiceModeForm::btnLoadSpeedTableClick() {
    const QString fileName = OpenFileName(OpenDialogSpeedTable);
    if (fileName.isEmpty())
        return;
    QByteArray data;
    QString error;
    // The read is capped at kMaxSpeedTableFileBytes. A failed read shows the error text and leaves
    // the grid unchanged.
    if (!ReadBoundedFile(fileName, kMaxSpeedTableFileBytes, &data, &error)) {
        MessageDlg(QStringLiteral("Cannot read speed table file ") + fileName + QLatin1Char('\n') +
                       error,
                   MsgType::Error, mbOK);
        return;
    }
    // Taken whole or not at all: a bad token leaves every row as it was.
    const std::optional<QList<int>> values = ParseSpeedTableFile(data);
    if (!values) {
        MessageDlg(QStringLiteral("Error in speed table file."), MsgType::Error, mbOK);
        return;
    }
    // Only after the whole file has parsed are the cells overwritten. Row r takes the value at
    // index r-1.
    for (int row = 1; row <= kSpeedSteps; ++row)
        sgSpeedtable->SetCells(1, row, QString::number(values->at(row - 1)));
}

void TServiceModeForm::btnReadSpeedTableClick() {
    // Mode 1 reads the speed table in the batch window. RunMultiCV treats it as a read for
    // CanOperate, and no file or CV range is needed.
    RunMultiCV(1, QString(), 0, 0);
}

void TServiceModeForm::btnWriteSpeedTableClick() {
    // Mode 0 writes the grid's values to the decoder. RunMultiCV checks every cell before the
    // batch window opens.
    RunMultiCV(0, QString(), 0, 0);
}

// Batch runs ----------------------------------------------------------------------

void TServiceModeForm::RunMultiCV(int Mode, const QString& FileName, int FirstCV, int LastCV) {
    // Also after the dialogs that chose the file: the port may have gone
    // while they were open, and the file must then stay as it was.
    if (ComPortForm->RefuseAction() || !CanOperate(Mode == 1 || Mode == 2))
        return;
    // Every cell of the speed table is checked before anything goes out.
    if (Mode == 0) {
        // CheckSpeedCells reports in badStep the 1-based step of a failing cell, or 0 when all
        // pass. For example, badStep 5 quotes cell (1,5) in the warning and nothing is sent.
        const SpeedValues checked = CheckSpeedCells(sgSpeedtable->Values());
        if (checked.badStep != 0) {
            MessageDlg(QStringLiteral("Speed table value invalid at step ") +
                           QString::number(checked.badStep) + QStringLiteral(": ") +
                           sgSpeedtable->Cells(1, checked.badStep),
                       MsgType::Warning, mbOK);
            return;
        }
    }
    // An empty command with no time-out waits until the 50 ms timer has emptied the outgoing slot.
    // The form then pauses 150 ms, stops its timer and pauses 75 ms more, so this window's timer
    // is idle while the batch window runs.
    DoCommand(QByteArray(), 0);
    SleepMs(150);
    Timer->stop();
    SleepMs(75);
    // The batch window gets its whole job through these fields. Callers in this file pass Mode 0
    // to write the table, 1 to read it, 2 to save CVs to a file and 3 to load them from one.
    MultiCVForm->FirstCV = FirstCV;
    MultiCVForm->LastCV = LastCV;
    MultiCVForm->SpeedGrid = sgSpeedtable;
    MultiCVForm->FileName = FileName;
    MultiCVForm->Mode = Mode;
    // Centres the batch window on this one before the modal run.
    MultiCVForm->move(frameGeometry().center() - MultiCVForm->rect().center());
    MultiCVForm->exec();
    // The timer restarts only if this window is still open once the modal batch run returns. If
    // the window has closed, sending stays stopped.
    if (open_)
        Timer->start();
}

// Port, track power and CanOperate are checked before the file dialog, so a refused action never
// asks for a file. RunMultiCV repeats the port and CanOperate checks afterwards.
void TServiceModeForm::moSaveCVsClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!SelectedTrackPowered()) {
        MessageDlg(QStringLiteral("Track Power is OFF."), MsgType::Warning, mbOK);
        return;
    }
    if (!CanOperate(true))
        return;
    // A chosen file saves every CV from 1 to kLastCv in mode 2. A cancelled dialog gives an empty
    // name and nothing runs.
    const QString fileName = SaveFileName(SaveDialogCV);
    if (!fileName.isEmpty())
        RunMultiCV(2, fileName, 1, kLastCv);
}

void TServiceModeForm::moSaveCVRangeClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!SelectedTrackPowered()) {
        MessageDlg(QStringLiteral("Track Power is OFF."), MsgType::Warning, mbOK);
        return;
    }
    if (!CanOperate(true))
        return;
    // The two prompts default to 1 and kLastCv. Both texts are parsed only after both dialogs were
    // accepted, so cancelling either one ends the click silently.
    QString firstText = QStringLiteral("1");
    if (!InputQuery(QStringLiteral("Start CV"), QStringLiteral("Enter first CV to save :"),
                    firstText))
        return;
    QString lastText = QString::number(kLastCv);
    if (!InputQuery(QStringLiteral("End CV"), QStringLiteral("Enter last CV to save :"), lastText))
        return;
    const std::optional<int> first = UserWholeNumber(firstText);
    const std::optional<int> last = UserWholeNumber(lastText);
    // A non-number in either box stops the click before the file dialog opens.
    if (!first || !last) {
        MessageDlg(QStringLiteral("Bad CV number entered."), MsgType::Error, mbOK);
        return;
    }
    const QString fileName = SaveFileName(SaveDialogCV);
    if (!fileName.isEmpty())
        RunMultiCV(2, fileName, *first, *last);
}

void TServiceModeForm::moLoadCVsClick() {
    if (ComPortForm->RefuseAction())
        return;
    if (!SelectedTrackPowered()) {
        MessageDlg(QStringLiteral("Track Power is OFF."), MsgType::Warning, mbOK);
        return;
    }
    // Loading writes CVs to the decoder, so CanOperate is asked with IsRead false, and RunMultiCV
    // asks the same for mode 3.
    if (!CanOperate(false))
        return;
    const QString fileName = OpenFileName(OpenDialogCV);
    if (!fileName.isEmpty())
        RunMultiCV(3, fileName, 0, 0);
}
