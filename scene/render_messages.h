// The three messages that carry a view through the scene: the render, visibility and shadow
// requests that every drawing entity answers, whichever folder it lives in (meshes, menus, the
// world, missions, cars, effects).
//
// Every drawing is asked for by a message sent to the drawing entity:
// - `qzVisTest` asks whether the entity is visible from a camera over a range of passes. A
//   visible receiver sets `visible`; one that put its mesh parts into the current material
//   table of the render pipeline clears `render`, since the world renderer draws those parts and
//   the entity needs no `qzRender`. A receiver may fill `partList` with bytes of its own (which
//   of its pieces are in view); the scene hands exactly those bytes back in the entity's
//   `qzRender`.
// - `qzRender` asks the entity to draw itself into one pass (0..31). With a technique override
//   every material draws with that technique (the lighting renderer fills its buffers this
//   way), and per-frame work must not run again on such a message. The session draws its menus
//   in pass `kMenuRenderPass`.
// - `qzComputeShadow` asks a shadow caster to take part in a dynamic light's shadow map; a
//   caster that clears `goOn` is left out.
//
//     qzRender message;
//     message.camera = &camera;
//     message.pass = 3;
//     message.passMask = RenderPassMask(3);
//     SendMessageTo(entity, qzMessages::qzRender, &message);
//
// A message lives on its sender's stack for one dispatch (or one loop of dispatches); senders
// that loop over passes build a fresh message per pass. Payloads hold native pointers and are
// sent with their real size, never across the network. Each constructor enters its message in
// the process's message list the first time one is built. Main thread only.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"

#include <cstdint>
#include <vector>

class qzCamera;
// The racing scene's interface and the dynamic light are declared by the world and by the
// lighting renderer's lights; the messages only carry them.
class qzSceneGraph;
class qzFastLight;

// A pass's bit in the masks that materials declare per technique.
constexpr uint32_t RenderPassMask(int32_t pass) {
    return pass >= 0 && pass < 32 ? 1u << pass : 0u;
}

// The pass in which a session draws its menus (the menu layout inspector draws only then).
inline constexpr int32_t kMenuRenderPass = 30;

struct qzRender {
    qzRender();

    qzCamera* camera = nullptr;  // the view's camera
    int32_t pass = 0;            // 0..31
    uint32_t passMask = 0;       // RenderPassMask(pass)
    // HashResourceName of the technique every material draws with, or 0 for each material's
    // own default technique.
    int32_t techniqueOverride = 0;
    int32_t reserved = 0;
    // What the receiver put in its qzVisTest's part list, copied in by the scene; else empty.
    std::vector<uint8_t> partList;
    // Carried from a received qzRender into the passes derived from it.
    int32_t context = 0;
};

struct qzVisTest {
    qzVisTest();

    qzCamera* camera = nullptr;
    int32_t firstPass = 0;
    int32_t passCount = 0;  // the client world asks 1..31, a dynamic light 0..31
    // Set to 0 and 1 by the sender before every dispatch.
    uint8_t visible = 0;
    uint8_t render = 1;
    int32_t reserved = 0;
    std::vector<uint8_t> partList;  // filled by a receiver that wants its bytes back
    qzSceneGraph* scene = nullptr;  // the racing scene that asks, or null
    int32_t callerWord = 0;         // passed through from the caller of the visibility pass
    int32_t word = 0;
    float distance = 0.0f;
};

struct qzComputeShadow {
    explicit qzComputeShadow(qzFastLight* light);

    qzFastLight* light = nullptr;  // the light that asks
    // Read back after the dispatch: the light goes on with this caster only while it is 1.
    uint8_t goOn = 1;
    float value = 0.0f;
    float mapWidth = 512.0f;  // the shadow map's size for this request
    float mapHeight = 512.0f;
    float values[3] = {0.0f, 0.0f, 0.0f};
    qzQuaternion orientation;  // identity
    qzVector3 position;        // the caster's, where it fills it in
};

namespace qzMessages {
inline constexpr qzMessageKind<::qzRender> qzRender{"qzRender"};
inline constexpr qzMessageKind<::qzVisTest> qzVisTest{"qzVisTest"};
inline constexpr qzMessageKind<::qzComputeShadow> qzComputeShadow{"qzComputeShadow"};
// The visibility computation's request to draw everything an entity may cover.
inline constexpr qzMessageKind<::qzRender> qzVisRender{"qzVisRender"};
}  // namespace qzMessages
