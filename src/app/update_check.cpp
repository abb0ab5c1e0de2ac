#include "app/update_fetch.h"
#include "app/vantrel_start.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>

// Runs the update check when the button is clicked, with the button bar disabled and a wait cursor
// shown while CheckForUpdate blocks. It then shows the resulting message, and copies the release
// address to the clipboard only when a newer version is confirmed with Yes.
void TMainForm::btnCheckUpdatesClick() {
    // The bar itself, so that each button keeps its own state for afterwards.
    pnButtons->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pnButtons->repaint();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    const UpdateMessage message = CheckForUpdate(UpdateCheck, QLocale::system());
    QApplication::restoreOverrideCursor();
    if (MessageDlg(message.text, message.type, message.buttons) == mbYes && message.newVersion())
        QGuiApplication::clipboard()->setText(message.url);
    pnButtons->setEnabled(true);
}
