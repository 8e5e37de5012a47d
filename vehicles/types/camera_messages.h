// The messages between an entity camera and the entity it follows (a car, a character, an
// aircraft or a ship). The camera asks; the followed entity answers by filling the payload:
//
//     qzCamOrientationRequest ask;
//     ask.mode = mode;
//     if (entity->Dispatch(qzMessages::qzCamOrientation.Id(), &ask, sizeof(ask), cameraId)) ...
//
// - `qzCamOrientation` (88 bytes): where the entity is and how it is turned for a camera mode;
//   a Dispatch that returns 0 means the entity gives no placement.
// - `qzCamModeOverride` (12 bytes): the entity may change the mode, the jump and collide flags
//   and the field of view the camera uses this frame.
// - `qzCamMode` (the settings record of vehicles/types/cam_mode.h): the entity copies its camera
//   settings for the asked mode into the record.
// Main thread only.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"
#include "vehicles/types/cam_mode.h"

#include <cstdint>

struct qzCamOrientationRequest {
    int32_t mode = 0;
    qzVector3 position;
    qzQuaternion attached;  // used when the settings say attached
    qzQuaternion detached;  // used when they do not
    float unused[3] = {0.0f, 0.0f, 0.0f};
    qzQuaternion aim;     // used in attached modes
    qzVector3 direction;  // the trackside camera's jump direction (mode 9)
};
static_assert(sizeof(qzCamOrientationRequest) == 88);

struct qzCamModeOverrideRequest {
    int32_t mode = 0;
    uint8_t jumpNow = 0;
    uint8_t jumpAllowed = 1;
    uint8_t collide = 1;
    float fov = 0.0f;
};
static_assert(sizeof(qzCamModeOverrideRequest) == 12);

namespace qzMessages {
inline constexpr qzMessageKind<qzCamOrientationRequest> qzCamOrientation{"qzCamOrientation"};
inline constexpr qzMessageKind<qzCamModeOverrideRequest> qzCamModeOverride{"qzCamModeOverride"};
inline constexpr qzMessageKind<::qzCamMode> qzCamMode{"qzCamMode"};
}  // namespace qzMessages

// The level's debug commands ask the player's entity to save its camera settings (`qzCamSave`,
// one byte) and to move to a placement (`qzRespawnMessage`: position, the orientation as
// stored by the entity, three further floats).
struct qzRespawnRequest {
    qzVector3 position;
    qzQuaternion rotation;
    float extra[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(qzRespawnRequest) == 40);

// The camera-edit request: the mode and the settings record the entity answers with.
struct qzCamEditRequest {
    int32_t mode = 0;
    ::qzCamMode* record = nullptr;  // the entity's own record for the mode, set by the entity
};

namespace qzMessages {
inline constexpr qzMessageKind<uint8_t> qzCamSave{"qzCamSave"};
inline constexpr qzMessageKind<qzRespawnRequest> qzRespawnMessage{"qzRespawnMessage"};
inline constexpr qzMessageKind<qzCamEditRequest> qzCamEdit{"qzCamEdit"};
}  // namespace qzMessages
