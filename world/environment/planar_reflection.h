// Planar reflection: the scene mirrored in a plane, rendered for one camera into a pooled
// texture through the scene's lighting renderer.
//
// A reflecting world object (world/environment/reflective_object.h) owns one, sets its plane
// and asks for the mirrored view right before it draws:
//
//     qzPlanarReflection reflection(level);
//     reflection.plane = {0, 0, 1, -500};           // a x + b y + c z + d = 0
//     if (qzTexture* mirrored = reflection.Render(camera)) {
//         ... draw with it ...
//         video->ReleaseTempBuffer(mirrored);        // the caller gives it back
//     }
//
// The view is drawn again from the camera mirrored in the plane, gathered into the reflection's
// own queue, in the lighting renderer's passes (the forward renderer's ten passes of
// "SimpleRender", drawn here from that queue: the renderer itself would draw the main view's
// queue, and it is busy drawing the frame the mirror is part of) while the device's mirror
// count is raised, so that every culled pass swaps its winding: a mirrored view seen in
// a mirror is counted twice and culls the normal way again. The scene's variable
// "ReflectionPlane" holds the negated plane while the view draws, and what it held before once
// the view is drawn (0 outside every reflection), so that effects can cut away what lies behind
// the mirror. Renders nest (a mirror seen in a mirror) up to the
// variable "ReflectionDepth" (default 1); deeper, and without a lighting renderer or a device,
// Render answers null and touches nothing. Every stack it pushes is popped before it returns.
//
// The texture has the viewport's size, like the forward renderer's target. Main thread only.
#pragma once

#include "foundation/math/plane.h"
#include "foundation/math/vector3.h"
#include "render/pipeline/render_queue.h"

#include <cstdint>

class qzCamera;
class qzLevelMLP;
class qzTexture;

class qzPlanarReflection {
public:
    explicit qzPlanarReflection(qzLevelMLP* world);
    ~qzPlanarReflection();

    qzTexture* Render(qzCamera* camera);

    qzVector3 normal;
    qzPlane plane;

private:
    qzLevelMLP* world_ = nullptr;
    qzRenderQueue queue_;
    int32_t reflectionPlaneId_ = 0;
};

// The planar reflections drawing now, one inside the other.
int32_t PlanarReflectionNesting();
