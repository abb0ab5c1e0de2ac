// Loading a layout settings file: the question to save first, the file
// dialog, and the layout replaced by the file's.
#include "common/controls.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/picture_box.h"
#include "common/sounds.h"
#include "link/commport.h"
#include "track/eng_form.h"
#include "track/layout_format.h"
#include "track/packet_button.h"
#include "track/point_control.h"
#include "track/track_form.h"
#include "track/track_picture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

namespace {

constexpr quint8 kRefusedAction = 1;

// Clears the flag however the load ends.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(800, 600);
}

} // namespace

void TTrackForm::btnLoadSettingsClick() {
    // Clicked again while a load waits for a free command slot.
    if (layoutFileBusy_) {
        SoundSignal(kRefusedAction);
        return;
    }
    const BusyFlag busy(layoutFileBusy_);
    Timer->stop();
    if (LayoutModified && MessageDlg(QStringLiteral("Save current settings before loading ?"),
                                     MsgType::Confirmation, mbYes | mbNo) == mbYes) {
        // The save brings the windows back and starts the timer; a Cancel in
        // its dialog lets the load go on, a failed write keeps the unsaved
        // layout.
        if (SaveSettings() == SettingsWrite::Failed)
            return;
    }
    ParkEngineWindows();
    FileDialogOptions options;
    options.caption = QStringLiteral("Load Settings");
    options.nameFilters = QStringList{QStringLiteral("Vantrel Settings File (*.dsf)"),
                                      QStringLiteral("All Files (*)")};
    options.defaultSuffix = QStringLiteral("dsf");
    const QString fileName = OpenFileName(options);
    const auto cancelled = [this] {
        RestoreEngineWindows();
        if (open_)
            Timer->start();
    };
    if (fileName.isEmpty()) {
        cancelled();
        return;
    }
    // Read before anything is freed: a file that cannot be read leaves the
    // layout as it was.
    IniFile ini;
    QString error;
    if (!ReadLayoutFile(fileName, ini, &error)) {
        MessageDlg(QStringLiteral("Cannot read settings file ") + fileName + QLatin1Char('\n') +
                       error,
                   MsgType::Error, mbOK);
        cancelled();
        return;
    }
    LoadLayout(ini);
}

void TTrackForm::LoadLayout(const IniFile& Ini) {
    LayoutReader reader(Ini);

    // Freed once control is back in the event loop: a handler further down
    // the stack may still hold one of them.
    MovingControl = nullptr;
    for (TPointControl* control : std::as_const(PointControls)) {
        control->hide();
        control->deleteLater();
    }
    PointControls.clear();
    for (TTagButton* button : std::as_const(EngineButtons)) {
        button->hide();
        button->deleteLater();
    }
    EngineButtons.clear();
    for (QWidget* button : std::as_const(PacketButtons)) {
        button->hide();
        button->deleteLater();
    }
    PacketButtons.clear();
    CloseEngineWindows();

    const QSize screen = ScreenSize();
    const QString window = QStringLiteral("Window");
    const int w = Ini.ReadInteger(window, QStringLiteral("Width"), width());
    const int h = Ini.ReadInteger(window, QStringLiteral("Height"), height());
    if (w <= screen.width() && h <= screen.height()) {
        resize(w, h);
        // A modal window off the screen looks like a hang.
        move(ClampOntoScreen(Ini.ReadInteger(window, QStringLiteral("Left"), x()), width(),
                             screen.width()),
             ClampOntoScreen(Ini.ReadInteger(window, QStringLiteral("Top"), y()), height(),
                             screen.height()));
    } else {
        move(0, 0);
        resize(screen);
    }

    LoadLayoutPicture(Ini);

    const int points =
        reader.Count(QStringLiteral("Point_Control"), QStringLiteral("Count"), kMaxPointControls);
    for (int i = 1; i <= points; ++i) {
        const QString section = QStringLiteral("Point_") + QString::number(i);
        TPointControl* control = CreatePointControl();
        PointControls.append(control);
        control->setHint(Ini.ReadString(section, QStringLiteral("Label"), QString()));
        control->Tag = Ini.ReadInteger(section, QStringLiteral("Address"), 17);
        control->setCaption(
            Ini.ReadTrimmedString(section, QStringLiteral("Value"), QStringLiteral("0")));
        control->move(Ini.ReadInteger(section, QStringLiteral("X"), 100),
                      Ini.ReadInteger(section, QStringLiteral("Y"), 100));
    }
    const int packets =
        reader.Count(QStringLiteral("Packet_Control"), QStringLiteral("Count"), kMaxPacketButtons);
    for (int i = 1; i <= packets; ++i) {
        const QString section = QStringLiteral("Packet_") + QString::number(i);
        TPacketButton* button = CreatePacketButton();
        PacketButtons.append(button);
        button->setCaption(
            Ini.ReadString(section, QStringLiteral("Label"), QStringLiteral("XXXXXX")));
        button->Hint =
            Ini.ReadTrimmedString(section, QStringLiteral("PQ"), QStringLiteral("000000"));
        button->move(Ini.ReadInteger(section, QStringLiteral("X"), 0),
                     Ini.ReadInteger(section, QStringLiteral("Y"), 0));
        button->setColor(
            quint32(Ini.ReadInteger(section, QStringLiteral("Colour"), int(clSilver))));
    }
    UpdateDiagramExtent();

    const QString functions = QStringLiteral("Functions");
    std::fill(EngineVolumes.begin(), EngineVolumes.end(), quint8(0));
    std::fill(StepModes.begin(), StepModes.end(), 'X');
    // Every label at its default, then the label keys of the file: the same
    // as looking up all 296,931 keys, in a fraction of the time.
    for (int n = 0; n < kFunctionCount; ++n)
        FunctionLabels.SetLabelForAll(n, FunctionLabelTable::DefaultLabel(n));
    Ini.ForEachValue(functions, [this](const QString& key, const QString& value) {
        if (const std::optional<LabelKey> label = FunctionLabelKey(key))
            FunctionLabels.SetLabel(label->address, label->function, value);
    });

    const int maxAddress = ComPortForm->MaxEngineAddress;
    QString outOfRange;
    const int engines =
        reader.Count(QStringLiteral("Engine"), QStringLiteral("Count"), kMaxEngineButtons);
    for (int i = 1; i <= engines; ++i) {
        const QString section = QStringLiteral("Eng_") + QString::number(i);
        const QString label =
            Ini.ReadString(section, QStringLiteral("Label"), QStringLiteral("ENG"));
        const int stored =
            Ini.ReadInteger(section, QStringLiteral("Address"), kDefaultEngineAddress);
        if (EngineAddressOutOfRange(stored, maxAddress))
            outOfRange += label + QLatin1Char(' ');
        const int address = EngineButtonAddress(stored);
        // The mode belongs to the stored engine, not to the one read in its place.
        const char mode = StepModeOfSteps(Ini.ReadInteger(section, QStringLiteral("Steps"), 0));
        if (mode && address == stored)
            StepModes[size_t(address)] = mode;
        EngineButtons.append(CreateEngineButton(label, address));
    }
    if (engines > 0)
        LayoutEngineButtons();

    FunctionOnColours[0] =
        quint32(Ini.ReadInteger(functions, QStringLiteral("FL_Colour"), int(FunctionOnColours[0])));
    for (int n = 1; n < kFunctionCount; ++n)
        FunctionOnColours[size_t(n)] = quint32(Ini.ReadInteger(
            functions, QStringLiteral("F") + QString::number(n) + QStringLiteral("_Colour"),
            int(FunctionOnColours[size_t(n)])));

    TPanel* first = FunctionPanels[1];
    first->resize(Ini.ReadInteger(functions, QStringLiteral("PanelSize"), first->width()),
                  first->height());
    for (int n = 0; n < kFunctionCount; ++n) {
        TPanel* panel = FunctionPanels[size_t(n)];
        panel->setCaption(FunctionLabels.Label(ShownAddress(), n));
        panel->resize(first->width(), panel->height());
    }

    const int windows = reader.Count(QStringLiteral("Engine_Forms"), QStringLiteral("Count"),
                                     kMaxLayoutEngineWindows);
    QStringList replaced = reader.Replaced();
    LoadEngineWindows(Ini, windows, replaced);

    sbFunctionsResize();

    if (!outOfRange.isEmpty())
        MessageDlg(AddressingWarning(outOfRange, maxAddress), MsgType::Warning, mbOK);
    if (!replaced.isEmpty())
        MessageDlg(ReplacedKeysWarning(replaced), MsgType::Warning, mbOK);
    LayoutModified = false;
    if (open_)
        Timer->start();
}

void TTrackForm::LoadLayoutPicture(const IniFile& Ini) {
    const QString track = QStringLiteral("Track");
    QString image = Ini.ReadString(track, QStringLiteral("Image"), QString());
    // Blanks around a name written by hand are no part of it; a file whose own
    // name has them is still found.
    if (!QFileInfo::exists(image))
        image = image.trimmed();
    if (image.isEmpty())
        return;
    if (!QFileInfo::exists(image)) {
        MessageDlg(QStringLiteral("Cannot find track image file: ") + image, MsgType::Warning,
                   mbOK);
        return;
    }
    QString error;
    QImage picture = ReadTrackPicture(image, &error);
    if (picture.isNull()) {
        MessageDlg(QStringLiteral("Cannot load track image file: ") + image + QLatin1Char('\n') +
                       error,
                   MsgType::Warning, mbOK);
        return;
    }
    TrackImageFile = image;
    imTrack->setPicture(QPixmap::fromImage(std::move(picture)));
    imTrack->resize(Ini.ReadInteger(track, QStringLiteral("Image_Width"), 100),
                    Ini.ReadInteger(track, QStringLiteral("Image_Height"), 100));
}

void TTrackForm::LoadEngineWindows(const IniFile& Ini, int Count, QStringList& Replaced) {
    // Every window being shown queues a forced status query, which waits for
    // the timer to send it. Closing the track window during such a wait ends
    // the load: it has closed the windows and stopped the timer.
    if (Count <= 0 || !open_)
        return;
    Timer->start();
    for (int k = 0; k < Count && open_; ++k) {
        TEngineForm* form = NewEngineWindow(kDefaultEngineAddress);
        form->LoadFromIni(Ini, k, &Replaced);
        form->show();
    }
}
