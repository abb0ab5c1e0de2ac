#pragma once

#include "common/colors.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

class QAbstractSlider;
class QToolButton;

// Small controls the windows share: the few that carry a Tag, a panel and an
// up-down pair painted as the windows expect, and a watcher for resizes.

// Calls its function each time the watched widget is resized; owned by it.
class ResizeWatcher : public QObject {
    Q_OBJECT
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onResize_;
};

// Asks refuse() before a mouse press or drag, a wheel turn or a key of the
// user moves the slider, and swallows that input when it says true, so the slider stays
// where it was. Moves made by code are not asked about. Owned by the slider.
class SliderInputGuard : public QObject {
    Q_OBJECT
public:
    SliderInputGuard(QAbstractSlider* slider, std::function<bool()> refuse);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractSlider* slider_;
    std::function<bool()> refuse_;
};

// Application event filters. The one installed last sees an event first, and
// may swallow it; a leading filter must see every event (the user's actions
// are counted there), so it is put back in front of each filter installed
// after it.
void InstallLeadingApplicationFilter(QObject* filter);
void InstallApplicationFilter(QObject* filter);

// A repeating timer that carries a Tag.
class TTimer : public QTimer {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent, int interval);
    int Tag = 0;
};

// A menu item that carries a Tag.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(const char* name, const QString& caption, QObject* parent);
    int Tag = 0;
};

// A raised panel with a colour, a centred caption and a Tag. Clicked reacts
// to a left click; MouseDown to any button pressed, without waiting for the
// release.
class TPanel : public QWidget {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const char* name, const QString& caption, quint32 color);

    int Tag = 0;
    // The inner margin: the client width is the width less twice this.
    int BorderWidth = 0;

    quint32 Color() const { return color_; }
    void setColor(quint32 color);
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    int ClientWidth() const { return width() - 2 * BorderWidth; }
    void setClientWidth(int clientWidth) { resize(clientWidth + 2 * BorderWidth, height()); }

Q_SIGNALS:
    void clicked();
    void mouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    quint32 color_;
    QString caption_;
    bool pressed_ = false;
};

// A push button with a Tag that reports a press of any mouse button at once.
class TTagButton : public QPushButton {
    Q_OBJECT
public:
    TTagButton(QWidget* parent, const char* name, const QString& caption);
    int Tag = 0;

Q_SIGNALS:
    void mouseDown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Two arrow buttons that step a position within a range; Click fires after
// the position moved (or stayed at its limit).
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QWidget* parent, const char* name);
    int Min = 1;
    int Max = 100;
    int position() const { return position_; }
    void setPosition(int position);
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

Q_SIGNALS:
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int by);
    int position_ = 1;
    QToolButton* up_;
    QToolButton* down_;
};
