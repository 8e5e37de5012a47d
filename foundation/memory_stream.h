// Streams over bytes in memory: files preloaded into memory, data built in memory before it is
// written anywhere, and tests.
//
// `qzMemoryInputStream` reads either bytes it borrows (a preloaded block that outlives the
// stream) or bytes it owns. It may be positioned past the end of its data, where reads deliver
// nothing, but never before its start. `qzMemoryOutputStream` collects what is written into a
// growing buffer; writing past the end fills the gap with zeros.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/output_stream.h"

#include <vector>

class qzMemoryInputStream : public qzInputStream {
public:
    // Borrows `size` bytes at `data`.
    qzMemoryInputStream(const void* data, int32_t size, const qzSharedString& name = {});
    // Owns the bytes.
    explicit qzMemoryInputStream(std::vector<uint8_t> bytes, const qzSharedString& name = {});

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;
    int GetCaps() override { return 3; }

private:
    std::vector<uint8_t> owned_;
    const uint8_t* data_;
};

class qzMemoryOutputStream : public qzOutputStream {
public:
    explicit qzMemoryOutputStream(const qzSharedString& name = {}) : qzOutputStream(name) {}

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override { return static_cast<int32_t>(position_); }
    int32_t Write(const void* data, int32_t count) override;

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};
