/*
 * Builds the fixed-size start window in code: the start picture above a black bar holding six
 * buttons and the logo, each wired to a handler. The three mode buttons stay disabled until the
 * connection dialog is accepted with the controller ready. Each mode window then runs modally, and
 * LeaveMode sends the idle command once it closes. Service mode also switches the connection
 * dialog's overload-current setting on for its window and off afterwards. Double-clicking the logo
 * brings the communications log forward.
 */
#include "app/vantrel_start.h"

#include "common/picture_box.h"
#include "common/user_number.h"
#include "common/version.h"
#include "link/commands.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "service/sm_unit.h"
#include "timetable/time_table.h"
#include "track/track_form.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

// Set by CreateAllWindows and cleared by DestroyAllWindows; main shows it.
TMainForm* MainForm = nullptr;

namespace {

// The client area; the button bar takes the bottom 65 pixels and the picture the remaining 258.
constexpr int kClientWidth = 439;
constexpr int kClientHeight = 323;
constexpr int kBarHeight = 65;

QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* hint,
                    bool enabled) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setEnabled(enabled);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    BuildControls();
    FormCreate();
}

void TMainForm::BuildControls() {
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Fixed to match the absolute geometry that every control below is placed in.
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    setFont(font);

    Image1 = new PictureBox(PictureBox::Fit::Stretch, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kClientWidth, kClientHeight - kBarHeight);
    Image1->setToolTip(QStringLiteral("Vantrel DCC train control"));
    // Drawn at the box's own size, 439 by 258.
    Image1->setPicture(StartPicture(Image1->size()));

    pnButtons = new QFrame(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setGeometry(0, kClientHeight - kBarHeight, kClientWidth, kBarHeight);
    pnButtons->setAutoFillBackground(true);
    QPalette bar = pnButtons->palette();
    bar.setColor(QPalette::Window, Qt::black);
    pnButtons->setPalette(bar);

    btnConfiguration = button(pnButtons, "btnConfiguration", "Configuration",
                              "Select Serial Port or WIFI for Zorvel Connection & Options", true);
    btnOperational = button(pnButtons, "btnOperational", "Track Control",
                            "Run trains and control points", false);
    btnServiceMode =
        button(pnButtons, "btnServiceMode", "Service Mode", "Program decoder CV values", false);
    btnTimeTable =
        button(pnButtons, "btnTimeTable", "Time Table", "Run Trains Using Time Table", false);
    btnCheckUpdates = button(pnButtons, "btnCheckUpdates", "Check Updates",
                             "Check Internet For Software Updates", true);
    btnExit = button(pnButtons, "btnExit", "Exit Zorvel", "Exit DCC Controller Software", true);

    // Two rows of three; the logo takes the right end of the bar.
    constexpr int width = 118, height = 25, left = 8, gap = 6, top = 6;
    QPushButton* const rows[2][3] = {{btnConfiguration, btnOperational, btnCheckUpdates},
                                     {btnServiceMode, btnTimeTable, btnExit}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c]->setGeometry(left + c * (width + gap), top + r * (height + 3), width,
                                    height);

    Image2 = new PictureBox(PictureBox::Fit::CenterProportional, pnButtons);
    Image2->setObjectName(QStringLiteral("Image2"));
    // A 51-pixel square 7 pixels from the right edge, centred vertically at (65 - 51) / 2 = 7; the
    // logo is drawn at 102 pixels, twice the box's side.
    Image2->setGeometry(kClientWidth - 51 - 7, (kBarHeight - 51) / 2, 51, 51);
    Image2->setToolTip(QStringLiteral("Double click to show the communications log"));
    Image2->setPicture(LogoPicture(102));

    connect(btnConfiguration, &QPushButton::clicked, this, &TMainForm::btnConfigurationClick);
    connect(btnOperational, &QPushButton::clicked, this, &TMainForm::btnOperationalClick);
    connect(btnServiceMode, &QPushButton::clicked, this, &TMainForm::btnServiceModeClick);
    connect(btnTimeTable, &QPushButton::clicked, this, &TMainForm::btnTimeTableClick);
    connect(btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
    connect(btnCheckUpdates, &QPushButton::clicked, this, &TMainForm::btnCheckUpdatesClick);
    connect(Image2, &PictureBox::doubleClicked, this, &TMainForm::Image2DblClick);
}

void TMainForm::FormCreate() {
    // The title carries the program version with one decimal.
    setWindowTitle(QStringLiteral("Zorvel ") + FormatFixed(double(ProgramVersion), 1));
    // Centres the window on the primary screen's available area; with no screen the position stays
    // as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::btnConfigurationClick() {
    // The mode buttons change only when the dialog is accepted; accepting it with ControllerReady
    // false disables all three again, while cancelling leaves them as they were.
    if (ComPortForm->exec() != QDialog::Accepted)
        return;
    btnServiceMode->setEnabled(ComPortForm->ControllerReady);
    btnOperational->setEnabled(ComPortForm->ControllerReady);
    btnTimeTable->setEnabled(ComPortForm->ControllerReady);
}

void TMainForm::btnOperationalClick() {
    // exec blocks until the mode window closes, and only then is the controller returned to idle.
    TrackForm->exec();
    LeaveMode();
}

void TMainForm::btnServiceModeClick() {
    // Switched on only while the service-mode window is open, and off after the idle commands have
    // been sent.
    ComPortForm->SetOverloadCurrent(true);
    ServiceModeForm->exec();
    LeaveMode();
    ComPortForm->SetOverloadCurrent(false);
}

void TMainForm::btnTimeTableClick() {
    TimeTableForm->exec();
    LeaveMode();
}

void TMainForm::btnExitClick() {
    // The start window is the last window, so closing it quits through the lastWindowClosed
    // connection made in main.
    close();
}

void TMainForm::Image2DblClick() {
    // Show, raise and activate together bring an already open log window to the front as well as
    // opening a hidden one.
    CommDiagForm->show();
    CommDiagForm->raise();
    CommDiagForm->activateWindow();
}

void LeaveMode() {
    ComPortForm->Send(Cmd::Idle());
    ComPortForm->Send(Cmd::Idle());
}
