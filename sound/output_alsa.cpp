#include <alsa/asoundlib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sound_output.h"

namespace vok::sound {

namespace {

// Plays the mixer through an ALSA device ("default", or the one named after "alsa:"): 48 kHz
// float stereo, converted by ALSA's plug layer where the device wants something else, with
// about 30 ms in flight. A thread of its own waits for room in the device's buffer and mixes
// straight into it, a period at a time.
class AlsaOutput : public AudioOutput {
public:
    explicit AlsaOutput(std::string device) : device(device.empty() ? "default" : std::move(device)) {}
    ~AlsaOutput() override { Close(); }

    bool Start(Mixer& mixer, std::string& why) override {
        int error = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (error < 0) {
            pcm = nullptr;
            why = "no ALSA device \"" + device + "\": " + snd_strerror(error);
            return false;
        }
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, Mixer::kOutputRate,
                                   1, 30000);
        snd_pcm_uframes_t buffer = 0;
        if (error >= 0) error = snd_pcm_get_params(pcm, &buffer, &period);
        if (error < 0 || period == 0) {
            why = "the ALSA device \"" + device + "\" does not play 48 kHz stereo: " + snd_strerror(error);
            Close();
            return false;
        }
        block.assign(std::size_t(period) * 2, 0.0f);
        running.store(true);
        thread = std::thread([this, &mixer] { Loop(mixer); });
        return true;
    }

    void Stop() override { Close(); }

private:
    void Loop(Mixer& mixer) {
        while (running.load(std::memory_order_relaxed)) {
            // A device that stops answering is looked at again every 100 ms, so that Stop
            // never waits long.
            const int ready = snd_pcm_wait(pcm, 100);
            if (ready < 0 && !Recover(ready)) return;
            snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room < 0) {
                if (!Recover(int(room))) return;
                continue;
            }
            while (room >= snd_pcm_sframes_t(period) && running.load(std::memory_order_relaxed)) {
                mixer.Mix(block.data(), period);
                const snd_pcm_sframes_t written = snd_pcm_writei(pcm, block.data(), period);
                if (written < 0) {
                    // The block is lost: an underrun or a suspended device, which the
                    // next round starts again.
                    if (!Recover(int(written))) return;
                    break;
                }
                room -= written;
            }
        }
    }

    // After an underrun or a suspend, true once the device plays again; false when it is gone.
    bool Recover(int error) {
        if (error == -EAGAIN || error == -EINTR) return true;
        return snd_pcm_recover(pcm, error, 1) >= 0;
    }

    void Close() {
        running.store(false);
        if (thread.joinable()) thread.join();
        if (pcm != nullptr) {
            snd_pcm_drop(pcm);
            snd_pcm_close(pcm);
            pcm = nullptr;
        }
    }

    std::string device;
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t period = 0;
    std::vector<float> block;
    std::atomic<bool> running{false};
    std::thread thread;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeAlsaOutput(const std::string& device) { return std::make_unique<AlsaOutput>(device); }

}  // namespace vok::sound
