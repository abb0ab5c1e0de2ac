#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TSpeedGrid;

// The batch CV window: a small modal progress window in which a run of many
// CV reads or writes takes place, talking to the controller directly while
// the service-mode window's timer is stopped. It starts its job when shown and
// closes itself when the job ends; it cannot be closed while the job runs.
class TMultiCVForm : public QDialog {
    Q_OBJECT
public:
    explicit TMultiCVForm(QWidget* parent = nullptr);

    // The job: 0 write speed table, 1 read speed table, 2 read CVs to file,
    // 3 write CVs from file.
    int Mode = 0;
    QString FileName;
    int FirstCV = 0;
    int LastCV = 0;
    TSpeedGrid* SpeedGrid = nullptr;
    bool StopRequested = false;

    QLabel* lbInfo = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnStop = nullptr;

    void FormActivate();
    void FormClose();
    void btnStopClick();
    // Reads reply lines for up to TimeoutMs, processing events meanwhile.
    // True, with the line in Reply, for the first line that matches Expect;
    // lines that do not are dropped. False with Reply empty at the deadline,
    // or at once when the link fails meanwhile (the run then ends).
    bool WaitForReply(QByteArray& Reply, int TimeoutMs, const QByteArray& Expect);
    void WriteSpeedTable();
    void ReadSpeedTable();
    void ReadCVsToFile();
    void WriteCVsFromFile();

    bool Running() const { return running_; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    // False once the link has failed; the run then ends.
    bool SendCommand(const QByteArray& text);
    void ReportOutcome();

    bool started_ = false;
    bool running_ = false;
    bool linkLost_ = false;
    int asked_ = 0;      // CV reads and writes sent
    int unanswered_ = 0; // of those, no answer within the tries
    int answered_ = 0;   // CV writes the controller answered
    int lines_ = 0;      // file lines with text (job 3)
    int refused_ = 0;    // of those, not sent
    int sent_ = 0;       // commands handed to the link without a failure
    qint64 total_ = 0;   // commands the job would send
    qsizetype read_ = 0; // CV results gathered (job 2)
    bool filed_ = false; // and written to the file
};

extern TMultiCVForm* MultiCVForm;
