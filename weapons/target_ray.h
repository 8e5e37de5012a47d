// The aiming ray of a character on foot: `qzTargetRay`, which a character creates with its
// crosshair and hands to its entity manager, where it stays until the game resets.
//
//     auto* ray = new qzTargetRay();
//     manager->AddEntity(ray);        // gone with qzGameReset or with the manager
//
// It owns a ray geometry of 15000 units laid out like the shots' rays (category 0x10, colliding
// with the world 0x1, left out of the world's own collision pass, flag 0x20, owned by the ray),
// but nothing places or casts it: it never joins the physics world, so it finds and damages
// nothing and is never an obstacle.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "model/physics/geometry.h"
#include "scene/frame_messages.h"

#include <cstdint>

class qzTargetRay : public qzEntity {
    QZ_CLASS(qzTargetRay, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    static constexpr float kLength = 15000.0f;
    static constexpr uint32_t kCategory = 0x10;
    static constexpr uint32_t kCollide = 0x1;

    qzTargetRay();

    void OnGameReset(int32_t*) { Destroy(1); }
    void OnSceneAdd(uint8_t*) {}
    void OnSceneDel(uint8_t*) {}

    qzRayGeometry ray{1.0f};
};
