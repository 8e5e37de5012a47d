/*
 * Decodes Ogg Vorbis through the vorbisfile library and presents it as an engine sound stream. The
 * constructor opens the decoder and fills in the format and data size that readers need before
 * their first read. After that, control runs in two directions: a reader calls in under the lock,
 * and during that call the library calls back into the static functions to fetch or seek file
 * bytes.
 */
#include "audio/ogg_decoder.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/lock.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

class qzOggSoundStream final : public qzSoundStream {
public:
    explicit qzOggSoundStream(const qzSharedString& name);
    ~qzOggSoundStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    void SetLoopCount(int32_t count) override;
    void Seek(float seconds) override;
    float Tell() override;
    float Length() override;

private:
    static size_t ReadCallback(void* buffer, size_t size, size_t items, void* self);
    static int SeekCallback(void* self, ogg_int64_t offset, int origin);
    static int CloseCallback(void* self) { return 0; }
    static long TellCallback(void* self);

    qzLock lock_;
    std::unique_ptr<qzInputStream> file_;
    // Mirrors the position of file_: advanced by each read and read back after each seek. The
    // end-of-file limit and TellCallback both depend on it.
    int32_t filePosition_ = 0;
    OggVorbis_File vorbis_{};
    bool opened_ = false;
};

qzOggSoundStream::qzOggSoundStream(const qzSharedString& name)
    : qzSoundStream(name), file_(OpenFile(name)) {
    const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    opened_ = ov_open_callbacks(this, &vorbis_, nullptr, 0, callbacks) == 0;
    const vorbis_info* info = opened_ ? ov_info(&vorbis_, -1) : nullptr;
    // opened_ stays true when only the channel count or rate is refused, so the destructor still
    // clears the decoder.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        ConsolePrintf(&g_Console, "OGGLOADER: %ls is not a valid OGG file", Name().CStr());
        return;
    }
    const auto channels = static_cast<uint16_t>(info->channels);
    const auto rate = static_cast<uint32_t>(info->rate);
    format.formatTag = 1;
    format.channels = channels;
    format.samplesPerSecond = rate;
    format.bytesPerSecond = channels * rate * 2u;
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.bitsPerSample = 16;
    loopCount.store(-1);
    // For example, 2.5 s of 44.1 kHz stereo gives 2.5 * 2 * 44100 * 2 = 441000 bytes. The clamp
    // turns a negative error code from ov_time_total into 0 and keeps the size within int32_t.
    const double bytes = ov_time_total(&vorbis_, -1) * channels * rate * 2.0;
    const double limit = std::numeric_limits<int32_t>::max();
    auto size = static_cast<uint32_t>(std::clamp(bytes, 0.0, limit));
    dataSize = size - size % format.blockAlign;
}

qzOggSoundStream::~qzOggSoundStream() {
    // Must happen while file_ is alive, which holds because members are destroyed after this body.
    // CloseCallback does nothing, since file_ owns the file.
    if (opened_) {
        ov_clear(&vorbis_);
    }
}

size_t qzOggSoundStream::ReadCallback(void* buffer, size_t size, size_t items, void* self) {
    auto* stream = static_cast<qzOggSoundStream*>(self);
    // With 1000 bytes left, a request for 8500 is cut to 1000. With none left the callback returns
    // 0, which the library takes as end of file.
    const int64_t left =
        std::max<int64_t>(0, int64_t{stream->file_->Size()} - stream->filePosition_);
    const auto count = static_cast<int32_t>(
        std::min<uint64_t>(uint64_t{size} * items, static_cast<uint64_t>(left)));
    if (count <= 0) {
        return 0;
    }
    const int32_t got = stream->file_->Read(buffer, count);
    stream->filePosition_ += std::max(got, 0);
    return static_cast<size_t>(std::max(got, 0));
}

int qzOggSoundStream::SeekCallback(void* self, ogg_int64_t offset, int origin) {
    auto* stream = static_cast<qzOggSoundStream*>(self);
    if (offset < std::numeric_limits<int32_t>::min() ||
        offset > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    // The library's origins are the C library's, which the engine's stream shares.
    const int result = stream->file_->Seek(static_cast<int32_t>(offset), origin);
    stream->filePosition_ = stream->file_->Tell();
    return result;
}

long qzOggSoundStream::TellCallback(void* self) {
    return static_cast<qzOggSoundStream*>(self)->filePosition_;
}

int32_t qzOggSoundStream::Read(void* buffer, int32_t count) {
    qzLockGuard guard(lock_);
    if (count <= 0) {
        return 0;
    }
    if (!opened_ || format.channels == 0) {
        std::memset(buffer, 0, static_cast<size_t>(count));
        ended.store(true);
        return 0;
    }
    int bitstream = 0;
    auto* bytes = static_cast<char*>(buffer);
    long got = ov_read(&vorbis_, bytes, count, 0, 2, 1, &bitstream);
    // Only 0 means the end of the data; negative library codes go back to the caller and leave the
    // loop count alone.
    if (got != 0) {
        return static_cast<int32_t>(got);
    }
    // A count of 3 drops to 2, then to 1, and the next end finishes the stream, so the data plays
    // three times. Zero and negative counts are never lowered and keep looping.
    const int32_t loops = loopCount.load();
    if (loops == 1) {
        std::memset(buffer, 0, static_cast<size_t>(count));
        ended.store(true);
        return 0;
    }
    if (loops > 1) {
        loopCount.store(loops - 1);
    }
    ov_time_seek(&vorbis_, 0.0);
    // Reads again at once, because returning 0 here would look like the end of the sound to the
    // caller.
    return static_cast<int32_t>(ov_read(&vorbis_, bytes, count, 0, 2, 1, &bitstream));
}

void qzOggSoundStream::SetLoopCount(int32_t count) {
    // Without the lock, Read could overwrite a new count with the lowered one it is about to
    // store.
    qzLockGuard guard(lock_);
    loopCount.store(count);
}

void qzOggSoundStream::Seek(float seconds) {
    qzLockGuard guard(lock_);
    if (opened_) {
        ov_time_seek(&vorbis_, seconds);
    }
}

float qzOggSoundStream::Tell() {
    qzLockGuard guard(lock_);
    return opened_ ? static_cast<float>(ov_time_tell(&vorbis_)) : 0.0f;
}

float qzOggSoundStream::Length() {
    qzLockGuard guard(lock_);
    return opened_ ? static_cast<float>(ov_time_total(&vorbis_, -1)) : 0.0f;
}

}  // namespace

qzSoundStream* qzOggDecoder::CreateStream(const qzSharedString& path) {
    return new qzOggSoundStream(path);
}
