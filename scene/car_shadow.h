// What a car and the car spawners below the effects see of the level's car-shadow entities.
//
// The effects make the shadow entities and sit above the cars and the mission actions that use
// them, so they install their maker here (`SetCarShadowMaker`, done by `RegisterCarShadow`), and
// the shadow entity that draws the textured shadow boxes implements `qzCarShadowFeed`. A spawner
// makes one shadow entity per level entity manager; a car finds it by its type and feeds it from
// each of its visibility tests for a player's camera:
//
//     qzEntity* entity = manager->FindEntityOfType(kCarShadowTypeId);
//     if (auto* feed = dynamic_cast<qzCarShadowFeed*>(entity)) {
//         feed->UpdateCarShadow(position, orientation, width, length, shader, texture, colour);
//     }
//
// With lighting quality 0 the spawner makes the footprint shadow (`qzDecalCarShadowFeed`) beside a
// `qzProjectedCarShadow`, and the car feeds that instead:
//
//     entity = manager->FindEntityOfType(kDecalCarShadowTypeId);
//     if (auto* decal = dynamic_cast<qzDecalCarShadowFeed*>(entity)) {
//         decal->UpdateCarShadow(position, orientation, width, length, style, texture, colour,
//                                carId);
//     }
//
// Without a maker (a program that registers no effects) spawners make no shadow entity.
// Main thread only.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/name_hash.h"

#include <cstdint>

class qzEntity;
class qzLevelMLP;
class qzShaderInstance;
class qzTexture;

// The type ids of the shadow entities, which the world's entity manager keeps type indexes for.
inline constexpr int32_t kCarShadowTypeId = HashName("qzCarShadow");
inline constexpr int32_t kProjectedCarShadowTypeId = HashName("qzProjectedCarShadow");
inline constexpr int32_t kDecalCarShadowTypeId = HashName("qzDecalCarShadow");

class qzCarShadowFeed {
public:
    virtual ~qzCarShadowFeed() = default;
    // One shadow of one car for the next drawing pass. The shader instance and the texture stay
    // the car's; they must live until that pass has drawn (the pass of the same view).
    virtual void UpdateCarShadow(const qzVector3& position, const qzQuaternion& orientation,
                                 float width, float length, qzShaderInstance* shader,
                                 qzTexture* texture, const float colour[4]) = 0;
};

class qzDecalCarShadowFeed {
public:
    virtual ~qzDecalCarShadowFeed() = default;
    // One car's footprint shadow for the next drawing pass: the number of ground triangles it
    // covers, 0 when it gets none this frame. The texture stays the car's and must live until
    // that pass has drawn. The style and the car's id are carried, not used.
    virtual int32_t UpdateCarShadow(const qzVector3& position, const qzQuaternion& orientation,
                                    float width, float length, int32_t style, qzTexture* texture,
                                    const float colour[4], int32_t carId) = 0;
};

class qzCarShadowMaker {
public:
    virtual ~qzCarShadowMaker() = default;
    // New entities for the level, which the caller adds to the level's entity manager.
    virtual qzEntity* MakeCarShadow(qzLevelMLP* level) = 0;
    virtual qzEntity* MakeProjectedCarShadow(qzLevelMLP* level) = 0;
    virtual qzEntity* MakeDecalCarShadow(qzLevelMLP* level) = 0;
};
void SetCarShadowMaker(qzCarShadowMaker* maker);
qzCarShadowMaker* CarShadowMaker();
