#include "service/multi_cv.h"

#include "common/atomic_write.h"
#include "common/bounded_file.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "link/commands.h"
#include "link/commport.h"
#include "link/os_adapters.h"
#include "service/service_format.h"
#include "service/service_rules.h"
#include "service/sm_controls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

TMultiCVForm* MultiCVForm = nullptr;

namespace {

// A decoder takes up to a second and a half to answer in service mode: each
// wait lasts at least as long as the service-mode window's own time-out for
// the same kind of command, and ends as soon as the line comes.
constexpr int kWriteWaitMs = 3000;
constexpr int kReadWaitMs = 3200;

int LinkDescriptor() {
    return ComPortForm->UseTCP ? ComPortForm->LinkSocket : ComPortForm->SerialHandle;
}

int BytesWaiting() {
    return ComPortForm->UseTCP ? SocketBytesAvailable(ComPortForm->LinkSocket)
                               : SerialBytesWaiting(ComPortForm->SerialHandle);
}

} // namespace

TMultiCVForm::TMultiCVForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MultiCVForm"));
    BuildControls();
    connect(btnStop, &QPushButton::clicked, this, &TMultiCVForm::btnStopClick);
}

void TMultiCVForm::BuildControls() {
    // No border icons, so no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("MultiCVForm"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    setFont(font);
    setFixedSize(276, 62);

    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setGeometry(8, 4, 180, 18);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 26, 260, 16);
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);
    btnStop = new QPushButton(QStringLiteral("&Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setGeometry(196, 2, 72, 22);
    btnStop->setAutoDefault(false);
    btnStop->hide();
}

void TMultiCVForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Started once per showing: a later activation while the job runs does
    // not start it again.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, &TMultiCVForm::FormActivate);
    }
}

void TMultiCVForm::setVisible(bool visible) {
    if (!visible && running_)
        return;
    QDialog::setVisible(visible);
}

void TMultiCVForm::done(int result) {
    if (running_)
        return;
    FormClose();
    started_ = false;
    QDialog::done(result);
}

void TMultiCVForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMultiCVForm::FormActivate() {
    StopRequested = false;
    linkLost_ = false;
    asked_ = unanswered_ = answered_ = lines_ = refused_ = sent_ = 0;
    total_ = 0;
    read_ = 0;
    filed_ = false;
    running_ = true;
    switch (Mode) {
    case 0:
        WriteSpeedTable();
        break;
    case 1:
        ReadSpeedTable();
        break;
    case 2:
        ReadCVsToFile();
        break;
    case 3:
        WriteCVsFromFile();
        break;
    default:
        break;
    }
    running_ = false;
    ReportOutcome();
    close();
}

void TMultiCVForm::FormClose() {
    btnStop->hide();
    ProgressBar->setValue(0);
}

void TMultiCVForm::btnStopClick() {
    StopRequested = true;
}

bool TMultiCVForm::SendCommand(const QByteArray& text) {
    ComPortForm->Send(text);
    linkLost_ = ComPortForm->LastSendFailed;
    if (!linkLost_)
        ++sent_;
    return !linkLost_;
}

bool TMultiCVForm::WaitForReply(QByteArray& Reply, int TimeoutMs, const QByteArray& Expect) {
    const qint64 deadline = MonotonicMs() + TimeoutMs;
    // The wait sleeps in the event loop (so Stop is still taken) and wakes when
    // bytes arrive on the link or at the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(TimeoutMs + 1);
    std::optional<QSocketNotifier> arrival;
    if (LinkDescriptor() >= 0) {
        arrival.emplace(LinkDescriptor(), QSocketNotifier::Read);
        // Readable with nothing to read is a closed link: it would wake the
        // wait without end. The read after this wake-up finds a serial port
        // gone; a socket waits for the deadline.
        connect(&*arrival, &QSocketNotifier::activated, this, [&arrival] {
            if (BytesWaiting() <= 0)
                arrival->setEnabled(false);
        });
    }
    // Events are taken once before the first read, so that the window stays
    // responsive (progress, Stop) even when every answer is already there.
    QEventLoop::ProcessEventsFlags pass = QEventLoop::AllEvents;
    for (;;) {
        QCoreApplication::processEvents(pass);
        pass = QEventLoop::WaitForMoreEvents;
        for (;;) {
            const QByteArray line = ComPortForm->ReadLine();
            if (ReplyMatches(line, Expect)) {
                Reply = line;
                return true;
            }
            // An empty reply line may have more lines behind it.
            if (line.isEmpty() && !ComPortForm->BufferedInput().contains('\n'))
                break;
        }
        // The link has warned; no answer can come any more.
        if (ComPortForm->LastSendFailed) {
            linkLost_ = true;
            break;
        }
        if (MonotonicMs() >= deadline)
            break;
    }
    Reply.clear();
    return false;
}

void TMultiCVForm::ReportOutcome() {
    // The link's own warning has said why the run ended; this says how far
    // it got and what became of the file.
    if (linkLost_) {
        // A command the link took may still have been lost in the system's
        // buffers: a write counts once the controller has answered it.
        const bool writes = Mode == 0 || Mode == 3;
        QString text = QStringLiteral("The connection to the controller failed after ") +
                       QString::number(writes ? answered_ : sent_) + QStringLiteral(" of ") +
                       QString::number(total_);
        switch (Mode) {
        case 0:
            text += QStringLiteral(" speed table CVs were answered.");
            break;
        case 1:
            text += QStringLiteral(" speed table CVs were asked for.");
            break;
        case 2:
            text += QStringLiteral(" CVs were asked for.");
            if (read_ == 0)
                text += QStringLiteral("\nNo CV was read, so ") + FileName +
                        QStringLiteral(" was not written.");
            else if (filed_)
                text += u'\n' + FileName + QStringLiteral(" now holds the ") +
                        QString::number(read_) + QStringLiteral(" CVs read.");
            break;
        default:
            text += QStringLiteral(" lines of ") + FileName + QStringLiteral(" were answered.");
            break;
        }
        const int unconfirmed = sent_ - answered_;
        if (writes && unconfirmed > 0)
            text += u'\n' + QString::number(unconfirmed) +
                    (unconfirmed == 1 ? QStringLiteral(" more was sent")
                                      : QStringLiteral(" more were sent")) +
                    QStringLiteral(" with no answer.");
        MessageDlg(text, MsgType::Warning, mbOK);
        return;
    }
    QStringList parts;
    if (unanswered_ > 0)
        parts << QString::number(unanswered_) + QStringLiteral(" of ") + QString::number(asked_) +
                     QStringLiteral(" CVs got no answer.");
    if (refused_ > 0)
        parts << QString::number(refused_) + QStringLiteral(" of ") + QString::number(lines_) +
                     QStringLiteral(" lines were refused.");
    if (!parts.isEmpty())
        MessageDlg(parts.join(u'\n'), MsgType::Warning, mbOK);
}

void TMultiCVForm::WriteSpeedTable() {
    setWindowTitle(QStringLiteral("Writing Speed Table"));
    ProgressBar->setMaximum(kFirstSpeedCv + kSpeedSteps - 1);
    ProgressBar->setMinimum(kFirstSpeedCv);
    // The window checked every cell before the run; nothing goes out otherwise.
    const SpeedValues checked = CheckSpeedCells(SpeedGrid->Values());
    if (checked.badStep != 0)
        return;
    total_ = kSpeedSteps;
    for (int step = 1; step <= kSpeedSteps; ++step) {
        const int cv = kFirstSpeedCv + step - 1;
        lbInfo->setText(QString::number(cv));
        ProgressBar->setValue(cv);
        if (!SendCommand(Cmd::WriteCV(cv, checked.values[step - 1])))
            return;
        ++asked_;
        QByteArray reply;
        if (WaitForReply(reply, kWriteWaitMs, "OK"))
            ++answered_;
        else
            ++unanswered_;
        if (linkLost_)
            return;
    }
}

void TMultiCVForm::ReadSpeedTable() {
    setWindowTitle(QStringLiteral("Reading Speed Table"));
    for (int row = 1; row <= kSpeedSteps; ++row)
        SpeedGrid->SetCells(1, row, QString());
    ProgressBar->setMaximum(kFirstSpeedCv + kSpeedSteps - 1);
    ProgressBar->setMinimum(kFirstSpeedCv);
    total_ = kSpeedSteps;
    for (int step = 1; step <= kSpeedSteps; ++step) {
        const int cv = kFirstSpeedCv + step - 1;
        lbInfo->setText(QString::number(cv));
        if (!SendCommand(Cmd::ReadCV(cv)))
            return;
        ++asked_;
        ProgressBar->setValue(cv);
        QByteArray reply;
        if (!WaitForReply(reply, kReadWaitMs, "CV" + QByteArray::number(cv))) {
            if (linkLost_)
                return;
            ++unanswered_;
            continue;
        }
        const qsizetype eq = reply.indexOf('=');
        if (eq >= 0)
            SpeedGrid->SetCells(1, step, QString::fromLatin1(reply.mid(eq + 1)));
    }
}

void TMultiCVForm::ReadCVsToFile() {
    QList<QByteArray> lines;
    btnStop->show();
    setWindowTitle(QStringLiteral("Reading CVs"));
    total_ = qMax<qint64>(0, qint64(LastCV) - FirstCV + 1);
    ProgressBar->setMaximum(LastCV);
    ProgressBar->setMinimum(FirstCV);
    // Counted in 64 bits: a range typed up to the largest integer still ends.
    for (qint64 cv = FirstCV; cv <= LastCV; ++cv) {
        lbInfo->setText(QString::number(cv) + QLatin1Char('/') + QString::number(LastCV));
        if (!SendCommand(Cmd::ReadCV(int(cv))))
            break;
        ++asked_;
        ProgressBar->setValue(int(cv));
        QByteArray reply;
        if (WaitForReply(reply, kReadWaitMs, "CV"))
            lines << reply;
        else
            ++unanswered_;
        if (StopRequested || linkLost_)
            break;
    }
    read_ = lines.size();
    // A link that failed before anything came leaves the file the user chose
    // as it was; Stop files what it has, even nothing.
    if (linkLost_ && lines.isEmpty())
        return;
    QString error;
    filed_ = WriteFileAtomically(FileName, CvFileText(lines), &error);
    if (!filed_)
        MessageDlg(QStringLiteral("Cannot write CV file ") + FileName + QLatin1Char('\n') + error,
                   MsgType::Error, mbOK);
}

void TMultiCVForm::WriteCVsFromFile() {
    setWindowTitle(QStringLiteral("Writing CVs"));
    QByteArray data;
    QString error;
    if (!ReadBoundedFile(FileName, kMaxCvFileBytes, &data, &error)) {
        MessageDlg(QStringLiteral("Cannot read CV file ") + FileName + QLatin1Char('\n') + error,
                   MsgType::Error, mbOK);
        return;
    }
    QList<CvFileLine> fileLines;
    for (const QByteArray& text : SplitLines(data)) {
        fileLines << ReadCvFileLine(text);
        if (fileLines.last().kind == CvFileLine::Send)
            ++total_;
    }
    const int count = int(fileLines.size());
    ProgressBar->setMaximum(count - 1);
    ProgressBar->setMinimum(0);
    for (int i = 0; i < count; ++i) {
        lbInfo->setText(QString::number(i + 1) + QLatin1Char('/') + QString::number(count));
        ProgressBar->setValue(i);
        const CvFileLine& line = fileLines[i];
        if (line.kind == CvFileLine::Skip)
            continue;
        ++lines_;
        if (line.kind == CvFileLine::Refused) {
            ++refused_;
            continue;
        }
        if (!SendCommand(line.command + '\n'))
            return;
        QByteArray reply;
        const bool answered = WaitForReply(reply, kWriteWaitMs, "OK");
        if (linkLost_)
            return;
        // Other commands in the file are not acknowledged; only CV writes count.
        if (line.cvWrite) {
            ++asked_;
            if (answered)
                ++answered_;
            else
                ++unanswered_;
        }
    }
}
