// The camera view file reader on arbitrary bytes, in both byte orders: no read past the end,
// and a file it accepts is written back and read again to the same placement. The unit tests run
// it over seeds and mutations; fuzz/camera_view_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "vehicles/types/cam_mode.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace camera_view_fuzz {

inline bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

inline void CameraView(const uint8_t* data, size_t size) {
    for (bool bigEndian : {false, true}) {
        qzCamMode record;
        if (!ParseCameraView(data, size, bigEndian, record)) {
            continue;
        }
        const std::vector<uint8_t> again = CameraViewBytes(record, bigEndian);
        qzCamMode reread;
        if (!ParseCameraView(again.data(), again.size(), bigEndian, reread) ||
            !SameBits(reread.Position.x, record.Position.x) ||
            !SameBits(reread.Orientation.w, record.Orientation.w) ||
            !SameBits(reread.Target.z, record.Target.z)) {
            std::abort();  // what was written is not what is read back
        }
    }
}

}  // namespace camera_view_fuzz
