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
    CommDiagForm = new TCommDiagForm(MainForm);
    VolumeForm = new TVolumeForm(MainForm);
    MultiCVForm = new TMultiCVForm(MainForm);
    DCCControlPacketForm = new TDCCControlPacketForm(MainForm);
    AccessoryTestForm = new TAccessoryTestForm(MainForm);

    ComPortForm->LogHook = [](const QByteArray& text, bool split) {
        if (CommDiagForm)
            CommDiagForm->AddToLog(text, split);
    };
    ComPortForm->RxOnlyHook = [] { return CommDiagForm && CommDiagForm->pumoRxOnly->isChecked(); };
}

void DestroyAllWindows() {
    // The children go with the start window; clear the pointers first so that
    // nothing reaches a window while the others are being destroyed.
    TMainForm* main = MainForm;
    ComPortForm->LogHook = nullptr;
    ComPortForm->RxOnlyHook = nullptr;
    MainForm = nullptr;
    CommDiagForm = nullptr;
    ServiceModeForm = nullptr;
    TrackForm = nullptr;
    TimeTableForm = nullptr;
    PointEventForm = nullptr;
    EngineEventForm = nullptr;
    TimeEditForm = nullptr;
    VolumeForm = nullptr;
    MultiCVForm = nullptr;
    DCCControlPacketForm = nullptr;
    AccessoryTestForm = nullptr;
    delete main;
    ComPortForm = nullptr;
}
