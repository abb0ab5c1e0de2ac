// The timetable window's Load and Save: the file dialogs, the question to save
// first and the table read from or written to a file in timetable_format.h's
// format.
#include "common/controls.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "link/commport.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/time_table.h"

namespace {

// Save and Load share these filters and the default suffix, so both dialogs offer the same files.
FileDialogOptions TimetableDialog(const char* caption) {
    FileDialogOptions options;
    options.caption = QLatin1String(caption);
    options.nameFilters =
        QStringList{QStringLiteral("Time Table File (*.ttf)"), QStringLiteral("All Files (*)")};
    options.defaultSuffix = QStringLiteral("ttf");
    return options;
}

} // namespace

void TTimeTableForm::btnSaveTimeTableClick() {
    // The tick stays stopped while the dialog is up, so no command is sent or reply read
    // meanwhile. It restarts only if it was running, because Load calls this with the timer
    // already stopped and restarts it itself.
    const bool wasRunning = Timer->isActive();
    Timer->stop();
    const QString fileName = SaveFileName(TimetableDialog("Save Time Table To File"));
    if (!fileName.isEmpty()) {
        // Point names, engine names and then the event rows all go into one file image, which is
        // written in a single save.
        IniFile ini;
        PointEventForm->SavePointNames(ini);
        EngineEventForm->SaveEngineNames(ini);
        WriteEvents(ini, Events());
        QString error;
        // Modified is cleared only when the write succeeds, so after a failed save Load still asks
        // to save first.
        if (ini.SaveToFile(fileName, &error))
            Modified = false;
        else
            MessageDlg(QStringLiteral("Cannot write time table file ") + fileName +
                           QLatin1Char('\n') + error,
                       MsgType::Error, mbOK);
    }
    if (wasRunning)
        Timer->start();
}

void TTimeTableForm::btnLoadTimeTableClick() {
    Timer->stop();
    // Answering No loads without saving. A Save dialog cancelled from here still goes on to the
    // open dialog.
    if (Modified && MessageDlg(QStringLiteral("Save current time table before loading ?"),
                               MsgType::Confirmation, mbYes | mbNo) == mbYes)
        btnSaveTimeTableClick();
    const QString fileName = OpenFileName(TimetableDialog("Load Time Table From File"));
    if (!fileName.isEmpty())
        LoadFile(fileName);
    // The tick restarts only while the window is open, since a question here may outlive its
    // closing.
    if (open_)
        Timer->start();
}

void TTimeTableForm::LoadFile(const QString& FileName) {
    // Everything is checked before anything changes: a file that cannot be
    // used leaves the table, the names and Modified as they were.
    IniFile ini;
    QString error;
    if (!ini.LoadFromFile(FileName, kMaxTimetableFileBytes, &error)) {
        MessageDlg(QStringLiteral("Cannot read time table file ") + FileName + QLatin1Char('\n') +
                       error,
                   MsgType::Error, mbOK);
        return;
    }
    const int count = ReadEventCount(ini);
    // Rejected before the names or grid are touched, so the table and Modified stay as they were.
    if (count > kMaxFileEvents) {
        MessageDlg(QStringLiteral("Time table file ") + FileName + QStringLiteral(" holds ") +
                       QString::number(count) + QStringLiteral(" events, more than ") +
                       QString::number(kMaxFileEvents) + QLatin1Char('.'),
                   MsgType::Error, mbOK);
        return;
    }

    PointEventForm->LoadPointNames(ini);
    EngineEventForm->LoadEngineNames(ini);

    sgTable->setUpdatesEnabled(false);
    sgTable->clearContents();
    // Grid rows are table rows plus one. For example, 3 events give RowCount 4 and table rows
    // 0..2, and 0 events give the single blank row.
    sgTable->SetRowCount(qMax(count, 1) + 1);
    // A negative count leaves Tag at 0, an empty table.
    sgTable->Tag = qMax(count, 0);
    const NameList& engines = EngineEventForm->EngineNames();
    const int maxEngine = ComPortForm->MaxEngineAddress;
    for (int row = 1; row <= count; ++row) {
        const TimetableEvent e = ReadEvent(ini, row);
        sgTable->SetCell(0, row, e.time);
        sgTable->SetCell(1, row, e.decoder);
        sgTable->SetCell(2, row, e.address);
        sgTable->SetCell(3, row, e.action);
        sgTable->SetCell(4, row, e.comment);
        if (EngineAboveMaximum(e, engines, maxEngine)) {
            // Updates come back on before the message, so the grid paints behind it. The table is
            // then emptied to one blank row with Tag 0, and Modified is still cleared.
            sgTable->setUpdatesEnabled(true);
            MessageDlg(QStringLiteral("Engine address exceeds that for controller configuration."),
                       MsgType::Error, mbOK);
            sgTable->clearContents();
            sgTable->SetRowCount(2);
            sgTable->Tag = 0;
            break;
        }
    }
    sgTable->setUpdatesEnabled(true);
    Modified = false;
}
