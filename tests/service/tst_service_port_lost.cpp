// The service-mode window on a serial port that goes away, as a pulled USB
// adapter does: after the link's one warning, every action the user takes says
// the port is lost and sends nothing; a batch run cut by the loss files what it
// read and says how far it got; a new port makes everything work again.
#include "service_fixture.h"

#include "common/controls.h"
#include "link/commport.h"
#include "service/multi_cv.h"
#include "service/sm_controls.h"
#include "service/sm_unit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>
#include <utility>

using Writes = QList<QByteArray>;

namespace {

// The value the controller reads from a CV.
int CvValue(int cv) {
    return (cv * 7) % 256;
}

QByteArray CvLine(int cv) {
    return "CV" + QByteArray::number(cv) + '=' + QByteArray::number(CvValue(cv));
}

// Where the port goes in a run cut midway, after the controller's last answer.
enum class Cut {
    // The controller reads the next CV command and hangs up without answering.
    OnCommand,
    // The port goes as the program reads the last answer: its next send fails.
    AfterAnswer,
    // The controller reads nothing more; the port goes once the program has
    // handed it the next command, which never arrives.
    Unread,
};

// Plays the controller on the master of the pty: answers each CV read with its
// value and each CV write with "OK", the first `answers` CV commands only
// (all when negative), and then leaves as `cut` says. Other commands get no
// answer.
class SerialController {
public:
    SerialController(Pty& pty, int answers, Cut cut = Cut::OnCommand)
        : pty_(pty), answers_(answers), cut_(cut), notifier_(pty.master, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { take(); });
    }

    void hangUp() {
        notifier_.setEnabled(false);
        if (pty_.master >= 0)
            ::close(pty_.master);
        pty_.master = -1;
    }

    Writes cvCommands;

private:
    void take() {
        char buffer[4096];
        const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
        if (n <= 0) {
            notifier_.setEnabled(false);
            return;
        }
        pending_.append(buffer, n);
        for (qsizetype lf = pending_.indexOf('\n'); lf >= 0; lf = pending_.indexOf('\n')) {
            const QByteArray command = pending_.left(lf + 1);
            pending_.remove(0, lf + 1);
            if (!command.startsWith("RV") && !command.startsWith("WV"))
                continue;
            cvCommands << command;
            if (answers_ >= 0 && int(cvCommands.size()) > answers_) {
                hangUp();
                return;
            }
            if (command.startsWith("RV"))
                WriteAll(pty_.master, CvLine(command.mid(2).trimmed().toInt()) + '\n');
            else
                WriteAll(pty_.master, "OK\n");
            if (int(cvCommands.size()) == answers_ && cut_ != Cut::OnCommand) {
                notifier_.setEnabled(false);
                return;
            }
        }
    }

    Pty& pty_;
    int answers_;
    Cut cut_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

// The actions of the window that need the controller.
enum class Action {
    CvRead,
    CvWrite,
    Cv29Read,
    Cv29Write,
    LongAddressRead,
    LongAddressWrite,
    MakerRead,
    GenericReset,
    Apo,
    DecoderResetMenu,
    SpeedTableRead,
    SpeedTableWrite,
    PowerOn,
    PowerOff,
    OverloadResetItem,
    StatusBarOverloadReset,
    UseTrackB,
    SaveCvs,
    SaveCvRange,
    LoadCvs,
};

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Cut)

class TestServicePortLost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void everyActionRefused_data();
    void everyActionRefused();
    void portLostWhileTheRunsFileIsChosen();
    void runCutMidway_data();
    void runCutMidway();
    void aNewPortWorksAgain();
    void useTrackBBoxKeptWhenRefused_data();
    void useTrackBBoxKeptWhenRefused();
    void pollsSilentAfterClickNeedingNoController_data();
    void pollsSilentAfterClickNeedingNoController();

private:
    // The service-mode window open on a new pty, output A on.
    void openOnAPty();
    // Hangs the port up; the window's next tick finds it gone and warns.
    void losePort();
    QString portPath() const { return QString::fromLocal8Bit(pty->slavePath); }
    QString lostWarning() const {
        return QStringLiteral("Zorvel serial connection error on ") + portPath() +
               QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EIO));
    }
    QString refusal() const {
        return QStringLiteral("The Zorvel serial port ") + portPath() +
               QStringLiteral(" has been lost. Connect again in Configuration.");
    }
    // Everything handed to Send since the last call, without the poll.
    Writes sent() {
        const Writes out = WithoutPoll(sent_);
        sent_.clear();
        return out;
    }

    std::unique_ptr<ServiceFixture> f;
    std::unique_ptr<Pty> pty;
    std::unique_ptr<QTemporaryDir> dir;
    Writes sent_;
    // Sees every text the link logs, sent or received, as it is logged.
    std::function<void(const QByteArray& text, bool split)> watch;
};

void TestServicePortLost::init() {
    f = std::make_unique<ServiceFixture>();
    QVERIFY(f->ok());
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The log is where every Send goes, whether or not it reaches the port.
    const auto logged = ComPortForm->LogHook;
    ComPortForm->LogHook = [this, logged](const QByteArray& text, bool split) {
        if (split)
            sent_ << text;
        if (watch)
            watch(text, split);
        if (logged)
            logged(text, split);
    };
}

void TestServicePortLost::cleanup() {
    const QStringList unexpected = f->script.unexpected();
    const int pending = f->script.pendingAnswers();
    ComPortForm->LogHook = nullptr;
    watch = nullptr;
    f.reset();
    pty.reset();
    dir.reset();
    sent_.clear();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    QCOMPARE(pending, 0);
}

void TestServicePortLost::openOnAPty() {
    ComPortForm->CloseLink();
    pty = std::make_unique<Pty>();
    QVERIFY(MakePty(*pty));
    QVERIFY(UseSerialPort(*ComPortForm, portPath()));
    f->open();
    ServiceModeForm->TrackAPowered = true;
    sent();
}

void TestServicePortLost::losePort() {
    QCOMPARE(::close(pty->master), 0);
    pty->master = -1;
    f->script.answerMessage(mbOK);
    f->tick();
    QCOMPARE(f->script.messages(), QStringList{lostWarning()});
    QVERIFY(ComPortForm->PortLost());
    f->script.clear();
    sent();
}

void TestServicePortLost::everyActionRefused_data() {
    QTest::addColumn<Action>("action");
    QTest::newRow("CV read") << Action::CvRead;
    QTest::newRow("CV write") << Action::CvWrite;
    QTest::newRow("CV29 read") << Action::Cv29Read;
    QTest::newRow("CV29 write") << Action::Cv29Write;
    QTest::newRow("long address read") << Action::LongAddressRead;
    QTest::newRow("long address write") << Action::LongAddressWrite;
    QTest::newRow("maker read") << Action::MakerRead;
    QTest::newRow("generic reset") << Action::GenericReset;
    QTest::newRow("APO") << Action::Apo;
    QTest::newRow("decoder reset menu") << Action::DecoderResetMenu;
    QTest::newRow("speed table read") << Action::SpeedTableRead;
    QTest::newRow("speed table write") << Action::SpeedTableWrite;
    QTest::newRow("track power on") << Action::PowerOn;
    QTest::newRow("track power off") << Action::PowerOff;
    QTest::newRow("overload reset item") << Action::OverloadResetItem;
    QTest::newRow("status bar overload reset") << Action::StatusBarOverloadReset;
    QTest::newRow("use track B") << Action::UseTrackB;
    QTest::newRow("save all CVs") << Action::SaveCvs;
    QTest::newRow("save CV range") << Action::SaveCvRange;
    QTest::newRow("load CVs") << Action::LoadCvs;
}

// Each after the link's warning was answered: one warning naming the port, no
// dialog, nothing sent, the CV file as it was, and the window still usable.
void TestServicePortLost::everyActionRefused() {
    QFETCH(Action, action);
    const QString path = dir->filePath(QStringLiteral("decoder.cvs"));
    const QByteArray fileBytes = "CV1=99\r\nCV29=6\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(fileBytes), fileBytes.size());
    }
    openOnAPty();
    losePort();
    TServiceModeForm* w = ServiceModeForm;
    w->edCVValue->setText(QStringLiteral("5"));
    w->sgSpeedtable->SetCells(1, 1, QStringLiteral("5"));
    if (action == Action::StatusBarOverloadReset)
        w->Overloaded = true;
    f->script.answerMessage(mbOK);

    switch (action) {
    case Action::CvRead:
        w->btnCVRead->click();
        break;
    case Action::CvWrite:
        w->btnCVWrite->click();
        break;
    case Action::Cv29Read:
        w->btnReadCV29->click();
        break;
    case Action::Cv29Write:
        w->btnWriteCV29->click();
        break;
    case Action::LongAddressRead:
        w->btnReadLongAddr->click();
        break;
    case Action::LongAddressWrite:
        w->btnWriteLongAddr->click();
        break;
    case Action::MakerRead:
        w->btnReadMaker->click();
        break;
    case Action::GenericReset:
        w->btnGenReset->click();
        break;
    case Action::Apo:
        w->btnSetAPO->click();
        break;
    case Action::DecoderResetMenu:
        w->MenuItem5->trigger();
        break;
    case Action::SpeedTableRead:
        w->btnReadSpeedTable->click();
        break;
    case Action::SpeedTableWrite:
        w->btnWriteSpeedTable->click();
        break;
    case Action::PowerOn:
        w->moPowerOn->trigger();
        break;
    case Action::PowerOff:
        w->moPowerOff->trigger();
        break;
    case Action::OverloadResetItem:
        w->moOverloadReset->setEnabled(true);
        w->moOverloadReset->trigger();
        break;
    case Action::StatusBarOverloadReset:
        w->Status_BarClick();
        break;
    case Action::UseTrackB:
        w->cbUseTrackB->click();
        break;
    case Action::SaveCvs:
        w->moSaveCVs->trigger();
        break;
    case Action::SaveCvRange:
        w->moSaveCVRange->trigger();
        break;
    case Action::LoadCvs:
        w->moLoadCVs->trigger();
        break;
    }

    const QList<DialogScript::Call> calls = f->script.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().kind, QStringLiteral("message"));
    QCOMPARE(calls.first().type, MsgType::Warning);
    QCOMPARE(calls.first().text, refusal());
    QCOMPARE(sent(), Writes{});
    QCOMPARE(ReadAll(path), fileBytes);
    QCOMPARE(w->edCVValue->text(), QStringLiteral("5"));
    QCOMPARE(w->sgSpeedtable->Cells(1, 1), QStringLiteral("5"));

    // The window goes on as before, and closes.
    QVERIFY(!MultiCVForm->isVisible());
    QVERIFY(!w->Busy);
    QVERIFY(w->muFile->isEnabled());
    QVERIFY(w->Timer->isActive());
    for (QPushButton* button : {w->btnCVRead, w->btnCVWrite, w->btnReadCV29, w->btnWriteCV29,
                                w->btnReadLongAddr, w->btnWriteLongAddr, w->btnReadMaker,
                                w->btnGenReset, w->btnReadSpeedTable, w->btnWriteSpeedTable})
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    // The timer's ticks say nothing more.
    QTest::qWait(100);
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(f->script.calls().size(), 1);
}

// The port goes while the user picks the CV file to write from: the run that
// would start is refused, before the file is read or anything sent.
void TestServicePortLost::portLostWhileTheRunsFileIsChosen() {
    const QString path = dir->filePath(QStringLiteral("decoder.cvs"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("CV1=99\r\n") > 0);
    }
    openOnAPty();
    f->script.whileOpenDialog = [this](const FileDialogOptions&) {
        ::close(pty->master);
        pty->master = -1;
        f->tick();
    };
    f->script.answerMessage(mbOK);
    f->script.answerFile(path);
    f->script.answerMessage(mbOK);
    ServiceModeForm->moLoadCVs->trigger();
    f->script.whileOpenDialog = nullptr;
    QCOMPARE(f->script.messages(), (QStringList{lostWarning(), refusal()}));
    QCOMPARE(sent(), Writes{});
    QVERIFY(!MultiCVForm->isVisible());
    QVERIFY(ServiceModeForm->Timer->isActive());
}

void TestServicePortLost::runCutMidway_data() {
    QTest::addColumn<int>("job");
    QTest::addColumn<int>("answered");
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<bool>("secondRun");
    QTest::newRow("save CVs, three read") << 2 << 3 << Cut::OnCommand << false;
    QTest::newRow("save CVs, none read") << 2 << 0 << Cut::OnCommand << false;
    QTest::newRow("speed table read") << 1 << 3 << Cut::OnCommand << false;
    QTest::newRow("speed table write") << 0 << 3 << Cut::OnCommand << false;
    QTest::newRow("load CVs") << 3 << 3 << Cut::OnCommand << false;
    QTest::newRow("save CVs, the next send fails") << 2 << 3 << Cut::AfterAnswer << false;
    QTest::newRow("speed table read, the next send fails") << 1 << 3 << Cut::AfterAnswer << false;
    QTest::newRow("speed table write, the next send fails") << 0 << 3 << Cut::AfterAnswer << false;
    QTest::newRow("load CVs, the next send fails") << 3 << 3 << Cut::AfterAnswer << false;
    QTest::newRow("speed table write, the next CV never arrives") << 0 << 3 << Cut::Unread << false;
    QTest::newRow("load CVs, the next line never arrives") << 3 << 3 << Cut::Unread << false;
    QTest::newRow("speed table write, second run") << 0 << 3 << Cut::OnCommand << true;
    QTest::newRow("load CVs, second run") << 3 << 3 << Cut::OnCommand << true;
}

// The controller answers some CV commands and then goes: the run ends with the
// link's warning and its own word on how far it got. A write counts once the
// controller has answered it, and one handed to the link without an answer is
// told apart; a send that failed counts as neither. A CV file holds exactly
// what was read before the loss, and a file that nothing was read for keeps
// what it held. A second run on the same batch window counts its own commands.
void TestServicePortLost::runCutMidway() {
    QFETCH(int, job);
    QFETCH(int, answered);
    QFETCH(Cut, cut);
    QFETCH(bool, secondRun);
    const QString path = dir->filePath(QStringLiteral("decoder.cvs"));
    // Of this file a load sends 7 lines: blank lines, the CV8 line and the two
    // refused ones are neither sent nor counted, while the PA1 line is.
    const QByteArray fileBytes = job == 3 ? QByteArray("CV1=99\r\n\r\nCV8=145\r\n  \r\nCV101=1\r\n"
                                                       "CV2000=1\r\nCV102=1\r\nCV5=300\r\n"
                                                       "CV103=1\r\nCV104=1\r\nPA1\r\nCV105=1\r\n")
                                          : QByteArray("CV1=99\r\n");
    const QString firstPath = dir->filePath(QStringLiteral("first.cvs"));
    for (const auto& [name, bytes] :
         {std::pair{path, fileBytes}, std::pair{firstPath, QByteArray("CV201=1\r\nCV202=2\r\n")}}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    openOnAPty();
    for (int row = 1; row <= 28; ++row)
        ServiceModeForm->sgSpeedtable->SetCells(1, row, QString::number(row));
    // CV commands of the earlier run, all answered.
    const int earlier = !secondRun ? 0 : job == 0 ? 28 : 2;
    SerialController controller(*pty, earlier + answered, cut);
    if (secondRun) {
        if (job == 3) {
            f->script.answerFile(firstPath);
            ServiceModeForm->moLoadCVs->trigger();
        } else {
            ServiceModeForm->btnWriteSpeedTable->click();
        }
        QCOMPARE(f->script.messages(), QStringList{});
        QCOMPARE(controller.cvCommands.size(), qsizetype(earlier));
    }

    QTimer hangUpSoon;
    hangUpSoon.setSingleShot(true);
    QObject::connect(&hangUpSoon, &QTimer::timeout, &hangUpSoon,
                     [&controller] { controller.hangUp(); });
    int answersRead = 0;
    int commandsSent = 0;
    watch = [&](const QByteArray& text, bool split) {
        const bool answer = text == "OK" || text.startsWith("CV");
        if (cut == Cut::AfterAnswer && !split && answer && ++answersRead == earlier + answered)
            controller.hangUp();
        const bool command = text.startsWith("RV") || text.startsWith("WV");
        if (cut == Cut::Unread && split && command && ++commandsSent == earlier + answered + 1)
            hangUpSoon.start(0);
    };
    const auto unwatch = qScopeGuard([this] { watch = nullptr; });

    if (job >= 2)
        f->script.answerFile(path);
    f->script.answerMessage(mbOK);
    f->script.answerMessage(mbOK);
    // The cut run's commands that the link took without a failure.
    const int handedOver = cut == Cut::AfterAnswer ? answered : answered + 1;
    QString outcome = QStringLiteral("The connection to the controller failed after ");
    switch (job) {
    case 0:
        ServiceModeForm->btnWriteSpeedTable->click();
        outcome +=
            QString::number(answered) + QStringLiteral(" of 28 speed table CVs were answered.");
        break;
    case 1:
        ServiceModeForm->btnReadSpeedTable->click();
        outcome +=
            QString::number(handedOver) + QStringLiteral(" of 28 speed table CVs were asked for.");
        break;
    case 2:
        ServiceModeForm->moSaveCVs->trigger();
        outcome += QString::number(handedOver) + QStringLiteral(" of 1024 CVs were asked for.\n");
        outcome += answered == 0 ? QStringLiteral("No CV was read, so ") + path +
                                       QStringLiteral(" was not written.")
                                 : path + QStringLiteral(" now holds the ") +
                                       QString::number(answered) + QStringLiteral(" CVs read.");
        break;
    default:
        ServiceModeForm->moLoadCVs->trigger();
        outcome += QString::number(answered) + QStringLiteral(" of 7 lines of ") + path +
                   QStringLiteral(" were answered.");
        break;
    }
    if ((job == 0 || job == 3) && handedOver > answered)
        outcome += QStringLiteral("\n1 more was sent with no answer.");
    QCOMPARE(f->script.messages(), (QStringList{lostWarning(), outcome}));
    // The controller got the answered commands, and the next one unless it
    // never arrived or its send failed; the link was handed that one as well.
    const int received = earlier + answered + (cut == Cut::OnCommand ? 1 : 0);
    QCOMPARE(controller.cvCommands.size(), qsizetype(received));
    const Writes handed = sent();
    QCOMPARE(handed.size(), qsizetype(earlier + answered + 1));
    QCOMPARE(handed.first(received), controller.cvCommands);

    QByteArray expectedFile = fileBytes;
    if (job == 2 && answered > 0) {
        expectedFile.clear();
        for (int cv = 1; cv <= answered; ++cv)
            expectedFile += CvLine(cv) + "\r\n";
    }
    QCOMPARE(ReadAll(path), expectedFile);
    if (job == 1)
        for (int row = 1; row <= 28; ++row)
            QCOMPARE(ServiceModeForm->sgSpeedtable->Cells(1, row),
                     row <= answered ? QString::number(CvValue(66 + row)) : QString());

    // The user's next step: the window is usable, a read says the port is
    // lost, and the window closes.
    QVERIFY(!MultiCVForm->isVisible());
    QVERIFY(ServiceModeForm->Timer->isActive());
    QVERIFY(ServiceModeForm->muFile->isEnabled());
    f->script.clear();
    f->script.answerMessage(mbOK);
    ServiceModeForm->btnCVRead->click();
    QCOMPARE(f->script.messages(), QStringList{refusal()});
    QCOMPARE(sent(), Writes{});
    ServiceModeForm->close();
    QVERIFY(!ServiceModeForm->isVisible());
}

// The connection dialog closes the lost port and opens the new one: reads,
// batch runs and the warning for a second loss all work again.
void TestServicePortLost::aNewPortWorksAgain() {
    openOnAPty();
    losePort();
    f->script.answerMessage(mbOK);
    ServiceModeForm->btnCVRead->click();
    QCOMPARE(f->script.messages(), QStringList{refusal()});
    f->script.clear();
    ServiceModeForm->close();

    openOnAPty();
    QVERIFY(!ComPortForm->PortLost());
    SerialController controller(*pty, -1);
    ServiceModeForm->seCVNumber->setValue(29);
    ServiceModeForm->btnCVRead->click();
    QCOMPARE(ServiceModeForm->edCVValue->text(), QString::number(CvValue(29)));

    const QString path = dir->filePath(QStringLiteral("again.cvs"));
    f->script.answerInput(true, QStringLiteral("1"));
    f->script.answerInput(true, QStringLiteral("3"));
    f->script.answerFile(path);
    ServiceModeForm->moSaveCVRange->trigger();
    QCOMPARE(ReadAll(path), CvLine(1) + "\r\n" + CvLine(2) + "\r\n" + CvLine(3) + "\r\n");
    QCOMPARE(f->script.messages(), QStringList{});
    QCOMPARE(sent(), (Writes{"RV29\n", "RV1\n", "RV2\n", "RV3\n"}));

    losePort();
}

void TestServicePortLost::useTrackBBoxKeptWhenRefused_data() {
    QTest::addColumn<bool>("ticked");
    QTest::newRow("unticked stays unticked") << false;
    QTest::newRow("ticked stays ticked") << true;
}

// A click on "Use Track B" while the port is lost is refused, and the box
// keeps naming the output the controller has: after a reconnect the window
// must not act on the other one.
void TestServicePortLost::useTrackBBoxKeptWhenRefused() {
    QFETCH(bool, ticked);
    openOnAPty();
    QCheckBox* box = ServiceModeForm->cbUseTrackB;
    box->setChecked(ticked);
    losePort();
    QVERIFY(box->isVisible());
    QVERIFY(box->isEnabled());
    // Where a click toggles the box, whichever side the language puts it on.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QPoint inBox =
        box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
    f->script.answerMessage(mbOK);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, inBox);
    QCOMPARE(f->script.messages(), QStringList{refusal()});
    QCOMPARE(box->isChecked(), ticked);
    QCOMPARE(sent(), Writes{});
}

void TestServicePortLost::pollsSilentAfterClickNeedingNoController_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("lost") << "lost";
    QTest::newRow("stalled") << "stalled";
    QTest::newRow("not connected") << "not connected";
}

// A click that needs no controller is an action of the user's as much as one
// that does: the window's own status polls after it fail without a box, while
// the port is lost, stalled or not connected.
void TestServicePortLost::pollsSilentAfterClickNeedingNoController() {
    QFETCH(QString, state);
    openOnAPty();
    std::optional<HeldOutput> output;
    if (state == QLatin1String("lost")) {
        losePort();
    } else if (state == QLatin1String("stalled")) {
        // The far end stops taking data; the window's next poll times out.
        output.emplace(pty->slavePath);
        StallSerialPort(*output, f->script, portPath());
    } else {
        ConnectToMissingPort(f->script);
    }
    if (QTest::currentTestFailed())
        return;
    f->script.clear();
    TServiceModeForm* w = ServiceModeForm;
    QVERIFY(w->Timer->isActive());

    int polls = 0;
    Writes written;
    watch = [&](const QByteArray& text, bool split) {
        if (!split)
            return;
        if (text == "?TS\n")
            ++polls;
        if (!ComPortForm->LastSendFailed)
            written << text;
    };
    const auto unwatch = qScopeGuard([this] { watch = nullptr; });

    // A CV29 bit box: ticking it sends nothing until Write.
    QCheckBox* box = w->cbCV29_Bit0;
    const bool ticked = box->isChecked();
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QPoint inBox =
        box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, inBox);
    QCOMPARE(box->isChecked(), !ticked);

    // Three seconds of the window's own ticks, several polls among them.
    QTest::qWait(3000);
    QTRY_VERIFY_WITH_TIMEOUT(polls >= 3, 20000);
    QVERIFY(w->Timer->isActive());
    QCOMPARE(f->script.messages(), QStringList{});
    QCOMPARE(written, Writes{});
}

QTEST_MAIN(TestServicePortLost)
#include "tst_service_port_lost.moc"
