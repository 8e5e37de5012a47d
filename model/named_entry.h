// Named byte values: the material parameters of meshes and model files.
//
// A parameter is a name, a kind and a byte value; kind 1 (`kTextureFile`) holds the 8-bit file
// name of a texture, extension included, and the readers keep bytes for that kind only. The
// record belongs with the world code's records; it stands here until that code exists.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

struct qzNamedEntry {
    static constexpr int32_t kTextureFile = 1;

    qzSharedString name;
    int32_t kind = 0;
    std::vector<uint8_t> bytes;
};
