/*
 * Renders a block by sorting the active voices, mixing the front ones into 32-bit sums, advancing
 * the rest silently and then dropping those that ended. SetGains chooses the routine beforehand,
 * so Mix just picks the mono or stereo loop, or hands a silent voice to Advance. Both paths step
 * at SourceRate and keep position and loop count in the voice between blocks. Write reads the sums
 * Render left behind, so the two belong under one hold of the lock.
 */
#include "audio/sound_mixer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kFullGain = 65535;
// Far beyond any rate the game asks for (10 x rate at 44.1 kHz), but keeps the step per output
// frame finite whatever a caller sets.
constexpr float kHighestSourceRate = 100.0f * qzSoundMixer::kOutputRate;

// Zero, negative and NaN values give 0. The product is cut off, not rounded: 0.5 gives 32767.
int32_t GainFor(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 1.0f ? kFullGain : static_cast<int32_t>(value * kFullGain);
}

template <bool Stereo>
inline void AddFrame(int32_t* sums, const int16_t* samples, int32_t frame, int32_t left,
                     int32_t right) {
    int32_t l, r;
    if constexpr (Stereo) {
        l = samples[2 * frame];
        r = samples[2 * frame + 1];
    } else {
        l = r = samples[frame];
    }
    // The product just fits 32 bits: -32768 x 65535 is -2147450880. Full gain returns the sample
    // unchanged.
    sums[0] += l * left / kFullGain;
    sums[1] += r * right / kFullGain;
}

// One block of a voice; position and loop count are the voice's, read and written by the
// caller. True when the voice ended in the block.
template <bool Stereo>
bool MixBlock(const qzSampleBuffer& buffer, int32_t* accumulator, int32_t frames,
              int32_t sourceRate, int32_t left, int32_t right, int32_t& position,
              int32_t& loopCount) {
    const int32_t frameCount = buffer.frameCount;
    const int16_t* samples = buffer.Samples();
    if (sourceRate == qzSoundMixer::kOutputRate) {
        for (int32_t i = 0; i < frames; ++i) {
            // The end is noticed when a frame beyond it is needed. A sound whose last frame closes
            // a block therefore rests on the frame count and ends, or goes round, in the next
            // block.
            if (position >= frameCount) {
                if (loopCount == 1) {
                    return true;
                }
                position = 0;
                if (loopCount > 1) {
                    --loopCount;
                }
            }
            AddFrame<Stereo>(accumulator + 2 * i, samples, position, left, right);
            ++position;
        }
        return false;
    }
    const float step = static_cast<float>(sourceRate) / qzSoundMixer::kOutputRate;
    for (int32_t i = 0; i < frames; ++i) {
        // Computed from the block's start each time, so rounding errors do not add up. At 22050 Hz
        // the step is 0.5 and each source frame is used twice. A source rate of 0 keeps the voice
        // on its frame.
        const auto offset = static_cast<int32_t>(static_cast<float>(i) * step);
        int32_t frame = position + offset;
        if (frame >= frameCount) {
            if (loopCount == 1) {
                return true;
            }
            // Made negative so that adding the offset lands on frame 0 here, while the block's
            // whole advance can still be added below. With 1000 frames at 22050 Hz and a start at
            // 900, output frame 200 has offset 100 and sets -100; a block of 441 then ends at -100
            // + 220 = 120.
            position = -offset;
            if (loopCount > 1) {
                --loopCount;
            }
            // A step above 1 can jump past the end, and the remainder keeps the index inside the
            // buffer.
            frame %= frameCount;
        }
        AddFrame<Stereo>(accumulator + 2 * i, samples, frame, left, right);
    }
    position += static_cast<int32_t>(step * static_cast<float>(frames));
    return false;
}

}  // namespace

void qzVoice::SetGains(float newVolume, float newPan) {
    newPan = std::isnan(newPan) ? 0.0f : std::clamp(newPan, -1.0f, 1.0f);
    volume.store(newVolume, std::memory_order_relaxed);
    pan.store(newPan, std::memory_order_relaxed);
    // NaN volumes land here too. The old gains may stay, since the silent routine does not read
    // them.
    if (!(newVolume > 0.0f) || !buffer) {
        routine.store(qzMixRoutine::kSilentAdvance, std::memory_order_relaxed);
        return;
    }
    // Pan lowers the far side and leaves the near one at full volume: 0.5 halves the left gain and
    // keeps the right.
    const float left = newVolume * (newPan <= 0.0f ? 1.0f : 1.0f - newPan);
    const float right = newVolume * (newPan <= 0.0f ? 1.0f + newPan : 1.0f);
    leftGain.store(GainFor(left), std::memory_order_relaxed);
    rightGain.store(GainFor(right), std::memory_order_relaxed);
    routine.store(buffer->stereo ? qzMixRoutine::kStereo16 : qzMixRoutine::kMono16,
                  std::memory_order_relaxed);
}

// A 22050 Hz buffer at rate 2 and pitch 1 gives 44100, which takes the mixer's unstepped path. A
// result of 0 holds the voice in place.
int32_t qzSoundMixer::SourceRate(const qzVoice& voice, float masterPitch) {
    if (!voice.buffer) {
        return 0;
    }
    const float pitch = voice.pitchExempt.load(std::memory_order_relaxed) ? 1.0f : masterPitch;
    const float rate = static_cast<float>(voice.buffer->sampleRate) *
                       voice.rate.load(std::memory_order_relaxed) * pitch;
    // Not a number, negative or huge rates would step outside the buffer.
    if (!(rate > 0.0f)) {
        return 0;
    }
    return static_cast<int32_t>(std::min(rate, kHighestSourceRate));
}

bool qzSoundMixer::Mix(qzVoice& voice, int32_t* accumulator, int32_t frames, float masterPitch) {
    const qzMixRoutine routine = voice.routine.load(std::memory_order_relaxed);
    if (routine == qzMixRoutine::kSilentAdvance || !voice.buffer) {
        return Advance(voice, frames, masterPitch);
    }
    const qzSampleBuffer& buffer = *voice.buffer;
    // Must precede MixBlock, which would read a first frame and divide by the frame count.
    if (buffer.frameCount <= 0) {
        voice.position.store(0, std::memory_order_relaxed);
        return true;  // nothing to play, looping or not
    }
    int32_t position = std::max(0, voice.position.load(std::memory_order_relaxed));
    int32_t loopCount = voice.loopCount.load(std::memory_order_relaxed);
    const int32_t left = voice.leftGain.load(std::memory_order_relaxed);
    const int32_t right = voice.rightGain.load(std::memory_order_relaxed);
    const int32_t sourceRate = SourceRate(voice, masterPitch);
    const bool ended = routine == qzMixRoutine::kStereo16
                           ? MixBlock<true>(buffer, accumulator, frames, sourceRate, left, right,
                                            position, loopCount)
                           : MixBlock<false>(buffer, accumulator, frames, sourceRate, left, right,
                                             position, loopCount);
    // Stored once per block, so a stream feeder sees the position move in block-sized steps. An
    // ended voice returns to 0, ready to be played again.
    voice.position.store(ended ? 0 : position, std::memory_order_relaxed);
    voice.loopCount.store(loopCount, std::memory_order_relaxed);
    return ended;
}

bool qzSoundMixer::Advance(qzVoice& voice, int32_t frames, float masterPitch) {
    const qzSampleBuffer* buffer = voice.buffer;
    if (!buffer || buffer->frameCount <= 0) {
        voice.position.store(0, std::memory_order_relaxed);
        return true;
    }
    const int32_t sourceRate = SourceRate(voice, masterPitch);
    const int32_t advance =
        sourceRate == kOutputRate
            ? frames
            : static_cast<int32_t>(static_cast<float>(sourceRate) / kOutputRate * frames);
    const int32_t frameCount = buffer->frameCount;
    int32_t position = std::max(0, voice.position.load(std::memory_order_relaxed)) + advance;
    int32_t loopCount = voice.loopCount.load(std::memory_order_relaxed);
    bool ended = false;
    if (position >= frameCount) {
        // One block may cover several passes of a short sound. With 1000 frames, position 900 and
        // an advance of 2300, the sum is 3200 and three passes are over: a loop count of 3 ends, 4
        // goes on at frame 200 with 1 left, and a negative count just wraps.
        const int32_t passes = position / frameCount;
        if (loopCount == 1 || (loopCount > 1 && loopCount <= passes)) {
            ended = true;
            position = 0;
        } else {
            position %= frameCount;
            if (loopCount > 1) {
                loopCount -= passes;
            }
        }
    }
    voice.position.store(position, std::memory_order_relaxed);
    voice.loopCount.store(loopCount, std::memory_order_relaxed);
    return ended;
}

void qzSoundMixer::Add(qzVoice* voice) {
    qzLockGuard guard(lock_);
    if (std::find(active_.begin(), active_.end(), voice) == active_.end()) {
        active_.push_back(voice);
    }
}

void qzSoundMixer::Remove(qzVoice* voice) {
    qzLockGuard guard(lock_);
    auto found = std::find(active_.begin(), active_.end(), voice);
    if (found != active_.end()) {
        active_.erase(found);
    }
}

void qzSoundMixer::Render(int32_t bytes) {
    qzLockGuard guard(lock_);
    // The keys are read once: the game changes them while the mixer sorts.
    struct Entry {
        float priority;
        float volume;
        qzVoice* voice;
    };
    std::vector<Entry> order;
    order.reserve(active_.size());
    for (qzVoice* voice : active_) {
        order.push_back({voice->priority.load(std::memory_order_relaxed),
                         voice->volume.load(std::memory_order_relaxed), voice});
    }
    // Stable, so voices with equal keys keep their order from block to block and the audible set
    // does not flicker between them.
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.priority > b.priority || (a.priority == b.priority && a.volume > b.volume);
    });
    for (size_t i = 0; i < order.size(); ++i) {
        // The order is written back because the loop below decides by index which voices are
        // heard.
        active_[i] = order[i].voice;
    }

    blockFrames_ = std::max(0, bytes / 4);
    // Zeroed even when muted, so Write then delivers silence. 1764 bytes make 441 frames and 882
    // sums.
    accumulator_.assign(static_cast<size_t>(blockFrames_) * 2, 0);
    const int32_t limit = std::max(0, maxVoices.load(std::memory_order_relaxed));
    // Muting mixes no voice, yet all of them advance and stay in time. A silent voice near the
    // front still takes one of the audible places.
    const int32_t mixed =
        muted.load(std::memory_order_relaxed)
            ? 0
            : static_cast<int32_t>(std::min<size_t>(active_.size(), static_cast<size_t>(limit)));
    const float pitch = masterPitch.load(std::memory_order_relaxed);
    retire_.clear();
    for (size_t i = 0; i < active_.size(); ++i) {
        qzVoice& voice = *active_[i];
        const bool ended = static_cast<int32_t>(i) < mixed
                               ? Mix(voice, accumulator_.data(), blockFrames_, pitch)
                               : Advance(voice, blockFrames_, pitch);
        if (ended) {
            // Collected first, because erasing inside the loop would shift the indexes and skip a
            // voice.
            retire_.push_back(&voice);
        }
    }
    lastMixed_ = mixed;
    for (qzVoice* voice : retire_) {
        voice->playing.store(false);
        active_.erase(std::find(active_.begin(), active_.end(), voice));
    }
}

void qzSoundMixer::Write(int16_t* destination) const {
    for (size_t i = 0; i < accumulator_.size(); ++i) {
        // Clamped because a plain cast would wrap: a sum of 40000 becomes 32767 instead of -25536.
        // The destination needs room for two samples per block frame.
        destination[i] = static_cast<int16_t>(std::clamp(accumulator_[i], -32768, 32767));
    }
}
