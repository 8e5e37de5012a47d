/*
 * Tests whether a light's frustum and range reach a sphere, and exposes a vector list as a
 * nullable pointer.
 */
#include "render/lights/light_utility.h"

#include "video/camera.h"

const qzVector3* FirstOrNullVec3(const std::vector<qzVector3>& list) {
    return list.empty() ? nullptr : list.data();
}

bool LightReaches(const qzLightTest& test, const qzVector3& centre, float radius) {
    if (test.lightCamera == nullptr) {
        return false;
    }
    const qzFrustum& cone = test.lightCamera->frustum;
    for (const qzFrustumPlane& plane : cone.planes) {
        // A sphere straddling a plane still counts: with radius 5, distance -5 passes and -6
        // fails.
        if (plane.Distance(centre) < -radius) {
            return false;
        }
    }
    return Vector3Length(centre - cone.origin) <= test.range + radius;
}
