#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

// Decimal numbers as the user sees and types them.

// Fixed-point text with the given decimals: ASCII digits, the locale's decimal
// separator, no group separator ("%.1F" of 2.2 gives "2.2", "2,2" with a
// decimal comma).
QString FormatFixed(double value, int decimals, const QLocale& locale = QLocale::system());

// '.', ',' or the locale's own decimal separator.
bool IsDecimalSeparator(QChar c, const QLocale& locale = QLocale::system());

// A decimal number typed into an edit that has no thousands: '.', ',' and the
// locale's own decimal separator all mean the decimal point. Blanks around the
// text are ignored. Empty for anything else, two separators included, so that
// a separator is never read as nothing.
std::optional<double> ReadDecimal(QStringView text, const QLocale& locale = QLocale::system());
