/*
 * Turns a sound stream into 16-bit samples that the mixer can use directly. The constructor takes
 * the layout from the stream's format and sizes the storage; ReadFrames then does the copying,
 * both for the whole-sound loop here and for later refills of a streamed ring.
 */
#include "audio/sample_buffer.h"

#include <algorithm>

qzSampleBuffer::qzSampleBuffer(qzSoundStream& stream, bool streamed) {
    stream.Open();
    const qzWaveFormat& format = stream.format;
    sampleRate = static_cast<int32_t>(format.samplesPerSecond);
    stereo = format.channels == 2;
    sourceEightBit_ = format.bitsPerSample == 8;
    const int32_t sourceFrameBytes = (stereo ? 2 : 1) * (sourceEightBit_ ? 1 : 2);
    if (format.channels == 0 || format.samplesPerSecond == 0) {
        return;  // undecodable: no frames, a voice on it ends at once
    }
    if (streamed) {
        // One second of frames: 44.1 kHz 16-bit stereo gives 176400 / 4 = 44100.
        frameCount = static_cast<int32_t>(format.bytesPerSecond / sourceFrameBytes);
        samples.assign(static_cast<size_t>(frameCount) * (stereo ? 2 : 1), 0);
        return;
    }
    const int32_t frames = static_cast<int32_t>(stream.dataSize / sourceFrameBytes);
    samples.assign(static_cast<size_t>(frames) * (stereo ? 2 : 1), 0);
    // Set before the loop, because ReadFrames limits each request to frameCount.
    frameCount = frames;
    // A whole sound is read once to its end, not round its loop.
    stream.SetLoopCount(1);
    int32_t done = 0;
    while (done < frames) {
        const int32_t got = ReadFrames(stream, done, frames - done);
        if (got <= 0) {
            break;  // the rest stays silent
        }
        done += got;
    }
}

int32_t qzSampleBuffer::ReadFrames(qzSoundStream& stream, int32_t first, int32_t frames) {
    frames = std::min(frames, frameCount - first);
    if (frames <= 0 || first < 0) {
        return 0;
    }
    const int32_t channels = stereo ? 2 : 1;
    int16_t* target = samples.data() + static_cast<size_t>(first) * channels;
    if (!sourceEightBit_) {
        const int32_t got = stream.Read(target, frames * channels * 2);
        // Bytes become frames, so 4096 bytes of stereo count as 1024; zero and negative results
        // pass through unchanged.
        return got > 0 ? got / (channels * 2) : got;
    }
    scratch_.resize(static_cast<size_t>(frames) * channels);
    const int32_t got = stream.Read(scratch_.data(), frames * channels);
    if (got <= 0) {
        return got;
    }
    const int32_t whole = got / channels;
    for (int32_t i = 0; i < whole * channels; ++i) {
        // Unsigned 8-bit silence is 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        target[i] = static_cast<int16_t>((static_cast<int32_t>(scratch_[i]) - 128) * 256);
    }
    return whole;
}
