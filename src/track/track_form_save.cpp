// Saving a layout settings file: the file dialog and the layout, engine windows
// included, written in the form track_form_load.cpp and layout_format.h read.
#include "track/track_form.h"

#include "common/controls.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/picture_box.h"
#include "common/sounds.h"
#include "track/eng_form.h"
#include "track/point_control.h"

namespace {

// The signal played when a click is refused; the same value is used when loading.
constexpr quint8 kRefusedAction = 1;

// Steps written for an engine: 128 when its step mode is 'J' or 'j', otherwise 28. An address
// outside the table gives 28 without a lookup.
int StepsOf(const std::vector<char>& StepModes, int Address) {
    if (Address < kFirstEngineAddress || Address > kLastEngineAddress)
        return 28;
    const char mode = StepModes[size_t(Address)];
    return mode == 'J' || mode == 'j' ? 128 : 28;
}

} // namespace

// Its result is dropped, since a failed write has already shown its message.
void TTrackForm::btnSaveSettingsClick() {
    // Clicked while a load waits for a free command slot: the layout is half
    // loaded.
    if (layoutFileBusy_) {
        SoundSignal(kRefusedAction);
        return;
    }
    SaveSettings();
}

// The timer stays stopped and the engine windows parked while the file dialog is open. Both come
// back however the write ends, and the result tells a load whether to go on.
TTrackForm::SettingsWrite TTrackForm::SaveSettings() {
    Timer->stop();
    ParkEngineWindows();
    const SettingsWrite result = WriteSettingsFile();
    RestoreEngineWindows();
    Timer->start();
    return result;
}

TTrackForm::SettingsWrite TTrackForm::WriteSettingsFile() {
    FileDialogOptions options;
    options.caption = QStringLiteral("Save Settings To File");
    options.nameFilters = QStringList{QStringLiteral("Vantrel Settings Files (*.dsf)"),
                                      QStringLiteral("All Files (*)")};
    options.defaultSuffix = QStringLiteral("dsf");
    const QString fileName = SaveFileName(options);
    // An empty name means the dialog was cancelled: nothing is written and LayoutModified stays as
    // it was.
    if (fileName.isEmpty())
        return SettingsWrite::Cancelled;

    // The whole layout is built in memory before the file is touched.
    IniFile ini;
    WriteLayout(ini);
    QString error;
    if (!ini.SaveToFile(fileName, &error)) {
        MessageDlg(QStringLiteral("Cannot write settings file ") + fileName + QLatin1Char('\n') +
                       error,
                   MsgType::Error, mbOK);
        return SettingsWrite::Failed;
    }
    // Cleared only after a successful write.
    LayoutModified = false;
    return SettingsWrite::Written;
}

// Writes every key LoadLayout reads, under the same section and key names.
void TTrackForm::WriteLayout(IniFile& Ini) const {
    const QString window = QStringLiteral("Window");
    Ini.WriteInteger(window, QStringLiteral("Width"), width());
    Ini.WriteInteger(window, QStringLiteral("Height"), height());
    Ini.WriteInteger(window, QStringLiteral("Top"), y());
    Ini.WriteInteger(window, QStringLiteral("Left"), x());

    const QString track = QStringLiteral("Track");
    Ini.WriteString(track, QStringLiteral("Image"), TrackImageFile);
    Ini.WriteInteger(track, QStringLiteral("Image_Width"), imTrack->width());
    Ini.WriteInteger(track, QStringLiteral("Image_Height"), imTrack->height());

    // Counts come from the list sizes, and sections are numbered from 1, as the loader reads Eng_1
    // to Eng_Count.
    Ini.WriteInteger(QStringLiteral("Engine"), QStringLiteral("Count"), int(EngineButtons.size()));
    for (qsizetype i = 0; i < EngineButtons.size(); ++i) {
        const TTagButton* button = EngineButtons[i];
        const QString section = QStringLiteral("Eng_") + QString::number(i + 1);
        // Tag holds the engine's address, which picks its step mode.
        Ini.WriteInteger(section, QStringLiteral("Steps"), StepsOf(StepModes, button->Tag));
        Ini.WriteString(section, QStringLiteral("Label"), button->text());
        Ini.WriteInteger(section, QStringLiteral("Address"), button->Tag);
    }

    Ini.WriteInteger(QStringLiteral("Point_Control"), QStringLiteral("Count"),
                     int(PointControls.size()));
    for (qsizetype i = 0; i < PointControls.size(); ++i) {
        const TPointControl* control = PointControls[i];
        const QString section = QStringLiteral("Point_") + QString::number(i + 1);
        Ini.WriteString(section, QStringLiteral("Label"), control->Hint());
        Ini.WriteInteger(section, QStringLiteral("Address"), control->Tag);
        Ini.WriteString(section, QStringLiteral("Value"), control->Caption());
        // Positions inside the scroll box's content: picture coordinates,
        // whatever part of the picture is scrolled into view.
        Ini.WriteInteger(section, QStringLiteral("X"), control->x());
        Ini.WriteInteger(section, QStringLiteral("Y"), control->y());
    }
    Ini.WriteInteger(QStringLiteral("Packet_Control"), QStringLiteral("Count"),
                     int(PacketButtons.size()));
    WritePacketButtons(Ini);

    const QString functions = QStringLiteral("Functions");
    // One width for all panels is taken from panel 1, and the loader applies it to every panel.
    Ini.WriteInteger(functions, QStringLiteral("PanelSize"), FunctionPanels[1]->width());
    Ini.WriteInteger(functions, QStringLiteral("FL_Colour"), int(FunctionOnColours[0]));
    for (int n = 1; n < kFunctionCount; ++n)
        Ini.WriteInteger(functions,
                         QStringLiteral("F") + QString::number(n) + QStringLiteral("_Colour"),
                         int(FunctionOnColours[size_t(n)]));
    // Defaults and key prefixes are made once per function instead of once per address.
    std::array<QString, kFunctionCount> defaults;
    std::array<QString, kFunctionCount> prefixes;
    for (int n = 0; n < kFunctionCount; ++n) {
        defaults[size_t(n)] = FunctionLabelTable::DefaultLabel(n);
        prefixes[size_t(n)] = defaults[size_t(n)] + QStringLiteral("_Label_Eng_");
    }
    // Only labels that differ from the default are written. The loader sets every default first
    // and then applies the file's keys, so a missing key means the default. Each key is the
    // default label, then _Label_Eng_, then the address.
    for (int a = kFirstEngineAddress; a <= kLastEngineAddress; ++a)
        for (int n = 0; n < kFunctionCount; ++n) {
            const QString label = FunctionLabels.Label(a, n);
            if (label != defaults[size_t(n)])
                Ini.WriteString(functions, prefixes[size_t(n)] + QString::number(a), label);
        }

    // k counts only windows still alive, so their indices run from 0 to k-1 without gaps and Count
    // matches what was written.
    int k = 0;
    for (const QPointer<TEngineForm>& form : EngineWindows)
        if (form)
            form->SaveToIni(Ini, k++);
    Ini.WriteInteger(QStringLiteral("Engine_Forms"), QStringLiteral("Count"), k);
}
