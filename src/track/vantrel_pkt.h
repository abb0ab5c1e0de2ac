#pragma once

#include "track/dcc_packets.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TCheckGroup;
class TColorBox;
class TRadioGroup;

// The DCC packet editor: composes one NMRA packet from its fields on four
// pages and hands it back as packet text, with a label and a colour for the
// packet button that is to carry it. It sends nothing. Created once; every
// control keeps what the operator last set from one opening to the next.
class TDCCControlPacketForm : public QDialog {
    Q_OBJECT
public:
    explicit TDCCControlPacketForm(QWidget* parent = nullptr);

    // The packet text made by the last OK; empty when it made none.
    QString PacketText;

    QString ExtendedPacketFor(quint16 Address, quint8 Aspect, bool Broadcast) const;
    QString FunctionGroupPacket(quint16 Address, quint8 Instruction) const;
    QString FeatureExpansionPacket(quint16 Address, quint8 Instruction) const;
    bool MultiFunctionAddressOK() const;

    void bbOKClick();
    void PageControl1Change();
    void rg_MF_GroupSelectionChanged();
    void cb_MF_Use_BroadcastChange();
    void cb_MF_Use_Long_AddressChange();
    void se_EA_ValueChange();
    void sePacketSendRepeatsResize();
    void edLabelResize();
    void pnButtonsResize();

    QTabWidget* PageControl1 = nullptr;

    QWidget* tbBasic = nullptr;
    QLabel* lbBAAddress = nullptr;
    QSpinBox* se_BA_Address = nullptr;
    TRadioGroup* rg_BA_Value = nullptr;
    TRadioGroup* rg_BA_Activate = nullptr;
    QCheckBox* cbBasicAccPktBroadcast = nullptr;
    QLabel* lbBasicFormat = nullptr;

    QWidget* tbExtended = nullptr;
    QLabel* lbEAAddress = nullptr;
    QSpinBox* se_EA_Address = nullptr;
    QLabel* lbEAValue = nullptr;
    QSpinBox* se_EA_Value = nullptr;
    TRadioGroup* rgAddressCoding = nullptr;
    QCheckBox* cbExtendedAccPktBroadcast = nullptr;
    QLabel* lbWarn = nullptr;
    QLabel* lbExtendedFormat = nullptr;

    QWidget* tbMultiFunction = nullptr;
    QLabel* lbMFAddress = nullptr;
    QSpinBox* se_MF_Address = nullptr;
    QCheckBox* cb_MF_Use_Broadcast = nullptr;
    QCheckBox* cb_MF_Use_Long_Address = nullptr;
    TRadioGroup* rg_MF_Group = nullptr;
    TCheckGroup* cg_MF_Value = nullptr;

    QWidget* tbMiscallaneous = nullptr;
    TRadioGroup* rgMiscPackets = nullptr;

    QFrame* pnButtons = nullptr;
    QLabel* lbRepeats = nullptr;
    QSpinBox* sePacketSendRepeats = nullptr;
    QLabel* lbLabel = nullptr;
    QLineEdit* edLabel = nullptr;
    QLabel* lbColour = nullptr;
    TColorBox* edColor = nullptr;

    QPushButton* bbOK = nullptr;
    QPushButton* bbCancel = nullptr;

private:
    void BuildControls();
    void BuildBasicPage();
    void BuildExtendedPage();
    void BuildMultiFunctionPage();
    void BuildMiscellaneousPage();
    void BuildBottomRow();
    // The ticked boxes of cg_MF_Value, the first box bit 0.
    quint8 FunctionBits() const;
};

extern TDCCControlPacketForm* DCCControlPacketForm;
