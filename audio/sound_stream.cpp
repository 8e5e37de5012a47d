/*
 * Supplies silence through a fixed format and a Read that zeroes whatever is asked for.
 */
#include "audio/sound_stream.h"

#include <cstring>

qzSilentSoundStream::qzSilentSoundStream() : qzSoundStream(u"Default") {
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSecond = 22050;
    format.bytesPerSecond = 44100;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    // 22050 frames of 2 bytes make one second. Read itself reports no end, so this size is what
    // bounds the sound.
    dataSize = 44100;
}

int32_t qzSilentSoundStream::Read(void* buffer, int32_t count) {
    if (count <= 0) {
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(count));
    return count;
}

void qzSoundDescription::SetDefault() {
    name = u"Default";
    positional = false;
    streamed = false;
    stream = std::make_unique<qzSilentSoundStream>();
}
