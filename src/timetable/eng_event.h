#pragma once

#include "timetable/timetable_rules.h"

#include <QDialog>

class IniFile;
class QAction;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;

// The engine-event dialog: an engine, a command, a speed, a time and a
// comment. It also holds the engine names, which live as long as the program.
class TEngineEventForm : public QDialog {
    Q_OBJECT
public:
    explicit TEngineEventForm(QWidget* parent = nullptr);

    void FormShow();
    // The first time the list is needed it gets the default names of
    // 1..MaxAddress.
    void FillNamesWhenEmpty();
    void bbOKClick();
    void pumoNameEngineForAddressClick();
    void SaveEngineNames(IniFile& Ini) const;
    void LoadEngineNames(const IniFile& Ini);

    const NameList& EngineNames() const { return names_; }
    // The selected entry's name; empty when none is selected.
    QString SelectedName() const;

    int EngineIndex = 0;
    int CommandIndex = 0;
    int MaxAddress = kDefaultEngineNames;

    QListWidget* lbEngAddress = nullptr;
    QMenu* pumuEngAddress = nullptr;
    QAction* pumoNameEngineForAddress = nullptr;
    QListWidget* lbEngCmd = nullptr;
    QLabel* lbSpeed = nullptr;
    QSpinBox* seSpeed = nullptr;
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
    // Shows the list's names after they changed.
    void ShowNames();

    NameList names_;
};

extern TEngineEventForm* EngineEventForm;
