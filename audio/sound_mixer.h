// The software mixer: sums the voices of the playing sounds into 16-bit stereo at 44.1 kHz.
//
// A `qzVoice` is the part of a sound the mixer reads: its sample buffer, gains, rate, loop count
// and position. The mixer keeps the active voices in a list; `Render` mixes one block into the
// 32-bit accumulator, highest priority first (equal priorities louder first), at most the
// maximum voice count of them audibly (the rest only advance, so they stay in time), and
// retires the voices that ended; `Write` turns the accumulator into clamped 16-bit frames.
// Rates other than the output's are stepped through without interpolation.
//
//     qzLockGuard guard(mixer.Lock());
//     mixer.Render(bytes);
//     mixer.Write(frames);      // bytes / 4 frames, left sample first
//
// The refill thread renders; the main and slot threads add and remove voices. Both take the
// mixer's lock. Gains, volume, pan, rate, priority and position are atomics that the game sets
// without the lock; the mixer reads each once per block, and a stream feeder reads the position
// to know how far it may refill.
#pragma once

#include "audio/sample_buffer.h"
#include "foundation/lock.h"

#include <atomic>
#include <cstdint>
#include <vector>

enum class qzMixRoutine : uint8_t { kSilentAdvance, kMono16, kStereo16 };

struct qzVoice {
    // Remembers volume and pan and derives the gains and the mixing routine from them: left
    // and right gains are 65535 at full volume and drop towards the other side with the pan.
    // No buffer, or a volume of 0 or less, mixes nothing and only advances.
    void SetGains(float newVolume, float newPan);

    qzSampleBuffer* buffer = nullptr;
    std::atomic<float> volume{1.0f};
    std::atomic<float> pan{0.0f};
    std::atomic<float> priority{0.0f};
    std::atomic<int32_t> leftGain{0};
    std::atomic<int32_t> rightGain{0};
    std::atomic<float> rate{1.0f};
    std::atomic<int32_t> loopCount{1};
    std::atomic<int32_t> position{0};  // frames
    std::atomic<qzMixRoutine> routine{qzMixRoutine::kSilentAdvance};
    std::atomic<bool> playing{false};
    std::atomic<bool> pitchExempt{false};
};

class qzSoundMixer {
public:
    static constexpr int32_t kOutputRate = 44100;
    static constexpr int32_t kOutputBytesPerSecond = 176400;
    static constexpr int32_t kDefaultMaxVoices = 64;

    qzLock& Lock() { return lock_; }

    // Mixes bytes / 4 frames (under the lock).
    void Render(int32_t bytes);
    // The last rendered block as 16-bit stereo frames, clamped.
    void Write(int16_t* destination) const;

    // Under the lock. Adding a voice twice keeps one entry.
    void Add(qzVoice* voice);
    void Remove(qzVoice* voice);
    size_t ActiveCount() const { return active_.size(); }
    int32_t LastMixedCount() const { return lastMixed_; }
    int32_t BlockFrames() const { return blockFrames_; }

    // Adds one block of the voice into `accumulator` (2 x frames sums); true when it ended.
    static bool Mix(qzVoice& voice, int32_t* accumulator, int32_t frames, float masterPitch);
    // Moves the voice on by one block without adding it; true when it ended.
    static bool Advance(qzVoice& voice, int32_t frames, float masterPitch);
    // The source frames per second a voice is stepped at.
    static int32_t SourceRate(const qzVoice& voice, float masterPitch);

    std::atomic<int32_t> maxVoices{kDefaultMaxVoices};
    std::atomic<float> masterPitch{1.0f};
    std::atomic<bool> muted{false};

private:
    qzLock lock_;
    std::vector<int32_t> accumulator_;
    std::vector<qzVoice*> retire_;
    std::vector<qzVoice*> active_;
    int32_t blockFrames_ = 0;
    int32_t lastMixed_ = 0;
};
