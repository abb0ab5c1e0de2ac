#pragma once

#include "common/dialogs.h"

#include <QList>
#include <QString>
#include <functional>

// Stands in for every dialog in a test: the test queues the answers it expects
// to give, each dialog takes the next one and is recorded. A dialog with no
// answer queued is recorded as unexpected and answered as if cancelled.
class DialogScript final : public DialogBackend {
public:
    struct Call {
        QString kind; // "message", "input", "open", "save", "color"
        QString text; // message text, input caption + "|" + prompt, or a dialog title
        MsgType type = MsgType::Information;
        MsgButtons buttons = mbNone;
    };

    DialogScript();
    ~DialogScript() override;

    void answerMessage(int button); // next message box answers this button
    // The next message box runs whileOpen before it answers, as the real box
    // would let timers and checks run while it is shown.
    void answerMessage(int button, std::function<void()> whileOpen);
    void answerInput(bool ok, const QString& value); // next input query
    void answerFile(const QString& path);            // next open or save dialog; "" = cancel
    void answerColor(bool ok, quint32 color);

    const QList<Call>& calls() const { return calls_; }
    QStringList messages() const; // texts of all message boxes, in order
    QStringList unexpected() const { return unexpected_; }
    // The text each input query offered, in order.
    QStringList inputDefaults() const { return inputDefaults_; }
    int pendingAnswers() const { return int(answers_.size()); }
    // The options of the last open or save dialog.
    const FileDialogOptions& lastFileDialog() const { return lastFile_; }
    // Runs as an open dialog shows, before it answers, so a test can see what
    // the window looks like while its dialog is open.
    std::function<void(const FileDialogOptions&)> whileOpenDialog;
    void clear();

    int MessageDlg(const QString& text, MsgType type, MsgButtons buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    QString OpenFileName(const FileDialogOptions& options) override;
    QString SaveFileName(const FileDialogOptions& options) override;
    bool PickColor(const QString& title, quint32& color) override;

private:
    struct Answer {
        QString kind;
        int button = mbOK;
        bool ok = false;
        QString value;
        quint32 color = 0;
        std::function<void()> whileOpen;
    };
    bool take(const QString& kind, const QString& text, Answer& out);

    QList<Answer> answers_;
    QList<Call> calls_;
    QStringList unexpected_;
    QStringList inputDefaults_;
    FileDialogOptions lastFile_;
    DialogBackend* previous_ = nullptr;
};
