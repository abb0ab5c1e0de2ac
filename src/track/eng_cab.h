#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

// What an engine window decides without any widget: the command a slider
// position becomes, the position a status reply asks for, the address and the
// scale the operator types or sees.

inline constexpr int kCabMaxStep = 28;

// The command for a new slider position of an engine window, whose signed
// speed is minus the position: "00" (forced) for a stop; otherwise the speed,
// with the direction pair in front when the direction differs from the last
// one sent (not forced). `direction` is what the window has sent once the
// command is taken: '>', '<', or 0 after a stop.
struct CabSpeedCommand {
    QByteArray text;
    bool force = false;
    char direction = 0;
};
CabSpeedCommand CabSpeedCommandFor(int position, char lastDirection);

// The slider position an engine status reply (split at ':') asks for: minus
// its speed, within -28..28. Empty when the reply has 2 fields or fewer or its
// speed is not a whole number.
std::optional<int> CabStatusPosition(const QList<QByteArray>& fields);

// An engine address typed by the operator: a whole number 1..10239.
std::optional<int> ReadEngineAddress(const QString& text);

// a * m / d rounded to the nearest whole number, halves away from zero.
int MulDiv(int a, int m, int d);

// The window scale with the user's decimal separator and digits 0-9, shortest
// form up to 15 significant digits: "1", "1.05", "0.9975", or "0,9975" with a
// decimal comma.
QString WindowScaleText(double scale, const QLocale& locale = QLocale::system());
