#include "app/vantrel_start.h"
#include "app/windows.h"
#include "common/dialogs.h"
#include "common/qt_dialogs.h"
#include "common/sounds.h"

#include <QApplication>
#include <csignal>

int main(int argc, char* argv[]) {
    // A controller that drops the TCP link must give a warning, never end the
    // process: the link sends with MSG_NOSIGNAL, and SIGPIPE is ignored as well.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QtDialogs dialogs;
    InstallDialogBackend(&dialogs);
    InstallExclamationSound([] { QApplication::beep(); });

    CreateAllWindows();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    MainForm->show();
    const int result = app.exec();
    DestroyAllWindows();
    InstallDialogBackend(nullptr);
    return result;
}
