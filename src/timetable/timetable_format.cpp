/*
 * Writes and reads the timetable's INI sections: point names under [Points], the engine maximum
 * and engine names under [Engines], the event count under [TimeTable], and each event in its own
 * [Event_n] section. Names are keyed by address, entry k of a NameList standing for address k + 1,
 * and only names that differ from their default are written, so reading fills every gap with the
 * default. Reading engine names first reads Max_Engine_Address, and EngineAboveMaximum checks an
 * event against that same limit.
 */
#include "timetable/timetable_format.h"

#include "common/ini_file.h"
#include "link/commands.h"

namespace {

const QString kPoints = QStringLiteral("Points");
const QString kEngines = QStringLiteral("Engines");
const QString kMaxKey = QStringLiteral("Max_Engine_Address");

// Address 3 gives the key "Address_3".
QString AddressKey(int address) {
    return QStringLiteral("Address_") + QString::number(address);
}

QString EventSection(int number) {
    return QStringLiteral("Event_") + QString::number(number);
}

} // namespace

void WritePointNames(IniFile& ini, const NameList& points) {
    for (int address = 1; address <= kPointNameCount; ++address) {
        // NameOrDefault lets a list shorter than 512 pass over the missing addresses, because
        // their name equals the default it is compared with.
        const QString name = points.NameOrDefault(address - 1);
        if (name != NameList::DefaultName(address))
            ini.WriteString(kPoints, AddressKey(address), name);
    }
}

void WriteEngineNames(IniFile& ini, const NameList& engines, int maxAddress) {
    ini.WriteInteger(kEngines, kMaxKey, maxAddress);
    // Addresses past the list's end are skipped; with maxAddress 200 and 150 names, at most 150
    // keys are written, and a reader fills 151..200 with defaults.
    const int named = qMin(maxAddress, engines.size());
    for (int address = 1; address <= named; ++address) {
        const QString name = engines.Name(address - 1);
        if (name != NameList::DefaultName(address))
            ini.WriteString(kEngines, AddressKey(address), name);
    }
}

void WriteEvents(IniFile& ini, const QList<TimetableEvent>& events) {
    ini.WriteInteger(QStringLiteral("TimeTable"), QStringLiteral("Events"), int(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const TimetableEvent& e = events[i];
        // Sections are numbered from 1, so events[0] goes to Event_1.
        const QString section = EventSection(int(i) + 1);
        ini.WriteString(section, QStringLiteral("Time"), e.time);
        ini.WriteString(section, QStringLiteral("Decoder"), e.decoder);
        // The key is left out when the address is empty, and ReadEvent returns an empty string for
        // a missing key, so the event reads back the same.
        if (!e.address.isEmpty())
            ini.WriteString(section, QStringLiteral("Address"), e.address);
        ini.WriteString(section, QStringLiteral("Action"), e.action);
        ini.WriteString(section, QStringLiteral("Comment"), e.comment);
    }
}

void ReadPointNames(const IniFile& ini, NameList& points) {
    points.GrowTo(kPointNameCount);
    for (int address = 1; address <= kPointNameCount; ++address)
        points.Rename(address - 1,
                      ini.ReadString(kPoints, AddressKey(address), NameList::DefaultName(address)));
}

int ReadMaxEngineAddress(const IniFile& ini) {
    // Only the upper end is capped: a file value of 20000 gives 10239.
    return qMin(ini.ReadInteger(kEngines, kMaxKey, kDefaultEngineNames), kMaxEngineNames);
}

void ReadEngineNames(const IniFile& ini, NameList& engines) {
    const int count = ReadMaxEngineAddress(ini);
    engines.GrowTo(count);
    for (int address = 1; address <= count; ++address)
        engines.Rename(address - 1, ini.ReadString(kEngines, AddressKey(address),
                                                   NameList::DefaultName(address)));
}

int ReadEventCount(const IniFile& ini) {
    return ini.ReadInteger(QStringLiteral("TimeTable"), QStringLiteral("Events"), 0);
}

TimetableEvent ReadEvent(const IniFile& ini, int number) {
    const QString section = EventSection(number);
    TimetableEvent e;
    e.time = ini.ReadTrimmedString(section, QStringLiteral("Time"), QString());
    e.decoder = ini.ReadTrimmedString(section, QStringLiteral("Decoder"), QString());
    e.address = ini.ReadString(section, QStringLiteral("Address"), QString());
    e.action = ini.ReadTrimmedString(section, QStringLiteral("Action"), QString());
    e.comment = ini.ReadString(section, QStringLiteral("Comment"), QString());
    return e;
}

bool EngineAboveMaximum(const TimetableEvent& event, const NameList& engines,
                        int maxEngineAddress) {
    if (event.decoder != QStringLiteral("ENGINE"))
        return false;
    // A name found in the list is judged by its address alone; a name at entry 199 is address 200,
    // which is above a maximum of 127.
    const int address = engines.AddressOf(event.address);
    if (address > 0)
        return address > maxEngineAddress;
    // Only a name that matches no entry is read as a number, so an unlisted "300" counts as
    // address 300.
    const std::optional<int> number = ToWholeNumber(event.address.trimmed().toLatin1());
    return number && *number > maxEngineAddress;
}
