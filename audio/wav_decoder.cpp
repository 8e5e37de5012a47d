/*
 * Plays PCM data from a WAVE file, once or looped. The constructor opens the file, Open parses the
 * header a single time and records where the samples start and how many bytes they take, and Read,
 * Seek and Tell then work with a byte position counted from that start. This position and the
 * file's own have to move together: Read advances both by the bytes delivered, and SeekData sets
 * both for a jump. A refused header leaves rates and sizes at 0, so later reads deliver nothing
 * and times come out as 0.
 */
#include "audio/wav_decoder.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLetterSearchLimit = 10000;

bool ReadTag(qzInputStream& file, const char* tag) {
    // Zeroed so that bytes a short read leaves untouched cannot match the letters of the tag.
    char bytes[4] = {};
    file.ReadBytes(bytes, 4);
    return std::memcmp(bytes, tag, 4) == 0;
}

// Skips ahead to just past `letter`; false when it is not within the search limit.
bool SkipToLetter(qzInputStream& file, char letter) {
    for (int i = 0; i < kLetterSearchLimit; ++i) {
        uint8_t byte = 0;
        if (file.Read(&byte, 1) != 1) {
            return false;
        }
        if (byte == static_cast<uint8_t>(letter)) {
            return true;
        }
    }
    return false;
}

}  // namespace

qzWavSoundStream::qzWavSoundStream(const qzSharedString& name)
    : qzSoundStream(name), file_(OpenFile(name)) {}

void qzWavSoundStream::Open() {
    qzLockGuard guard(lock_);
    if (opened_) {
        return;
    }
    // Set before the parse, so a refused header is not tried again; the file has moved past its
    // beginning by then.
    opened_ = true;
    if (!ReadHeader()) {
        format = {};
        dataSize = 0;
    }
}

bool qzWavSoundStream::ReadHeader() {
    qzInputStream& file = *file_;
    const char16_t* name = Name().CStr();
    if (!ReadTag(file, "RIFF")) {
        ConsolePrintf(&g_Console, "%ls is not an audiofile", name);
        return false;
    }
    file.ReadU32();
    if (!ReadTag(file, "WAVE")) {
        ConsolePrintf(&g_Console, "%ls is not a wave file", name);
        return false;
    }
    if (!SkipToLetter(file, 'f') || !SkipToLetter(file, 'm') || !SkipToLetter(file, 't') ||
        !SkipToLetter(file, ' ') || file.ReadU32() != 16) {
        ConsolePrintf(&g_Console, "%ls has an invalid header", name);
        return false;
    }
    qzWaveFormat read;
    read.formatTag = file.ReadU16();
    if (read.formatTag != 1) {
        ConsolePrintf(&g_Console, "%ls doesn't have PCM encoding", name);
        return false;
    }
    read.channels = file.ReadU16();
    read.samplesPerSecond = file.ReadU32();
    read.bytesPerSecond = file.ReadU32();
    read.blockAlign = file.ReadU16();
    read.bitsPerSample = file.ReadU16();
    // The mixer takes mono or stereo frames of 8 or 16 bits; anything else would be read with
    // the wrong frame size.
    const bool shapeKnown = (read.channels == 1 || read.channels == 2) &&
                            (read.bitsPerSample == 8 || read.bitsPerSample == 16) &&
                            read.blockAlign == read.channels * read.bitsPerSample / 8 &&
                            read.samplesPerSecond > 0 && read.bytesPerSecond > 0;
    if (!shapeKnown || file.Failed()) {
        ConsolePrintf(&g_Console, "%ls has an invalid header", name);
        return false;
    }
    if (!ReadTag(file, "data")) {
        ConsolePrintf(&g_Console, "%ls has no data", name);
        return false;
    }
    uint32_t size = file.ReadU32();
    dataStart_ = file.Tell();
    // With 4-byte frames, a header that claims 1000 bytes when 403 follow gives 403 and then 400.
    // The comparison is in 64 bits because a claimed size may not fit a signed 32-bit value.
    const int64_t present = std::max<int64_t>(0, int64_t{file.Size()} - dataStart_);
    size = static_cast<uint32_t>(std::min<int64_t>(size, present));
    size -= size % read.blockAlign;
    format = read;
    dataSize = size;
    readPosition_ = 0;
    // One pass by default. A count set before Open is replaced here, so SetLoopCount has to come
    // after it.
    loopCount.store(1);
    return true;
}

int32_t qzWavSoundStream::Read(void* buffer, int32_t count) {
    if (count <= 0) {
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(count));
    qzLockGuard guard(lock_);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    // A loop, not a call back into Read: a short file looped into a long request would
    // otherwise nest once per pass.
    while (delivered < count && dataSize > 0) {
        const uint32_t left = dataSize - std::min(readPosition_, dataSize);
        const auto want = static_cast<uint32_t>(count - delivered);
        const uint32_t take = std::min(left, want);
        if (take > 0) {
            const int32_t got = file_->Read(out + delivered, static_cast<int32_t>(take));
            if (got <= 0) {
                break;
            }
            delivered += got;
            readPosition_ += static_cast<uint32_t>(got);
            if (static_cast<uint32_t>(got) < take) {
                break;
            }
        }
        // A request that ends exactly at the last byte leaves without touching the loop count.
        // With 400 bytes and one pass, a Read of 400 gives 400; the next call finds nothing left,
        // sets `ended` and gives 0.
        if (delivered == count) {
            break;
        }
        // A count of 3 plays the data three times, going 3, 2, 1 and then ending. Zero or a
        // negative count is not lowered and loops without end.
        const int32_t loops = loopCount.load();
        if (loops == 1) {
            ended.store(true);
            break;
        }
        if (loops > 1) {
            loopCount.store(loops - 1);
        }
        SeekData(0);
    }
    return delivered;
}

void qzWavSoundStream::SetLoopCount(int32_t count) {
    // Read lowers the count with a load and a later store, so without the lock a count set between
    // the two would be lost.
    qzLockGuard guard(lock_);
    loopCount.store(count);
}

// Callers hold lock_; `position` counts from the first sample byte, not from the start of the
// file.
void qzWavSoundStream::SeekData(uint32_t position) {
    readPosition_ = position;
    file_->Seek(dataStart_ + static_cast<int32_t>(position), qzInputStream::kFromStart);
}

void qzWavSoundStream::Seek(float seconds) {
    qzLockGuard guard(lock_);
    if (format.bytesPerSecond == 0) {
        return;
    }
    // At 176400 bytes a second and 4-byte frames, 0.1001 seconds falls on byte 17657, which is
    // moved back to 17656.
    const double bytes = static_cast<double>(seconds) * format.bytesPerSecond;
    uint32_t position = bytes <= 0.0        ? 0u
                        : bytes >= dataSize ? dataSize
                                            : static_cast<uint32_t>(bytes);
    // On a frame boundary, or the channels and sample bytes would come out swapped.
    position -= position % format.blockAlign;
    SeekData(position);
}

float qzWavSoundStream::Tell() {
    qzLockGuard guard(lock_);
    return format.bytesPerSecond ? static_cast<float>(readPosition_) / format.bytesPerSecond : 0.0f;
}

float qzWavSoundStream::Length() {
    return format.bytesPerSecond ? static_cast<float>(dataSize) / format.bytesPerSecond : 0.0f;
}

// The caller owns the stream and has to call Open before its format and size are known.
qzSoundStream* qzWavDecoder::CreateStream(const qzSharedString& path) {
    return new qzWavSoundStream(path);
}
