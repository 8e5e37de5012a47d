// A named block of bytes with a kind: how mesh and model materials carry their parameters
// (kind 1 is a texture, whose bytes are the narrow file name, extension included).
//
// Material readers keep the bytes of the kinds they need; the model file keeps every kind so
// that a model written back holds what it read.
#pragma once

#include "foundation/byte_array.h"
#include "foundation/shared_string.h"

#include <cstdint>

struct qzNamedEntry {
    qzSharedString name;
    int32_t kind = 0;
    qzByteArray data;
};

// The kind of a parameter whose bytes name a texture file.
inline constexpr int32_t kNamedEntryTexture = 1;
