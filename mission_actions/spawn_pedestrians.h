// `qzSpawnPedestrians`: the mission object that marks where ambient pedestrians belong. It
// carries the settings of the ambient traffic spawner (traffic/spawn_traffic.h) but its
// "Lights", with its own defaults, and the same kind of probe sphere; it places no pedestrian
// itself (the pedestrian spawner, pedestrians/ped_spawner.h, puts figures in the level). Pulsed,
// it becomes active, prepares its spawn regions and fires its targets:
//
//     auto* crowd = new qzSpawnPedestrians;     // a mission object, read from the mission script
//     crowd->spawnIn = 800.0f;                  // "Spawn In": the inner radius of a region
//     pulse it -> active; with "Full Start" and no linked objects, one region round the origin
//
// A region is a centre with the squared inner ("Spawn In") and outer ("Spawn Out") distances.
// With "Full Start" set, a pulse rebuilds the list: one region at the origin when no object is
// linked, none otherwise; with "Full Start" clear, the list stays as it was. The pulse neither
// tests the enabled state nor goes to network clients. Its update does nothing, it stands for no
// entity (`qzGetTriggerTarget` leaves the asker's list alone), and its probe sphere, which never
// joins a physics world, makes no contact (`qzCollisionCull` is refused).
//
// Record (own fields first, then the base's): the linked ids (an id list), "Spawn In", "Spawn
// Out", "Remove" (floats), "Count", "Type" (int32), "Full Start", "Instant Empty" (bytes); no
// field depends on the data version. The regions are not saved.
//
// Decisions:
// - "Count", "Type", "Remove" and "Instant Empty" are kept and saved; nothing reads them.
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

// Where pedestrians may appear: between the inner and the outer distance from the centre.
struct qzPedSpawnRegion {
    qzVector3 centre;
    float innerSquared = 0.0f;
    float outerSquared = 0.0f;
};

class qzSpawnPedestrians : public qzTrigger {
    QZ_CLASS(qzSpawnPedestrians, qzTrigger, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzCollisionCull, OnCollisionCull))
public:
    static constexpr uint32_t kProbeFlags = 0x22;
    static constexpr uint32_t kProbeCollides = 0x1000;

    qzSpawnPedestrians();

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnUpdate(float*) {}
    virtual void OnTrigger(int32_t* sender);
    virtual void OnGetTriggerTarget(qzGetTriggerTarget*) {}
    virtual void OnCollisionCull(qzCollisionInfo* info) { info->keep = 0; }

    // Rebuilds the regions from the settings and the linked objects.
    void BuildRegions();

    std::vector<qzPedSpawnRegion> regions;  // not saved
    uint8_t active = 0;
    qzSphereGeometry probe{1.0f};
    std::vector<int32_t> linkedIds;
    float spawnIn = 3000.0f;
    float spawnOut = 1000.0f;
    float remove = 3500.0f;
    int32_t count = 64;
    int32_t type = 0;
    uint8_t fullStart = 1;
    uint8_t instantEmpty = 1;
};
