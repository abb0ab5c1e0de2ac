/*
 * Writes numbers with Qt's C-locale formatting and swaps only the '.' for the locale's decimal
 * point. Reads them back by mapping every digit of any script to 0-9 and any accepted separator to
 * '.', then parsing in the C locale.
 */
#include "common/user_number.h"

namespace {

constexpr QChar kArabicDecimalSeparator(0x066B);

} // namespace

bool IsDecimalSeparator(QChar c, const QLocale& locale) {
    return c == QLatin1Char('.') || c == QLatin1Char(',') || QString(c) == locale.decimalPoint();
}

QString FormatNumber(double value, char format, int precision, const QLocale& locale) {
    QString text = QString::number(value, format, precision);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}

QString FormatFixed(double value, int decimals, const QLocale& locale) {
    return FormatNumber(value, 'f', decimals, locale);
}

std::optional<double> ReadDecimal(QStringView text, const QLocale& locale) {
    text = text.trimmed();
    QString plain;
    plain.reserve(text.size());
    bool separator = false;
    bool digits = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            // digitValue works for digits of any script, so an Arabic-Indic five is stored as '5'.
            plain += QChar(u'0' + c.digitValue());
            digits = true;
        } else if ((IsDecimalSeparator(c, locale) || c == kArabicDecimalSeparator) && !separator) {
            plain += QLatin1Char('.');
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    // Separator alone or an empty text gives empty rather than zero.
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}
