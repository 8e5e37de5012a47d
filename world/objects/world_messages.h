// The messages of the world's own objects and their payloads.
//
// Placed objects answer the visibility test of the render pipeline (render_messages.h) and, on
// top of it, the occlusion questions of the visibility tools, the hide switch of missions, the
// game reset that puts them back where the level placed them, and the editor's moves:
//
//     uint8_t hide = 1;
//     SendMessageTo(object, qzMessages::qzHideEntityMessage, &hide);
//     qzOrientation move;
//     move.position = {0.0f, 2.0f, 0.0f};
//     SendMessageTo(object, qzMessages::qzOrientationMessage, &move);
//
// Payloads never leave the process and are sent with their real size.
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"

#include <cstdint>

// A placement handed to an object: added to its position and turned into its orientation.
struct qzOrientation {
    qzVector3 position;
    qzQuaternion rotation;  // identity
    qzVector3 vector;
};

// What an occluder tells the visibility tools of itself: its local box, its placement and a
// weight.
struct qzOcclusionDataRecord {
    qzBox localBox;
    qzMatrix placement = kIdentityMatrix;
    float weight = 0.0f;
};

namespace qzMessages {
// Occlusion drawing and the box test of the visibility tools; placed objects accept both and do
// nothing with them.
inline constexpr qzMessageKind<void> qzOcclusionRender{"qzOcclusionRender"};
inline constexpr qzMessageKind<qzOcclusionDataRecord> qzOcclusionData{"qzOcclusionData"};
inline constexpr qzMessageKind<void> qzBoxVisTest{"qzBoxVisTest"};
// The byte becomes the receiver's hidden flag.
inline constexpr qzMessageKind<uint8_t> qzHideEntityMessage{"qzHideEntityMessage"};
inline constexpr qzMessageKind<qzOrientation> qzOrientationMessage{"qzOrientationMessage"};
// Damage from outside the physics (explosions) to the world's static geometry.
inline constexpr qzMessageKind<void> qzExtDamageMessage{"qzExtDamageMessage"};
}  // namespace qzMessages
