/*
 * Implements an engine cab window: a vertical speed slider with up, down and stop buttons, and a
 * scrollable column of function buttons with a context menu for editing them. The window sends
 * nothing itself. Every command goes through the OnSendCommand callback with the window's Address,
 * while OnModified, OnSpaceBar and OnClosed report edits, the space bar and closing. A repeating
 * timer compares the slider position with the last position the callback took, kept in
 * Timer1->Tag, sends the speed command on a difference and switches off timed function buttons.
 * Each function button's Tag indexes its TFuncBtnInfo in FuncBtnInfos, and removal only hides a
 * button, so these indices stay valid. An application-wide event filter handles the space bar and
 * tracks the button under the mouse, which is the button the menu's submenus act on.
 */
#include "track/eng_form.h"

#include "common/clock.h"
#include "common/controls.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/qt_dialogs.h"
#include "link/commands.h"
#include "track/eng_cab.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>

namespace {

// The pitch leaves a 2 px gap between stacked buttons.
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 32;
constexpr int kButtonPitch = 34;

// Holding any of these makes a space press an ordinary key; other modifiers, such as the keypad
// flag, are ignored.
constexpr Qt::KeyboardModifiers kShiftState =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The caption is the function name sent in function button commands, so changing the caption from
// the menu changes which function the button drives.
QByteArray CaptionOf(const QAbstractButton* button) {
    return button->text().toLatin1();
}

void ScaleFont(QWidget* widget, int m, int d) {
    QFont font = widget->font();
    // A font may be sized in pixels or in points. Pixel sizes are rounded by MulDiv and kept at
    // least 1; point sizes scale as floating point.
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, MulDiv(font.pixelSize(), m, d)));
    else
        font.setPointSizeF(font.pointSizeF() * m / d);
    widget->setFont(font);
}

void ScaleGeometry(QWidget* widget, int m, int d) {
    const QRect r = widget->geometry();
    // Each value is rounded separately. For example, x = 3 at 105/100 stays 3.
    widget->setGeometry(MulDiv(r.x(), m, d), MulDiv(r.y(), m, d), MulDiv(r.width(), m, d),
                        MulDiv(r.height(), m, d));
}

} // namespace

TFuncButton::TFuncButton(QWidget* parent) : QToolButton(parent) {
    // Function buttons never take focus, so clicking one leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(24, 24));
}

void TFuncButton::setColor(quint32 color) {
    // Repaints only on a real change. Elsewhere in the window, clLime marks a function as on and
    // clSilver as off.
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void TFuncButton::paintEvent(QPaintEvent*) {
    // Drawn here so that the colour shows in every style: flat, the caption
    // with the icon right of it.
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, ToQColor(color_));
    // The border is darker while the button is held down.
    painter.setPen(isDown() ? QColor(64, 64, 64) : QColor(128, 128, 128));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    QRect content = r.adjusted(3, 1, -3, -1);
    if (!icon().isNull()) {
        const QSize size = iconSize().boundedTo(content.size());
        // The icon is anchored to the right of the padded area and centred vertically; the caption
        // is then centred in the space left of it.
        const QRect iconRect(content.right() - size.width() + 1,
                             content.top() + (content.height() - size.height()) / 2, size.width(),
                             size.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        content.setRight(iconRect.left() - 2);
    }
    painter.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(128, 128, 128));
    painter.drawText(content, Qt::AlignCenter, text());
}

TSpeedButton::TSpeedButton(QWidget* parent, const char* name, const char* hint)
    : QToolButton(parent) {
    setObjectName(QLatin1String(name));
    setToolTip(QLatin1String(hint));
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
}

void TSpeedButton::mousePressEvent(QMouseEvent* event) {
    // Emitted before the base handling, so the stop acts on the press rather than on the release
    // that emits clicked.
    Q_EMIT mouseDown();
    QToolButton::mousePressEvent(event);
}

TEngineForm::TEngineForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("EngineForm"));
    BuildControls();
    BuildMenus();
    // A tool window that stays on top and has only a close button.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    // Every new window starts with one latched button "F0".
    AddFuncButton(0, -1);
    move(732, 300);
    // The filter sees events of every widget in the application; the destructor removes it again.
    InstallApplicationFilter(this);
}

TEngineForm::~TEngineForm() {
    qApp->removeEventFilter(this);
}

void TEngineForm::BuildControls() {
    pnSpeed = new QWidget(this);
    pnSpeed->setObjectName(QStringLiteral("pnSpeed"));
    sbSpeedUp = new TSpeedButton(pnSpeed, "sbSpeedUp", "Increase Speed");
    sbSlowDown = new TSpeedButton(pnSpeed, "sbSlowDown", "Decrease Speed");
    sbStop = new TSpeedButton(pnSpeed, "sbStop", "Stop Engine");
    sbSpeedUp->setIcon(SpeedButtonIcon(SpeedGlyph::Up));
    sbSlowDown->setIcon(SpeedButtonIcon(SpeedGlyph::Down));
    sbStop->setIcon(SpeedButtonIcon(SpeedGlyph::Stop));
    // Up, down and stop are stacked from the top of the speed panel.
    const int tops[] = {3, 30, 58};
    int i = 0;
    for (TSpeedButton* b : {sbSpeedUp, sbSlowDown, sbStop}) {
        b->setGeometry(3, tops[i++], 26, 26);
        b->setIconSize(QSize(18, 18));
    }
    // Stop is enabled only while the slider is off zero; ApplyEngineStatus and Timer1Timer keep it
    // that way.
    sbStop->setEnabled(false);

    tbSpeed = new QSlider(Qt::Vertical, this);
    tbSpeed->setObjectName(QStringLiteral("tbSpeed"));
    // The minimum stands at the top, so the upper half is forward, and the Up
    // arrow moves the thumb up.
    tbSpeed->setInvertedAppearance(true);
    tbSpeed->setInvertedControls(true);
    // Twenty-eight steps each way, with zero in the middle meaning stop.
    tbSpeed->setRange(-kCabMaxStep, kCabMaxStep);
    tbSpeed->setValue(0);
    tbSpeed->setTickInterval(2);
    tbSpeed->setTickPosition(QSlider::TicksBothSides);
    // A page step of 1 makes clicks on the groove move one step, like the arrow keys.
    tbSpeed->setPageStep(1);
    tbSpeed->setSingleStep(1);

    sbFuncButtons = new QScrollArea(this);
    sbFuncButtons->setObjectName(QStringLiteral("sbFuncButtons"));
    sbFuncButtons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not resize the box. AddFuncButton, sbFuncButtonsResize and ScaleBy set
    // its size, so a scroll bar appears once the buttons outgrow the viewport.
    sbFuncButtons->setWidgetResizable(false);
    sbFuncButtons->setFrameShape(QFrame::NoFrame);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("sbFuncButtonsContent"));
    box->setAutoFillBackground(true);
    QPalette white = box->palette();
    white.setColor(QPalette::Window, Qt::white);
    box->setPalette(white);
    sbFuncButtons->viewport()->setPalette(white);
    sbFuncButtons->viewport()->setAutoFillBackground(true);
    sbFuncButtons->setWidget(box);
    // The box's own enter and move events reach eventFilter through the
    // application.
    box->setMouseTracking(true);
    sbFuncButtons->viewport()->setMouseTracking(true);

    // The speed panel and the slider are 32 px wide each, and the rest goes to the buttons;
    // AlignControls keeps this split on every resize.
    pnSpeed->setGeometry(0, 0, 32, 143);
    tbSpeed->setGeometry(32, 0, 32, 143);
    sbFuncButtons->setGeometry(64, 0, 67, 143);
    resize(131, 143);

    // Timer1 drives Timer1Timer, and its Tag holds the last slider position the callback took.
    Timer1 = new TTimer(this, 100);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(Timer1, &QTimer::timeout, this, &TEngineForm::Timer1Timer);
    connect(sbSpeedUp, &QToolButton::clicked, this, &TEngineForm::sbSpeedUpClick);
    connect(sbSlowDown, &QToolButton::clicked, this, &TEngineForm::sbSlowDownClick);
    connect(sbStop, &TSpeedButton::mouseDown, this, &TEngineForm::sbStopMouseDown);
    // Slider input is refused under the same condition as the arrow and stop buttons; the watcher
    // restacks the buttons whenever the scroll area changes size.
    new SliderInputGuard(tbSpeed, [this] { return Refused(); });
    new ResizeWatcher(sbFuncButtons, [this] { sbFuncButtonsResize(); });
}

void TEngineForm::BuildMenus() {
    pumuEngForm = new QMenu(this);
    pumuEngForm->setObjectName(QStringLiteral("pumuEngForm"));
    const auto item = [](QMenu* menu, const char* name, const QString& caption) {
        auto* it = new TMenuItem(name, caption, menu);
        menu->addAction(it);
        return it;
    };
    // The button submenus start disabled; FuncBtnEnter enables them while the mouse is over a
    // function button.
    const auto submenu = [this](const char* name, const char* caption) {
        QMenu* sub = pumuEngForm->addMenu(QLatin1String(caption));
        sub->setObjectName(QLatin1String(name));
        sub->menuAction()->setObjectName(QLatin1String(name));
        sub->menuAction()->setEnabled(false);
        return sub;
    };
    pumoAddFunctionButton =
        item(pumuEngForm, "pumoAddFunctionButton", QStringLiteral("Add Function Button"));
    pumoRemoveFunctionButton =
        item(pumuEngForm, "pumoRemoveFunctionButton", QStringLiteral("Remove Function Button"));
    pumoChangeWindowTitle =
        item(pumuEngForm, "pumoChangeWindowTitle", QStringLiteral("Change Window Title"));
    pumoChangeEngineAddress =
        item(pumuEngForm, "pumoChangeEngineAddress", QStringLiteral("Change Engine Address"));
    pumoLargerForm = item(pumuEngForm, "pumoLargerForm", QStringLiteral("Increase Window Size"));
    MenuItem2 = item(pumuEngForm, "MenuItem2", QStringLiteral("Decrease Window Size"));

    pumoFuncBtnValues = submenu("pumoFuncBtnValues", "Change Button Function");
    // Item n has caption "Fn" and Tag n; choosing it copies the caption onto the current button.
    for (int n = 0; n < int(FunctionItems.size()); ++n) {
        const QByteArray name = "pumoFuncBtnValue" + QByteArray::number(n);
        TMenuItem* it =
            item(pumoFuncBtnValues, name.constData(), QStringLiteral("F") + QString::number(n));
        it->Tag = n;
        FunctionItems[size_t(n)] = it;
        connect(it, &QAction::triggered, this, [this, it] { ChangeFuncBtnValue(it); });
    }

    pumoFuncBtnIcons = submenu("pumoFuncBtnIcons", "Change Button Icon");
    static const char* const iconNames[] = {"pumoHorn",  "pumoSiren",  "pumoLight", "pumoWhistle",
                                            "pumoSteam", "pumoDiesel", "pumoLamp"};
    static const char* const iconCaptions[] = {"Horn",  "Siren",  "Light", "Whistle",
                                               "Steam", "Diesel", "Lamp"};
    // The Tag is the icon index stored as the button's ImageIndex.
    for (int n = 0; n < int(IconItems.size()); ++n) {
        TMenuItem* it =
            item(pumoFuncBtnIcons, iconNames[n], QLatin1String(iconCaptions[size_t(n)]));
        it->Tag = n;
        it->setIcon(EngineIcon(n));
        it->setIconVisibleInMenu(true);
        IconItems[size_t(n)] = it;
        connect(it, &QAction::triggered, this, [this, it] { ChangeFuncBtnIcon(it); });
    }

    pumuFunctionButtonTime = submenu("pumuFunctionButtonTime", "Function Button Time");
    struct Duration {
        const char* name;
        const char* caption;
        int ms;
    };
    static const Duration durations[] = {{"pumoAlwaysOnOrOff", "Always On Or Off", 0},
                                         {"pumoHalfSecondOn", "Half Second On", 500},
                                         {"pumoOneSecondOn", "One Second On", 1000},
                                         {"pumoTwoSecondsOn", "Two Seconds On", 2000},
                                         {"pumoFiveSecondsOn", "Five Seconds On", 5000}};
    for (size_t n = 0; n < DurationItems.size(); ++n) {
        TMenuItem* it =
            item(pumuFunctionButtonTime, durations[n].name, QLatin1String(durations[n].caption));
        // The Tag holds the on time in ms, where 0 means the button latches.
        it->Tag = durations[n].ms;
        it->setCheckable(true);
        DurationItems[n] = it;
        connect(it, &QAction::triggered, this, [this, it](bool checked) {
            // The marks follow the button the mouse enters, not the click.
            it->setChecked(!checked);
            pumoDurationClick(it);
        });
    }
    // The first item is marked to match the latched button every window starts with.
    pumoAlwaysOnOrOff = DurationItems[0];
    pumoAlwaysOnOrOff->setChecked(true);

    connect(pumoAddFunctionButton, &QAction::triggered, this,
            &TEngineForm::pumoAddFunctionButtonClick);
    connect(pumoRemoveFunctionButton, &QAction::triggered, this,
            &TEngineForm::pumoRemoveFunctionButtonClick);
    connect(pumoChangeWindowTitle, &QAction::triggered, this,
            &TEngineForm::pumoChangeWindowTitleClick);
    connect(pumoChangeEngineAddress, &QAction::triggered, this,
            &TEngineForm::pumoChangeEngineAddressClick);
    connect(pumoLargerForm, &QAction::triggered, this, &TEngineForm::pumoLargerFormClick);
    connect(MenuItem2, &QAction::triggered, this, &TEngineForm::MenuItem2Click);
}

QWidget* TEngineForm::FuncButtonBox() const {
    return sbFuncButtons->widget();
}

// Children come in creation order, hidden buttons included.
QList<TFuncButton*> TEngineForm::FuncButtons() const {
    QList<TFuncButton*> buttons;
    for (QObject* child : FuncButtonBox()->children())
        if (auto* b = qobject_cast<TFuncButton*>(child))
            buttons.append(b);
    return buttons;
}

TFuncButton* TEngineForm::AddFuncButton(int OnDuration, int ImageIndex) {
    QWidget* box = FuncButtonBox();
    auto* button = new TFuncButton(box);
    // The new button is already a child, so n counts it: the first button gets name suffix 1 and y
    // 2, the second y 36.
    const int n = int(FuncButtons().size());
    button->setObjectName(QStringLiteral("FuncButton") + QString::number(n));
    button->setGeometry(0, 2 + kButtonPitch * (n - 1), kButtonWidth, kButtonHeight);
    button->setText(QStringLiteral("F0"));
    button->setToolTip(QString());
    connect(button, &QToolButton::clicked, this, [this, button] { FuncBtnClick(button); });
    auto info = std::make_unique<TFuncBtnInfo>();
    info->OnDuration = OnDuration;
    info->ImageIndex = ImageIndex;
    info->Button = button;
    // Every handler finds the button's info through this index into FuncBtnInfos.
    button->Tag = int(FuncBtnInfos.size());
    FuncBtnInfos.push_back(std::move(info));
    // The box grows to hold the new button plus a 2 px margin and never shrinks here.
    if (box->height() < button->y() + button->height() + 2 || box->width() < button->width())
        box->resize(qMax(box->width(), button->x() + button->width()),
                    button->y() + button->height() + 2);
    button->show();
    return button;
}

void TEngineForm::sbFuncButtonsResize() {
    // Restacks the visible buttons from y 2 with 2 px gaps, closing the gaps hidden buttons leave.
    // The box stays at least as wide as the viewport so the white fills it.
    int y = 2;
    int right = 0;
    for (TFuncButton* b : FuncButtons()) {
        if (b->isHidden())
            continue;
        b->move(b->x(), y);
        y += b->height() + 2;
        right = qMax(right, b->x() + b->width());
    }
    FuncButtonBox()->resize(qMax(right, sbFuncButtons->viewport()->width()), y);
}

// The speed panel and slider keep their widths and take the full height; the scroll area gets the
// remaining width, never negative.
void TEngineForm::AlignControls() {
    const int h = height();
    pnSpeed->setGeometry(0, 0, pnSpeed->width(), h);
    tbSpeed->setGeometry(pnSpeed->width(), 0, tbSpeed->width(), h);
    const int left = pnSpeed->width() + tbSpeed->width();
    sbFuncButtons->setGeometry(left, 0, qMax(0, width() - left), h);
}

void TEngineForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    AlignControls();
}

void TEngineForm::ScaleBy(int m, int d) {
    // Geometry is scaled for each control, but the font only where a control set its own; the
    // others inherit the form's scaled font.
    QList<QWidget*> controls{pnSpeed, sbSpeedUp, sbSlowDown, sbStop, tbSpeed, sbFuncButtons};
    for (TFuncButton* b : FuncButtons())
        controls.append(b);
    for (QWidget* w : controls) {
        ScaleGeometry(w, m, d);
        if (w->testAttribute(Qt::WA_SetFont))
            ScaleFont(w, m, d);
        if (auto* tool = qobject_cast<QToolButton*>(w))
            tool->setIconSize(QSize(MulDiv(tool->iconSize().width(), m, d),
                                    MulDiv(tool->iconSize().height(), m, d)));
    }
    ScaleFont(this, m, d);
    // Resizing triggers resizeEvent, which lets AlignControls refit the heights to the new form
    // size.
    resize(MulDiv(width(), m, d), MulDiv(height(), m, d));
    int bottom = 0;
    for (TFuncButton* b : FuncButtons())
        bottom = qMax(bottom, b->y() + b->height() + 2);
    FuncButtonBox()->resize(qMax(FuncButtonBox()->width(), sbFuncButtons->viewport()->width()),
                            qMax(bottom, FuncButtonBox()->height()));
}

void TEngineForm::ApplyEngineStatus(const QList<QByteArray>& Fields) {
    // A malformed reply changes nothing. The new position is not marked as taken, so the next tick
    // compares it with Timer1->Tag like any other move.
    const std::optional<int> position = CabStatusPosition(Fields);
    if (!position)
        return;
    tbSpeed->setValue(*position);
    sbStop->setEnabled(*position != 0);
}

void TEngineForm::ResetFunctionButtons() {
    // Resets only the display and the off times; no command is sent.
    for (const std::unique_ptr<TFuncBtnInfo>& info : FuncBtnInfos) {
        info->Button->setColor(clSilver);
        info->OffTime = 0;
    }
}

void TEngineForm::Timer1Timer() {
    // OnSendCommand may close the window. The guard, checked after the speed send, tells whether
    // the window still exists.
    const QPointer<TEngineForm> self(this);
    const qint64 now = MonotonicMs();
    for (size_t i = 0; i < FuncBtnInfos.size(); ++i) {
        TFuncBtnInfo& info = *FuncBtnInfos[i];
        TFuncButton* b = info.Button;
        // Only a lit, timed button whose off time has passed is switched off; an OffTime of 0
        // counts as passed.
        if (b->isHidden() || b->Color() != clLime || info.OnDuration <= 0 || info.OffTime > now)
            continue;
        if (OnSendCommand &&
            OnSendCommand(Address, Cmd::FunctionButton(CaptionOf(b), false), false))
            b->setColor(clSilver);
    }
    const int position = tbSpeed->value();
    // Nothing is sent while the slider sits at the last position taken.
    if (position == Timer1->Tag)
        return;
    // The timer is stopped during the send, so a callback that processes events gets no nested
    // tick.
    Timer1->stop();
    const CabSpeedCommand command = CabSpeedCommandFor(position, LastDirection);
    const bool taken = OnSendCommand && OnSendCommand(Address, command.text, command.force);
    if (!self)
        return;
    // A command the track window did not take goes out again on the next tick.
    if (taken) {
        Timer1->Tag = position;
        LastDirection = command.direction;
    }
    // The stop button follows the slider even when the command was not taken.
    sbStop->setEnabled(position != 0);
    // Not while parked or closing, which stopped the timer during the wait.
    if (!closed_ && isVisible())
        Timer1->start();
}

void TEngineForm::sbSpeedUpClick() {
    // A lower position means faster forward, so Up subtracts one; in reverse, the same step slows
    // the engine.
    if (!Refused())
        tbSpeed->setValue(tbSpeed->value() - 1);
}

void TEngineForm::sbSlowDownClick() {
    if (!Refused())
        tbSpeed->setValue(tbSpeed->value() + 1);
}

void TEngineForm::sbStopMouseDown() {
    if (!Refused())
        tbSpeed->setValue(0);
}

// Ignored when the Tag does not index an info or input is refused.
void TEngineForm::FuncBtnClick(TFuncButton* Sender) {
    if (Sender->Tag < 0 || size_t(Sender->Tag) >= FuncBtnInfos.size() || Refused())
        return;
    TFuncBtnInfo& info = *FuncBtnInfos[size_t(Sender->Tag)];
    const QPointer<TEngineForm> self(this);
    // Lime means on, so each click toggles the function.
    const bool on = Sender->Color() != clLime;
    if (OnSendCommand)
        OnSendCommand(Address, Cmd::FunctionButton(CaptionOf(Sender), on), true);
    if (!self)
        return;
    Sender->setColor(on ? clLime : clSilver);
    // For example, with OnDuration 1000 the off time is one second from now, and the first tick
    // after that sends the off command.
    if (on && info.OnDuration > 0)
        info.OffTime = MonotonicMs() + info.OnDuration;
}

void TEngineForm::FuncBtnEnter(TFuncButton* Sender) {
    // CurrentFuncButton is the button the submenu handlers change, and it is set only here.
    CurrentFuncButton = Sender;
    for (QMenu* sub : {pumoFuncBtnValues, pumoFuncBtnIcons, pumuFunctionButtonTime})
        sub->menuAction()->setEnabled(true);
    const int onDuration = FuncBtnInfos[size_t(Sender->Tag)]->OnDuration;
    // The marks show the entered button's time, which is why the triggered handler undoes the
    // checkbox's own toggle.
    for (TMenuItem* it : DurationItems)
        it->setChecked(it->Tag == onDuration);
}

void TEngineForm::sbFuncButtonsMouseEnter() {
    // Leaving the buttons disables the submenus, and the handlers then do nothing without a
    // current button.
    CurrentFuncButton = nullptr;
    for (QMenu* sub : {pumoFuncBtnValues, pumoFuncBtnIcons, pumuFunctionButtonTime})
        sub->menuAction()->setEnabled(false);
}

void TEngineForm::ChangeFuncBtnValue(TMenuItem* Sender) {
    // The same caption means no change and no OnModified.
    if (!CurrentFuncButton || CurrentFuncButton->text() == Sender->text())
        return;
    CurrentFuncButton->setText(Sender->text());
    if (OnModified)
        OnModified(Sender);
}

void TEngineForm::ChangeFuncBtnIcon(TMenuItem* Sender) {
    if (!CurrentFuncButton)
        return;
    TFuncBtnInfo& info = *FuncBtnInfos[size_t(CurrentFuncButton->Tag)];
    if (info.ImageIndex == Sender->Tag)
        return;
    info.ImageIndex = Sender->Tag;
    // The icon is copied from the menu item, and the tooltip names it.
    CurrentFuncButton->setIcon(QIcon(Sender->icon()));
    CurrentFuncButton->setToolTip(Sender->text());
    if (OnModified)
        OnModified(Sender);
}

void TEngineForm::pumoDurationClick(TMenuItem* Sender) {
    if (!CurrentFuncButton)
        return;
    TFuncBtnInfo& info = *FuncBtnInfos[size_t(CurrentFuncButton->Tag)];
    if (info.OnDuration == Sender->Tag)
        return;
    // An OffTime already set stays as it is; the new time is used from the next switch-on.
    info.OnDuration = Sender->Tag;
    if (OnModified)
        OnModified(Sender);
}

void TEngineForm::pumoAddFunctionButtonClick() {
    AddFuncButton(0, -1);
}

void TEngineForm::pumoRemoveFunctionButtonClick() {
    if (!CurrentFuncButton)
        return;
    // The button is hidden, not deleted, so Tag indices stay valid. Hidden buttons are skipped by
    // the timer and the layout, and they are not saved.
    CurrentFuncButton->hide();
    // Clears the current button and disables the submenus, then closes the gap in the column.
    sbFuncButtonsMouseEnter();
    sbFuncButtonsResize();
}

void TEngineForm::pumoChangeWindowTitleClick() {
    QString title = windowTitle();
    if (InputQuery(QStringLiteral("Window Title"), QStringLiteral("Enter new title :"), title))
        setWindowTitle(title);
}

void TEngineForm::pumoChangeEngineAddressClick() {
    QString text = QString::number(Address);
    // The title follows the address only when it showed the old address.
    const bool captionIsAddress = windowTitle() == text;
    if (!InputQuery(QStringLiteral("New Engine Address"),
                    QStringLiteral("Enter address 1..") + QString::number(MaxAddress) +
                        QStringLiteral(" :"),
                    text))
        return;
    // Anything outside ReadEngineAddress's range shows an error and leaves the address unchanged.
    const std::optional<int> address = ReadEngineAddress(text);
    if (!address) {
        MessageDlg(QStringLiteral("Invalid engine address: ") + text, MsgType::Error, mbOK);
        return;
    }
    Address = quint16(*address);
    if (captionIsAddress)
        setWindowTitle(text);
}

void TEngineForm::pumoLargerFormClick() {
    // The scale accumulates, so growing and then shrinking gives 1.05 * 0.95 = 0.9975, not 1; the
    // widgets go through the same steps.
    WindowScale = WindowScale * 1.05;
    ScaleBy(105, 100);
}

void TEngineForm::MenuItem2Click() {
    WindowScale = WindowScale * 0.95;
    ScaleBy(95, 100);
}

bool TEngineForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    // Only an unmodified space is handled, and returning true consumes the press.
    if (Key != Qt::Key_Space || (Shift & kShiftState) != Qt::NoModifier)
        return false;
    if (OnSpaceBar)
        OnSpaceBar(this);
    return true;
}

bool TEngineForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Events of widgets in other windows, including other engine windows, pass through
        // untouched.
        if (!widget || widget->window() != this)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress)
            return FormKeyDown(key->key(), key->modifiers());
        // The release of a consumed space must not click anything either.
        return key->key() == Qt::Key_Space && (key->modifiers() & kShiftState) == Qt::NoModifier;
    }
    case QEvent::Enter:
        // Entering a function button makes it current; entering the bare box or viewport clears
        // the current button.
        if (auto* b = qobject_cast<TFuncButton*>(watched); b && b->parent() == FuncButtonBox())
            FuncBtnEnter(b);
        else if (watched == FuncButtonBox() || watched == sbFuncButtons->viewport())
            sbFuncButtonsMouseEnter();
        break;
    case QEvent::MouseMove:
        // Moving off a button onto the box itself enters the box.
        if (CurrentFuncButton &&
            (watched == FuncButtonBox() || watched == sbFuncButtons->viewport()))
            sbFuncButtonsMouseEnter();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TEngineForm::contextMenuEvent(QContextMenuEvent* event) {
    // The submenu states come from the last Enter event, so they are already set when the menu
    // opens.
    pumuEngForm->popup(event->globalPos());
    event->accept();
}

void TEngineForm::SaveToIni(IniFile& Ini, int Index) const {
    // Each window has its own section by index; buttons are numbered from 1 over the visible ones
    // only, and their count goes under "Buttons".
    const QString section = QStringLiteral("Engine_Window_") + QString::number(Index);
    Ini.WriteInteger(section, QStringLiteral("Address"), Address);
    // The parked position is saved, not the current one.
    Ini.WriteInteger(section, QStringLiteral("Top"), ParkedTop);
    Ini.WriteInteger(section, QStringLiteral("Left"), ParkedLeft);
    Ini.WriteString(section, QStringLiteral("Title"), windowTitle());
    Ini.WriteString(section, QStringLiteral("WindowScale"), WindowScaleText(WindowScale));
    int n = 0;
    for (TFuncButton* b : FuncButtons()) {
        if (b->isHidden())
            continue;
        ++n;
        const TFuncBtnInfo& info = *FuncBtnInfos[size_t(b->Tag)];
        const QString key = QStringLiteral("Button_") + QString::number(n);
        Ini.WriteInteger(section, key + QStringLiteral("_Image_Index"), info.ImageIndex);
        Ini.WriteString(section, key + QStringLiteral("_Caption"), b->text());
        Ini.WriteInteger(section, key + QStringLiteral("_On_Duration"), info.OnDuration);
    }
    Ini.WriteInteger(section, QStringLiteral("Buttons"), n);
}

void TEngineForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first non-spontaneous show starts the timer and queries the status; later shows and
    // window-system shows do nothing.
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
}

void TEngineForm::closeEvent(QCloseEvent* event) {
    // Runs once, even if close arrives again.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
}

void TEngineForm::FormShow() {
    Timer1->start();
    // The status query is forced.
    if (OnSendCommand)
        OnSendCommand(Address, Cmd::EngineStatusQuery(), true);
}

void TEngineForm::FormClose() {
    Timer1->stop();
    // deleteLater defers the deletion to the event loop, so OnClosed still receives a live window.
    deleteLater();
    if (OnClosed)
        OnClosed(this);
}
