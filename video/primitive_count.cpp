/*
 * Converts a draw's vertex count to its primitive count; unknown types give 0.
 */
#include "video/video.h"

int32_t PrimitiveCount(int32_t type, int32_t n) {
    switch (type) {
        case kPrimitivePoints:
            return n;
        case kPrimitiveLines:
            return n / 2;
        case kPrimitiveLineStrip:
            return n - 1;
        case kPrimitiveTriangles:
            // Leftover vertices are dropped: 8 give 2 triangles.
            return n / 3;
        case kPrimitiveTriangleStrip:
        case kPrimitiveTriangleFan:
            return n - 2;
        default:
            return 0;
    }
}
