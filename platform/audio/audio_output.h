// The host's sound output: one looping ring of 16-bit stereo frames that the host's audio
// device plays over and over, standing in for the engine's looping output buffer.
//
// The engine's mixer writes into the ring some way ahead of the device; the device's thread
// takes frames from the ring in small periods and advances its read position, which is the
// cursor the mixer chases (everything from it onwards may be rewritten; everything before it
// up to the last write is queued). Nothing in the ring is cleared behind the reader, so a
// mixer that stops writing leaves the device looping the last ring's worth of sound: the
// owner stops the output before it stops writing.
//
//     auto output = qz::platform::AudioOutput::Open(44100, 32768);
//     if (!output) { ... no sound device: run silently ... }
//     output->Play();
//     int32_t cursor = output->ReadPosition();
//     output->Write((cursor + 7056) % output->Size(), frames, 3528);
//
// Every operation may be called from any thread; writes and the device's reads are serialised.
// The SDL audio subsystem is started with the first output and stopped with the last.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qz::platform {

class AudioOutput {
public:
    // Receives each period exactly as the device takes it (on the device's thread).
    using Tap = std::function<void(const uint8_t* bytes, int32_t count)>;

    // Null when no audio device can be opened; `error` (when given) then says why. The ring
    // holds `ringBytes` bytes (rounded down to whole 4-byte frames) of silence at first.
    static std::unique_ptr<AudioOutput> Open(int32_t rate, int32_t ringBytes,
                                             std::string* error = nullptr);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    int32_t Size() const;
    // The byte offset the device reads next.
    int32_t ReadPosition() const;
    // Copies `count` bytes into the ring at `offset`, wrapping at its end.
    void Write(int32_t offset, const void* bytes, int32_t count);
    // Starts and stops the device's reading; a stopped output plays silence.
    void Play();
    void Stop();
    // The bytes per period the device takes at a time.
    int32_t PeriodBytes() const;
    // Name of the host driver in use ("dummy" under tests).
    std::string DriverName() const;
    void SetTap(Tap tap);

    struct State;

private:
    explicit AudioOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qz::platform
