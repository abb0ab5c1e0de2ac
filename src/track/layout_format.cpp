/*
 * Turns the raw values of a layout settings file into values the program can hold, without
 * touching any widget. LayoutReader wraps one IniFile and, for each count, address or scale it has
 * to replace, appends a line to its list. The loader gathers these lines, and ReplacedKeysWarning
 * turns them into one message. The free functions give the same bounds to callers that need no
 * notes: engine button addresses, function label keys, step modes, scale numerators and screen
 * positions.
 */
#include "track/layout_format.h"

#include "common/ini_file.h"
#include "common/user_number.h"
#include "track/track_cycle.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

bool ReadLayoutFile(const QString& FileName, IniFile& Ini, QString* Error) {
    // The byte cap is passed on, so the size check is made when the file is read.
    return Ini.LoadFromFile(FileName, kMaxLayoutFileBytes, Error);
}

int LayoutReader::Count(const QString& Section, const QString& Key, int Cap) {
    // For example, a Buttons value of 100 with Cap 64 reads 64 and is noted as "...=100 read as
    // 64". A missing key reads 0 and is not noted.
    const int stored = ini_.ReadInteger(Section, Key, 0);
    const int read = std::clamp(stored, 0, Cap);
    if (read != stored)
        Note(Section, Key, QString::number(stored), QString::number(read));
    return read;
}

int LayoutReader::EngineWindowAddress(const QString& Section) {
    const QString key = QStringLiteral("Address");
    // A missing key gives the default, which passes the range check, so it is returned without a
    // note.
    const int stored = ini_.ReadInteger(Section, key, kDefaultEngineAddress);
    if (stored >= kFirstEngineAddress && stored <= kLastEngineAddress)
        return stored;
    Note(Section, key, QString::number(stored), QString::number(kDefaultEngineAddress));
    return kDefaultEngineAddress;
}

namespace {

// A number written with either decimal separator and either digits, a minus
// sign read as the user's own format reads it.
std::optional<double> ReadEitherSeparator(QStringView text, const QLocale& locale) {
    // The ASCII hyphen is tried before the locale's sign. An empty sign is skipped, because every
    // text starts with an empty string.
    for (const QString& minus : {QStringLiteral("-"), locale.negativeSign()}) {
        if (!minus.isEmpty() && text.startsWith(minus)) {
            const std::optional<double> value = ReadDecimal(text.sliced(minus.size()), locale);
            return value ? std::optional<double>(-*value) : std::nullopt;
        }
    }
    return ReadDecimal(text, locale);
}

} // namespace

double LayoutReader::WindowScale(const QString& Section) {
    const QString key = QStringLiteral("WindowScale");
    const QString text = ini_.ReadTrimmedString(Section, key, QString());
    QLocale locale = locale_;
    // Group separators are refused, so a comma is never taken for thousands and "1,500" fails here
    // and goes on to the other-separator read.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double scale = locale.toDouble(text, &ok);
    if (!ok) {
        // Written where the other decimal separator is the user's.
        const std::optional<double> other = ReadEitherSeparator(text, locale);
        // Text that is missing or unreadable gives 1.0 without a note, since there is no number to
        // report.
        if (!other)
            return 1.0;
        scale = *other;
    }
    // The min keeps the hundredfold of a huge scale within int. E.g. 0.004 gives 0.4, which rounds
    // to 0, so it reads 1 and is noted.
    if (!std::isfinite(scale) || scale <= 0 ||
        ScaleNumerator(std::min(scale, kMaxWindowScale)) <= 0) {
        Note(Section, key, text, QStringLiteral("1"));
        return 1.0;
    }
    // For example, 6 reads as 4 and is noted as "WindowScale=6 read as 4".
    if (scale > kMaxWindowScale) {
        Note(Section, key, text, QString::number(kMaxWindowScale));
        return kMaxWindowScale;
    }
    return scale;
}

void LayoutReader::Note(const QString& Section, const QString& Key, const QString& Stored,
                        const QString& Read) {
    // A note looks like "[Engine_Window_1] WindowScale=6 read as 4".
    replaced_.append(QLatin1Char('[') + Section + QStringLiteral("] ") + Key + QLatin1Char('=') +
                     Stored + QStringLiteral(" read as ") + Read);
}

int EngineButtonAddress(int Stored) {
    // Same range as EngineWindowAddress, but nothing is noted.
    return Stored >= kFirstEngineAddress && Stored <= kLastEngineAddress ? Stored
                                                                         : kDefaultEngineAddress;
}

bool EngineAddressOutOfRange(int Stored, int MaxEngineAddress) {
    return Stored > MaxEngineAddress || Stored < kFirstEngineAddress;
}

namespace {

// A decimal number as QString::number writes it: no sign, no leading zero.
std::optional<int> PlainNumber(QStringView text, int max) {
    // Texts longer than five characters are refused before the loop, so value stays at most 99999
    // and cannot overflow. A leading zero is refused, so "0" and "07" never match.
    if (text.isEmpty() || text.size() > 5 || text.front() == u'0')
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= max ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<LabelKey> FunctionLabelKey(const QString& Key) {
    // Case is folded, so "FL_LABEL_ENG_5" matches like "FL_Label_Eng_5". at < 2 requires at least
    // one character between the F and "_label_eng_".
    const QString folded = Key.toCaseFolded();
    const QStringView key(folded);
    static const QString middle = QStringLiteral("_label_eng_");
    const qsizetype at = key.indexOf(middle);
    if (at < 2 || key.front() != u'f')
        return std::nullopt;
    const QStringView name = key.sliced(1, at - 1);
    int function = 0;
    // "l" names function 0. A number goes through PlainNumber, which refuses "0", so "F0_..." does
    // not match. E.g. "F12_Label_Eng_300" gives {300, 12}.
    if (name != u"l") {
        const std::optional<int> n = PlainNumber(name, kFunctionCount - 1);
        if (!n)
            return std::nullopt;
        function = *n;
    }
    const std::optional<int> address =
        PlainNumber(key.sliced(at + middle.size()), kLastEngineAddress);
    if (!address)
        return std::nullopt;
    return LabelKey{*address, function};
}

char StepModeOfSteps(int Steps) {
    switch (Steps) {
    case 28:
        return 'y';
    case 128:
        return 'j';
    default:
        return 0;
    }
}

int ScaleNumerator(double Scale) {
    // nearbyint rounds halves to the even neighbour in the default mode.
    return int(std::nearbyint(Scale * 100));
}

int ClampOntoScreen(int Position, int Size, int Screen) {
    // A negative position reads 0. The sum and the difference are taken in 64 bits, so they cannot
    // overflow int. E.g. position 900, size 200, screen 1000 gives 800; a size of 1200 gives -200,
    // which is raised to 0.
    qint64 position = std::max(Position, 0);
    if (position + Size > Screen)
        position = qint64(Screen) - Size;
    return int(std::max<qint64>(position, 0));
}

QString AddressingWarning(const QString& List, int MaxEngineAddress) {
    // Only 127 selects the 7-bit text, which trims the list; every other maximum gets the 14-bit
    // text with the list as given.
    if (MaxEngineAddress == 127)
        return QStringLiteral("The controller is set for 7 bit addressing.\r\n"
                              "There are addresses loaded outside this range:\r\n") +
               List.trimmed();
    return QStringLiteral("The controller is set for 14 bit addressing.\r\n"
                          "There are addresses loaded outside this range:\r\n") +
           List;
}

QString ReplacedKeysWarning(const QStringList& Replaced) {
    if (Replaced.isEmpty())
        return {};
    // At most 20 entries are listed; e.g. 25 entries show 20 lines and then "and 5 more."
    constexpr qsizetype kShown = 20;
    QString text = QStringLiteral("Values outside their range were replaced:");
    for (qsizetype i = 0; i < std::min(Replaced.size(), kShown); ++i)
        text += QStringLiteral("\r\n") + Replaced[i];
    if (Replaced.size() > kShown)
        text += QStringLiteral("\r\nand ") + QString::number(Replaced.size() - kShown) +
                QStringLiteral(" more.");
    return text;
}
