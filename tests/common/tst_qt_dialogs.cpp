// The dialogs as the user sees them: every text shown as plain text, and each
// file dialog opening first in the home folder, then where and with the name it
// showed last.
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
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

struct Seen {
    QString directory;
    QString selected;
};

// What the open file dialog shows, then the answer: a path to accept, or
// nothing to cancel.
Seen Answer(QFileDialog* dialog, const QString& path) {
    Seen seen{dialog->directory().absolutePath(), dialog->selectedFiles().value(0)};
    if (path.isEmpty()) {
        dialog->reject();
    } else {
        dialog->setDirectory(QFileInfo(path).absolutePath());
        // Typed, as the user would: the dialog's file list may not be loaded yet.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(path).fileName());
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own check runs
    }
    return seen;
}

FileDialogOptions SaveOptions() {
    FileDialogOptions options;
    options.caption = QStringLiteral("Save Settings To File");
    options.nameFilters = QStringList{QStringLiteral("Vantrel Settings Files (*.dsf)"),
                                      QStringLiteral("All Files (*)")};
    options.defaultSuffix = QStringLiteral("dsf");
    return options;
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageTextIsPlain_data();
    void messageTextIsPlain();
    void inputPromptIsPlain();
    void fileDialogsReopenWhereTheyWere();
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

void TestQtDialogs::fileDialogsReopenWhereTheyWere() {
    QTemporaryDir home;
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(home.isValid() && first.isValid() && second.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString saved = first.filePath(QStringLiteral("layout.dsf"));
    const QString loaded = second.filePath(QStringLiteral("other.dsf"));
    {
        QFile file(loaded);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QtDialogs dialogs;
    FileDialogOptions open = SaveOptions();
    open.caption = QStringLiteral("Load Settings From File");
    Seen seen;

    // The first time in the user's home folder, not the working directory.
    WhenOpen<QFileDialog>([&](QFileDialog* d) { seen = Answer(d, saved); });
    QCOMPARE(dialogs.SaveFileName(SaveOptions()), saved);
    QCOMPARE(seen.directory, home.path());

    // Cancelled: nothing chosen, and the dialog still remembers.
    WhenOpen<QFileDialog>([&](QFileDialog* d) { seen = Answer(d, QString()); });
    QCOMPARE(dialogs.SaveFileName(SaveOptions()), QString());
    QCOMPARE(seen.directory, first.path());
    QCOMPARE(seen.selected, saved);

    // Another dialog has its own memory, and starts at home as well.
    WhenOpen<QFileDialog>([&](QFileDialog* d) { seen = Answer(d, loaded); });
    QCOMPARE(dialogs.OpenFileName(open), loaded);
    QCOMPARE(seen.directory, home.path());

    WhenOpen<QFileDialog>([&](QFileDialog* d) { seen = Answer(d, QString()); });
    dialogs.SaveFileName(SaveOptions());
    QCOMPARE(seen.selected, saved);
    WhenOpen<QFileDialog>([&](QFileDialog* d) { seen = Answer(d, QString()); });
    dialogs.OpenFileName(open);
    QCOMPARE(seen.selected, loaded);

    // What the caller presets wins.
    FileDialogOptions preset = SaveOptions();
    preset.directory = second.path();
    preset.fileName = QStringLiteral("new.dsf");
    WhenOpen<QFileDialog>([&](QFileDialog* d) { seen = Answer(d, QString()); });
    dialogs.SaveFileName(preset);
    QCOMPARE(seen.directory, second.path());
    QCOMPARE(seen.selected, second.filePath(QStringLiteral("new.dsf")));
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
