// The stand-ins that `OpenFile` and `OpenFileForWrite` hand out when no source has the file or
// accepts it, so that callers never receive null.
//
// `qzNullInputStream` has the size -1, which callers test to learn that the file is missing; its
// reads deliver zeros. `qzNullOutputStream` drops everything written to it.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/output_stream.h"

#include <cstring>

class qzNullInputStream : public qzInputStream {
public:
    explicit qzNullInputStream(const qzSharedString& name) : qzInputStream(name) { size_ = -1; }

    int Seek(int32_t, int) override { return 0; }
    int32_t Tell() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0) {
            return 0;
        }
        std::memset(buffer, 0, count);
        return count;
    }
    int GetCaps() override { return 1; }
};

class qzNullOutputStream : public qzOutputStream {
public:
    explicit qzNullOutputStream(const qzSharedString& name) : qzOutputStream(name) {}

    int Seek(int32_t, int) override { return 0; }
    int32_t Tell() override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
};
