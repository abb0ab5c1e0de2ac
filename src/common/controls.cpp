/*
 * Implements the shared small widgets and event filters. The resize watcher and the slider guard
 * are QObject children of the widget they filter, so they are destroyed with it. A list of leading
 * application filters is put back in front each time another filter is installed. The panel paints
 * itself and turns a left press followed by a left release inside it into clicked. It emits
 * mouseDown on every press.
 */
#include "common/controls.h"

#include "common/qt_dialogs.h"

#include <QAbstractSlider>
#include <QColor>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

ResizeWatcher::ResizeWatcher(QWidget* watched, std::function<void()> onResize)
    : QObject(watched), onResize_(std::move(onResize)) {
    watched->installEventFilter(this);
}

bool ResizeWatcher::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Resize)
        onResize_();
    // Returns false so that the resize still reaches the widget; the watcher only observes it.
    return false;
}

SliderInputGuard::SliderInputGuard(QAbstractSlider* slider, std::function<bool()> refuse)
    : QObject(slider), slider_(slider), refuse_(std::move(refuse)) {
    slider->installEventFilter(this);
}

bool SliderInputGuard::eventFilter(QObject*, QEvent* event) {
    bool moves = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Only left and middle presses count as moving the slider, and any other button passes
        // through untouched.
        moves =
            (static_cast<QMouseEvent*>(event)->button() & (Qt::LeftButton | Qt::MiddleButton)) != 0;
        break;
    case QEvent::MouseMove:
        // A drag begun before the link failed must not go on.
        moves = slider_->isSliderDown() &&
                (static_cast<QMouseEvent*>(event)->buttons() & (Qt::LeftButton | Qt::MiddleButton));
        break;
    case QEvent::Wheel:
        moves = true;
        break;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            moves = true;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Refused at the press, before the slider starts a drag or a repeating
    // step that a message box would leave without its release; a drag
    // refused midway is ended here for the same reason.
    if (moves && slider_->isEnabled() && refuse_()) {
        if (slider_->isSliderDown()) {
            // The handle is reset to the committed value before the drag ends, so ending the drag
            // does not commit the position it reached.
            slider_->setSliderPosition(slider_->value());
            slider_->setSliderDown(false);
        }
        // Returning true swallows the event, so the slider never sees the press, the step or the
        // wheel turn.
        return true;
    }
    return false;
}

namespace {

QList<QPointer<QObject>>& LeadingFilters() {
    // Guarded pointers turn null when a filter is destroyed instead of dangling; the loop below
    // skips nulls and each new leading filter prunes them.
    static QList<QPointer<QObject>> filters;
    return filters;
}

} // namespace

void InstallLeadingApplicationFilter(QObject* filter) {
    LeadingFilters().removeAll(nullptr);
    LeadingFilters().append(filter);
    QCoreApplication::instance()->installEventFilter(filter);
}

// Each call reinstalls every live leading filter after the new one, in list order, so the leading
// filter added last sees events first and the new filter comes behind all of them.
void InstallApplicationFilter(QObject* filter) {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(filter);
    // Installing a filter again moves it to the front.
    for (const QPointer<QObject>& leading : LeadingFilters())
        if (leading)
            app->installEventFilter(leading);
}

TTimer::TTimer(QObject* parent, int interval) : QTimer(parent) {
    setInterval(interval);
    // Queued commands go out on the next tick; a coarse timer may fire late
    // by a share of the interval on top of what the machine adds.
    setTimerType(Qt::PreciseTimer);
}

TMenuItem::TMenuItem(const char* name, const QString& caption, QObject* parent)
    : QAction(caption, parent) {
    setObjectName(QLatin1String(name));
}

TPanel::TPanel(QWidget* parent, const char* name, const QString& caption, quint32 color)
    : QWidget(parent), color_(color), caption_(caption) {
    setObjectName(QLatin1String(name));
}

void TPanel::setColor(quint32 color) {
    // An equal colour returns early, so no repaint is scheduled.
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void TPanel::setCaption(const QString& caption) {
    if (caption_ == caption)
        return;
    caption_ = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    // The stored $00BBGGRR value becomes a QColor only here, at paint time.
    painter.fillRect(r, ToQColor(color_));
    // A one-pixel raised bevel.
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(128, 128, 128));
    painter.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignCenter, caption_);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    // Records whether the left button started the press; mouseDown fires for any button.
    pressed_ = event->button() == Qt::LeftButton;
    Q_EMIT mouseDown();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press, a left release and the pointer still inside, so releasing after
    // dragging off the panel emits nothing.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared on every release, so a later release with no press before it cannot count as a
    // click.
    pressed_ = false;
    if (click)
        Q_EMIT clicked();
}

TTagButton::TTagButton(QWidget* parent, const char* name, const QString& caption)
    : QPushButton(caption, parent) {
    setObjectName(QLatin1String(name));
    // With autoDefault off, the button does not become the dialog's default button just because it
    // has focus.
    setAutoDefault(false);
}

void TTagButton::mousePressEvent(QMouseEvent* event) {
    // Emitted before the base handler runs, so listeners hear of the press before the button
    // reacts to it.
    Q_EMIT mouseDown();
    QPushButton::mousePressEvent(event);
}

TUpDown::TUpDown(QWidget* parent, const char* name)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    setObjectName(QLatin1String(name));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRaise(false);
        // The arrow buttons take no focus; the TUpDown itself holds the keyboard focus.
        b->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::StrongFocus);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void TUpDown::setPosition(int position) {
    // Clamps into [Min, Max], and when Max is below Min the range collapses to Min: with Min 1 and
    // Max 100, 101 gives 100; with Min 5 and Max 3, any value gives 5.
    position_ = qBound(Min, position, qMax(Min, Max));
}

void TUpDown::step(int by) {
    setPosition(position_ + by);
    // Emitted after setPosition, so a handler that reads position() sees the clamped value.
    Q_EMIT Click();
}

void TUpDown::resizeEvent(QResizeEvent*) {
    // An odd height gives the extra pixel to the down button: a height of 21 puts 10 above and 11
    // below.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}
