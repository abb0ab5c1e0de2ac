/*
 * Widget-free helpers for the track diagram. They parse typed numbers and scale coordinates by
 * 1.25 without leaving the widget range. They also choose a new point control's address and value
 * and its paired value, and mark point controls that share an address and value.
 */
#include "track/track_diagram.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

constexpr float kZoomFactor = 1.25f;

} // namespace

std::optional<int> StrToInt(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is no number.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked on each digit so the 64-bit total cannot overflow; the extra one lets
        // -2147483648 through.
        if (value > qint64(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return int(value);
}

qint64 ZoomedIn(int v) {
    // Example: 3 gives 3.75, which rounds to 4; 2 gives 2.5, which rounds to 2.
    return qint64(std::nearbyint(float(v) * kZoomFactor));
}

qint64 ZoomedOut(int v) {
    return qint64(std::nearbyint(float(v) / kZoomFactor));
}

std::optional<std::vector<int>> ZoomValues(const std::vector<int>& values, bool zoomIn,
                                           qint64 limit) {
    std::vector<int> out;
    out.reserve(values.size());
    for (int v : values) {
        const qint64 z = zoomIn ? ZoomedIn(v) : ZoomedOut(v);
        // One value beyond the limit rejects the whole list, so a zoom moves every control or
        // none.
        if (z > limit || z < -limit)
            return std::nullopt;
        out.push_back(int(z));
    }
    return out;
}

TypedAddress ReadTypedAddress(const QString& text) {
    const std::optional<int> n = StrToInt(text);
    // Example: "0" is OutOfRange with address 0, while "70000" and "-1" are Invalid.
    if (!n || *n < 0 || *n > 65535)
        return {TypedAddress::Invalid, 0};
    if (*n < kFirstAccessoryAddress || *n > kLastAccessoryAddress)
        return {TypedAddress::OutOfRange, *n};
    return {TypedAddress::Valid, *n};
}

TypedValue ReadTypedValue(const QString& text) {
    const std::optional<int> n = StrToInt(text);
    if (!n)
        return TypedValue::Invalid;
    return *n >= 0 && *n <= 7 ? TypedValue::Valid : TypedValue::OutOfRange;
}

NewPointDefaults DefaultsForNewPoint(qsizetype count, int lastAddress) {
    // Controls come in pairs on one address: after one control at 17 the next is 17 with "1", and
    // after two it is 18 with "0".
    if (count == 0)
        return {17, QStringLiteral("0")};
    if (count % 2 == 0)
        return {lastAddress + 1, QStringLiteral("0")};
    return {lastAddress, QStringLiteral("1")};
}

QString PartnerValue(const QString& value) {
    if (value.size() != 1 || value[0] < u'0' || value[0] > u'7')
        return {};
    // Flipping the low bit pairs each even digit with the next, so "4" gives "5" and "5" gives
    // "4".
    return QString(QChar(char16_t(value[0].unicode() ^ 1)));
}

std::vector<SetupMark> CheckPointSetup(const QList<PointKey>& points) {
    // Over the pairs i < j in order, a control's last assignment is yellow when
    // a later control shares its address and value, else red when an earlier
    // one does: the last of each such group is red, the rest yellow.
    QHash<QPair<int, QString>, int> counts;
    for (const PointKey& p : points)
        ++counts[{p.address, p.value}];
    std::vector<SetupMark> marks(size_t(points.size()), SetupMark::None);
    QSet<QPair<int, QString>> later;
    // Walking backwards, the first copy seen of a repeated key is its last one: keys A, B, A, A
    // give Partner, None, Partner, Conflict.
    for (qsizetype i = points.size() - 1; i >= 0; --i) {
        const QPair<int, QString> key{points[i].address, points[i].value};
        if (counts.value(key) < 2)
            continue;
        marks[size_t(i)] = later.contains(key) ? SetupMark::Partner : SetupMark::Conflict;
        later.insert(key);
    }
    return marks;
}
