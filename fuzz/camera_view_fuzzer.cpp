// The camera view file reader (".CAM" and its big-endian twin) on arbitrary bytes.
//
// Seeds: fuzz/corpus/camera_view, e.g. `fuzz_camera_view fuzz/corpus/camera_view`.
#include "fuzz/camera_view_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    camera_view_fuzz::CameraView(data, size);
    return 0;
}
