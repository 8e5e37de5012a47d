// Decoded PCM of one sound file, shared by every sound that plays it.
//
// A buffer is built from a stream: not streamed, it holds the whole sound (the stream is read
// until the data size is reached); streamed, it is a ring of one second that a stream feeder
// refills while the mixer plays it. Samples are kept as 16-bit, mono or stereo: 8-bit data is
// widened as it is read, so the mixer has one sample type. The buffer cache of the audio device
// owns buffers; sounds hold a use count while attached.
#pragma once

#include "audio/sound_stream.h"

#include <atomic>
#include <cstdint>
#include <vector>

class qzSampleBuffer {
public:
    // Runs the stream's Open, then fills the buffer (see above).
    qzSampleBuffer(qzSoundStream& stream, bool streamed);
    qzSampleBuffer(const qzSampleBuffer&) = delete;
    qzSampleBuffer& operator=(const qzSampleBuffer&) = delete;

    // Reads up to `frames` frames from the stream into the buffer from frame `first` (which
    // must leave room for them). The frames delivered; 0 or less when the stream gave nothing.
    int32_t ReadFrames(qzSoundStream& stream, int32_t first, int32_t frames);

    int32_t FrameSize() const { return stereo ? 4 : 2; }
    const int16_t* Samples() const { return samples.data(); }
    int32_t DataBytes() const { return frameCount * FrameSize(); }

    std::vector<int16_t> samples;  // interleaved left, right for stereo
    int32_t frameCount = 0;
    int32_t sampleRate = 0;
    std::atomic<int32_t> useCount{0};
    bool stereo = false;
    bool sixteenBit = true;  // as stored; the source may have had 8 bits

private:
    bool sourceEightBit_ = false;
    std::vector<uint8_t> scratch_;  // 8-bit source bytes before widening
};
