#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class IniFile;

// What loading a layout settings file decides without any widget: counts and
// addresses bounded to what the program can hold, the window scale, positions
// kept on the screen, the speed-step mode and the warnings shown at the end.

// Engine buttons, point controls and packet buttons each; engine windows;
// function buttons of one engine window.
inline constexpr int kMaxLayoutControls = 10000;
inline constexpr int kMaxLayoutEngineWindows = 1000;
inline constexpr int kMaxEngineWindowButtons = 100;
inline constexpr int kDefaultEngineAddress = 3;
// A file holding every function label is about 6.4 MB; one many times that
// size is no layout and is not read into memory.
inline constexpr qint64 kMaxLayoutFileBytes = 256LL * 1024 * 1024;
// An engine window scaled past this is larger than any screen, and painting
// its fonts at that size stalls the program for seconds at a time.
inline constexpr double kMaxWindowScale = 20.0;

// Reads the whole file into Ini. False, with the reason in *Error, when it is
// no readable file of a sensible size.
bool ReadLayoutFile(const QString& FileName, IniFile& Ini, QString* Error);

// Reads numbers of a layout file and notes each one that lay outside what the
// program can hold and was replaced.
class LayoutReader {
public:
    explicit LayoutReader(const IniFile& Ini) : ini_(Ini) {}

    // A number of sections that follow, 0 when missing: below 0 reads 0,
    // above Cap reads Cap.
    int Count(const QString& Section, const QString& Key, int Cap);
    // An engine window's address, 3 when missing or outside 1..10239.
    int EngineWindowAddress(const QString& Section);
    // The window scale in the user's number format (either decimal separator
    // is understood), 1.0 when missing or unreadable. A scale that is not
    // finite, not above 0, above kMaxWindowScale, or whose hundredfold rounds
    // to 0 reads 1.0.
    double WindowScale(const QString& Section);

    const QStringList& Replaced() const { return replaced_; }

private:
    void Note(const QString& Section, const QString& Key, const QString& Stored,
              const QString& Read);
    const IniFile& ini_;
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
