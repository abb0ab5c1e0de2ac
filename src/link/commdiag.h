#pragma once

#include <QByteArray>
#include <QDialog>

class QAction;
class QPlainTextEdit;

// The communications log: every command text sent and every reply line read.
class TCommDiagForm : public QDialog {
    Q_OBJECT
public:
    explicit TCommDiagForm(QWidget* parent = nullptr);

    void AddToLog(const QByteArray& text, bool split);

    QPlainTextEdit* memDiag = nullptr;
    QAction* pumoRxOnly = nullptr;
};

extern TCommDiagForm* CommDiagForm;
