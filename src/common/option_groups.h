#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QRadioButton;

// A framed group of radio buttons laid out row by row in a number of columns;
// exactly one is chosen, by its index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                int columns);
    int ItemIndex() const;
    void setItemIndex(int index);
    int count() const { return int(buttons_.size()); }
    QRadioButton* button(int index) const { return buttons_.value(index); }

Q_SIGNALS:
    void SelectionChanged();

private:
    QButtonGroup* group_;
    QList<QRadioButton*> buttons_;
};

// A framed group of check boxes laid out row by row in a number of columns,
// whose items may be replaced at run time.
class TCheckGroup : public QGroupBox {
    Q_OBJECT
public:
    TCheckGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                int columns);
    // New boxes, none ticked.
    void setItems(const QStringList& items);
    QStringList items() const;
    int count() const { return int(boxes_.size()); }
    bool Checked(int index) const;
    void setChecked(int index, bool checked);
    QCheckBox* box(int index) const { return boxes_.value(index); }

private:
    QGridLayout* grid_;
    int columns_;
    QList<QCheckBox*> boxes_;
};
