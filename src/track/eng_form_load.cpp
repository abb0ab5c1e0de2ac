// An engine window read back from its section of the layout settings file.
#include "common/controls.h"
#include "common/ini_file.h"
#include "track/eng_form.h"
#include "track/layout_format.h"

#include <QGuiApplication>
#include <QScreen>

void TEngineForm::LoadFromIni(const IniFile& Ini, int Index, QStringList* Replaced) {
    const QString section = QStringLiteral("Engine_Window_") + QString::number(Index);
    LayoutReader reader(Ini);
    // No direction is known for the address being loaded, so any direction from before the load is
    // dropped until a status reply sets it again.
    LastDirection = 0;
    Address = quint16(reader.EngineWindowAddress(section));
    setWindowTitle(Ini.ReadString(section, QStringLiteral("Title"), QString::number(Address)));

    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the clamp below works against an assumed 800 x 600 screen.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(800, 600);
    // A missing Top or Left keeps the current position. The clamp uses the window's size at this
    // moment, which is before any scale below is applied.
    const int top = ClampOntoScreen(Ini.ReadInteger(section, QStringLiteral("Top"), y()), height(),
                                    screenSize.height());
    const int left = ClampOntoScreen(Ini.ReadInteger(section, QStringLiteral("Left"), x()), width(),
                                     screenSize.width());
    move(left, top);

    WindowScale = reader.WindowScale(section);
    // The scale becomes a ratio over 100, e.g. 1.5 gives ScaleBy(150, 100); 1.0 skips scaling
    // altogether.
    if (WindowScale != 1.0)
        ScaleBy(ScaleNumerator(WindowScale), 100);

    // Buttons the window already has are reused in order, and only those past their count are
    // added. The list is taken once, so buttons added in the loop do not change it.
    const QList<TFuncButton*> made = FuncButtons();
    const int buttons = reader.Count(section, QStringLiteral("Buttons"), kMaxEngineWindowButtons);
    for (int n = 1; n <= buttons; ++n) {
        const QString key = QStringLiteral("Button_") + QString::number(n);
        // Older files keep icon and function in one number; such a button is latched.
        const int tag = Ini.ReadInteger(section, key + QStringLiteral("_Tag"), -1);
        const bool older = tag >= 0;
        const QString function =
            older ? QStringLiteral("F") + QString::number(tag % 32)
                  : Ini.ReadTrimmedString(section, key + QStringLiteral("_Caption"),
                                          QStringLiteral("F0"));
        const int icon =
            older ? tag / 32 : Ini.ReadInteger(section, key + QStringLiteral("_Image_Index"), -1);
        const int onTime =
            older ? 0 : Ini.ReadInteger(section, key + QStringLiteral("_On_Duration"), 0);

        TFuncButton* button = n <= made.size() ? made[n - 1] : AddFuncButton(onTime, icon);
        TFuncBtnInfo& info = *FuncBtnInfos[size_t(button->Tag)];
        info.ImageIndex = icon;
        info.OnDuration = onTime;
        button->setText(function);
        // Every entry of IconItems is dereferenced, so the menus must be built first. An icon
        // index no item carries, such as -1, leaves the button's icon and tooltip as they were.
        for (const TMenuItem* item : IconItems) {
            if (item->Tag == icon) {
                button->setIcon(QIcon(item->icon()));
                button->setToolTip(item->text());
            }
        }
    }
    // Appended, not replaced, so one list can gather the notes of several windows.
    if (Replaced)
        *Replaced += reader.Replaced();
}
