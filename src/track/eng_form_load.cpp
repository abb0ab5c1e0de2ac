// An engine window read back from its section of the layout settings file.
#include "common/ini_file.h"
#include "track/eng_form.h"
#include "track/layout_load.h"

#include <QGuiApplication>
#include <QScreen>

void TEngineForm::LoadFromIni(const IniFile& Ini, int Index, QStringList* Replaced) {
    const QString section = QStringLiteral("Engine_Window_") + QString::number(Index);
    LayoutReader reader(Ini);
    Address = quint16(reader.EngineWindowAddress(section));
    setWindowTitle(Ini.ReadString(section, QStringLiteral("Title"), QString::number(Address)));

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(800, 600);
    const int top = ClampOntoScreen(Ini.ReadInteger(section, QStringLiteral("Top"), y()), height(),
                                    screenSize.height());
    const int left = ClampOntoScreen(Ini.ReadInteger(section, QStringLiteral("Left"), x()), width(),
                                     screenSize.width());
    move(left, top);

    WindowScale = reader.WindowScale(section);
    if (Replaced)
        *Replaced += reader.Replaced();
}
