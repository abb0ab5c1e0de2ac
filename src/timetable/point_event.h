#pragma once

#include "timetable/timetable_rules.h"

#include <QDialog>

class IniFile;
class QAction;
class QButtonGroup;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

// The point-event dialog: a point, its value, a time and a comment. It also
// holds the names of the 512 points, which live as long as the program.
class TPointEventForm : public QDialog {
    Q_OBJECT
public:
    explicit TPointEventForm(QWidget* parent = nullptr);

    void FormShow();
    void bbOKClick();
    void pumoNamePointsForAddressClick();
    void SavePointNames(IniFile& Ini) const;
    void LoadPointNames(const IniFile& Ini);

    const NameList& PointNames() const { return names_; }
    // The selected entry's name; empty when none is selected.
    QString SelectedName() const;
    int SelectedValue() const;
    void SetValue(int value);

    int PointIndex = 0;

    QListWidget* lbPointAddress = nullptr;
    QMenu* pumuPointAddress = nullptr;
    QAction* pumoNamePointsForAddress = nullptr;
    QGroupBox* rgPointDirection = nullptr;
    QButtonGroup* rgPointDirectionItems = nullptr;
    QLabel* lbTime = nullptr;
    QDoubleSpinBox* seTime = nullptr;
    QLabel* lbComment = nullptr;
    QLineEdit* edComment = nullptr;
    QPushButton* bbOK = nullptr;
    QPushButton* bbCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();

    NameList names_;
};

extern TPointEventForm* PointEventForm;
