/*
 * Scripted dialog backend. Constructing it installs it in place of the current backend, and
 * destroying it puts that backend back, so nested instances restore correctly only when destroyed
 * in reverse order. The answer methods queue Answers. Each dialog method logs a Call, then take
 * pops the front answer only if its kind matches, otherwise it logs the dialog as unexpected and
 * leaves the queue as it was.
 */
#include "support/dialog_script.h"

DialogScript::DialogScript() : previous_(CurrentDialogBackend()) {
    InstallDialogBackend(this);
}

DialogScript::~DialogScript() {
    InstallDialogBackend(previous_);
}

void DialogScript::answerMessage(int button) {
    answers_.append({"message", button, false, {}, 0, {}});
}

void DialogScript::answerMessage(int button, std::function<void()> whileOpen) {
    answers_.append({"message", button, false, {}, 0, std::move(whileOpen)});
}

void DialogScript::answerInput(bool ok, const QString& value) {
    // Input, file and colour answers keep button at mbOK; only ok, value or color matters to them.
    answers_.append({"input", mbOK, ok, value, 0, {}});
}

void DialogScript::answerFile(const QString& path) {
    // A file answer always has ok set; an empty path reaches the caller as an empty name.
    answers_.append({"file", mbOK, true, path, 0, {}});
}

void DialogScript::answerColor(bool ok, quint32 color) {
    answers_.append({"color", mbOK, ok, {}, color, {}});
}

QStringList DialogScript::messages() const {
    QStringList out;
    for (const Call& c : calls_)
        if (c.kind == QLatin1String("message"))
            out << c.text;
    return out;
}

void DialogScript::clear() {
    answers_.clear();
    calls_.clear();
    unexpected_.clear();
    inputDefaults_.clear();
}

// A mismatch leaves the queued answer in place, so one stray dialog does not shift later answers
// onto the wrong dialogs.
bool DialogScript::take(const QString& kind, const QString& text, Answer& out) {
    if (answers_.isEmpty() || answers_.first().kind != kind) {
        unexpected_ << kind + QLatin1String(": ") + text;
        return false;
    }
    out = answers_.takeFirst();
    return true;
}

int DialogScript::MessageDlg(const QString& text, MsgType type, MsgButtons buttons) {
    calls_.append({"message", text, type, buttons});
    Answer a;
    if (!take(QStringLiteral("message"), text, a)) {
        // With no matching answer, the first offered button in this order is returned, so a Yes/No
        // box gives mbNo and an OK-only box gives mbOK. A box with no buttons falls back to mbOK.
        for (int b : {mbCancel, mbNo, mbClose, mbOK, mbYes})
            if (buttons & b)
                return b;
        return mbOK;
    }
    if (a.whileOpen)
        a.whileOpen();
    return a.button;
}

bool DialogScript::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    const QString text = caption + QLatin1Char('|') + prompt;
    calls_.append({"input", text, MsgType::Information, mbNone});
    // The incoming value is recorded before an answer may overwrite it, which is what
    // inputDefaults reports.
    inputDefaults_ << value;
    Answer a;
    if (!take(QStringLiteral("input"), text, a) || !a.ok)
        return false;
    value = a.value;
    return true;
}

QString DialogScript::OpenFileName(const FileDialogOptions& options) {
    calls_.append({"open", options.caption, MsgType::Information, mbNone});
    lastFile_ = options;
    // whileOpenDialog runs before the answer is taken, even when none is queued.
    if (whileOpenDialog)
        whileOpenDialog(options);
    Answer a;
    return take(QStringLiteral("file"), options.caption, a) ? a.value : QString();
}

QString DialogScript::SaveFileName(const FileDialogOptions& options) {
    // Open and save both take a "file" answer, though the call is logged under its own kind.
    calls_.append({"save", options.caption, MsgType::Information, mbNone});
    lastFile_ = options;
    Answer a;
    return take(QStringLiteral("file"), options.caption, a) ? a.value : QString();
}

bool DialogScript::PickColor(const QString& title, quint32& color) {
    calls_.append({"color", title, MsgType::Information, mbNone});
    Answer a;
    if (!take(QStringLiteral("color"), title, a) || !a.ok)
        return false;
    color = a.color;
    return true;
}
