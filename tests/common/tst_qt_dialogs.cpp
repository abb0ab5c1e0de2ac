// The dialogs as the user sees them: every text shown as plain text.
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `act` on the modal dialog of type T once it is open.
template <class T> void WhenOpen(std::function<void(T*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageTextIsPlain_data();
    void messageTextIsPlain();
    void inputPromptIsPlain();
};

void TestQtDialogs::messageTextIsPlain_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("warning") << int(MsgType::Warning);
    QTest::newRow("error") << int(MsgType::Error);
    QTest::newRow("information") << int(MsgType::Information);
    QTest::newRow("confirmation") << int(MsgType::Confirmation);
}

void TestQtDialogs::messageTextIsPlain() {
    QFETCH(int, type);
    QtDialogs dialogs;
    const QString text = QStringLiteral("Controller error: <b>E</b><br>x");
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        format = box->textFormat();
        box->accept();
    });
    dialogs.MessageDlg(text, MsgType(type), mbOK);
    QCOMPARE(shownText, text);
    QCOMPARE(format, Qt::PlainText);
}

void TestQtDialogs::inputPromptIsPlain() {
    QtDialogs dialogs;
    QString value = QStringLiteral("Shunter");
    QList<Qt::TextFormat> formats;
    QString prompt;
    WhenOpen<QInputDialog>([&](QInputDialog* dialog) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            formats << label->textFormat();
            prompt = label->text();
        }
        dialog->setTextValue(QStringLiteral("Shunter <i>blue</i>"));
        dialog->accept();
    });
    QVERIFY(dialogs.InputQuery(QStringLiteral("Engine"), QStringLiteral("<b>Label</b>"), value));
    QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    QCOMPARE(prompt, QStringLiteral("<b>Label</b>"));
    QCOMPARE(value, QStringLiteral("Shunter <i>blue</i>"));
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
