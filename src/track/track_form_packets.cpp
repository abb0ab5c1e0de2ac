// Packet buttons on the track diagram: adding, editing, moving and deleting
// them, and what a click sends.
#include "common/color_box.h"
#include "common/controls.h"
#include "common/ini_file.h"
#include "link/commands.h"
#include "link/commport.h"
#include "track/packet_button.h"
#include "track/track_form.h"
#include "track/vantrel_pkt.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>

// Adds the Add DCC Packet Control item to the main options menu and builds the popup that each
// packet button opens. All four actions are wired to their handlers, and the popup's handlers act
// on the button CreatePacketButton recorded.
void TTrackForm::BuildPacketButtons() {
    pumoAddDCCPacketControl = new TMenuItem(
        "pumoAddDCCPacketControl", QStringLiteral("Add DCC Packet Control"), pumuMainOptions);
    // Placed just before the hide-engine-panel item, not at the end of the menu.
    pumuMainOptions->insertAction(pumoHideEnginePanel, pumoAddDCCPacketControl);

    pumuPktButton = new QMenu(this);
    pumuPktButton->setObjectName(QStringLiteral("pumuPktButton"));
    MenuItem6 = new TMenuItem("MenuItem6", QStringLiteral("Move Button"), pumuPktButton);
    MenuItem7 = new TMenuItem("MenuItem7", QStringLiteral("Edit Send Packet"), pumuPktButton);
    MenuItem8 = new TMenuItem("MenuItem8", QStringLiteral("Delete Button"), pumuPktButton);
    pumuPktButton->addActions({MenuItem6, MenuItem7, MenuItem8});

    connect(pumoAddDCCPacketControl, &QAction::triggered, this,
            &TTrackForm::pumoAddDCCPacketControlClick);
    connect(MenuItem6, &QAction::triggered, this, &TTrackForm::MenuItem6Click);
    connect(MenuItem7, &QAction::triggered, this, &TTrackForm::MenuItem7Click);
    connect(MenuItem8, &QAction::triggered, this, &TTrackForm::MenuItem8Click);
}

// Makes one packet button on the scroll box's content widget, so its position is in picture
// coordinates. The caller must append it to PacketButtons; otherwise it is neither saved nor freed
// by a later load.
TPacketButton* TTrackForm::CreatePacketButton() {
    auto* button = new TPacketButton(ScrollBox1->widget());
    connect(button, &QToolButton::clicked, this, [this, button] { PacketButtonClick(button); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, button](QPoint at) {
        // Records which button was right-clicked, for the three popup handlers.
        pumuPktButtonPopupComponent = button;
        pumuPktButton->popup(button->mapToGlobal(at));
    });
    WatchPlacedControl(button);
    button->show();
    return button;
}

// Nothing is added unless the dialog is accepted with packet text. The new button is centred on
// the last mouse position: an 80 x 24 button at (300, 200) goes to (260, 188).
void TTrackForm::pumoAddDCCPacketControlClick() {
    if (DCCControlPacketForm->exec() != QDialog::Accepted ||
        DCCControlPacketForm->PacketText.isEmpty())
        return;
    TPacketButton* button = CreatePacketButton();
    PacketButtons.append(button);
    button->Hint = DCCControlPacketForm->PacketText;
    button->setCaption(DCCControlPacketForm->edLabel->text());
    button->setColor(DCCControlPacketForm->edColor->Selected());
    button->move(LastMouseX - button->width() / 2, LastMouseY - button->height() / 2);
    UpdateDiagramExtent();
    LayoutModified = true;
}

// Starts a move; the next click on the button ends it in PacketButtonClick without sending its
// packet.
void TTrackForm::MenuItem6Click() {
    if (!pumuPktButtonPopupComponent)
        return;
    MovingControl = pumuPktButtonPopupComponent.data();
    LayoutModified = true;
}

void TTrackForm::MenuItem7Click() {
    // A copy, checked again after exec: the dialog's own event loop may destroy the button or
    // record another one in the popup pointer.
    const QPointer<TPacketButton> button = pumuPktButtonPopupComponent;
    if (!button)
        return;
    // Only label and colour are preset; the pages keep whatever packet they last built.
    DCCControlPacketForm->edLabel->setText(button->Caption());
    DCCControlPacketForm->edColor->setSelected(button->Color());
    if (DCCControlPacketForm->exec() != QDialog::Accepted ||
        DCCControlPacketForm->PacketText.isEmpty() || !button)
        return;
    button->Hint = DCCControlPacketForm->PacketText;
    button->setCaption(DCCControlPacketForm->edLabel->text());
    button->setColor(DCCControlPacketForm->edColor->Selected());
    UpdateDiagramExtent();
    LayoutModified = true;
}

void TTrackForm::MenuItem8Click() {
    TPacketButton* button = pumuPktButtonPopupComponent;
    if (!button)
        return;
    // Once out of the list, the button is no longer written by WritePacketButtons.
    PacketButtons.removeAll(button);
    button->hide();
    // A hidden button cannot be clicked to end its move; otherwise the next
    // click on any placed control would only end an invisible move.
    if (MovingControl == button)
        MovingControl = nullptr;
}

void TTrackForm::PacketButtonClick(QObject* Sender) {
    if (MovingControl) {
        MovingControl = nullptr;
        return;
    }
    const auto* button = qobject_cast<TPacketButton*>(Sender);
    // An empty Hint sends nothing, since front() needs a character.
    if (!button || button->Hint.isEmpty())
        return;
    const QString& packet = button->Hint;
    // The one-letter texts from the dialog's misc page become requests; any other text goes out as
    // a packet command in Latin-1.
    switch (packet.front().unicode()) {
    case '!':
        RequestStopAll(false);
        break;
    case 'H':
        RequestStopAll(true);
        break;
    case 'X':
        RequestDccReset();
        break;
    default:
        QueueCommand(Cmd::Packet(packet.toLatin1()));
        break;
    }
}

// Sections are numbered from 1, since LoadLayout reads Packet_1 onward. WriteLayout writes the
// Count key before this call.
void TTrackForm::WritePacketButtons(IniFile& Ini) const {
    for (qsizetype i = 0; i < PacketButtons.size(); ++i) {
        const auto* button = static_cast<const TPacketButton*>(PacketButtons[i]);
        const QString section = QStringLiteral("Packet_") + QString::number(i + 1);
        Ini.WriteString(section, QStringLiteral("Label"), button->Caption());
        Ini.WriteString(section, QStringLiteral("PQ"), button->Hint);
        // Positions inside the scroll box's content: picture coordinates,
        // whatever part of the picture is scrolled into view.
        Ini.WriteInteger(section, QStringLiteral("X"), button->x());
        Ini.WriteInteger(section, QStringLiteral("Y"), button->y());
        Ini.WriteInteger(section, QStringLiteral("Colour"), int(button->Color()));
    }
}
