// A temporary data folder with an "Audio" folder for sound files written by the test, the sound
// decoders registered, and SDL's dummy audio driver; plus helpers that render a mixer's output
// to memory.
#pragma once

#include "../temp_folder.h"
#include "audio/ds8_audio.h"
#include "audio/sound_decoders.h"
#include "foundation/decoder_factory.h"
#include "tools/sound_writers.h"

#include <cstdlib>
#include <string>
#include <vector>

class AudioTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        RegisterSoundDecoders();
        savedFolders_ = g_SoundFactory.folders;
        g_SoundFactory.folders = {u"Audio"};
    }
    void TearDown() override {
        g_SoundFactory.folders = savedFolders_;
        TempFolderTest::TearDown();
    }

    void WriteSound(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteHostFile(folder_ / "Audio" / name, std::string(bytes.begin(), bytes.end()));
    }

    // A 44.1 kHz 16-bit WAV of `frames` frames, every sample `value`.
    void WriteConstantWav(const std::string& name, int frames, int channels, int16_t value,
                          int rate = 44100) {
        WriteSound(name, EncodeWav(std::vector<int16_t>(size_t(frames) * channels, value), rate,
                                   channels));
    }

    // A description for an Audio file, with its stream opened through the factory.
    static qzSoundDescription Describe(const char16_t* name, bool positional = false,
                                       bool streamed = false) {
        qzSoundDescription description(name, positional, streamed);
        qzSharedString path;
        description.stream = OpenSoundStream(name, path);
        if (description.stream) {
            description.name = path;
        } else {
            description.SetDefault();
        }
        return description;
    }

    // Renders `frames` frames in blocks of `block` frames; interleaved left, right.
    static std::vector<int16_t> Render(qzSoundMixer& mixer, int frames, int block = 441) {
        std::vector<int16_t> out;
        std::vector<int16_t> part(size_t(block) * 2);
        for (int done = 0; done < frames; done += block) {
            const int count = std::min(block, frames - done);
            qzLockGuard guard(mixer.Lock());
            mixer.Render(count * 4);
            mixer.Write(part.data());
            out.insert(out.end(), part.begin(), part.begin() + count * 2);
        }
        return out;
    }

private:
    std::vector<qzSharedString> savedFolders_;
};
