// Byte buffers: `qzByteArray` is a `qzArray` of bytes with the same resize rule, for file
// contents, packed records and network payloads. ResizeFill changes the size and fills every
// position past the old contents with one byte.
//
//     qzByteArray name;
//     name.Resize(3, reinterpret_cast<const uint8_t*>("abc"), 1);
//     name.ResizeFill(5, 'x');   // "abcxx"
#pragma once

#include "foundation/array.h"

#include <cstdint>

class qzByteArray : public qzArray<uint8_t> {
public:
    // Keeps the first min(size, n) bytes and sets every further position to the fill byte.
    // Always gives fresh storage of exactly n bytes, so no stale bytes beyond the old size come
    // back the way a plain Resize within the capacity brings them back.
    void ResizeFill(uint32_t n, uint8_t fill);
};

class qzOutputStream;

// Writes the bytes in one block; an empty array writes nothing, not even a length.
void WriteByteArray(qzOutputStream& stream, const qzByteArray& array);
