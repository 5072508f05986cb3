#include "windows_include.h"

#include <mmsystem.h>
#include <mmreg.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pcm16.h"
#include "sound_output.h"

namespace vok::sound {

namespace {

// Plays the mixer through the system's default waveOut device at 48 kHz stereo: 32-bit
// float when the device takes it, else 16-bit PCM. A thread of its own keeps kBuffers
// blocks of 10 ms queued (40 ms in flight) and refills each as the device hands it back,
// woken by the device's event; nothing is allocated once it runs.
class WinmmOutput : public AudioOutput {
public:
    static constexpr std::size_t kBufferFrames = Mixer::kOutputRate / 100;
    static constexpr std::size_t kBuffers = 4;

    ~WinmmOutput() override { Close(); }

    bool Start(Mixer& target, std::string& why) override {
        mixer = &target;
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event == nullptr) return Fail("no event for the sound device", why);
        if (waveOutGetNumDevs() == 0) return Fail("no sound device", why);
        // Drivers refuse a format they lack with differing codes: any refusal of float
        // tries 16-bit, whose failure is the one reported.
        MMRESULT result = Open(true);
        if (result != MMSYSERR_NOERROR) result = Open(false);
        if (result != MMSYSERR_NOERROR) return Fail("the sound device did not open: " + ErrorText(result), why);
        if (!Prepare(why)) return false;
        running.store(true);
        thread = std::thread([this] { Loop(); });
        return true;
    }

    void Stop() override { Close(); }

private:
    struct Buffer {
        WAVEHDR header{};
        bool prepared = false;
    };

    MMRESULT Open(bool asFloat) {
        floatSamples = asFloat;
        const WORD bytes = asFloat ? sizeof(float) : sizeof(int16_t);
        WAVEFORMATEX format{};
        format.wFormatTag = asFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = Mixer::kOutputRate;
        format.wBitsPerSample = WORD(8 * bytes);
        format.nBlockAlign = WORD(2 * bytes);
        format.nAvgBytesPerSec = Mixer::kOutputRate * format.nBlockAlign;
        return waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(event), 0, CALLBACK_EVENT);
    }

    // The blocks' memory and headers, made before the thread starts.
    bool Prepare(std::string& why) {
        const std::size_t bytesPerBuffer = kBufferFrames * 2 * (floatSamples ? sizeof(float) : sizeof(int16_t));
        memory.assign(kBuffers * bytesPerBuffer, 0);
        if (!floatSamples) scratch.assign(2 * kBufferFrames, 0.0f);
        for (std::size_t i = 0; i < kBuffers; ++i) {
            WAVEHDR& header = buffers[i].header;
            header.lpData = reinterpret_cast<LPSTR>(memory.data() + i * bytesPerBuffer);
            header.dwBufferLength = DWORD(bytesPerBuffer);
            const MMRESULT result = waveOutPrepareHeader(device, &header, sizeof(header));
            if (result != MMSYSERR_NOERROR) return Fail("the sound device refused a buffer: " + ErrorText(result), why);
            buffers[i].prepared = true;
            header.dwFlags |= WHDR_DONE;  // free to fill
        }
        return true;
    }

    // On the output's thread: refills every block the device has finished with, then
    // sleeps until it finishes another. Stop wakes it through the same event.
    void Loop() {
        // A late refill is heard as a gap: the thread runs ahead of the program's own.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        while (running.load()) {
            for (Buffer& buffer : buffers) {
                if (!running.load()) return;
                if ((buffer.header.dwFlags & WHDR_DONE) == 0) continue;
                Fill(buffer.header);
                buffer.header.dwFlags &= ~DWORD(WHDR_DONE);
                if (waveOutWrite(device, &buffer.header, sizeof(buffer.header)) != MMSYSERR_NOERROR)
                    buffer.header.dwFlags |= WHDR_DONE;  // tried again at the next wake
            }
            WaitForSingleObject(event, INFINITE);
        }
    }

    void Fill(WAVEHDR& header) {
        if (floatSamples) {
            mixer->Mix(reinterpret_cast<float*>(header.lpData), kBufferFrames);
            return;
        }
        mixer->Mix(scratch.data(), kBufferFrames);
        int16_t* out = reinterpret_cast<int16_t*>(header.lpData);
        for (std::size_t i = 0; i < scratch.size(); ++i) out[i] = ToPcm16(scratch[i]);
    }

    static std::string ErrorText(MMRESULT result) {
        char text[MAXERRORLENGTH] = {};
        if (waveOutGetErrorTextA(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == '\0')
            return "error " + std::to_string(result);
        return text;
    }

    bool Fail(const std::string& reason, std::string& why) {
        why = reason;
        Close();
        return false;
    }

    // Stops the thread first, so that the mixer is not called again, then hands back
    // every queued block and closes the device.
    void Close() {
        running.store(false);
        if (event != nullptr) SetEvent(event);
        if (thread.joinable()) thread.join();
        if (device != nullptr) {
            waveOutReset(device);
            for (Buffer& buffer : buffers) {
                if (buffer.prepared) waveOutUnprepareHeader(device, &buffer.header, sizeof(buffer.header));
                buffer = Buffer{};
            }
            waveOutClose(device);
            device = nullptr;
        }
        if (event != nullptr) CloseHandle(event);
        event = nullptr;
    }

    Mixer* mixer = nullptr;
    HWAVEOUT device = nullptr;
    HANDLE event = nullptr;
    bool floatSamples = true;
    std::array<Buffer, kBuffers> buffers;
    std::vector<char> memory;
    std::vector<float> scratch;
    std::atomic<bool> running{false};
    std::thread thread;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWinmmOutput(const std::string&) { return std::make_unique<WinmmOutput>(); }

}  // namespace vok::sound
