#include "video/video.h"

namespace {

// One count for the whole process: every device of a run draws the same mirrored views.
int32_t g_MirrorCount = 0;

}  // namespace

int32_t qzVideo::AddMirrorCount(int32_t n) {
    g_MirrorCount += n;
    return n;
}

int32_t MirrorCount() {
    return g_MirrorCount;
}
