/*
 * Runs the link test from the connection dialog on the dialog's own link, with the test's log
 * hooks driving the diagnostics window, then reports completion.
 */
#include "common/dialogs.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "link/link_test.h"

#include <QAction>

void TComPortForm::bbTestSerialClick() {
    // No open link or a lost port: the user is warned and no test runs.
    if (RefuseAction())
        return;
    // Yes gives the short run; any other answer gives the long one.
    const int repeats =
        MessageDlg(QStringLiteral("Short Test ?"), MsgType::Confirmation, mbYes | mbNo) == mbYes
            ? LinkTest::kShortRepeats
            : LinkTest::kLongRepeats;
    LinkTestLog log;
    log.setKeepAllLines = [](bool on) { CommDiagForm->KeepAllLines = on; };
    log.setRxOnly = [](bool on) { CommDiagForm->pumoRxOnly->setChecked(on); };
    log.setIgnoreTrackStatus = [](bool on) { CommDiagForm->pumoIgnoreTSMessages->setChecked(on); };
    log.show = [] { CommDiagForm->show(); };
    log.clear = [] { CommDiagForm->pumoClearClick(); };
    LinkTest test(*this, std::move(log));
    test.Run(repeats);
    MessageDlg(QStringLiteral("Test complete."), MsgType::Information, mbOK);
}
