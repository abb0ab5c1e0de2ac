#pragma once

#include "common/dialogs.h"

#include <QHash>

// The dialogs as the user sees them: Qt message boxes, input and file dialogs.
// Texts are shown as plain text, never as markup. Each file dialog (told apart
// by its kind, caption and filters) first opens in the user's home folder, then
// in the folder and with the name it showed last, unless its caller presets them.
class QtDialogs final : public DialogBackend {
public:
    int MessageDlg(const QString& text, MsgType type, MsgButtons buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    QString OpenFileName(const FileDialogOptions& options) override;
    QString SaveFileName(const FileDialogOptions& options) override;
    bool PickColor(const QString& title, quint32& color) override;

private:
    struct Shown {
        QString directory;
        QString fileName;
    };
    QString FileDialog(const FileDialogOptions& options, bool save);
    QHash<QString, Shown> fileDialogsShown_;
};

// Colours are kept as 32-bit $00BBGGRR values and converted only for painting.
class QColor;
QColor ToQColor(quint32 bgr);
quint32 FromQColor(const QColor& color);
