#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

// Decimal numbers as the user sees and types them.

// A number as QString::number(value, format, precision) writes it, with the
// locale's decimal separator: digits 0-9 also where the locale has digits of
// its own, so that a file or a message reads the same in every language, and
// no group separator.
QString FormatNumber(double value, char format, int precision,
                     const QLocale& locale = QLocale::system());

// Fixed-point text with the given decimals ("%.1F" of 2.2 gives "2.2", "2,2"
// with a decimal comma, "2٫2" in Arabic).
QString FormatFixed(double value, int decimals, const QLocale& locale = QLocale::system());

// '.', ',' or the locale's own decimal separator.
bool IsDecimalSeparator(QChar c, const QLocale& locale = QLocale::system());

// A decimal number that has no thousands, as typed into an edit or kept in a
// file: '.', ',', the Arabic decimal separator and the locale's own all mean
// the decimal point, and digits 0-9 or those of another script (a file written
// by an older build where the locale has digits of its own) read alike. Blanks
// around the text are ignored. Empty for anything else, two separators
// included, so that a separator is never read as nothing.
std::optional<double> ReadDecimal(QStringView text, const QLocale& locale = QLocale::system());
