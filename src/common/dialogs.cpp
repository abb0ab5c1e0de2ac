/*
 * Forwards every dialog call to one installed backend pointer. Without a backend each call returns
 * its cancel answer, and MessageDlg also logs the text and answers with its first button.
 */
#include "common/dialogs.h"

#include <QDebug>

namespace {
DialogBackend* backend = nullptr;

int firstButton(MsgButtons buttons) {
    // Walks the flags from mbOK up to mbClose by doubling, so mbYes | mbNo gives mbYes; with no
    // flag set it falls back to mbOK.
    for (int b = mbOK; b <= mbClose; b <<= 1)
        if (buttons & b)
            return b;
    return mbOK;
}
} // namespace

int MessageDlg(const QString& text, MsgType type, MsgButtons buttons) {
    if (backend)
        return backend->MessageDlg(text, type, buttons);
    qWarning("message without a dialog backend: %s", qPrintable(text));
    return firstButton(buttons);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    return backend && backend->InputQuery(caption, prompt, value);
}

QString OpenFileName(const FileDialogOptions& options) {
    return backend ? backend->OpenFileName(options) : QString();
}

QString SaveFileName(const FileDialogOptions& options) {
    return backend ? backend->SaveFileName(options) : QString();
}

bool PickColor(const QString& title, quint32& color) {
    return backend && backend->PickColor(title, color);
}

void InstallDialogBackend(DialogBackend* b) {
    backend = b;
}
DialogBackend* CurrentDialogBackend() {
    return backend;
}
