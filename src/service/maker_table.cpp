/*
 * Maps a manufacturer id to its name, using an embedded list of lines that each hold a decimal id,
 * a tab and a UTF-8 name. The list is parsed into a table on the first lookup and kept; an id
 * without a name reads as "Unknown " and the number.
 */
#include "service/maker_table.h"

#include <QByteArrayView>
#include <QList>
#include <array>
#include <cstddef>

extern const unsigned char kMakerList[];
extern const std::size_t kMakerListSize;

namespace {

constexpr int kLastNamedId = 225;

// Names by id, parsed once from the embedded list; empty where the list has none.
const std::array<QString, kLastNamedId + 1>& Names() {
    static const std::array<QString, kLastNamedId + 1> names = [] {
        std::array<QString, kLastNamedId + 1> table;
        const QByteArrayView all(reinterpret_cast<const char*>(kMakerList),
                                 qsizetype(kMakerListSize));
        for (const QByteArrayView line :
             QByteArray::fromRawData(all.data(), all.size()).split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            // This skips lines with no tab or an empty id; a non-numeric id or one outside 1..225
            // is dropped, and a repeated id keeps the later name.
            if (tab <= 0)
                continue;
            bool ok = false;
            const int id = line.first(tab).toInt(&ok);
            if (ok && id >= 1 && id <= kLastNamedId)
                table[size_t(id)] = QString::fromUtf8(line.sliced(tab + 1));
        }
        return table;
    }();
    return names;
}

} // namespace

QString ManufacturerName(quint8 id) {
    if (id <= kLastNamedId && !Names()[id].isEmpty())
        return Names()[id];
    return QStringLiteral("Unknown ") + QString::number(id);
}
