/*
 * Gives water a mirrored view of the scene and a material style that suits the reflection quality.
 * An ocean that enters the scene joins the effect of its plane. When a visibility test finds the
 * ocean seen, it stamps that effect with the frame's number, and in pass 0 of the same frame the
 * effect draws the scene through a mirrored copy of the camera. The test must therefore come
 * before the render, or the effect draws nothing. All effects share one list, one texture and one
 * depth-stencil, so several planes draw over one another's view in turn.
 */
#include "world/environment/water.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/geometry.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"
#include "world/environment/environment_scene.h"

#include <algorithm>
#include <cmath>

// Starts at 1 while an ocean's own stamp starts at 0, so the first update with a video device
// styles the ocean's parts.
int32_t g_GraphicsSettingsCounter = 1;

namespace {

// Raw pointers, not owned: an effect enters itself in its constructor and takes itself out in its
// destructor.
std::vector<qzWaterEffect*> g_WaterEffects;
std::unique_ptr<qzTexture> g_WaterTexture;
std::unique_ptr<qzTexture> g_WaterDepthStencil;
// Not owned: whoever installs a handler must keep it alive until another one, or null, takes its
// place.
qzWaterContactHandler* g_WaterContactHandler = nullptr;

constexpr uint32_t kCarCategory = 0x200;
constexpr uint32_t kDamageableCategory = 0x400;
constexpr uint32_t kAddressClamp = 3;

int32_t ReflectionQuality() {
    return g_Variables.Get(u"ReflectionQuality").GetInt(0);
}

// The flag is never cleared, so the line appears once in a run however many bodies touch the
// water.
void ReportNoContactHandler() {
    static bool reported = false;
    if (!reported) {
        reported = true;
        ConsolePrintf(&g_Console, "The water's splashes and drowning are not available yet");
    }
}

}  // namespace

void SetWaterContactHandler(qzWaterContactHandler* handler) {
    g_WaterContactHandler = handler;
}

const std::vector<qzWaterEffect*>& WaterEffectList() {
    return g_WaterEffects;
}

qzTexture* WaterTexture() {
    return g_WaterTexture.get();
}

// Builds I - 2nn^T with the translation -2dn in the fourth column. For the plane (0, 1, 0, -10),
// the level y = 10, the second row gives y' = -y + 20, so a point at height 13 goes to 7.
qzMatrix PlaneReflectionMatrix(const qzPlane& plane) {
    qzVector3 n{plane.a, plane.b, plane.c};
    float d = plane.d;
    const float length = Vector3Length(n);
    // The formula needs a unit normal, and d must shrink with it to keep the same plane: (0, 2, 0,
    // -20) becomes (0, 1, 0, -10). A zero normal is left alone, and the result is then the
    // identity.
    if (length > 0.0f) {
        n = Vector3Scale(n, 1.0f / length);
        d /= length;
    }
    return {1.0f - 2.0f * n.x * n.x,
            -2.0f * n.x * n.y,
            -2.0f * n.x * n.z,
            -2.0f * n.x * d,
            -2.0f * n.y * n.x,
            1.0f - 2.0f * n.y * n.y,
            -2.0f * n.y * n.z,
            -2.0f * n.y * d,
            -2.0f * n.z * n.x,
            -2.0f * n.z * n.y,
            1.0f - 2.0f * n.z * n.z,
            -2.0f * n.z * d,
            0.0f,
            0.0f,
            0.0f,
            1.0f};
}

// ---- qzOcean ---------------------------------------------------------------------------------

qzOcean::qzOcean(qzLevelMLP* world) : world_(world) {
    customRender = 1;
}

void qzOcean::OnVisTest(qzVisTest* test) {
    qzWorldObject::OnVisTest(test);
    test->word = 0;
    // Read only after the base class has handled the test. The effect is null when the ocean was
    // added without a video device.
    if (test->visible != 0 && effect_ != nullptr) {
        effect_->MarkVisible();
    }
}

void qzOcean::OnSceneAdd(uint8_t*) {
    if (CurrentVideoDevice() == nullptr) {
        return;
    }
    // The water is taken as level at the height of its box's centre: a centre at 12 gives (0, 1,
    // 0, -12), which is zero where y = 12. Any tilt of the mesh is ignored.
    const qzPlane plane{0.0f, 1.0f, 0.0f, -worldBox.centre.y};
    effect_ = qzWaterEffect::FindOrCreate(world_, GetEntityId(), plane);
}

void qzOcean::OnUpdate(float*) {
    if (CurrentVideoDevice() == nullptr) {
        return;
    }
    // A quality typed at the console counts as a change of the graphics settings.
    const int32_t quality = ReflectionQuality();
    // Each ocean keeps its own quality_, so two oceans seeing a new quality both raise the
    // counter. From 1, the first raises it to 2 and stamps 2, the second raises it to 3 and stamps
    // 3; at the next update the first restyles once more, and then both are settled.
    if (quality != quality_) {
        quality_ = quality;
        ++g_GraphicsSettingsCounter;
    }
    if (g_GraphicsSettingsCounter == settingsStamp_) {
        return;
    }
    settingsStamp_ = g_GraphicsSettingsCounter;
    styleName_.Format(u"Water%d", quality);
    if (meshGroup == nullptr) {
        return;
    }
    for (qzMeshGroupPart& part : meshGroup->parts) {
        if (part.material == nullptr) {
            continue;  // a part without a material has no style to choose
        }
        part.material->SelectStyleByName(styleName_);
        // Declared as a float, hence the cast of the whole-number quality below.
        const int32_t id = part.material->Declare(u"WaterQuality", kShaderVarFloat, true, false);
        part.material->SetValue(id, static_cast<float>(quality));
    }
}

void qzOcean::OnTriangleContact(qzTriangleContactInfo* contact) {
    contact->keep = 0;  // the water never holds a body up
    if (contact->otherGeometry == nullptr) {
        return;
    }
    const uint32_t category = contact->otherGeometry->GetCategoryBits();
    // Other bodies pass through without a word to the handler, and without the message about a
    // missing one.
    if ((category & (kCarCategory | kDamageableCategory)) == 0) {
        return;
    }
    if (g_WaterContactHandler == nullptr) {
        ReportNoContactHandler();
        return;
    }
    // The car bit is tested first, so a body that carries both bits is handled as a car only.
    if ((category & kCarCategory) != 0) {
        g_WaterContactHandler->OnCarInWater(contact->otherHandler,
                                            contact->otherGeometry->GetPosition());
    } else {
        g_WaterContactHandler->OnBodyInWater(contact->otherHandler);
    }
}

// The scene's variables hold one water plane at a time, that of the effect which applied last.
// This puts the plane of this ocean's effect back.
void qzOcean::ApplyWaterVariables() {
    if (effect_ != nullptr) {
        effect_->ApplyVariables();
    }
}

// ---- qzWaterEffect ---------------------------------------------------------------------------

qzWaterEffect* qzWaterEffect::FindOrCreate(qzLevelMLP* level, int32_t oceanId,
                                           const qzPlane& plane) {
    // Compares with the plane the effect was made with, which joining never moves. With an effect
    // at height 12, water at 12.9 joins it and is mirrored at 12, while water at 13 differs by a
    // full unit and gets an effect of its own.
    for (qzWaterEffect* effect : g_WaterEffects) {
        const qzPlane& p = effect->plane_;
        if (std::fabs(p.a - plane.a) <= 0.0001f && std::fabs(p.b - plane.b) <= 0.0001f &&
            std::fabs(p.c - plane.c) <= 0.0001f && std::fabs(p.d - plane.d) < 1.0f) {
            effect->owners_.push_back(oceanId);
            return effect;
        }
    }
    // The constructor already enters the effect in the list, so the next ocean on this plane finds
    // it even when there is no entity manager to add it to.
    auto* effect = new qzWaterEffect(level, plane);
    if (level != nullptr && level->entityManager != nullptr) {
        level->entityManager->AddEntity(effect);
    }
    effect->owners_.push_back(oceanId);
    return effect;
}

qzWaterEffect::qzWaterEffect(qzLevelMLP* level, const qzPlane& plane)
    : level_(level),
      worldVariables_(level != nullptr ? level->sceneVariables : nullptr),
      plane_(plane),
      clipPlane_(plane) {
    g_WaterEffects.push_back(this);
    qzVideo* video = CurrentVideoDevice();
    // Tested by pointer, so if the device failed to make the texture the next effect tries again.
    // The sizes are held to at least 1, since a minimised window may report 0.
    if (video != nullptr && !g_WaterTexture) {
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = static_cast<uint32_t>(std::max(video->screenWidth, 1));
        desc.usedHeight = desc.height = static_cast<uint32_t>(std::max(video->screenHeight, 1));
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        g_WaterTexture.reset(video->CreateTexture(desc, 0));
        if (g_WaterTexture) {
            g_WaterTexture->SetName(u"WaterEffect");
            g_WaterTexture->SetAddressU(kAddressClamp);
            g_WaterTexture->SetAddressV(kAddressClamp);
        }
    }
    if (video != nullptr && !g_WaterDepthStencil) {
        g_WaterDepthStencil.reset(video->CreateDepthStencil(
            {std::max(video->screenWidth, 1), std::max(video->screenHeight, 1)}, kTextureD24S8,
            true, nullptr, 0, 0));
    }
    // The ids must be declared before ApplyVariables uses them at the end of the constructor.
    if (worldVariables_ != nullptr) {
        effectTexId_ = worldVariables_->Declare(u"WaterEffectTex", kShaderVarObject, true, false);
        planeId_ = worldVariables_->Declare(u"WaterPlanePP", kShaderVarVector4, true, true);
    }
    waterTechnique_ = HashResourceName(u"WaterEffect");
    stencilSetTechnique_ = HashResourceName(u"Occlusion_StencilSet");
    depthFillTechnique_ = HashResourceName(u"Occlusion_DepthFill");
    reflectedDepthFillTechnique_ = HashResourceName(u"Occlusion_ReflectedDepthFill");
    reflectedTestTechnique_ = HashResourceName(u"Occlusion_ReflectedTest");
    if (qzEnvironmentScene* scene = EnvironmentScene()) {
        scene->PublishMaterials(&queue_.materialTable);
    }
    // Until a camera is first prepared, the clip plane published here is the water plane itself.
    ApplyVariables();
}

qzWaterEffect::~qzWaterEffect() {
    // The effect must leave the list before the test for an empty list below, or the last effect
    // would never release the shared textures.
    g_WaterEffects.erase(std::remove(g_WaterEffects.begin(), g_WaterEffects.end(), this),
                         g_WaterEffects.end());
    // The scene's variables must not point at a texture that is about to go.
    qzShaderVarSet* variables = level_ != nullptr ? level_->sceneVariables : nullptr;
    // An id of 0 means the variable was never declared. Other effects that live on set the pointer
    // again when they next apply their variables.
    if (variables != nullptr && effectTexId_ != 0) {
        variables->SetPointer(effectTexId_, nullptr);
    }
    if (g_WaterEffects.empty()) {
        g_WaterTexture.reset();
        g_WaterDepthStencil.reset();
    }
}

void qzWaterEffect::ApplyVariables() {
    if (worldVariables_ == nullptr) {
        return;
    }
    // The 16 bytes are the plane's four floats.
    worldVariables_->SetBytes(planeId_, &clipPlane_, 16);
    worldVariables_->SetPointer(effectTexId_, g_WaterTexture.get());
}

void qzWaterEffect::MarkVisible() {
    frameStamp_ = g_Engine.FrameCounter();
}

// Changes the camera in place, so OnRender passes a copy. With the water at 12, an eye at height
// 20 is moved to 4.
void qzWaterEffect::PrepareReflectedCamera(qzCamera& camera) {
    const qzMatrix reflection = PlaneReflectionMatrix(plane_);
    // Points are mirrored first, then viewed; the eye is mirrored with them.
    camera.view = MatrixMultiply(reflection, camera.view);
    camera.SetPosition(reflection.TransformPoint(camera.GetPosition()));
    camera.UpdateProjection();
    // The planes come from the mirrored view and the new projection, so both must be ready first;
    // culling then suits the mirrored view and not the camera's own.
    camera.frustum.ExtractPlanes(camera.view, camera.projection);
    // Adding 5 to d lowers the plane by 5 along a unit normal: for water at 12, d goes from -12 to
    // -7 and the cut lies at height 7. Geometry just below the surface is kept.
    clipPlane_ = {plane_.a, plane_.b, plane_.c, plane_.d + 5.0f};
    ApplyVariables();
}

void qzWaterEffect::OnRender(qzRender* message) {
    qzVideo* video = CurrentVideoDevice();
    qzEnvironmentScene* scene = EnvironmentScene();
    // The stamp must be this frame's, so unseen water costs no mirrored view. The test for an
    // override also stops recursion: the render below carries waterTechnique_, so it cannot start
    // another mirrored view from here.
    if (frameStamp_ != g_Engine.FrameCounter() || message->pass != 0 ||
        message->techniqueOverride != 0 || message->camera == nullptr || video == nullptr ||
        scene == nullptr || video->pixelShaderVersion < 14 || ReflectionQuality() < 2 ||
        !g_WaterTexture) {
        return;
    }
    qzCamera mirrored(*message->camera);
    mirrored.SetViewport(0, 0, video->screenWidth, video->screenHeight);
    PrepareReflectedCamera(mirrored);
    scene->CollectVisibleInRegion(&mirrored, 1, 31, GetEntityId(), &queue_);
    video->PushRenderTarget(g_WaterTexture.get(), 0);
    video->PushDepthStencil(g_WaterDepthStencil.get(), 0);
    // Cleared after both pushes, so that the water's targets are wiped and not the frame's own.
    video->Clear(7, {1.0f, 1.0f, 1.0f, 0.0f}, 1.0f, 0);
    qzRender reflected;
    reflected.camera = &mirrored;
    reflected.pass = 0;
    reflected.passMask = 1;
    reflected.techniqueOverride = static_cast<int32_t>(waterTechnique_);
    scene->RenderScene(reflected, queue_);
    // Both pushes are undone before returning, or the rest of the frame would be drawn into the
    // water texture.
    video->PopDepthStencil();
    video->PopRenderTarget();
    ++renderCount_;
}

// The argument is both input and output: 1 or 2 is replaced by the hash of a technique, and any
// other value is left as it was with false returned.
bool qzWaterEffect::GetOcclusionTechnique(uint32_t& technique) {
    if (technique == 1) {
        technique = reflectedDepthFillTechnique_;
        return true;
    }
    if (technique == 2) {
        technique = reflectedTestTechnique_;
        return true;
    }
    return false;
}

void qzWaterEffect::RenderOcclusionStage(qzCamera& camera, int32_t stage, qzRenderQueue& queue) {
    qzEnvironmentScene* scene = EnvironmentScene();
    qzVideo* video = CurrentVideoDevice();
    if (scene == nullptr) {
        return;
    }
    qzRender message;
    message.camera = &camera;
    message.pass = 0;
    message.passMask = 1;
    // Stage 0 draws only the oceans that share this plane. They are kept as ids and looked up
    // here, so one that the manager no longer knows is left out.
    if (stage == 0) {
        std::vector<qzEntity*> owners;
        qzEntityManager* manager = level_ != nullptr ? level_->entityManager : nullptr;
        for (int32_t id : owners_) {
            if (qzEntity* entity = manager != nullptr ? manager->GetEntity(id) : nullptr) {
                owners.push_back(entity);
            }
        }
        scene->CollectVisible(&camera, 0, 1, &queue_, &owners, true);
        message.techniqueOverride = static_cast<int32_t>(stencilSetTechnique_);
        scene->RenderScene(message, queue_);
    } else if (stage == 1) {
        if (video != nullptr) {
            video->Clear(2, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
        }
        message.techniqueOverride = static_cast<int32_t>(reflectedDepthFillTechnique_);
        scene->RenderScene(message, queue);
    }
}
