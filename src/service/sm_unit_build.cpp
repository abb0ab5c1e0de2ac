// The service-mode window's controls and menus.
#include "common/controls.h"
#include "service/sm_controls.h"
#include "service/sm_unit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Each button gets an object name and a tool tip, which is empty when no hint is given.
// autoDefault is turned off so that, inside the dialog, pressing Enter in a field does not press
// whichever button last had focus.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint = QString()) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// A titled group box with an object name. The callers give each group its own layout.
QGroupBox* Group(QWidget* parent, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// Adds a named action to the menu and returns it, so the form can keep a pointer to each entry.
QAction* Item(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// The range is set before the value because QSpinBox clamps setValue to the current range. Under
// the default 0..99 range, a start value of 1000 would become 99.
QSpinBox* SpinEdit(QWidget* parent, const char* name, int min, int max, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

// Read-only edits are used for the maker and model fields, which only display results that have
// been read.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

void TServiceModeForm::BuildControls() {
    // A fixed-size dialog with a title, system menu and close button, but no minimise or maximise
    // hints.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    setFont(font);

    // The 50 ms command timer is stopped at once, so nothing is sent while the window is being
    // built. RunMultiCV restarts it only while open_ is set.
    Timer = new TTimer(this, 50);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->stop();
    // A one-shot timer using Qt's precise timing, made once here and kept by the form for later
    // use.
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);

    // With zero root margins, the menu bar and status bar reach the window edges. The body row
    // sets its own 8-pixel side margins.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(4);
    // MainMenu is created inside BuildMenus, so BuildMenus has to run before setMenuBar uses it.
    BuildMenus();
    root->setMenuBar(MainMenu);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    auto* left = new QVBoxLayout;
    body->addLayout(left);
    root->addLayout(body);

    // CV.
    QGroupBox* gbCV = Group(this, "gbCV", QStringLiteral(" CV . . . "));
    auto* cvGrid = new QGridLayout(gbCV);
    // CV numbers run from 1 to 1024 and start at 1.
    seCVNumber = SpinEdit(gbCV, "seCVNumber", 1, 1024, 1);
    edCVValue = Edit(gbCV, "edCVValue", false);
    btnCVRead = Button(gbCV, "btnCVRead", QStringLiteral("Read"),
                       QStringLiteral("Read CV Value From Decoder"));
    btnCVWrite = Button(gbCV, "btnCVWrite", QStringLiteral("Write"),
                        QStringLiteral("Write CV Value To Decoder"));
    cvGrid->addWidget(new QLabel(QStringLiteral("CV Number:"), gbCV), 0, 0);
    cvGrid->addWidget(seCVNumber, 0, 1);
    cvGrid->addWidget(btnCVRead, 0, 2);
    cvGrid->addWidget(new QLabel(QStringLiteral("CV Value:"), gbCV), 1, 0);
    cvGrid->addWidget(edCVValue, 1, 1);
    cvGrid->addWidget(btnCVWrite, 1, 2);
    left->addWidget(gbCV);

    // CV29.
    QGroupBox* gbCV29 = Group(this, "gbCV29", QStringLiteral(" CV29 . . ."));
    auto* cv29Grid = new QGridLayout(gbCV29);
    // bitNames and bitCaptions are parallel arrays indexed by bit number.
    static const char* const bitNames[6] = {"cbCV29_Bit0", "cbCV29_Bit1", "cbCV29_Bit2",
                                            "cbCV29_Bit3", "cbCV29_Bit4", "cbCV29_Bit5"};
    static const char* const bitCaptions[6] = {"Reverse Direction",   "28/128 Speed Steps",
                                               "DC Analog Enabled",   "Railcom",
                                               "Complex Speed Curve", "Long Engine Address"};
    // Bit k goes to row k%3, column k/3, so bits 0-2 fill column 0 and bits 3-5 fill column 1; for
    // example, bit 4 lands at row 1, column 1. The read and write buttons take column 2.
    for (int bit = 0; bit < 6; ++bit) {
        auto* box = new QCheckBox(QLatin1String(bitCaptions[bit]), gbCV29);
        box->setObjectName(QLatin1String(bitNames[bit]));
        cbCV29[size_t(bit)] = box;
        cv29Grid->addWidget(box, bit % 3, bit / 3);
    }
    // The named per-bit pointers alias the array entries and point at the same six boxes, so
    // either form of access reaches the same state.
    cbCV29_Bit0 = cbCV29[0];
    cbCV29_Bit1 = cbCV29[1];
    cbCV29_Bit2 = cbCV29[2];
    cbCV29_Bit3 = cbCV29[3];
    cbCV29_Bit4 = cbCV29[4];
    cbCV29_Bit5 = cbCV29[5];
    btnReadCV29 = Button(gbCV29, "btnReadCV29", QStringLiteral("Read"),
                         QStringLiteral("Read CV29 Value From Decoder"));
    btnWriteCV29 = Button(gbCV29, "btnWriteCV29", QStringLiteral("Write"),
                          QStringLiteral("Write CV29 Value To Decoder"));
    cv29Grid->addWidget(btnReadCV29, 0, 2);
    cv29Grid->addWidget(btnWriteCV29, 1, 2);
    left->addWidget(gbCV29);

    // Long address.
    QGroupBox* gbLongAddress = Group(this, "gbLongAddress", QStringLiteral(" Long Address . . . "));
    auto* longRow = new QHBoxLayout(gbLongAddress);
    // The long-address box allows 0 to 10239 and starts at 1.
    seLongAddress = SpinEdit(gbLongAddress, "seLongAddress", 0, 10239, 1);
    seLongAddress->setToolTip(QStringLiteral("Choose Decoder Long Address Value"));
    btnReadLongAddr = Button(gbLongAddress, "btnReadLongAddr", QStringLiteral("Read"),
                             QStringLiteral("Read Decoder Long Address Value"));
    btnWriteLongAddr = Button(gbLongAddress, "btnWriteLongAddr", QStringLiteral("Write"),
                              QStringLiteral("Write Decoder Long Address Value"));
    longRow->addWidget(seLongAddress);
    longRow->addWidget(btnReadLongAddr);
    longRow->addWidget(btnWriteLongAddr);
    left->addWidget(gbLongAddress);

    // Maker and model.
    QGroupBox* gbMaker = Group(this, "gbMaker", QStringLiteral(" Decoder Manufacturer . . . "));
    auto* makerGrid = new QGridLayout(gbMaker);
    // Both maker fields are read-only and hold only what a read fills in.
    edMaker = Edit(gbMaker, "edMaker", true);
    edModel = Edit(gbMaker, "edModel", true);
    btnReadMaker = Button(gbMaker, "btnReadMaker", QStringLiteral("Read"),
                          QStringLiteral("Read CV8 and CV7 maker and model"));
    makerGrid->addWidget(new QLabel(QStringLiteral("Manufacturer:"), gbMaker), 0, 0);
    makerGrid->addWidget(edMaker, 0, 1);
    makerGrid->addWidget(btnReadMaker, 0, 2);
    makerGrid->addWidget(new QLabel(QStringLiteral("Model/Version No: "), gbMaker), 1, 0);
    makerGrid->addWidget(edModel, 1, 1);
    left->addWidget(gbMaker);

    // Track output and the single buttons.
    QGroupBox* gbTrack = Group(this, "gbTrack", QStringLiteral(" Track A/B . . . "));
    auto* trackRow = new QHBoxLayout(gbTrack);
    cbUseTrackB = new QCheckBox(QStringLiteral("Use Track B Output"), gbTrack);
    cbUseTrackB->setObjectName(QStringLiteral("cbUseTrackB"));
    trackRow->addWidget(cbUseTrackB);
    left->addWidget(gbTrack);
    // These three buttons sit directly in the left column below the track box. The stretch after
    // them keeps the column packed at the top.
    btnGenReset = Button(this, "btnGenReset", QStringLiteral("Write Generic Reset (CV8=8)"));
    btnSetAPO = Button(this, "btnSetAPO", QStringLiteral("Set ACK Pulse Offset (APO)"));
    btnSetAPO1 = Button(this, "btnSetAPO1", QStringLiteral("Show Controller Communications"));
    left->addWidget(btnGenReset);
    left->addWidget(btnSetAPO);
    left->addWidget(btnSetAPO1);
    left->addStretch(1);

    // Speed table.
    QGroupBox* gbSpeedTable = Group(this, "gbSpeedTable", QStringLiteral(" Speed Table . . . "));
    auto* speedColumn = new QVBoxLayout(gbSpeedTable);
    // The grid gets stretch factor 1 in the speed column, so it takes the spare height above the
    // button grid. Its minimum width is 150.
    sgSpeedtable = new TSpeedGrid(gbSpeedTable);
    sgSpeedtable->setObjectName(QStringLiteral("sgSpeedtable"));
    sgSpeedtable->setMinimumWidth(150);
    speedColumn->addWidget(sgSpeedtable, 1);
    btnReadSpeedTable = Button(gbSpeedTable, "btnReadSpeedTable", QStringLiteral("Read"),
                               QStringLiteral("Read Speed Table From Decoder"));
    btnWriteSpeedTable = Button(gbSpeedTable, "btnWriteSpeedTable", QStringLiteral("Write"),
                                QStringLiteral("Write Speed Table To Decoder"));
    btnLinearFill = Button(gbSpeedTable, "btnLinearFill", QStringLiteral("Linear Fill"),
                           QStringLiteral("Linear Fill Speed Table Values"));
    btnLoadSpeedTable = Button(gbSpeedTable, "btnLoadSpeedTable", QStringLiteral("Load"),
                               QStringLiteral("Load Speed Table From File"));
    btnSaveSpeedTable = Button(gbSpeedTable, "btnSaveSpeedTable", QStringLiteral("Save"),
                               QStringLiteral("Save Speed Table To File"));
    auto* speedButtons = new QGridLayout;
    speedButtons->addWidget(btnReadSpeedTable, 0, 0);
    speedButtons->addWidget(btnWriteSpeedTable, 0, 1);
    // Linear Fill spans both columns of row 1. Read/Write sit above it and Load/Save below.
    speedButtons->addWidget(btnLinearFill, 1, 0, 1, 2);
    speedButtons->addWidget(btnLoadSpeedTable, 2, 0);
    speedButtons->addWidget(btnSaveSpeedTable, 2, 1);
    speedColumn->addLayout(speedButtons);
    body->addWidget(gbSpeedTable);

    Status_Bar = new TServiceStatusBar(this);
    // Panel painting is forwarded to Status_BarDrawPanel through a callback that captures this.
    // The status bar is a child of the form, so it does not outlive the form.
    Status_Bar->OnDrawPanel = [this](QPainter& painter, int panel, const QRect& rect) {
        Status_BarDrawPanel(painter, panel, rect);
    };
    root->addWidget(Status_Bar);
    // The window is fixed at the layout's size hint, grown to at least 560x520 in each direction.
    // For example, a hint of 500x600 gives 560x600.
    setFixedSize(sizeHint().expandedTo(QSize(560, 520)));
    // The window is centred on the primary screen's available area when there is a primary screen;
    // otherwise it stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Both speed-table dialogs share the same filters and the default suffix spt. The last two
    // members of each option set are left value-initialised.
    const QStringList speedFilters{QStringLiteral("Speed Table Files (*.spt)"),
                                   QStringLiteral("All Files (*)")};
    OpenDialogSpeedTable = {
        QStringLiteral("Read Speed Table From File"), speedFilters, QStringLiteral("spt"), {}, {}};
    SaveDialogSpeedTable = {
        QStringLiteral("Save Speed Table To File"), speedFilters, QStringLiteral("spt"), {}, {}};
    // The CV save and load dialogs use the cvs suffix with their own titles and filters.
    SaveDialogCV = {QStringLiteral("Save Decoder CVs To File"),
                    {QStringLiteral("CV Files (*.cvs)"), QStringLiteral("All Files (*)")},
                    QStringLiteral("cvs"),
                    {},
                    {}};
    OpenDialogCV = {QStringLiteral("Load Decoder CVs From File"),
                    {QStringLiteral("CVs File (*.cvs)"), QStringLiteral("All Files (*)")},
                    QStringLiteral("cvs"),
                    {},
                    {}};
}

void TServiceModeForm::BuildMenus() {
    // The menu bar is parented to the dialog, and BuildControls places it through setMenuBar.
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    muFile = MainMenu->addMenu(QStringLiteral("File"));
    muFile->setObjectName(QStringLiteral("muFile"));
    moPowerOff = Item(muFile, "moPowerOff", QStringLiteral("Track Power Off"));
    moPowerOn = Item(muFile, "moPowerOn", QStringLiteral("Track Power On"));
    muFile->addSeparator();
    moSaveCVs = Item(muFile, "moSaveCVs", QStringLiteral("Save All CVs To File"));
    moSaveCVRange = Item(muFile, "moSaveCVRange", QStringLiteral("Save CV Range To File"));
    moLoadCVs = Item(muFile, "moLoadCVs", QStringLiteral("Load All CVs From File"));
    muFile->addSeparator();
    moOverloadReset = Item(muFile, "moOverloadReset", QStringLiteral("Overload Reset"));
    // Overload Reset starts disabled.
    moOverloadReset->setEnabled(false);
    muFile->addSeparator();
    // MenuItem2 is the File menu's Close entry.
    MenuItem2 = Item(muFile, "MenuItem2", QStringLiteral("Close"));

    muDecoderReset = MainMenu->addMenu(QStringLiteral("Decoder Reset"));
    muDecoderReset->setObjectName(QStringLiteral("muDecoderReset"));
    MenuItem13 = Item(muDecoderReset, "MenuItem13", QStringLiteral("Generic Reset CV8 = 8"));
    MenuItem4 = Item(muDecoderReset, "MenuItem4", QStringLiteral("Hornby R8247 Decoder"));
    MenuItem12 = Item(muDecoderReset, "MenuItem12", QStringLiteral("Hornby R8249 Decoder"));
    // MenuItem1 is a submenu rather than an action. It holds the two entries MenuItem3 and
    // MenuItem11.
    MenuItem1 = muDecoderReset->addMenu(QStringLiteral("Hornby TTS Decoder"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem3 = Item(MenuItem1, "MenuItem3", QStringLiteral("General Reset"));
    MenuItem11 = Item(MenuItem1, "MenuItem11", QStringLiteral("Sound Level Reset"));
    MenuItem5 = Item(muDecoderReset, "MenuItem5", QStringLiteral("Lais Decoder"));
    MenuItem6 = Item(muDecoderReset, "MenuItem6", QStringLiteral("Gauge Master OPTI Decoder"));
    MenuItem7 = Item(muDecoderReset, "MenuItem7", QStringLiteral("Train$ave TSV01a Decoder"));
    MenuItem8 = Item(muDecoderReset, "MenuItem8", QStringLiteral("Hornby Sound Decoder"));
    MenuItem9 = Item(muDecoderReset, "MenuItem9", QStringLiteral("Bachmann EZ Decoder"));
    MenuItem10 = Item(muDecoderReset, "MenuItem10", QStringLiteral("Lenz LE063XF Decoder"));
}
