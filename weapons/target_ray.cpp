/*
 * Sets up an aiming ray's geometry and makes the entity its owner.
 */
#include "weapons/target_ray.h"

qzTargetRay::qzTargetRay() {
    ray.SetLength(kLength);
    ray.SetCategoryBits(kCategory);
    ray.SetCollideBits(kCollide);
    ray.Disable();
    ray.flags |= qzGeometry::Active;
    ray.owner = this;
}
