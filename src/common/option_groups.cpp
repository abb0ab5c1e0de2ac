/*
 * Builds framed option groups laid out in a grid, row by row across a given number of columns.
 * TRadioGroup puts its radio buttons in a QButtonGroup whose ids are the item indexes, so the
 * checked id is the chosen index. It signals only when a button becomes checked. TCheckGroup keeps
 * its check boxes in a list that setItems rebuilds, and reads or sets each box by index. An index
 * outside the list is ignored when setting and reads as unchecked.
 */
#include "common/option_groups.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget* parent, const char* name, const QString& caption,
                         const QStringList& items, int columns)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    setObjectName(QLatin1String(name));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Children are named after the group, then an underscore and the index, such as "mode_0",
        // "mode_1".
        button->setObjectName(QLatin1String(name) + QLatin1Char('_') + QString::number(i));
        // The id equals the index, so checkedId() gives the chosen index, or -1 while none is
        // checked.
        group_->addButton(button, int(i));
        // Row is index divided by columns, column the remainder: with 3 columns item 4 lands at
        // row 1, column 1.
        grid->addWidget(button, int(i) / columns, int(i) % columns);
        buttons_ << button;
    }
    // idToggled fires for the button losing the check and for the one gaining it; only the gaining
    // one emits, so one change gives one signal.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            Q_EMIT SelectionChanged();
    });
}

int TRadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void TRadioGroup::setItemIndex(int index) {
    if (QRadioButton* b = button(index))
        b->setChecked(true);
}

TCheckGroup::TCheckGroup(QWidget* parent, const char* name, const QString& caption,
                         const QStringList& items, int columns)
    : QGroupBox(caption, parent), grid_(new QGridLayout(this)), columns_(columns) {
    setObjectName(QLatin1String(name));
    grid_->setContentsMargins(8, 4, 8, 4);
    grid_->setVerticalSpacing(2);
    // Runs after setObjectName, because setItems names each box after objectName().
    setItems(items);
}

void TCheckGroup::setItems(const QStringList& items) {
    // Deleting the old boxes also takes them out of the layout, so the new boxes start again at
    // row 0, column 0.
    qDeleteAll(boxes_);
    boxes_.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* box = new QCheckBox(items[i], this);
        box->setObjectName(objectName() + QLatin1Char('_') + QString::number(i));
        grid_->addWidget(box, int(i) / columns_, int(i) % columns_);
        boxes_ << box;
    }
}

QStringList TCheckGroup::items() const {
    QStringList out;
    for (const QCheckBox* box : boxes_)
        out << box->text();
    return out;
}

bool TCheckGroup::Checked(int index) const {
    const QCheckBox* b = box(index);
    // An index outside the list has no box and reads as unchecked.
    return b && b->isChecked();
}

void TCheckGroup::setChecked(int index, bool checked) {
    if (QCheckBox* b = box(index))
        b->setChecked(checked);
}
