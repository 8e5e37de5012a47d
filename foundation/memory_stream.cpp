/*
 * Implements seekable reading and writing over memory. Both streams compute seek targets in 64
 * bits and refuse those below 0 or above INT32_MAX, leaving the position unchanged. Seeking past
 * the end is allowed: the reader then delivers nothing, and the writer grows its buffer only at
 * the next Write.
 */
#include "foundation/memory_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

qzMemoryInputStream::qzMemoryInputStream(const void* data, int32_t size, const qzSharedString& name)
    : qzInputStream(name), data_(static_cast<const uint8_t*>(data)) {
    // Null data or a negative size makes an empty stream.
    size_ = data_ ? std::max(size, 0) : 0;
    SetWindow(data_, size_);
}

// data_ must be taken from owned_ after the move, which relies on owned_ being declared before
// data_ in the class.
qzMemoryInputStream::qzMemoryInputStream(std::vector<uint8_t> bytes, const qzSharedString& name)
    : qzInputStream(name), owned_(std::move(bytes)), data_(owned_.data()) {
    size_ = static_cast<int32_t>(std::min<size_t>(owned_.size(), INT32_MAX));
    SetWindow(data_, size_);
}

// An unknown origin sets base to -1 and fails. With 100 bytes, -10 from the end gives 90.
int qzMemoryInputStream::Seek(int32_t offset, int origin) {
    int64_t base = origin == kFromStart     ? 0
                   : origin == kFromCurrent ? windowPosition_
                   : origin == kFromEnd     ? size_
                                            : -1;
    int64_t target = base + offset;
    // A position before the start would make the next read copy from before the data.
    if (base < 0 || target < 0 || target > INT32_MAX) {
        return -1;
    }
    windowPosition_ = target;
    return 0;
}

int32_t qzMemoryInputStream::Tell() {
    return static_cast<int32_t>(windowPosition_);
}

int32_t qzMemoryInputStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || windowPosition_ >= size_) {
        return 0;
    }
    // Reads are cut short at the end: at position 90 of 100, a request for 50 returns 10.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size_ - windowPosition_));
    std::memcpy(buffer, data_ + windowPosition_, n);
    windowPosition_ += n;
    return n;
}

int qzMemoryOutputStream::Seek(int32_t offset, int origin) {
    int64_t base = origin == kFromStart     ? 0
                   : origin == kFromCurrent ? static_cast<int64_t>(position_)
                   : origin == kFromEnd     ? static_cast<int64_t>(bytes_.size())
                                            : -1;
    int64_t target = base + offset;
    if (base < 0 || target < 0 || target > INT32_MAX) {
        return -1;
    }
    position_ = static_cast<size_t>(target);
    return 0;
}

int32_t qzMemoryOutputStream::Write(const void* data, int32_t count) {
    // All or nothing. The sign of count is tested first because a negative one would turn into a
    // huge unsigned value in the sum.
    if (count <= 0 || position_ + count > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    if (position_ + count > bytes_.size()) {
        // With 10 bytes held and the position at 15, writing 4 resizes to 19 and leaves bytes 10
        // to 14 zero. The resize may reallocate, so data must not point into this buffer.
        bytes_.resize(position_ + count);
    }
    std::memcpy(bytes_.data() + position_, data, count);
    position_ += count;
    return count;
}
