// The light-utility interfaces: how objects take part in a light that is not one of the
// lighting renderer's dynamic lights (a runtime spotlight drawn as a forward light).
//
// A light asks every candidate it reaches `qzLightTest`; an object that the light should draw
// sets `lit` and may say what it wants drawn in its own list. Objects that answered go on to
// receive `qzLightRender` when the light draws its pass, and draw themselves lit by it (with
// the light's shader and variables in the payload). `qzLightUtilityPartial` answers the test
// only: it tells a light it is in reach (for the light's bookkeeping) but draws nothing. Both
// classes do nothing by themselves; objects derive from them and override what they need:
//
//     class qzLitProp : public qzLightUtility {
//         void OnLightTest(qzLightTest* test) override { test->lit = InReach(*test); }
//         void OnLightRender(qzLightRender* render) override { DrawWith(render->shader); }
//     };
//
// Payloads hold native pointers and live on the sender's stack for one dispatch. Main thread
// only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <vector>

class qzCamera;
class qzShaderInstance;

struct qzLightTest {
    const qzCamera* lightCamera = nullptr;  // the light's view: position, axis, cone
    qzEntity* light = nullptr;              // the asking light
    float range = 0.0f;                     // how far the light reaches
    uint8_t lit = 0;                        // set by a receiver the light should draw
};

struct qzLightRender {
    const qzRender* view = nullptr;         // the view's pass being drawn
    const qzCamera* lightCamera = nullptr;  // the light's view
    qzEntity* light = nullptr;              // the drawing light
    qzShaderInstance* shader = nullptr;     // what the light draws with, or null
};

namespace qzMessages {
inline constexpr qzMessageKind<::qzLightTest> qzLightTest{"qzLightTest"};
inline constexpr qzMessageKind<::qzLightRender> qzLightRender{"qzLightRender"};
}  // namespace qzMessages

class qzLightUtility : public qzEntity {
    QZ_CLASS(qzLightUtility, qzEntity, QZ_ON(qzMessages::qzLightTest, OnLightTest),
             QZ_ON(qzMessages::qzLightRender, OnLightRender))
public:
    virtual void OnLightTest(qzLightTest* test) { (void)test; }
    virtual void OnLightRender(qzLightRender* render) { (void)render; }

    // What a derived class keeps of the lights that reach it (their ids).
    std::vector<int32_t> lights;
};

class qzLightUtilityPartial : public qzEntity {
    QZ_CLASS(qzLightUtilityPartial, qzEntity, QZ_ON(qzMessages::qzLightTest, OnLightTest))
public:
    virtual void OnLightTest(qzLightTest* test) { (void)test; }

    std::vector<int32_t> lights;
};

// Whether the light of a test reaches a sphere round `centre`: some of it lies inside the
// light's cone (its camera's frustum, near to far) and within its range. An object that answers
// `qzLightTest` by its bounds sets `lit` from this.
bool LightReaches(const qzLightTest& test, const qzVector3& centre, float radius);

// The first vector of a list, or null when it is empty.
const qzVector3* FirstOrNullVec3(const std::vector<qzVector3>& list);
