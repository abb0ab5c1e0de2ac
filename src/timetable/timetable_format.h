#pragma once

#include "timetable/timetable_rules.h"

#include <QList>
#include <QString>

class IniFile;

// The timetable file: the point names, the engine names and the events, as
// INI text with the extension ".ttf".

// The five cells of an event row, as the grid shows them.
struct TimetableEvent {
    QString time;
    QString decoder;
    QString address;
    QString action;
    QString comment;
};

// More events than this are refused before anything loads.
inline constexpr int kMaxFileEvents = 100000;
// Room for that many events of some 160 bytes each beside every point and
// engine name; a larger file is refused before it is read.
inline constexpr qint64 kMaxTimetableFileBytes = 16LL * 1024 * 1024;

// Names that differ from their default, in [Points]; no section when none does.
void WritePointNames(IniFile& ini, const NameList& points);
// Max_Engine_Address, then the names of 1..maxAddress that differ from their
// default; entries missing from a shorter list count as default names.
void WriteEngineNames(IniFile& ini, const NameList& engines, int maxAddress);
void WriteEvents(IniFile& ini, const QList<TimetableEvent>& events);

// Sets all 512 point names from the file, default names where it has none.
void ReadPointNames(const IniFile& ini, NameList& points);
// Max_Engine_Address: 127 when missing or not a whole number, at most 10239.
int ReadMaxEngineAddress(const IniFile& ini);
// Grows the list to m = Max_Engine_Address and sets names 1..m from the file,
// default names where it has none.
void ReadEngineNames(const IniFile& ini, NameList& engines);
// Events: 0 when missing or not a whole number.
int ReadEventCount(const IniFile& ini);
// The time, the kind and the action without the blanks around them; the name
// and the comment as they stand.
TimetableEvent ReadEvent(const IniFile& ini, int number);

// Whether an engine event stands for an engine above the controller's maximum:
// the address the run would use, or, for a name in no entry, the name itself
// when it is a whole number.
bool EngineAboveMaximum(const TimetableEvent& event, const NameList& engines, int maxEngineAddress);
