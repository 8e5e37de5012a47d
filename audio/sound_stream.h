// Decoded sound data as the audio device reads it: a `qzSoundStream` delivers 16- or 8-bit PCM
// of one sound file in its wave format, whole or a piece at a time, looping or not.
//
// Streams come from the decoders of the "SoundFactory" (`g_SoundFactory`), chosen by file
// extension (audio/sound_decoders.h registers them): the WAV reader (audio/wav_decoder.h) and
// the Ogg Vorbis reader (audio/ogg_decoder.h). A `qzSoundDescription` says what to play: the
// resolved file name, whether the sound is positional and whether it is streamed, and the stream
// it will be read from. A description whose file is missing or has no decoder is set to the
// default: one second of silence named "Default", which every missing sound shares.
//
//     qzSoundDescription description(path);
//     description.stream.reset(decoder->CreateStream(path));
//     qzSound* sound = audio->CreateSound(description);   // takes what it needs of the stream
//
// Loop counts read like a voice's: 1 means the current pass is the last, a negative count
// loops for ever, a count above 1 drops by one per pass. A stream whose file could not be
// decoded has a zeroed format and a data size of 0; a sound made from it ends at once.
//
// A stream is read by one thread at a time, but its loop count may be set and its position
// moved from another while a stream feeder reads it; each reader says how it copes.
#pragma once

#include "foundation/decoder_factory.h"
#include "foundation/shared_string.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct qzWaveFormat {
    uint16_t formatTag = 0;  // 1 = PCM
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;  // bytes per frame
    uint16_t bitsPerSample = 0;
};

class qzSoundStream {
public:
    explicit qzSoundStream(const qzSharedString& name) : name_(name.Clone()) {}
    virtual ~qzSoundStream() = default;
    qzSoundStream(const qzSoundStream&) = delete;
    qzSoundStream& operator=(const qzSoundStream&) = delete;

    // Reads the header where a reader does that lazily; safe to call more than once.
    virtual void Open() {}
    // Fills up to `count` bytes; the number of bytes delivered (0 at the end of a last pass,
    // negative on a decoding error).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual void SetLoopCount(int32_t count) { loopCount.store(count); }
    virtual void Seek(float seconds) {}
    virtual float Tell() { return 0.0f; }
    virtual float Length() { return 0.0f; }
    // The stream's own volume; none of the readers has one.
    virtual void SetVolume(float volume) {}

    const qzSharedString& Name() const { return name_; }

    qzWaveFormat format;
    uint32_t dataSize = 0;  // bytes of sample data
    std::atomic<int32_t> loopCount{1};
    std::atomic<bool> ended{false};

private:
    qzSharedString name_;
};

// The stream of a missing or undecodable sound: one second of 16-bit mono silence at 22050 Hz.
class qzSilentSoundStream final : public qzSoundStream {
public:
    qzSilentSoundStream();
    int32_t Read(void* buffer, int32_t count) override;
};

class qzSoundDescription {
public:
    qzSoundDescription() = default;
    explicit qzSoundDescription(const qzSharedString& name, bool positional = false,
                                bool streamed = false, bool thirdFlag = false)
        : name(name), positional(positional), streamed(streamed), thirdFlag(thirdFlag) {}

    // Name "Default", not positional, not streamed, the silent stream.
    void SetDefault();

    qzSharedString name;
    bool positional = false;
    bool streamed = false;
    bool thirdFlag = false;  // carried for callers; the device does not read it
    // Owned until the device takes it (streamed sounds and one-shots hand it on).
    std::unique_ptr<qzSoundStream> stream;
};

// The decoders the "SoundFactory" holds. `Decode` gives a new `qzSoundStream` (owned by the
// caller) for the path, through `CreateStream`.
class qzSoundDecoder : public qzDecoder {
public:
    void* Decode(const qzSharedString& path, uint32_t key, qzVideo* video) final {
        return CreateStream(path);
    }
    virtual qzSoundStream* CreateStream(const qzSharedString& path) = 0;
};
