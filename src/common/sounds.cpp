#include "common/sounds.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::function<void()>& exclamation() {
    static std::function<void()> play;
    return play;
}

std::function<void(quint8)>& sink() {
    static std::function<void(quint8)> s;
    return s;
}

// ALSA prints to stderr when there is no sound card; a missing device is normal here.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void InstallExclamationSound(std::function<void()> play) {
    exclamation() = std::move(play);
}

void InstallSoundSink(std::function<void(quint8)> s) {
    sink() = std::move(s);
}

void SoundSignal(quint8 kind) {
    if (sink()) {
        sink()(kind);
        return;
    }
    switch (kind) {
    case 1:
    case 2:
        if (exclamation())
            exclamation()();
        break;
    case 3:
        PlayTone(300, 75);
        break;
    default:
        break;
    }
}

void PlayTone(int hz, int ms) {
    constexpr unsigned kRate = 48000;
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t* pcm = nullptr;
    // Non-blocking open: a device held by another program must not freeze the GUI.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                           100000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    const auto frames = static_cast<size_t>(kRate) * static_cast<size_t>(ms) / 1000;
    std::vector<qint16> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<qint16>(
            12000.0 * std::sin(2.0 * std::numbers::pi * hz * double(i) / double(kRate)));
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data(), frames);
    if (written < 0)
        written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
    // A tone that cannot be played to its end is simply cut short.
    if (written >= 0)
        static_cast<void>(snd_pcm_drain(pcm));
    snd_pcm_close(pcm);
}
