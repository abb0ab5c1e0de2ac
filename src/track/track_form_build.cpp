// The track window's form description: its controls, captions, hints, sizes
// and menus, and the wiring of their handlers.
#include "common/controls.h"
#include "common/picture_box.h"
#include "link/commport.h"
#include "track/track_form.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace {

// The fixed width of the left column pnButtons. Column controls are laid out against it: the seven
// column buttons sit at x 8 with width 154, leaving 8 px each side, and the slider sits at x 2
// with width 166.
constexpr int kColumnWidth = 170;

// Builds one of the left column's 25-px-high push buttons; the caller sets its geometry
// afterwards. Turning autoDefault off keeps the button from becoming the dialog's default button
// when it has focus, so Enter does not press it.
QPushButton* ColumnButton(QWidget* parent, const char* name, const char* caption,
                          const char* hint) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setAutoDefault(false);
    b->setFixedHeight(25);
    return b;
}

// A scroll area around an empty content widget, which gets the box's name plus "Content"
// (sbEngBtns gives "sbEngBtnsContent"). With widgetResizable false, the content keeps whatever
// size it is given. Scrolling therefore depends on callers sizing the content themselves; if the
// content is never enlarged, no scroll bar appears.
QScrollArea* ScrollBox(QWidget* parent, const char* name) {
    auto* box = new QScrollArea(parent);
    box->setObjectName(QLatin1String(name));
    box->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QLatin1String(name) + QStringLiteral("Content"));
    box->setWidget(content);
    return box;
}

// Creates a named item owned by the menu and appends it, so callers get the item back for wiring
// in one step.
TMenuItem* Item(QMenu* menu, const char* name, const char* caption) {
    auto* item = new TMenuItem(name, QLatin1String(caption), menu);
    menu->addAction(item);
    return item;
}

// The submenu and its menu action get the same object name, so a lookup by that name finds it
// whether it searches menus or actions.
QMenu* Submenu(QMenu* menu, const char* name, const char* caption) {
    QMenu* sub = menu->addMenu(QLatin1String(caption));
    sub->setObjectName(QLatin1String(name));
    sub->menuAction()->setObjectName(QLatin1String(name));
    return sub;
}

} // namespace

// The order matters here. pnButtons and ScrollBox1/imTrack must exist before the Build helpers
// run, because those helpers parent controls to pnButtons and connect to imTrack. The resize
// watchers and the tbarSpeedChange call must come after the helpers, because they dereference
// pnEngControl, pnEngAddress, sbEngBtns, sbFunctions and tbarSpeed, which those helpers create.
void TTrackForm::BuildControls() {
    setWindowTitle(QStringLiteral("Operational"));
    resize(800, 640);
    setSizeGripEnabled(true);

    // The layout has no margins or spacing. The fixed 170-px column takes its width and the
    // diagram, with stretch 1, takes the rest: at the initial 800-px width that leaves 630 px for
    // the diagram.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setFixedWidth(kColumnWidth);
    pnButtons->setMinimumHeight(560);
    layout->addWidget(pnButtons);

    ScrollBox1 = ScrollBox(this, "ScrollBox1");
    // The picture is placed in the scroll box's content, and both start at 544×504. Because the
    // content is not resized by the box, this content size decides how far the diagram scrolls.
    imTrack = new PictureBox(PictureBox::Fit::Stretch, ScrollBox1->widget());
    imTrack->setObjectName(QStringLiteral("imTrack"));
    imTrack->setGeometry(0, 0, 544, 504);
    // With a custom context menu policy, a right click emits customContextMenuRequested instead of
    // showing a default menu. BuildMenus connects that signal to the picture menu.
    imTrack->setContextMenuPolicy(Qt::CustomContextMenu);
    ScrollBox1->widget()->resize(544, 504);
    layout->addWidget(ScrollBox1, 1);

    BuildEnginePanel();
    BuildFunctionPanels();
    BuildStatusStrip();
    BuildMenus();
    BuildToolItems();
    BuildDiagram();

    // Per the class comment, everything sent after opening goes out from this timer's tick through
    // TimerTimer. The handlers only queue work for it.
    Timer = new TTimer(this, 50);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &QTimer::timeout, this, &TTrackForm::TimerTimer);

    // Each watcher calls its layout handler for the panel it watches, so the column's contents are
    // laid out again when their container changes size.
    new ResizeWatcher(pnButtons, [this] { pnButtonsResize(); });
    new ResizeWatcher(pnEngControl, [this] { pnEngControlResize(); });
    new ResizeWatcher(pnEngAddress, [this] { pnEngAddressResize(); });
    new ResizeWatcher(sbEngBtns, [this] { sbEngBtnsResize(); });
    // The scroll bar coming or going narrows or widens the viewport alone.
    new ResizeWatcher(sbEngBtns->viewport(), [this] { sbEngBtnsResize(); });
    new ResizeWatcher(sbFunctions, [this] { sbFunctionsResize(); });
    // The slider's design state: stop shown, both hints for position 0.
    tbarSpeedChange();
    BuildPacketButtons();
}

// The column is stacked by fixed y coordinates: label 0–22, address 22–62, direction and speed
// panels 62–92, slider 92–120. BuildFunctionPanels fills 122–164 and the engine button box takes
// 166–266. The column buttons below are only given y 0 here.
void TTrackForm::BuildEnginePanel() {
    pnEngCtrlLabel =
        new TPanel(pnButtons, "pnEngCtrlLabel", QStringLiteral("Engine Control"), clSilver);
    pnEngCtrlLabel->setGeometry(0, 0, kColumnWidth, 22);
    QFont bold = pnEngCtrlLabel->font();
    bold.setBold(true);
    pnEngCtrlLabel->setFont(bold);

    // At design time the address panel's caption shows engine address 3.
    pnEngAddress = new TPanel(pnButtons, "pnEngAddress", QStringLiteral("3"), clSilver);
    pnEngAddress->setGeometry(0, 22, kColumnWidth, 40);
    pnEngAddress->setToolTip(QStringLiteral("Engine Address"));
    QFont large = pnEngAddress->font();
    large.setBold(true);
    large.setPointSize(16);
    pnEngAddress->setFont(large);
    udEngAddress = new TUpDown(pnEngAddress, "udEngAddress");
    udEngAddress->setToolTip(QStringLiteral("Change Engine Address"));
    udEngAddress->resize(17, 39);
    // Caps the up-down at the last valid engine address, so clicks cannot step past it.
    udEngAddress->Max = kLastEngineAddress;

    pnEngControl = new TPanel(pnButtons, "pnEngControl", QString(), clSilver);
    pnEngControl->setGeometry(0, 62, kColumnWidth, 30);
    pnEngControl->setToolTip(QStringLiteral("Change Engine Direction"));
    QFont small = pnEngControl->font();
    small.setPixelSize(10);
    pnEngControl->setFont(small);
    // A table of the five direction and speed panels, holding the field each one is stored in,
    // plus its name, caption and colour. Only STOP is red. All five start at x 0 as 26×24 panels
    // at y 3, inside the 30-px-high panel.
    struct PanelDesign {
        TPanel** field;
        const char* name;
        const char* caption;
        quint32 color;
    };
    const PanelDesign panels[] = {{&pnEngReverse, "pnEngReverse", "REV", clSilver},
                                  {&pnEngSlower, "pnEngSlower", "<<", clSilver},
                                  {&pnEngStop, "pnEngStop", "STOP", clRed},
                                  {&pnEngFaster, "pnEngFaster", ">>", clSilver},
                                  {&pnEngForward, "pnEngForward", "FWD", clSilver}};
    for (const PanelDesign& s : panels) {
        *s.field = new TPanel(pnEngControl, s.name, QLatin1String(s.caption), s.color);
        (*s.field)->setGeometry(0, 3, 26, 24);
    }
    pnEngReverse->setToolTip(QStringLiteral("Engine Reverse"));
    pnEngForward->setToolTip(QStringLiteral("Engine Forward"));

    tbarSpeed = new QSlider(Qt::Horizontal, pnButtons);
    tbarSpeed->setObjectName(QStringLiteral("tbarSpeed"));
    tbarSpeed->setGeometry(2, 92, kColumnWidth - 4, 28);
    // The range runs symmetrically around 0, and position 0 is the stop state, as the comment on
    // tbarSpeedChange notes. A tick every 2 positions gives 29 ticks across the 57 positions. A
    // page step of 1 makes a click beside the handle move it by a single position.
    tbarSpeed->setRange(-28, 28);
    tbarSpeed->setTickInterval(2);
    tbarSpeed->setTickPosition(QSlider::TicksBelow);
    tbarSpeed->setPageStep(1);

    sbEngBtns = ScrollBox(pnButtons, "sbEngBtns");
    sbEngBtns->setGeometry(0, 166, kColumnWidth, 100);
    // Engine buttons scroll only vertically; sbEngBtnsResize is also tied to the viewport, which
    // narrows when the vertical bar appears.
    sbEngBtns->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btnEmergencyStop =
        new TTagButton(pnButtons, "btnEmergencyStop", QStringLiteral("Emergency Stop"));
    btnEmergencyStop->setToolTip(QStringLiteral("Emergency Stop ALL Trains"));
    btnEmergencyStop->setFixedHeight(25);
    btnAddEngine =
        ColumnButton(pnButtons, "btnAddEngine", "Add Engine Button", "Add Engine Button");
    btnZoomOut = ColumnButton(pnButtons, "btnZoomOut", "Zoom Out", "Zoom Out Track Image");
    btnZoomIn = ColumnButton(pnButtons, "btnZoomIn", "Zoom In", "Zoom In Track Image");
    btnLoadTrackImage =
        ColumnButton(pnButtons, "btnLoadTrackImage", "Load Track Image", "Load Track Image File");
    btnSaveSettings =
        ColumnButton(pnButtons, "btnSaveSettings", "Save Settings", "Save Settings To File");
    btnLoadSettings =
        ColumnButton(pnButtons, "btnLoadSettings", "Load Settings", "Load Settings From File");
    // The list needs a single element type, so the TTagButton is cast up to QPushButton. Every
    // button in the list gets the same 8-px inset and a width of 154.
    for (QPushButton* b : {static_cast<QPushButton*>(btnEmergencyStop), btnAddEngine, btnZoomOut,
                           btnZoomIn, btnLoadTrackImage, btnSaveSettings, btnLoadSettings})
        b->setGeometry(8, 0, kColumnWidth - 16, 25);

    connect(udEngAddress, &TUpDown::Click, this, &TTrackForm::udEngAddressClick);
    connect(btnAddEngine, &QPushButton::clicked, this, &TTrackForm::btnAddEngineClick);
    connect(tbarSpeed, &QSlider::valueChanged, this, &TTrackForm::tbarSpeedChange);
    // The user's input on the slider is gated through ComPortForm->RefuseAction(true). Moves made
    // by the program go straight to valueChanged.
    new SliderInputGuard(tbarSpeed, [] { return ComPortForm->RefuseAction(true); });
    connect(pnEngFaster, &TPanel::clicked, this, &TTrackForm::pnEngFasterClick);
    connect(pnEngSlower, &TPanel::clicked, this, &TTrackForm::pnEngSlowerClick);
    // Engine STOP and Emergency Stop are wired to mouseDown rather than clicked. They act on the
    // press itself and do not wait for the release.
    connect(pnEngStop, &TPanel::mouseDown, this, &TTrackForm::pnEngStopMouseDown);
    connect(btnEmergencyStop, &TTagButton::mouseDown, this, &TTrackForm::btnEmergencyStopMouseDown);
}

// Builds kFunctionCount function panels in a strip that scrolls only horizontally, 14 px per arrow
// step. Panel n is stored at FunctionPanels[n] and keeps n in its Tag. Panel 0 is named pnFL and
// the others pnF1, pnF2 and so on, so n = 5 gives "pnF5" and the tooltip "Function 5" plus the
// F1–F12 key hint. Every panel starts disabled.
void TTrackForm::BuildFunctionPanels() {
    sbFunctions = ScrollBox(pnButtons, "sbFunctions");
    sbFunctions->setGeometry(0, 122, kColumnWidth, 42);
    sbFunctions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbFunctions->horizontalScrollBar()->setSingleStep(14);
    QWidget* strip = sbFunctions->widget();
    QFont small = font();
    small.setPixelSize(10);
    for (int n = 0; n < kFunctionCount; ++n) {
        const QByteArray name = n == 0 ? QByteArray("pnFL") : "pnF" + QByteArray::number(n);
        auto* panel =
            new TPanel(strip, name.constData(), FunctionLabelTable::DefaultLabel(n), clSilver);
        panel->Tag = n;
        panel->BorderWidth = 4;
        panel->setGeometry(0, 3, 22, 19);
        panel->setFont(small);
        panel->setEnabled(false);
        panel->setToolTip(n == 0 ? QStringLiteral("Function Light")
                                 : QStringLiteral("Function ") + QString::number(n) +
                                       QStringLiteral("\nor use keys F1 to F12 for NMRA "
                                                      "functions F1 to F12"));
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &TPanel::clicked, this, [this, panel] { DecoderFunctionClick(panel); });
        // The clicked panel is recorded before the menu pops up, so the label and colour items act
        // on that panel. Because the field is a QPointer, it reads null if the panel is freed
        // while the menu is open.
        connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](QPoint at) {
            pumuEngFuncBtnsPopupComponent = panel;
            pumuEngFuncBtns->popup(panel->mapToGlobal(at));
        });
        FunctionPanels[size_t(n)] = panel;
    }
}

// A 22-px strip of three indicators: power outputs A and B start red, and the current readout
// starts at "0mA". With A and B fixed at 40 px each, the readout stretches over the remaining 90
// px of the column.
void TTrackForm::BuildStatusStrip() {
    pnTrackStatus = new QWidget(pnButtons);
    pnTrackStatus->setObjectName(QStringLiteral("pnTrackStatus"));
    pnTrackStatus->setGeometry(0, 0, kColumnWidth, 22);
    auto* strip = new QHBoxLayout(pnTrackStatus);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    pnPowerA = new TPanel(pnTrackStatus, "pnPowerA", QStringLiteral("A"), clRed);
    pnPowerB = new TPanel(pnTrackStatus, "pnPowerB", QStringLiteral("B"), clRed);
    pnCurrent = new TPanel(pnTrackStatus, "pnCurrent", QStringLiteral("0mA"), clWhite);
    pnPowerA->setFixedWidth(40);
    pnPowerB->setFixedWidth(40);
    strip->addWidget(pnPowerA);
    strip->addWidget(pnPowerB);
    strip->addWidget(pnCurrent, 1);
    connect(pnPowerA, &TPanel::clicked, this, &TTrackForm::pnPowerAClick);
    connect(pnPowerB, &TPanel::clicked, this, &TTrackForm::pnPowerBClick);
    connect(pnCurrent, &TPanel::clicked, this, &TTrackForm::pnCurrentClick);
}

void TTrackForm::BuildMenus() {
    pumuEngine = new QMenu(this);
    pumuEngine->setObjectName(QStringLiteral("pumuEngine"));
    pumoEngineAddress = Item(pumuEngine, "pumoEngineAddress", "Change Address");
    pumoStopEngine = Item(pumuEngine, "pumoStopEngine", "Stop Engine");
    pumoRemoveEngine = Item(pumuEngine, "pumoRemoveEngine", "Remove Engine Button");
    pumoNewEngForm = Item(pumuEngine, "pumoNewEngForm", "New Engine Window");
    pumoSpeedSteps = Submenu(pumuEngine, "pumoSpeedSteps", "Speed Steps");
    pumoSpeedSteps28 = Item(pumoSpeedSteps, "pumoSpeedSteps28", "28 Steps");
    pumoSpeedSteps128 = Item(pumoSpeedSteps, "pumoSpeedSteps128", "128 Steps");
    // ExclusiveOptional lets at most one of the two step counts be checked, while also allowing
    // both to be unchecked. 28 steps is checked at start.
    auto* steps = new QActionGroup(pumoSpeedSteps);
    steps->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (TMenuItem* item : {pumoSpeedSteps28, pumoSpeedSteps128}) {
        item->setCheckable(true);
        steps->addAction(item);
    }
    pumoSpeedSteps28->setChecked(true);
    pumoSetVolume = Item(pumuEngine, "pumoSetVolume", "Set Volume");
    pumoAnalogControl = Submenu(pumuEngine, "pumoAnalogControl", "Analog Control");
    // Builds eight pot items, also in an ExclusiveOptional group. Items 1–4 name ADC1 and items
    // 5–8 name ADC2, so n = 6 gives "Use ADC2 POT-6". Each item's Tag and its place pumoPOT[n-1]
    // carry n, and pumoPOT_N_Click receives the item itself.
    auto* pots = new QActionGroup(pumoAnalogControl);
    pots->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int n = 1; n <= 8; ++n) {
        const QByteArray name = "pumoPOT" + QByteArray::number(n);
        const QString caption =
            (n <= 4 ? QStringLiteral("Use ADC1 POT-") : QStringLiteral("Use ADC2 POT-")) +
            QString::number(n);
        auto* item = new TMenuItem(name.constData(), caption, pumoAnalogControl);
        item->Tag = n;
        item->setCheckable(true);
        pots->addAction(item);
        pumoAnalogControl->addAction(item);
        pumoPOT[size_t(n - 1)] = item;
        connect(item, &QAction::triggered, this, [this, item] { pumoPOT_N_Click(item); });
    }
    pumoDeactivateAnalogueControl =
        Item(pumoAnalogControl, "pumoDeactivateAnalogueControl", "Deactivate Analogue Control");
    // The item that turns off analogue control starts disabled.
    pumoDeactivateAnalogueControl->setEnabled(false);

    pumuEngFuncBtns = new QMenu(this);
    pumuEngFuncBtns->setObjectName(QStringLiteral("pumuEngFuncBtns"));
    MenuItem3 = Item(pumuEngFuncBtns, "MenuItem3", "Change Label For Current Engine");
    MenuItem4 = Item(pumuEngFuncBtns, "MenuItem4", "Change Label For All Engines");
    MenuItem2 = Item(pumuEngFuncBtns, "MenuItem2", "Change On Colour");

    pumuMainOptions = new QMenu(this);
    pumuMainOptions->setObjectName(QStringLiteral("pumuMainOptions"));
    MenuItem1 = Item(pumuMainOptions, "MenuItem1", "Add Point Control");
    pumoCheckSetup = Item(pumuMainOptions, "pumoCheckSetup", "Check Point Control Setup");
    pumoHideEnginePanel = Item(pumuMainOptions, "pumoHideEnginePanel", "Hide Engine Panel");
    pumoNewEngineWindow = Item(pumuMainOptions, "pumoNewEngineWindow", "New Engine Window");
    pumoDCCConceptsSetup = Item(pumuMainOptions, "pumoDCCConceptsSetup", "DCC Concepts Setup");
    pumoShowCommsDiag =
        Item(pumuMainOptions, "pumoShowCommsDiag", "Show Controller Communications");
    pumoEStop = Item(pumuMainOptions, "pumoEStop", "DCC E-Stop");
    pumoDCCReset = Item(pumuMainOptions, "pumoDCCReset", "DCC Reset");
    pumoStopAll = Item(pumuMainOptions, "pumoStopAll", "DCC Stop All");
    pumoOverloadReset = Item(pumuMainOptions, "pumoOverloadReset", "Overload Reset");
    // The window reacts to these keys on their release (FormKeyUp); the menu
    // only names them.
    for (auto [item, key] : {std::pair{pumoEStop, Qt::Key_E}, std::pair{pumoDCCReset, Qt::Key_R},
                             std::pair{pumoStopAll, Qt::Key_A}}) {
        item->setShortcut(QKeySequence(Qt::ALT | key));
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    pumoSpaceBarOption = Submenu(pumuMainOptions, "pumoSpaceBarOption", "Space Bar Option");
    pumoSpaceBarNothing = Item(pumoSpaceBarOption, "pumoSpaceBarNothing", "Do Nothing");
    pumoSpaceBarPowerOff = Item(pumoSpaceBarOption, "pumoSpaceBarPowerOff", "Power Tracks Off");
    pumoSpaceBarStopEngine = Item(pumoSpaceBarOption, "pumoSpaceBarStopEngine", "Stop Engine");
    pumoSpaceBarEStopAll = Item(pumoSpaceBarOption, "pumoSpaceBarEStopAll", "E-Stop All Engines");
    pumoSpaceBarStopAll = Item(pumoSpaceBarOption, "pumoSpaceBarStopAll", "Stop All Engines");
    // This group is left at the default exclusive policy, so one space bar option always stays
    // checked, starting with Do Nothing. No triggered handler is bound to these items.
    auto* space = new QActionGroup(pumoSpaceBarOption);
    for (TMenuItem* item : {pumoSpaceBarNothing, pumoSpaceBarPowerOff, pumoSpaceBarStopEngine,
                            pumoSpaceBarEStopAll, pumoSpaceBarStopAll}) {
        item->setCheckable(true);
        space->addAction(item);
    }
    pumoSpaceBarNothing->setChecked(true);

    // pumuEnginePopup runs each time before the engine menu shows, so its items can match the
    // button it is opened on.
    connect(pumuEngine, &QMenu::aboutToShow, this, &TTrackForm::pumuEnginePopup);
    connect(pumoEngineAddress, &QAction::triggered, this, &TTrackForm::pumoEngineAddressClick);
    connect(pumoStopEngine, &QAction::triggered, this, &TTrackForm::pumoStopEngineClick);
    connect(pumoRemoveEngine, &QAction::triggered, this, &TTrackForm::pumoRemoveEngineClick);
    connect(pumoSpeedSteps28, &QAction::triggered, this, &TTrackForm::pumoSpeedSteps28Click);
    connect(pumoSpeedSteps128, &QAction::triggered, this, &TTrackForm::pumoSpeedSteps128Click);
    connect(pumoDeactivateAnalogueControl, &QAction::triggered, this,
            &TTrackForm::pumoDeactivateAnalogueControlClick);
    connect(pumoNewEngForm, &QAction::triggered, this, &TTrackForm::pumoNewEngFormClick);
    connect(pumoNewEngineWindow, &QAction::triggered, this, &TTrackForm::pumoNewEngineWindowClick);
    connect(MenuItem2, &QAction::triggered, this, &TTrackForm::MenuItem2Click);
    connect(MenuItem3, &QAction::triggered, this, &TTrackForm::MenuItem3Click);
    connect(MenuItem4, &QAction::triggered, this, &TTrackForm::MenuItem4Click);
    connect(pumoHideEnginePanel, &QAction::triggered, this, &TTrackForm::pumoHideEnginePanelClick);
    connect(pumoShowCommsDiag, &QAction::triggered, this, &TTrackForm::pumoShowCommsDiagClick);
    connect(pumoEStop, &QAction::triggered, this, &TTrackForm::pumoEStopClick);
    connect(pumoDCCReset, &QAction::triggered, this, &TTrackForm::pumoDCCResetClick);
    connect(pumoStopAll, &QAction::triggered, this, &TTrackForm::pumoStopAllClick);
    connect(pumoOverloadReset, &QAction::triggered, this, &TTrackForm::pumoOverloadResetClick);
    // A right click on the picture opens the picture menu at the click point, after mapping it
    // from picture coordinates to screen coordinates.
    connect(imTrack, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { pumuMainOptions->popup(imTrack->mapToGlobal(at)); });
}
