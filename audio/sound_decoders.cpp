/*
 * Fills the global factory with two decoders and opens streams through it, resolving the file
 * first and choosing the decoder by the resolved path.
 */
#include "audio/sound_decoders.h"

#include "audio/ogg_decoder.h"
#include "audio/wav_decoder.h"

void RegisterSoundDecoders() {
    // Static, because the factory keeps their addresses after this call returns.
    static qzWavDecoder wav;
    static qzOggDecoder ogg;
    static bool registered = false;
    if (!registered) {
        registered = true;
        g_SoundFactory.decoders.push_back(&wav);
        g_SoundFactory.decoders.push_back(&ogg);
    }
}

std::unique_ptr<qzSoundStream> OpenSoundStream(const qzSharedString& name, qzSharedString& path) {
    if (!g_SoundFactory.FindFile(path, name, true)) {
        return nullptr;
    }
    // A missing decoder and one of another type both give null here.
    auto* decoder = dynamic_cast<qzSoundDecoder*>(g_SoundFactory.FindDecoder(path));
    if (!decoder) {
        return nullptr;
    }
    return std::unique_ptr<qzSoundStream>(decoder->CreateStream(path));
}
