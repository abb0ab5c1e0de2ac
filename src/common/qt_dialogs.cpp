/*
 * Shows Qt message, text input, file and colour dialogs modally, each parented to the active
 * window. Both file dialogs go through FileDialog. It looks up in fileDialogsShown_ what the same
 * kind of dialog showed last, opens there, and stores the folder and name back when it closes; a
 * cancelled dialog updates only the folder. MessageDlg turns the caller's button flags into Qt
 * standard buttons, and the pressed button back into a flag. Colours travel as 0x00BBGGRR numbers,
 * converted by ToQColor and FromQColor.
 */
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

QString QtDialogs::FileDialog(const FileDialogOptions& options, bool save) {
    // Kind, caption and filters joined by newlines, so dialogs that differ in any of them are
    // remembered apart.
    const QString key = (save ? QStringLiteral("save\n") : QStringLiteral("open\n")) +
                        options.caption + u'\n' + options.nameFilters.join(u'\n');
    // A copy: other dialogs may be remembered while this one is open.
    Shown shown = fileDialogsShown_.value(key);
    // The first time, the user's own folder: the working directory may be
    // anything, such as the source checkout.
    QString directory = options.directory;
    if (directory.isEmpty())
        directory = shown.directory.isEmpty() ? QDir::homePath() : shown.directory;
    QFileDialog dialog(QApplication::activeWindow(), options.caption, directory);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!options.nameFilters.isEmpty())
        dialog.setNameFilters(options.nameFilters);
    if (!options.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.defaultSuffix);
    // A preset file name wins over the remembered one; the remembered name is only a suggestion
    // the user can change.
    const QString fileName = options.fileName.isEmpty() ? shown.fileName : options.fileName;
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    // Accepted only with at least one selected file, so constFirst() below has an element.
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (!accepted) {
        // On cancel the folder the user browsed to is still remembered, and the earlier file name
        // is kept.
        shown.directory = dialog.directory().absolutePath();
        fileDialogsShown_.insert(key, shown);
        return {};
    }
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // Folder and bare name are stored apart, so the next dialog opens in that folder with that
    // name preselected.
    fileDialogsShown_.insert(key, {chosen.absolutePath(), chosen.fileName()});
    return chosen.absoluteFilePath();
}

int QtDialogs::MessageDlg(const QString& text, MsgType type, MsgButtons buttons) {
    QMessageBox box(QApplication::activeWindow());
    // Each message type sets an icon and a fixed window title.
    switch (type) {
    case MsgType::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case MsgType::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case MsgType::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case MsgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    }
    // Message texts use CR LF line breaks; Qt wants LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Controller lines and file names may hold '<': never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    // Our button flags paired with Qt's standard buttons; the same table maps the request one way
    // and the pressed button back.
    const std::pair<int, QMessageBox::StandardButton> map[] = {{mbOK, QMessageBox::Ok},
                                                               {mbYes, QMessageBox::Yes},
                                                               {mbNo, QMessageBox::No},
                                                               {mbCancel, QMessageBox::Cancel},
                                                               {mbClose, QMessageBox::Close}};
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, qt] : map)
        if (buttons & ours)
            standard |= qt;
    // When none of the caller's flags is known, the box still gets an OK button so it can be
    // closed.
    box.setStandardButtons(standard ? standard : QMessageBox::Ok);
    const int pressed = box.exec();
    // exec() returns the pressed standard button, which is matched back to our constant.
    for (const auto& [ours, qt] : map)
        if (pressed == qt)
            return ours;
    // Escape or the close box: the dialog's cancel-like button.
    for (int b : {mbCancel, mbNo, mbClose, mbOK})
        if (buttons & b)
            return b;
    // Reached when the caller asked for none of these four, such as mbYes alone.
    return mbOK;
}

bool QtDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // The prompt label is switched to plain text, so a prompt holding '<' is shown as typed.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // value is written only on acceptance; on cancel the caller's text stays as it was.
    value = dialog.textValue();
    return true;
}

QString QtDialogs::OpenFileName(const FileDialogOptions& options) {
    return FileDialog(options, false);
}

QString QtDialogs::SaveFileName(const FileDialogOptions& options) {
    return FileDialog(options, true);
}

bool QtDialogs::PickColor(const QString& title, quint32& color) {
    const QColor picked =
        QColorDialog::getColor(ToQColor(color), QApplication::activeWindow(), title);
    // getColor returns an invalid colour on cancel; the caller's colour is then left unchanged.
    if (!picked.isValid())
        return false;
    color = FromQColor(picked);
    return true;
}

QColor ToQColor(quint32 bgr) {
    // Red is the low byte: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 FromQColor(const QColor& color) {
    // The inverse of ToQColor; alpha is dropped and the top byte is always zero.
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}
