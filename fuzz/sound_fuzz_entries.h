// Entry points that feed arbitrary bytes to the sound file readers: the WAV reader and the Ogg
// Vorbis path. Each writes the bytes to a scratch file, decodes it whole the way the audio device
// does, then reads it again as a looping stream in odd pieces with seeks in between, and aborts
// when a reader breaks its promises (more data than the file, a read beyond its request, a
// buffer of another size than its frames). The unit tests run them over seeds and fixed
// mutations; the fuzz target hands them to libFuzzer.
#pragma once

#include "audio/ogg_decoder.h"
#include "audio/sample_buffer.h"
#include "audio/wav_decoder.h"
#include "fuzz/format_fuzz_entries.h"

#include <memory>

namespace sound_fuzz {

inline void SoundFile(const uint8_t* data, size_t size, bool ogg) {
    using format_fuzz::Check;
    const qzSharedString name = format_fuzz::ScratchName(data, size);
    static qzWavDecoder wav;
    static qzOggDecoder vorbis;
    qzSoundDecoder& decoder = ogg ? static_cast<qzSoundDecoder&>(vorbis) : wav;

    std::unique_ptr<qzSoundStream> whole(decoder.CreateStream(name));
    qzSampleBuffer buffer(*whole, false);
    const size_t channels = buffer.stereo ? 2 : 1;
    Check(buffer.frameCount >= 0);
    Check(buffer.samples.size() == static_cast<size_t>(buffer.frameCount) * channels);
    if (!ogg) {
        Check(whole->dataSize <= size);
    }

    std::unique_ptr<qzSoundStream> looping(decoder.CreateStream(name));
    looping->Open();
    looping->SetLoopCount(-1);
    static uint8_t piece[9000];
    int32_t total = 0;
    for (int32_t want = 1; total < 16384; want = (want * 7 + 3) % 8999 + 1) {
        const int32_t got = looping->Read(piece, want);
        Check(got <= want);
        if (got <= 0) {
            break;
        }
        total += got;
        if (want % 5 == 0) {
            looping->Seek(static_cast<float>(want % 3) * 0.25f);
            Check(looping->Tell() >= 0.0f);
        }
    }
    Check(looping->Length() >= 0.0f);
}

inline void WavFile(const uint8_t* data, size_t size) {
    SoundFile(data, size, false);
}

inline void OggFile(const uint8_t* data, size_t size) {
    SoundFile(data, size, true);
}

}  // namespace sound_fuzz
