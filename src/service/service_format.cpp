/*
 * Turns the speed table and the CV file to and from bytes. For each CV-file line it decides
 * whether a batch write skips it, sends it as it stands, sends it as a CV write, or refuses it.
 */
#include "service/service_format.h"

#include "link/commands.h"
#include "service/service_rules.h"

#include <algorithm>

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

QByteArray SpeedTableFileText(const QStringList& cells) {
    QByteArray text;
    // Exactly 28 rows are written; a list shorter than that gives empty cells, which come out as
    // "0".
    for (int row = 0; row < kSpeedSteps; ++row) {
        QByteArray cell = cells.value(row).toUtf8();
        cell.replace('\r', QByteArray()).replace('\n', QByteArray());
        // The reader skips blanks and tabs: a cell of nothing else would use
        // no row and move every later row up by one.
        const bool blank = std::all_of(cell.cbegin(), cell.cend(), IsSeparator);
        text += (blank ? QByteArray("0") : cell) + "\r\n";
    }
    return text;
}

// Example: "12 fast\r\n\r\n30" gives 12, then 30 once the comment and the blank line are skipped,
// then 0 for rows 3 to 28.
std::optional<QList<int>> ParseSpeedTableFile(const QByteArray& data) {
    QList<int> values;
    qsizetype i = 0;
    for (int row = 0; row < kSpeedSteps; ++row) {
        while (i < data.size() && IsSeparator(data[i]))
            ++i;
        if (i == data.size()) {
            values << 0;
            continue;
        }
        const qsizetype start = i;
        while (i < data.size() && !IsSeparator(data[i]))
            ++i;
        const std::optional<int> value = ToWholeNumber(data.mid(start, i - start));
        if (!value)
            return std::nullopt;
        values << *value;
        // The rest of the line is skipped; the line end itself is skipped above.
        while (i < data.size() && data[i] != '\r' && data[i] != '\n')
            ++i;
    }
    return values;
}

// Example: "a\r\n\rb\n" gives "a", "", "b": CR LF counts as one line end and a lone CR as another.
QList<QByteArray> SplitLines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        lines << data.mid(start, i - start);
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines << data.mid(start);
    return lines;
}

QByteArray CvFileText(const QList<QByteArray>& lines) {
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

CvFileLine ReadCvFileLine(const QByteArray& line) {
    CvFileLine out;
    const QByteArray text = TrimBlanks(line);
    // A line with "CV8=" anywhere is skipped, not refused; written with blanks, as in "CV 8 = 3",
    // it reaches the CV-8 check below and is refused.
    if (text.isEmpty() || text.contains("CV8="))
        return out;
    // Any other text goes out unchanged and is not counted as a CV write.
    if (!text.startsWith("CV") && !text.startsWith("WV")) {
        out.kind = CvFileLine::Send;
        out.command = text;
        return out;
    }
    out.kind = CvFileLine::Refused;
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return out;
    // The CV number lies between the two-letter prefix and '='; "WV29=6" and "CV 29 = 6" both give
    // CV 29, value 6.
    const std::optional<int> cv = ToWholeNumber(TrimBlanks(text.mid(2, eq - 2)));
    const std::optional<int> value = ToWholeNumber(TrimBlanks(text.mid(eq + 1)));
    if (!cv || !value || *cv < 1 || *cv > kLastCv || *cv == 8 || *value < 0 || *value > 255)
        return out;
    out.kind = CvFileLine::Send;
    // chopped(1) drops the last character of the command text; the batch write appends '\n' when
    // it sends.
    out.command = Cmd::WriteCV(*cv, *value).chopped(1);
    out.cvWrite = true;
    return out;
}
