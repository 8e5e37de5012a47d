// `qzCreateCamera`: the scripted camera shot. A pulse puts every player's camera into the shot's
// mode, lets it follow the entity its target link stands for, and moves it from a start placement
// to an end placement - position, rotation and field of view, each blended over a duration of its
// own with an optional smooth (sine) start and end. When all three channels have arrived the shot
// is over and the object fires its targets; a newer shot takes over from an older one, which then
// stops without firing:
//
//     start trigger -> camera (fly-by round the grid, 6 s) -> the countdown
//
// Mode 13 without a target takes the whole placement from the shot, mode 9 (trackside) the
// position only, every mode the field of view. A camera's rotation is the entity camera's
// orientation (identity looks along -Z).
//
// The object also carries a visibility node: the entities visible from points sampled along its
// path (`BakeVisibility`, run for every camera of a level by the console command VISCAMS, which
// then rewrites the level's script and its big-endian copy). While a shot runs, a node that holds
// a record is the level's camera visibility node, which the racing scene uses in place of the
// node nearest the camera; the player's driver withdraws it when it takes the camera back.
//
// Record (own fields first, then the base's): target reference, mode, start position, rotation,
// FOV, end position, rotation, FOV, the three blends, the three smooth-start flags, the three
// smooth-end flags (data version 36 and later; older records copy the smooth-start flags), the
// visibility base id (39 and later) and the node's record of the visibility file (38 and later).
//
// Decisions:
// - A blend of 0 seconds (or less) counts as arrived at once instead of dividing by zero.
// - Visibility is sampled from the entities the racing scene knows, each asked whether the
//   sample's view sees it (its own view test); there is no occlusion pass in this version.
// - A visibility record that does not read is dropped (the node emptied) and the rest of the
//   object loads; a damaged count stops the script's reading as any damaged count does.
// Main thread only.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "world/visibility/vis_set.h"

#include <cstdint>

// The eased blend factor of x (1 for x >= 1): a sine curve where a smooth flag is set.
float SineEase(float x, bool smoothStart, bool smoothEnd);

class qzCreateCamera : public qzTrigger {
    QZ_CLASS(qzCreateCamera, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr int32_t kShotMode = 13;
    static constexpr int32_t kTracksideMode = 9;
    // 75 degrees, formed in single precision as the editor forms it.
    static constexpr float kDefaultFov = 3.1415927f * (1.0f / 180.0f) * 75.0f;

    struct Placement {
        qzVector3 position;
        qzQuaternion rotation;
        float fov = kDefaultFov;
        bool done = false;
    };

    ~qzCreateCamera() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnUpdate(float* elapsedTime);
    void OnTriggerOrientation(qzTriggerOrientation* record);
    void OnTriggerRender(qzTriggerRenderRequest* request);

    Placement Evaluate(float time) const;
    // Makes this shot the current one and installs its visibility node when it holds a record.
    void Activate();
    // Samples the path again into the visibility node; the number of samples taken.
    int32_t BakeVisibility();

    uint8_t active = 0;
    float elapsed = 0.0f;
    int32_t target = 0;
    int32_t mode = kShotMode;
    qzVector3 startPosition;
    qzQuaternion startRotation;
    float startFov = kDefaultFov;
    qzVector3 endPosition;
    qzQuaternion endRotation;
    float endFov = kDefaultFov;
    float positionBlend = 5.0f;
    float rotationBlend = 5.0f;
    float fovBlend = 5.0f;
    int32_t smoothStart[3] = {0, 0, 0};  // position, rotation, FOV
    int32_t smoothEnd[3] = {0, 0, 0};
    qzVisNode visibility;
    int32_t visibilityBaseId = 0;

private:
    bool IsCurrent() const;
    void WithdrawVisibility();
};

// VISCAMS: bakes every scripted camera of the level's mission objects, then writes the mission
// graph of the level's first script root (entity 0x10000) to the level's script path and its
// big-endian copy ("<path>WII"). Returns the number of cameras baked, -1 when nothing could be
// written (each failure said on the console).
int32_t BakeLevelCameras(qzLevelMLP* level);
