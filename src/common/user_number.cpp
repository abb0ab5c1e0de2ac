#include "common/user_number.h"

bool IsDecimalSeparator(QChar c, const QLocale& locale) {
    return c == QLatin1Char('.') || c == QLatin1Char(',') || QString(c) == locale.decimalPoint();
}

QString FormatFixed(double value, int decimals, const QLocale& locale) {
    QString text = QString::number(value, 'f', decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}

std::optional<double> ReadDecimal(QStringView text, const QLocale& locale) {
    text = text.trimmed();
    QString plain;
    plain.reserve(text.size());
    bool separator = false;
    bool digits = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain += c;
            digits = true;
        } else if (IsDecimalSeparator(c, locale) && !separator) {
            plain += QLatin1Char('.');
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}
