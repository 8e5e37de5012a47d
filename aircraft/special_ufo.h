// The flying saucer of the cars' "Ufo" special: `qzSpecialUFO`, a mesh entity that comes down
// over a racer's car, hangs there jittering, climbs away again and vanishes.
//
// A car whose type has the special action kind "Ufo" launches one when its special is used: the
// car picks the racer and asks the maker that `RegisterAircraft` installs
// (vehicles/car/ufo_maker.h), then adds the saucer to its own entity manager:
//
//     qzSpecialUFO* saucer = new qzSpecialUFO(target, 10, 40, 2, 8, 10, car->GetEntityId());
//     manager->AddEntity(saucer);
//
// Its heights and times are the launching car's type's (the `Ufo` element's `HeightAdd`,
// `HeightMul`, `MoveTTL`, `HangTTL` and `TTL`). It starts height add + height multiplier above
// its target, eases down to height add by the move time, hangs there until the hang time and
// eases back up to the start height by the end of its life, when it goes. Every update it
// follows the target's position (never its turn) with a fresh jitter of up to 5 units. A ray
// from its centre straight down, as long as half its height, is its bottom: when that touches
// the level's static world geometry the saucer explodes with "FX\UFO_Destroyed.xml" and goes on
// the next update.
//
// Decisions:
// - While the target car is gone the saucer stays where it was last placed and only its
//   lifetime runs on.
// - The ground probe is tested against the level's static world (the level runtime's
//   `qzCameraOwner::StaticWorld`) by hand, never collided by the physics world's own pass; a
//   level without static geometry has nothing to touch.
// - The probe carries category 0x10 and collide bits 0x1 (it asks for the world only) and the
//   flag 0x20, like the other probes of the game.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/geometry.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>

class qzCar;
class qzLevelMLP;

inline constexpr const char16_t* kSpecialUfoMesh = u"Models\\SpecialUfo.QZM";
inline constexpr const char16_t* kSpecialUfoDestroyedEffect = u"FX\\UFO_Destroyed.xml";
inline constexpr uint32_t kSpecialUfoProbeCategory = 0x10;
inline constexpr uint32_t kSpecialUfoProbeCollide = 0x1;
inline constexpr float kSpecialUfoJitter = 5.0f;

// 1 at x = 0 falling smoothly to 0 at x = 1, and 0 from there on: (1 + cos(pi x)) / 2 below 1.
float SpecialUfoEase(float x);

class qzSpecialUFO : public qzAdvancedMesh {
    QZ_CLASS(qzSpecialUFO, qzAdvancedMesh, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    // Over `target` (its level gives the saucer its scene variables and static world); a null
    // target makes a saucer that only waits out its lifetime.
    qzSpecialUFO(qzCar* target, float heightAdd, float heightMul, float moveTime, float hangTime,
                 float lifetime, int32_t ownerId);

    virtual void OnGameReset(int32_t* payload);
    virtual void OnUpdate(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;

    // The height above the target at `elapsed` seconds, without the jitter.
    float HeightAt(float elapsed) const;

    int32_t targetId = 0;
    qzRayGeometry probe{1.0f};
    float elapsed = 0.0f;
    float heightAdd = 0.0f;
    float heightMul = 0.0f;
    float moveTime = 0.0f;
    float hangTime = 0.0f;
    float lifetime = 0.0f;
    int32_t ownerId = 0;

private:
    bool ProbeTouchesGround();
    void Explode();

    qzLevelMLP* level_ = nullptr;  // the target's level when launched
};
