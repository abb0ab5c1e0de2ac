#include "app/windows.h"

#include "app/vantrel_start.h"
#include "link/commdiag.h"
#include "link/commport.h"
#include "service/multi_cv.h"
#include "service/sm_unit.h"
#include "timetable/eng_event.h"
#include "timetable/point_event.h"
#include "timetable/time_table.h"
#include "timetable/timeform.h"
#include "track/acc_test.h"
#include "track/track_form.h"
#include "track/vantrel_pkt.h"
#include "track/vol_unit.h"

#include <QAction>

void CreateAllWindows() {
    MainForm = new TMainForm;
    ComPortForm = new TComPortForm(MainForm);
    ServiceModeForm = new TServiceModeForm(MainForm);
    TrackForm = new TTrackForm(MainForm);
    TimeTableForm = new TTimeTableForm(MainForm);
    PointEventForm = new TPointEventForm(MainForm);
    EngineEventForm = new TEngineEventForm(MainForm);
    TimeEditForm = new TTimeEditForm(MainForm);
    // Not a child of the start window: the log stays usable beside the mode
    // windows and the connection dialog, which are modal to the start window only.
    CommDiagForm = new TCommDiagForm(nullptr);
    VolumeForm = new TVolumeForm(MainForm);
    MultiCVForm = new TMultiCVForm(MainForm);
    DCCControlPacketForm = new TDCCControlPacketForm(MainForm);
    AccessoryTestForm = new TAccessoryTestForm(MainForm);

    for (QDialog* mode :
         {static_cast<QDialog*>(ComPortForm), static_cast<QDialog*>(TrackForm),
          static_cast<QDialog*>(ServiceModeForm), static_cast<QDialog*>(TimeTableForm)})
        mode->setWindowModality(Qt::WindowModal);

    ComPortForm->LogHook = [](const QByteArray& text, bool split) {
        if (CommDiagForm)
            CommDiagForm->AddToLog(text, split);
    };
    ComPortForm->RxOnlyHook = [] { return CommDiagForm && CommDiagForm->pumoRxOnly->isChecked(); };
}

namespace {

template <class Window> void destroy(Window*& window) {
    Window* doomed = window;
    window = nullptr;
    delete doomed;
}

} // namespace

void DestroyAllWindows() {
    // In reverse order of creation, each global cleared before its window goes,
    // so that nothing reaches a window that is being destroyed.
    ComPortForm->LogHook = nullptr;
    ComPortForm->RxOnlyHook = nullptr;
    destroy(AccessoryTestForm);
    destroy(DCCControlPacketForm);
    destroy(MultiCVForm);
    destroy(VolumeForm);
    destroy(CommDiagForm);
    destroy(TimeEditForm);
    destroy(EngineEventForm);
    destroy(PointEventForm);
    destroy(TimeTableForm);
    destroy(TrackForm);
    destroy(ServiceModeForm);
    destroy(ComPortForm);
    destroy(MainForm);
}
