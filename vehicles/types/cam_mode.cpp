/*
 * Stores camera views as small binary files and works out blends between a record's two sets of
 * camera data. A view is saved in both byte orders and loaded from the little-endian one over a
 * record's defaults, so the writer and the parser must list the ten floats in the same order. The
 * fixed cameras are a numbered series of such files in one folder.
 */
#include "vehicles/types/cam_mode.h"

#include "foundation/console.h"
#include "vehicles/types/file_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kViewFileSize = 47;

// The shift picks the byte to append: 3 becomes 3, 0, 0, 0 in little-endian order and 0, 0, 0, 3
// in big-endian.
void PutU32(std::vector<uint8_t>& out, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The file's placement over the defaults; false (the record untouched) for a missing or bad file.
bool ReadCameraViewFile(const qzSharedString& path, qzCamMode& record) {
    std::vector<uint8_t> bytes;
    return ReadVehicleFile(path, bytes) &&
           ParseCameraView(bytes.data(), bytes.size(), false, record);
}

}  // namespace

std::vector<uint8_t> CameraViewBytes(const qzCamMode& record, bool bigEndian) {
    std::vector<uint8_t> out = {'Q', 'Z', '2'};
    PutU32(out, 3, bigEndian);
    const float values[10] = {record.Position.x,    record.Position.y,    record.Position.z,
                              record.Orientation.x, record.Orientation.y, record.Orientation.z,
                              record.Orientation.w, record.Target.x,      record.Target.y,
                              record.Target.z};
    for (float value : values) {
        PutU32(out, std::bit_cast<uint32_t>(value), bigEndian);
    }
    return out;
}

// A failure leaves the record untouched, as the checks come before the first write. The floats
// start at byte 7 and each is read only if it is whole: 20 bytes cover the position (7 + 12 = 19)
// but not the fourth float, which ends at 23.
bool ParseCameraView(const uint8_t* bytes, size_t size, bool bigEndian, qzCamMode& record) {
    if (bytes == nullptr || size < 10 || std::memcmp(bytes, "QZ2", 3) != 0) {
        return false;
    }
    float* fields[10] = {&record.Position.x,    &record.Position.y,    &record.Position.z,
                         &record.Orientation.x, &record.Orientation.y, &record.Orientation.z,
                         &record.Orientation.w, &record.Target.x,      &record.Target.y,
                         &record.Target.z};
    // Fields the file does not reach keep their defaults.
    for (size_t i = 0; i < 10 && 7 + 4 * (i + 1) <= size; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            const int shift = bigEndian ? 24 - 8 * b : 8 * b;
            word |= static_cast<uint32_t>(bytes[7 + 4 * i + b]) << shift;
        }
        *fields[i] = std::bit_cast<float>(word);
    }
    return true;
}

qzCamMode LoadCameraView(const qzSharedString& path, bool reportMissing) {
    qzCamMode record;
    if (!ReadCameraViewFile(path, record)) {
        if (reportMissing) {
            ConsolePrintf(&g_Console, "%ls is missing!", path.CStr());
        }
        return qzCamMode();
    }
    return record;
}

bool SaveCameraView(const qzSharedString& path, const qzCamMode& record) {
    const std::vector<uint8_t> little = CameraViewBytes(record, false);
    const std::vector<uint8_t> big = CameraViewBytes(record, true);
    static_assert(kViewFileSize == 3 + 4 + 40);
    const bool first = WriteVehicleFile(path, little);
    // Tried even when the first write failed; the result is true only if both succeeded.
    const bool second = WriteVehicleFile(path.Concat(u"Wii"), big);
    return first && second;
}

// A Blend of 0.25 between 10 and 20 gives 12.5; a Blend outside 0 to 1 stops at the nearer end.
float BlendedCameraValue(const qzCamMode& record, float qzCamData::*field) {
    const float t = std::clamp(record.Blend, 0.0f, 1.0f);
    return record.Data[0].*field + (record.Data[1].*field - record.Data[0].*field) * t;
}

// With Vel0 at 50 and Vel1 at 150, a speed of 75 gives 0.25. Equal or reversed limits end in one
// of the two tests, so the division is reached only with Vel1 above Vel0.
float CameraSpeedBlend(const qzCamMode& record, float speed) {
    if (speed <= record.Vel0) {
        return 0.0f;
    }
    if (speed >= record.Vel1) {
        return 1.0f;
    }
    return (speed - record.Vel0) / (record.Vel1 - record.Vel0);
}

qzSharedString CameraFilePath(const qzSharedString& folder, int32_t number) {
    return FormatString(u"%ls\\%d.CAM", folder.CStr(), static_cast<int>(number));
}

int32_t LoadFixedCameras(const qzSharedString& folder, qzCamMode (&records)[kFixedCameraCount]) {
    int32_t read = 0;
    for (int32_t i = 0; i < kFixedCameraCount; ++i) {
        records[i] = qzCamMode();
        if (i < kFixedCameraFiles) {
            const qzSharedString path = CameraFilePath(folder, i + 1);
            if (ReadCameraViewFile(path, records[i])) {
                ++read;
            } else {
                ConsolePrintf(&g_Console, "%ls is missing!", path.CStr());
            }
            // Set whether or not the file was read, as the parser does not fill Mode. Record 0
            // comes from 1.CAM and gets Mode 0.
            records[i].Mode = i;
        }
    }
    return read;
}

bool SaveFixedCameras(const qzSharedString& folder, const qzCamMode (&records)[kFixedCameraCount]) {
    bool ok = true;
    for (int32_t i = 0; i < kFixedCameraFiles; ++i) {
        // The save stands to the left of &&, so a failure does not keep the later cameras from
        // being written.
        ok = SaveCameraView(CameraFilePath(folder, i + 1), records[i]) && ok;
    }
    return ok;
}
