/*
 * Provides the service-mode window's three-panel status bar and its 28-row speed-table grid. The
 * bar frames each panel, leaves panels 0 and 1 to the OnDrawPanel callback and draws panel 2's
 * text itself. The grid maps its row 0 to the column headers and rows 1..28 to table rows 0..27,
 * and strips line ends from every value cell.
 */
#include "service/sm_controls.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

QString WithoutLineEnds(QString text) {
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

TServiceStatusBar::TServiceStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Status_Bar"));
    setMinimumHeight(fontMetrics().height() + 8);
    texts_ = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("0mA")};
}

void TServiceStatusBar::SetPanelText(int panel, const QString& text) {
    texts_[size_t(panel)] = text;
    update();
}

QRect TServiceStatusBar::PanelRect(int panel) const {
    const int left = panel * (kPanelWidth + 2);
    // Panels sit 42 pixels apart, and the last stretches to the right edge but never below 40: at
    // a width of 300 it starts at x 84 and is 216 wide.
    const int width = panel < 2 ? kPanelWidth : qMax(kPanelWidth, this->width() - left);
    return QRect(left, 1, width, height() - 2);
}

void TServiceStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int panel = 0; panel < 3; ++panel) {
        const QRect rect = PanelRect(panel);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect;
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        const QRect inner = rect.adjusted(1, 1, -1, -1);
        if (panel < 2) {
            // Without a callback the two panels show only their frames; texts_[0] and texts_[1]
            // are never painted here.
            if (OnDrawPanel)
                OnDrawPanel(painter, panel, inner);
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(inner.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             texts_[2]);
        }
    }
}

void TServiceStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the button outside the bar cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

TSpeedGrid::TSpeedGrid(QWidget* parent) : QTableWidget(kRowCount - 1, 2, parent) {
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::SingleSelection);
    for (int row = 0; row < rowCount(); ++row) {
        auto* step = new QTableWidgetItem;
        // Step-number cells are enabled only, so they can be neither edited nor selected.
        step->setFlags(Qt::ItemIsEnabled);
        step->setBackground(palette().button());
        setItem(row, 0, step);
        setItem(row, 1, new QTableWidgetItem);
    }
    // Typed or pasted text keeps no line end, so a saved table stays 28 lines.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        const QString clean = WithoutLineEnds(item->text());
        // Setting the text fires itemChanged again, which then finds nothing to strip and stops.
        if (clean != item->text())
            item->setText(clean);
    });
}

QString TSpeedGrid::Cells(int col, int row) const {
    if (row == 0) {
        const QTableWidgetItem* header = horizontalHeaderItem(col);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, col);
    return cell ? cell->text() : QString();
}

void TSpeedGrid::SetCells(int col, int row, const QString& text) {
    if (row == 0) {
        auto* header = horizontalHeaderItem(col);
        if (!header) {
            header = new QTableWidgetItem;
            setHorizontalHeaderItem(col, header);
        }
        header->setText(text);
        return;
    }
    // Rows 1..28 in columns 0 and 1 have items made in the constructor.
    item(row - 1, col)->setText(WithoutLineEnds(text));
}

QStringList TSpeedGrid::Values() const {
    QStringList values;
    // Gives 28 strings, step 1 first, in the order CheckSpeedCells expects.
    for (int row = 1; row < kRowCount; ++row)
        values << Cells(1, row);
    return values;
}
