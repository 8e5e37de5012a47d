// The free functions of the collision pass (the pass itself is qzPhysicsWorld::Collide).
//
// `NearCallback` is what the space's broad phase calls for each candidate pair; `ShouldCollide`
// is the filter on geometry flags and bodies; `SendCollisionCull` asks a's owner whether the
// pair may be tested (true = vetoed); `CombineContactSurfaces` makes one contact surface from
// both sides' records; `CollideGeometries` tests two geometries directly, through the world's
// pair test when there is a world and with contact messages only when there is none.
#pragma once

#include "model/physics/physics_ids.h"

class qzGeometry;
class qzPhysicsWorld;
struct qzContactInfo;

void NearCallback(void* world, dxGeom* o1, dxGeom* o2);
bool ShouldCollide(qzGeometry* a, qzGeometry* b);
bool SendCollisionCull(qzGeometry* a, qzGeometry* b);
void CombineContactSurfaces(dContact& contact, const qzContactInfo& a, const qzContactInfo& b);
bool CollideGeometries(qzPhysicsWorld* world, qzGeometry* a, qzGeometry* b);
