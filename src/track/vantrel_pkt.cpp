#include "track/vantrel_pkt.h"

TDCCControlPacketForm* DCCControlPacketForm = nullptr;

TDCCControlPacketForm::TDCCControlPacketForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DCCControlPacketForm"));
    setWindowTitle(QStringLiteral("Select & Format DCC Packet"));
}
