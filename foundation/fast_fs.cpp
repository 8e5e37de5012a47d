/*
 * Serves an archive's records through one cursor that the archive and all its streams share, so
 * one stream must be finished before the next open. The constructor fills the buffers in order;
 * Read copies from the current one, refills it when it is used up and steps to the next, round and
 * round. FastOpen takes a record's size through that same Read and returns a stream that counts
 * its own position while the archive supplies the bytes.
 */
#include "foundation/fast_fs.h"

#include "foundation/console.h"
#include "platform/os/file.h"

#include <algorithm>
#include <cstring>

qzFastInputStream::qzFastInputStream(qzFastFS* archive, int32_t size) : archive_(archive) {
    size_ = size;
}

int qzFastInputStream::Seek(int32_t offset, int origin) {
    // A negative offset gives a negative skip and moves nothing; one past the record's end stops
    // at the end.
    int32_t skip = std::min(offset, size_ - position_);
    if (skip > 0) {
        archive_->Skip(skip);
        position_ += skip;
    }
    return 0;
}

int32_t qzFastInputStream::Read(void* buffer, int32_t count) {
    // For a record of size -1 this is negative, so nothing is taken from the archive.
    int32_t wanted = std::min(count, size_ - position_);
    if (wanted <= 0) {
        return 0;
    }
    int32_t got = archive_->Read(buffer, wanted);
    position_ += got;
    return got;
}

qzFastFS::qzFastFS(const qzSharedString& path) : name_(path) {
    ConsolePrintf(&g_Console, "Opening FastFS: %ls", path.CStr());
    std::string hostPath =
        qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
    if (!file_.Open(hostPath, qz::platform::ArchiveFile::Access::kSequential)) {
        ConsolePrintf(&g_Console, "^1FastFS: %ls cannot be opened", path.CStr());
    }
    size_ = file_.Size();
    buffers_ = std::make_unique<uint8_t[]>(static_cast<size_t>(kBufferSize) * kBufferCount);
    for (int i = 0; i < kBufferCount; ++i) {
        RefillBuffer(i);
    }
}

qzFastFS::~qzFastFS() {
    ConsolePrintf(&g_Console, "Closing FastFS: %ls", name_.CStr());
    file_.Close();
    buffers_.reset();
}

void qzFastFS::RefillBuffer(int index) {
    // With the file used up the buffer keeps its old bytes; Read never reaches them, as it stops
    // at Remaining().
    if (readAhead_ >= size_) {
        return;
    }
    size_t piece = static_cast<size_t>(std::min<int64_t>(kBufferSize, size_ - readAhead_));
    uint8_t* buffer = buffers_.get() + static_cast<size_t>(index) * kBufferSize;
    size_t got = file_.Read(buffer, piece);
    // A file that shrank since it was opened reads as zeros from there on.
    std::memset(buffer + got, 0, piece - got);
    readAhead_ += static_cast<int64_t>(piece);
}

int32_t qzFastFS::Read(void* destination, int32_t count) {
    count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, Remaining()));
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t total = count;
    // Equality counts too, so position_ always ends below kBufferSize. With position_ at 0xFFFFC
    // and a count of 10, 4 bytes come from this buffer, 6 from the start of the next, and
    // position_ ends at 6.
    while (count >= kBufferSize - position_) {
        int32_t rest = kBufferSize - position_;
        if (out) {
            std::memcpy(out,
                        buffers_.get() + static_cast<size_t>(current_) * kBufferSize + position_,
                        static_cast<size_t>(rest));
            out += rest;
        }
        count -= rest;
        consumed_ += rest;
        position_ = 0;
        // The other two buffers already hold the next two pieces, so the one just emptied takes
        // the piece after those.
        RefillBuffer(current_);
        current_ = (current_ + 1) % kBufferCount;
    }
    if (out && count > 0) {
        std::memcpy(out, buffers_.get() + static_cast<size_t>(current_) * kBufferSize + position_,
                    static_cast<size_t>(count));
    }
    position_ += count;
    consumed_ += count;
    return total;
}

qzFastInputStream* qzFastFS::FastOpen(const qzSharedString& name) {
    // These kinds are streamed or compiled on demand, never replayed from the archive.
    for (const char16_t* kind : {u".OGG", u".QZL", u".HLSL", u".QZLS"}) {
        if (name.EndsWithNoCase(kind)) {
            return nullptr;
        }
    }
    if (exhausted_ || Remaining() < 4) {
        return nullptr;
    }
    ConsolePrintf(&g_Console, "FastOpen: %ls, Pos: %d", name.CStr(), position_);
    uint8_t bytes[4];
    Read(bytes, 4);
    // Lowest byte first: 10 27 00 00 gives 10000, FF FF FF FF gives -1.
    int32_t size = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 |
                                        bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    // The four size bytes are already consumed: with 100 bytes left before them, 96 fits and 97
    // does not.
    if (size < -1 || size > Remaining()) {
        ConsolePrintf(&g_Console, "^1FastFS: %ls: a record of %d bytes does not fit the archive",
                      name_.CStr(), size);
        // Nothing after a damaged record can be trusted to start a record.
        exhausted_ = true;
        size = -1;
    }
    return new qzFastInputStream(this, size);
}
