#pragma once

#include <QTableWidget>
#include <QWidget>
#include <array>
#include <functional>

class QPainter;

// The service-mode window's status bar: panels "A" and "B", 40 pixels each and
// drawn by the window, then the current panel with its text.
class TServiceStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TServiceStatusBar(QWidget* parent);

    static constexpr int kPanelWidth = 40;
    QString PanelText(int panel) const { return texts_[size_t(panel)]; }
    void SetPanelText(int panel, const QString& text);
    QRect PanelRect(int panel) const;
    // Draws the owner-drawn panels 0 and 1.
    std::function<void(QPainter& painter, int panel, const QRect& rect)> OnDrawPanel;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::array<QString, 3> texts_;
};

// The speed-table grid: row 0 and column 0 fixed ("STEP", "VALUE" and the step
// numbers), column 1 rows 1..28 the values. A cell never holds a line end.
class TSpeedGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TSpeedGrid(QWidget* parent);
    static constexpr int kRowCount = 29;
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // Column 1 of rows 1..28.
    QStringList Values() const;
};
