#include "link/commdiag.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TCommDiagForm* CommDiagForm = nullptr;

TCommDiagForm::TCommDiagForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CommDiagForm"));
    setWindowTitle(QStringLiteral("Zorvel Communications"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    memDiag = new QPlainTextEdit(this);
    memDiag->setObjectName(QStringLiteral("memDiag"));
    memDiag->setReadOnly(true);
    memDiag->setPlainText(QStringLiteral("Zorvel DIAGNOSTICS"));
    layout->addWidget(memDiag);
    pumoRxOnly = new QAction(QStringLiteral("Show Receive From Controller Only"), this);
    pumoRxOnly->setObjectName(QStringLiteral("pumoRxOnly"));
    pumoRxOnly->setCheckable(true);
}

void TCommDiagForm::AddToLog(const QByteArray& text, bool split) {
    Q_UNUSED(split);
    memDiag->appendPlainText(QString::fromLatin1(text));
}
