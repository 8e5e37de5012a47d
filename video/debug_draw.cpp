/*
 * Draws one point, line or triangle per call by handing its corners to DrawUserPrimitives as a
 * short local array; the range counts vertices, so one triangle passes {0, 3}.
 */
#include "foundation/math/vector3.h"
#include "video/video.h"

void qzVideo::DrawPoint(const qzVector3& p, const qzColour& colour) {
    DrawUserPrimitives(&p, {0, 1}, colour, kPrimitivePoints);
}

void qzVideo::DrawLine(const qzVector3& a, const qzVector3& b, const qzColour& colour) {
    const qzVector3 ends[2] = {a, b};
    DrawUserPrimitives(ends, {0, 2}, colour, kPrimitiveLines);
}

void qzVideo::DrawTriangle(const qzVector3& a, const qzVector3& b, const qzVector3& c,
                           const qzColour& colour) {
    const qzVector3 corners[3] = {a, b, c};
    DrawUserPrimitives(corners, {0, 3}, colour, kPrimitiveTriangles);
}
