#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

class IniFile;

// What loading a layout settings file decides without any widget: counts and
// addresses bounded to what the program can hold, the window scale, positions
// kept on the screen, the speed-step mode and the warnings shown at the end.

// What one layout may hold: far more than any layout uses, few enough that the
// largest file within them loads in a few seconds and a few hundred MB. A
// count or scale past its limit reads as the limit.
inline constexpr int kMaxEngineButtons = 1024;
// Every position of every output pair of the 512 accessory addresses is 4096
// controls; a real diagram holds a fraction of that.
inline constexpr int kMaxPointControls = 2048;
inline constexpr int kMaxPacketButtons = 1024;
// Each window shown costs a status query (two go out per 50 ms tick) and a
// window's worth of screen memory.
inline constexpr int kMaxLayoutEngineWindows = 64;
// 29 functions, each on a button twice over, and room to spare.
inline constexpr int kMaxEngineWindowButtons = 64;
// Four times the designed size is a cab of 524 x 572 pixels; the screen
// memory of a window grows with the square of its scale.
inline constexpr double kMaxWindowScale = 4.0;
inline constexpr int kDefaultEngineAddress = 3;
// Room for every control and window above and every function label, each of
// up to 19 characters; within it even a file of nothing but short keys loads
// in a few seconds and under 400 MB.
inline constexpr qint64 kMaxLayoutFileBytes = 12LL * 1024 * 1024;

// Reads the whole file into Ini. False, with the reason in *Error, when it is
// no readable regular file of at most kMaxLayoutFileBytes.
bool ReadLayoutFile(const QString& FileName, IniFile& Ini, QString* Error);

// Reads numbers of a layout file and notes each one that lay outside what the
// program can hold and was replaced.
class LayoutReader {
public:
    explicit LayoutReader(const IniFile& Ini, const QLocale& Locale = QLocale::system())
        : ini_(Ini), locale_(Locale) {}

    // A number of sections that follow, 0 when missing: below 0 reads 0,
    // above Cap reads Cap.
    int Count(const QString& Section, const QString& Key, int Cap);
    // An engine window's address, 3 when missing or outside 1..10239.
    int EngineWindowAddress(const QString& Section);
    // The window scale in the user's number format (either decimal separator
    // and digits 0-9 or those of another script are understood, so that the
    // scale survives a move of the file or of the user's language), 1.0 when
    // missing or unreadable. A scale that is not
    // finite, not above 0, or whose hundredfold rounds to 0 reads 1.0; one
    // above kMaxWindowScale reads kMaxWindowScale.
    double WindowScale(const QString& Section);

    const QStringList& Replaced() const { return replaced_; }

private:
    void Note(const QString& Section, const QString& Key, const QString& Stored,
              const QString& Read);
    const IniFile& ini_;
    QLocale locale_;
    QStringList replaced_;
};

// The engine address an engine button keeps: the stored one within 1..10239,
// else 3.
int EngineButtonAddress(int Stored);
// True when an engine button's stored address is named in the addressing
// warning: above the controller's highest address, or below 1.
bool EngineAddressOutOfRange(int Stored, int MaxEngineAddress);

// The engine address and function number a key of the Functions section
// labels: "FL_Label_Eng_" + a or "F" + n + "_Label_Eng_" + a, a in 1..10239,
// n in 1..28, matched as a lookup of that key would match it (without regard
// to case). Empty for any other key.
struct LabelKey {
    int address = 0;
    int function = 0;
};
std::optional<LabelKey> FunctionLabelKey(const QString& Key);

// The speed-step letter of a `Steps` value: 'y' for 28, 'j' for 128 (chosen,
// not yet told to the controller), 0 for anything else (not set).
char StepModeOfSteps(int Steps);

// The scale numerator N of a window scale: 100 x scale to the nearest whole
// number, halves to the even one.
int ScaleNumerator(double Scale);

// A top or left kept on a screen of the given size: within 0..Screen - Size,
// and never below 0 for a window larger than the screen.
int ClampOntoScreen(int Position, int Size, int Screen);

// The warning after a load that met engine addresses the controller cannot
// reach. List holds the labels, each followed by one blank.
QString AddressingWarning(const QString& List, int MaxEngineAddress);

// One warning naming the replaced keys; empty when there are none. Long lists
// are cut short.
QString ReplacedKeysWarning(const QStringList& Replaced);
