/*
 * Checks typed numbers and speed-table cells, fills a linear speed table and matches batch
 * replies, all without widgets.
 */
#include "service/service_rules.h"

#include "link/commands.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int> UserWholeNumber(const QString& text) {
    // Any character above 127 rejects the text before it is narrowed to Latin-1.
    for (const QChar c : text)
        if (c.unicode() > 127)
            return std::nullopt;
    return ToWholeNumber(text.toLatin1());
}

QStringList LinearFill(qint64 start, qint64 step) {
    QStringList cells;
    for (qint64 r = 1; r <= kSpeedSteps; ++r)
        cells << QString::number(start + (r - 1) * step);
    return cells;
}

std::optional<int> SpeedCellValue(const QString& cell) {
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return cell.isEmpty() ? std::optional<int>(0) : std::nullopt;
    // Nine digits at most keep the sum below 2^31, so the loop cannot overflow; leading zeros are
    // allowed, so "007" is 7.
    if (text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value > 255)
        return std::nullopt;
    return value;
}

SpeedValues CheckSpeedCells(const QStringList& cells) {
    SpeedValues result;
    for (int step = 1; step <= kSpeedSteps; ++step) {
        const std::optional<int> value = SpeedCellValue(cells.value(step - 1));
        if (!value) {
            result.values.clear();
            result.badStep = step;
            return result;
        }
        result.values << *value;
    }
    return result;
}

bool ReplyMatches(const QByteArray& line, const QByteArray& expect) {
    if (line.isEmpty() || !line.startsWith(expect))
        return false;
    // Example: expecting "CV6", the line "CV6=12" matches but "CV67=3" does not; expecting "CV" or
    // "OK", any line with that start matches.
    if (expect.isEmpty() || !IsDigit(expect.back()))
        return true;
    return line.size() == expect.size() || !IsDigit(line[expect.size()]);
}
