/*
 * Draws the scene as seen from a camera mirrored in a plane and hands the result back as a pooled
 * texture. Render checks that it can draw and that the nesting limit allows it, borrows a colour
 * and a depth target, gathers what the mirrored camera sees, and draws it pass by pass. A nesting
 * count is shared by all reflections, because drawing the scene can reach another mirror and enter
 * Render again. Whatever Render raises, pushes or overwrites is put back before it returns.
 */
#include "world/environment/planar_reflection.h"

#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "render/variants/simple_lighting.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"
#include "world/environment/environment_scene.h"
#include "world/environment/water.h"

#include <algorithm>
#include <cstring>

namespace {

// Raised once a Render call has passed its checks and lowered on both ways out after that. A
// return that skipped the decrement would use up one level of depth for good.
int32_t g_Nesting = 0;

}  // namespace

int32_t PlanarReflectionNesting() {
    return g_Nesting;
}

qzPlanarReflection::qzPlanarReflection(qzLevelMLP* world) : world_(world) {
    if (world_ != nullptr && world_->sceneVariables != nullptr) {
        qzShaderVarSet* variables = world_->sceneVariables;
        reflectionPlaneId_ = variables->Declare(u"ReflectionPlane", kShaderVarVector4, true, true);
        // Outside every reflection the plane is 0, which cuts nothing away, from the moment the
        // variable exists: the main view may draw before any mirror is drawn.
        qzShaderVar* record = nullptr;
        // Only a variable without data gets the zeros, so a mirror constructed later leaves a
        // value that is already there alone.
        if (variables->Find(reflectionPlaneId_, record) && record->Pointer() == nullptr) {
            const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            variables->SetBytes(reflectionPlaneId_, none, 16);
        }
    }
    if (qzEnvironmentScene* scene = EnvironmentScene()) {
        scene->PublishMaterials(&queue_.materialTable);
    }
}

qzPlanarReflection::~qzPlanarReflection() = default;

qzTexture* qzPlanarReflection::Render(qzCamera* camera) {
    qzVideo* video = CurrentVideoDevice();
    qzEnvironmentScene* scene = EnvironmentScene();
    qzEntityManager* manager = world_ != nullptr ? world_->entityManager : nullptr;
    if (camera == nullptr || video == nullptr || scene == nullptr || manager == nullptr ||
        manager->FindEntityOfType(qzSimpleLighting::kTypeId) == nullptr) {
        return nullptr;
    }
    const int32_t depth = g_Variables.Get(u"ReflectionDepth").GetInt(1);
    // With the default depth of 1 the outer call sees 0 and draws, while a mirror inside it sees 1
    // and gets null. A depth of 0 turns reflections off.
    if (g_Nesting >= depth) {
        return nullptr;
    }
    ++g_Nesting;

    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    // At least 1 in each direction, since a negative size would turn into a huge unsigned one.
    desc.usedWidth = desc.width = static_cast<uint32_t>(std::max(video->viewportWidth, 1));
    desc.usedHeight = desc.height = static_cast<uint32_t>(std::max(video->viewportHeight, 1));
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    qzTexture* texture = video->AcquireTempTexture(desc);  // a target that shaders can read
    qzTexture* depthStencil = video->AcquireTempDepthStencil(
        {static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)}, kTextureD24S8, true,
        0, 0);
    // One of the two may have been acquired, so that one goes back to the pool and the nesting
    // count is lowered here.
    if (texture == nullptr || depthStencil == nullptr) {
        if (texture != nullptr) {
            video->ReleaseTempBuffer(texture);
        }
        if (depthStencil != nullptr) {
            video->ReleaseTempBuffer(depthStencil);
        }
        --g_Nesting;
        return nullptr;
    }

    qzCamera mirrored(*camera);
    const qzMatrix reflection = PlaneReflectionMatrix(plane);
    // A world point is mirrored first and then taken through the camera's view. With the plane {0,
    // 0, 1, -500}, a camera at z = 600 gets a mirrored position at z = 400.
    mirrored.view = MatrixMultiply(reflection, camera->view);
    mirrored.SetPosition(reflection.TransformPoint(camera->GetPosition()));
    mirrored.UpdateProjection();
    // The planes come from the new view and projection, so this follows both and precedes the
    // gathering, which is done for the mirrored camera.
    mirrored.frustum.ExtractPlanes(mirrored.view, mirrored.projection);
    scene->CollectVisibleInRegion(&mirrored, 1, 31, 0, &queue_);

    qzShaderVarSet* variables = world_->sceneVariables;
    const float negated[4] = {-plane.a, -plane.b, -plane.c, -plane.d};
    float previous[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    qzShaderVar* record = nullptr;
    // Saved before the overwrite below, because inside another reflection this is the outer
    // mirror's plane, which the rest of the outer view still needs.
    if (variables != nullptr && variables->Find(reflectionPlaneId_, record) &&
        record->Pointer() != nullptr) {
        std::memcpy(previous, record->Pointer(), sizeof(previous));
    }
    if (variables != nullptr) {
        variables->SetBytes(reflectionPlaneId_, negated, 16);
    }
    video->PushRenderTarget(texture, 0);
    video->PushDepthStencil(depthStencil, 0);
    video->AddMirrorCount(1);
    video->Clear(7, {1.0f, 1.0f, 1.0f, 0.0f}, 1.0f, 0);
    // The queue may be gathered again by a reflection nested in this one: draw from a copy.
    qzRenderQueue queue;
    queue.CopyFrom(queue_);
    // The forward renderer draws the scene's own queue in its passes of "SimpleRender": its
    // passes are drawn here straight from the mirrored view's queue instead.
    const int32_t simpleRender = static_cast<int32_t>(HashResourceName(u"SimpleRender"));
    for (int32_t pass = 0; pass < qzSimpleLighting::kPassCount; ++pass) {
        qzRender message;
        message.camera = &mirrored;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = simpleRender;
        scene->RenderScene(message, queue);
    }
    video->AddMirrorCount(-1);
    video->PopDepthStencil();
    video->PopRenderTarget();
    --g_Nesting;

    if (variables != nullptr) {
        // Back to what it was: 0 outside any reflection, the outer plane inside one.
        variables->SetBytes(reflectionPlaneId_, previous, 16);
    }
    video->ReleaseTempBuffer(depthStencil);
    return texture;
}
