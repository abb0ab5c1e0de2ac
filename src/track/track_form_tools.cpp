// The track window's way into the volume window and the accessory test. Both
// talk to the controller themselves, so the timer stays stopped while either
// is open: nothing of the track window goes out or is read meanwhile.
#include "common/controls.h"
#include "link/commands.h"
#include "link/commport.h"
#include "track/acc_test.h"
#include "track/track_form.h"
#include "track/vol_unit.h"

#include <QMenu>
#include <QSlider>

void TTrackForm::BuildToolItems() {
    pumuAccessoryTests =
        new TMenuItem("pumuAccessoryTests", QStringLiteral("Accessory Tests"), pumuMainOptions);
    pumuMainOptions->addAction(pumuAccessoryTests);
    connect(pumuAccessoryTests, &QAction::triggered, this, &TTrackForm::pumuAccessoryTestsClick);
    connect(pumoSetVolume, &QAction::triggered, this, &TTrackForm::pumoSetVolumeClick);
}

void TTrackForm::pumoSetVolumeClick() {
    if (ComPortForm->RefuseAction())
        return;
    Timer->stop();
    // "FV=" reaches whichever engine the controller has selected. Showing an
    // engine leaves its selection to the next tick, and an engine window may
    // have selected another one since, so the shown engine is selected here.
    // Its status is asked for by the first tick after closing, so that the
    // reply reports the volume set here.
    const int shown = ShownAddress();
    if (SelectedEngine != shown) {
        ComPortForm->Send(Cmd::SelectEngine(shown));
        SelectedEngine = 0;
    }
    const auto volume = [this]() -> quint8* {
        const int address = udEngAddress->position();
        if (address < kFirstEngineAddress || address > kLastEngineAddress)
            return nullptr;
        return &EngineVolumes[size_t(address)];
    };
    if (const quint8* stored = volume())
        VolumeForm->tbVolume->setValue(*stored);
    if (VolumeForm->exec() == QDialog::Accepted) {
        if (quint8* stored = volume())
            *stored = quint8(VolumeForm->tbVolume->value());
    }
    if (open_)
        Timer->start();
}

void TTrackForm::pumuAccessoryTestsClick() {
    Timer->stop();
    AccessoryTestForm->exec();
    if (open_)
        Timer->start();
}
