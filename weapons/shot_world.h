// Where the geometry of a shot (a bullet, rocket, bomb or mine, the tank cannon's ray) joins the
// game's physics world.
//
// A shot hands its geometry to the game object of its entity manager (`qzGeometryAdd`,
// `qzGeometryDel`: the entity that handles them adds it to the game's physics world). A manager
// without one (the race session has none yet) has the shot hand the geometry to the running
// level's physics world itself, so that shots hit in the game too; the shot then keeps that
// world and takes its geometry out of it again itself:
//
//     qzPhysicsWorld* joined = JoinShotWorld(this, &box);   // in qzSceneAdd
//     LeaveShotWorld(this, &box, joined);                    // in qzSceneDel
//
// Main thread only.
#pragma once

#include "foundation/entity.h"

class qzGeometry;
class qzPhysicsWorld;

// Adds the geometry to the game's physics world; returns the world it was added to directly
// (null when the game object took it, or when there is no world at all).
qzPhysicsWorld* JoinShotWorld(qzEntity* shot, qzGeometry* geometry);

// Takes the geometry out of the world it joined (`joined` from JoinShotWorld, cleared here).
void LeaveShotWorld(qzEntity* shot, qzGeometry* geometry, qzPhysicsWorld*& joined);

// The damage of a bomb, mine or cannon shot (kind 5, the entity as a whole, no hit position) to
// the entity the id names in the shot's manager. True when the entity took it; false when the
// id resolves to nothing (0 never does) or the entity does not handle `qzDamageMessage`.
bool SendShotDamage(qzEntity* shot, int32_t struck, int32_t attacker, float amount);
