#pragma once

#include <QtGlobal>
#include <functional>

// Sound by kind: 1 and 2 the system exclamation sound (a refused key or action),
// 3 a 300 Hz tone for 75 ms (a point control clicked); any other kind is silent.
void SoundSignal(quint8 kind);

// The exclamation sound needs the GUI; the GUI installs it at start-up.
void InstallExclamationSound(std::function<void()> play);

// Tests route every SoundSignal call to a recorder; an empty function restores
// the real sounds.
void InstallSoundSink(std::function<void(quint8 kind)> sink);

// Plays a sine tone on the default sound device; silent without one.
void PlayTone(int hz, int ms);
