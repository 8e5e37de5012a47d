// The RIFF WAVE reader: PCM sound files (".WAV"), 8 or 16 bits, mono or stereo.
//
// Layout as read, all values little-endian: "RIFF", the RIFF size (skipped), "WAVE"; then the
// bytes are scanned for the letters 'f', 'm', 't' and ' ' in turn (each looked for within
// 10000 bytes), which skips chunks that come before the format; the format chunk's size (16),
// format tag (1 = PCM), channels, samples per second, bytes per second, block align and bits per
// sample; then directly "data", the data size and the samples.
//
// Open reports the first thing that is wrong, once, on the console ("%ls is not an audiofile",
// "%ls is not a wave file", "%ls has an invalid header", "%ls doesn't have PCM encoding",
// "%ls has no data") and leaves the format zeroed and the data size 0. A data size larger than
// the file is cut to the bytes present, and to whole frames. The file is opened when the
// stream is made (file look-ups belong to the caller's thread); the header is read by Open.
//
// Reads, seeks and loop-count changes take the stream's lock, because a stream feeder reads
// on its own thread while the game seeks the sound.
#pragma once

#include "audio/sound_stream.h"
#include "foundation/input_stream.h"
#include "foundation/lock.h"

#include <memory>

class qzWavSoundStream final : public qzSoundStream {
public:
    explicit qzWavSoundStream(const qzSharedString& name);

    void Open() override;
    // The buffer is zeroed first. Past the end of a last pass only the bytes left are given and
    // the rest stays zero; a looping stream goes on from its start and fills the request.
    int32_t Read(void* buffer, int32_t count) override;
    void SetLoopCount(int32_t count) override;
    // Moves to the frame at or before the time, within the data.
    void Seek(float seconds) override;
    float Tell() override;
    float Length() override;

private:
    // False (and the message) when the header is not a PCM WAVE header this reader takes.
    bool ReadHeader();
    void SeekData(uint32_t position);

    qzLock lock_;
    std::unique_ptr<qzInputStream> file_;
    bool opened_ = false;
    int32_t dataStart_ = 0;
    uint32_t readPosition_ = 0;
};

class qzWavDecoder final : public qzSoundDecoder {
public:
    qzWavDecoder() { extensions.push_back(u".WAV"); }
    qzSoundStream* CreateStream(const qzSharedString& path) override;
};
