#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every message box, input query, file and colour dialog of the program goes
// through these functions. The program installs the Qt backend at start-up;
// tests install a script that answers and records each call.

enum class MsgType { Warning, Error, Information, Confirmation };

// Buttons of a message box; also the value MessageDlg returns for the button pressed.
enum MsgButton : int {
    mbNone = 0,
    mbOK = 0x01,
    mbCancel = 0x02,
    mbYes = 0x04,
    mbNo = 0x08,
    mbClose = 0x10,
};
using MsgButtons = int;

struct FileDialogOptions {
    QString caption;
    QStringList nameFilters; // "Vantrel Settings Files (*.dsf)", "All Files (*)"
    QString defaultSuffix;   // without the dot
    QString directory;
    QString fileName;
};

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual int MessageDlg(const QString& text, MsgType type, MsgButtons buttons) = 0;
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // Empty result: cancelled.
    virtual QString OpenFileName(const FileDialogOptions& options) = 0;
    virtual QString SaveFileName(const FileDialogOptions& options) = 0;
    // Colours are 32-bit $00BBGGRR values; false: cancelled.
    virtual bool PickColor(const QString& title, quint32& color) = 0;
};

int MessageDlg(const QString& text, MsgType type, MsgButtons buttons);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
QString OpenFileName(const FileDialogOptions& options);
QString SaveFileName(const FileDialogOptions& options);
bool PickColor(const QString& title, quint32& color);

// nullptr leaves no backend: every dialog then answers as if cancelled (the
// first button for a message box) and logs a warning.
void InstallDialogBackend(DialogBackend* backend);
DialogBackend* CurrentDialogBackend();
