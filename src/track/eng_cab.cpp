/*
 * Holds the decisions of an engine window that need no widget. It turns slider positions into
 * speed commands and status replies back into positions, checks typed addresses, scales integers
 * with rounding and formats the window scale.
 */
#include "track/eng_cab.h"

#include "common/user_number.h"
#include "link/commands.h"
#include "track/track_cycle.h"

#include <QtGlobal>

CabSpeedCommand CabSpeedCommandFor(int position, char lastDirection) {
    // The slider is inverted: position -5 is forward speed 5, and position 5 is reverse speed 5.
    const int speed = -position;
    if (speed == 0)
        return {Cmd::StopEngine() + Cmd::StopEngine(), true, 0};
    const char direction = speed > 0 ? '>' : '<';
    QByteArray text;
    // The direction letter is sent doubled, and only on a change. For example, after a stop
    // (lastDirection 0), position -5 gives the forward pair plus speed 5 and direction '>'.
    if (lastDirection != direction) {
        const QByteArray letter = speed > 0 ? Cmd::Forward() : Cmd::Reverse();
        text = letter + letter;
    }
    return {text + Cmd::Speed(speed), false, direction};
}

std::optional<int> CabStatusPosition(const QList<QByteArray>& fields) {
    // The speed is field 1, so a reply needs at least three fields.
    if (fields.size() <= 2)
        return std::nullopt;
    const std::optional<int> speed = ToWholeNumber(fields[1]);
    if (!speed)
        return std::nullopt;
    // Bounded before it is negated: -2147483648 has no positive counterpart.
    return -qBound(-kCabMaxStep, *speed, kCabMaxStep);
}

std::optional<int> ReadEngineAddress(const QString& text) {
    const std::optional<int> address = ToWholeNumber(text.toLatin1());
    if (!address || *address < kFirstEngineAddress || *address > kLastEngineAddress)
        return std::nullopt;
    return address;
}

int MulDiv(int a, int m, int d) {
    if (d == 0)
        return a;
    const qint64 product = qint64(a) * m;
    // Half the divisor is added to the magnitude before truncating, so halves round away from
    // zero. For example, 3*1/2 gives (3+1)/2 = 2, -3 gives -2, and 12*105/100 gives (1260+50)/100
    // = 13.
    const qint64 half = qAbs(qint64(d)) / 2;
    const bool negative = (product < 0) != (d < 0);
    const qint64 q = (qAbs(product) + half) / qAbs(qint64(d));
    const qint64 result = negative ? -q : q;
    // The 64-bit product cannot overflow for int inputs; only the final result is clamped to the
    // int range.
    return int(qBound(qint64(INT_MIN), result, qint64(INT_MAX)));
}

QString WindowScaleText(double scale, const QLocale& locale) {
    return FormatNumber(scale, 'g', 15, locale);
}
