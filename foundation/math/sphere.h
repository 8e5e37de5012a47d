// qzSphere: a centre and a radius, for coarse containment and overlap tests. Both tests count
// touching as inside, so a point on the surface is contained and touching spheres intersect.
#pragma once

#include "foundation/math/vector3.h"

struct qzSphere {
    qzVector3 centre;
    float radius = 0.0f;

    bool ContainsPoint(const qzVector3& p) const {
        return radius * radius >= Vector3LengthSquared(centre - p);
    }

    bool IntersectsSphere(const qzSphere& other) const {
        float reach = radius + other.radius;
        return reach * reach >= Vector3LengthSquared(centre - other.centre);
    }
};
