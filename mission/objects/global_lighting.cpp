/*
 * Holds a level's ambient and diffuse light settings and renders a shadow texture from the first
 * light. Precache declares the shader variables; a pulse only makes the object current through a
 * file-wide pointer, without baking. `IsBakeStale` tells a caller when `Bake` is due, and that
 * sizes the textures, registers with the video device, sets up the light camera, fills the level's
 * variable set and draws the static world. Both `Destroy` and the destructor unregister the object
 * and clear the pointer, so `Current` does not return a dead one.
 */
#include "mission/objects/global_lighting.h"

#include "foundation/entity_manager.h"
#include "mission/objects/lighting_settings.h"
#include "render/pipeline/scene_renderer.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_compute.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Does not own the object. It is cleared only when it points at the one going away, so the end of
// an older object does not unset a newer one.
qzGlobalLighting* g_CurrentGlobalLighting = nullptr;

constexpr int32_t kSmallestShadow = 16;
constexpr int32_t kLargestShadow = 4096;
constexpr float kSmallestNear = 0.01f;

// Not-a-number reads as the low end.
float Clamped(float value, float low, float high) {
    return value >= low ? std::min(value, high) : low;
}

int32_t ShadowSize(int32_t value) {
    // 0 becomes 16 and 5000 becomes 4096, so a bad record cannot ask the device for an empty or
    // huge texture.
    return std::clamp(value, kSmallestShadow, kLargestShadow);
}

void WriteLight(qzSerializeSave* writer, const qzGlobalDiffuseLight& light) {
    writer->WriteVec3(light.position);
    writer->WriteQuaternion(light.orientation);
    WriteFour(writer, light.colour);
    writer->WriteVec3(light.direction);
}

void ReadLight(qzSerializeLoad* reader, qzGlobalDiffuseLight& light) {
    light.position = reader->ReadVec3();
    light.orientation = reader->ReadQuaternion();
    ReadFour(reader, light.colour);
    light.direction = reader->ReadVec3();
}

// Two floats differ also when either is not a number.
bool Differs(float a, float b) {
    return !(a == b);
}

}  // namespace

qzGlobalLighting::qzGlobalLighting() = default;

qzGlobalLighting::~qzGlobalLighting() {
    Detach();
    // A zero id means the variable was never declared, so there is no pointer to withdraw.
    if (qzShaderVarSet* variables = Variables(); variables != nullptr && ids.lightShadow != 0) {
        variables->SetPointer(ids.lightShadow, nullptr);  // the texture goes with this object
    }
    if (g_CurrentGlobalLighting == this) {
        g_CurrentGlobalLighting = nullptr;
    }
}

qzGlobalLighting* qzGlobalLighting::Current() {
    return g_CurrentGlobalLighting;
}

void qzGlobalLighting::Save(qzSerializeSave* writer) {
    WriteFour(writer, ambient);
    for (const qzGlobalDiffuseLight& light : diffuse) {
        WriteLight(writer, light);
    }
    writer->WriteInt32(setting);
    writer->WriteInt32(shadowWidth);
    writer->WriteInt32(shadowHeight);
    writer->WriteFloat(fieldOfView);
    writer->WriteFloat(aspect);
    writer->WriteFloat(nearDistance);
    writer->WriteFloat(farDistance);
    writer->WriteFloat(depthScale);
    writer->WriteFloat(depthBias);
    qzTrigger::Save(writer);
}

void qzGlobalLighting::Load(qzSerializeLoad* reader) {
    ReadFour(reader, ambient);
    for (qzGlobalDiffuseLight& light : diffuse) {
        ReadLight(reader, light);
    }
    setting = reader->ReadInt32();
    shadowWidth = reader->ReadInt32();
    shadowHeight = reader->ReadInt32();
    fieldOfView = reader->ReadFloat();
    aspect = reader->ReadFloat();
    nearDistance = reader->ReadFloat();
    farDistance = reader->ReadFloat();
    // Older records lack these two floats, and reading them anyway would eat into the base fields.
    // The members then keep their values, 0.9999 and 0 in a new object. `Save` writes both without
    // a version test.
    if (reader->GetDataVersion() > 37) {
        depthScale = reader->ReadFloat();
        depthBias = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

void qzGlobalLighting::Destroy() {
    Detach();
    if (g_CurrentGlobalLighting == this) {
        g_CurrentGlobalLighting = nullptr;
    }
    qzTrigger::Destroy();
}

void qzGlobalLighting::Attach() {
    qzVideo* video = EngineVideo();
    // Each bake that has its textures calls this, so the second test keeps an object already
    // registered with this device from being added twice.
    if (video != nullptr && owner != video) {
        Detach();
        video->AddListener(this);
    }
}

void qzGlobalLighting::Detach() {
    if (owner != nullptr) {
        owner->RemoveListener(this);
    }
}

qzShaderVarSet* qzGlobalLighting::Variables() const {
    qzLevelMLP* level = GetOwner();
    return level != nullptr ? level->sceneVariables : nullptr;
}

qzSceneRenderer* qzGlobalLighting::Scene() const {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return nullptr;
    }
    // The lookup by type id is what justifies the static cast. The scene's world may be of another
    // class, so that cast is checked and can give null.
    auto* scene = static_cast<qzRacingScene*>(manager->FindEntityOfType(qzRacingScene::kTypeId));
    return scene != nullptr ? dynamic_cast<qzSceneRenderer*>(scene->world) : nullptr;
}

// Runs at precache and again in each bake that finds a variable set, overwriting `ids`, so a bake
// does not depend on precache having run.
void qzGlobalLighting::DeclareVariables(qzShaderVarSet& variables) {
    ids.ambient = variables.Declare(u"GlobalLightAmbient", kShaderVarVector4, true, true);
    for (int32_t i = 0; i < kLights; ++i) {
        ids.diffuse[i] = variables.Declare(FormatString(u"GlobalLightDiffuse[%d]", i),
                                           kShaderVarVector4, true, true);
    }
    for (int32_t i = 0; i < kLights; ++i) {
        ids.direction[i] = variables.Declare(FormatString(u"GlobalLightDir[%d]", i),
                                             kShaderVarVector4, true, true);
    }
    ids.zNear = variables.Declare(u"ZNear", kShaderVarFloat, true, false);
    ids.zFar = variables.Declare(u"ZFar", kShaderVarFloat, true, false);
    ids.invZFar = variables.Declare(u"InvZFar", kShaderVarFloat, true, false);
    ids.lightAdjustment = variables.Declare(u"LightAdjustment", kShaderVarMatrix, true, true);
    ids.lightMatrix = variables.Declare(u"LightMatrix", kShaderVarMatrix, true, true);
    for (int32_t i = 0; i < 4; ++i) {
        ids.lightAdjustment4[i] = variables.Declare(FormatString(u"LightAdjustment4[%d]", i),
                                                    kShaderVarMatrix, true, true);
    }
    // The object keeps the texture it bakes: the set only points at it.
    ids.lightShadow = variables.Declare(u"LightShadow", kShaderVarObject, true, false);
    ids.lightAdjustmentInvView =
        variables.Declare(u"LightAdjustmentInvView", kShaderVarMatrix, true, true);
}

void qzGlobalLighting::OnPreCache(uint8_t*) {
    if (EngineVideo() == nullptr) {
        return;
    }
    if (qzShaderVarSet* variables = Variables()) {
        DeclareVariables(*variables);
    }
    if (qzSceneRenderer* scene = Scene()) {
        scene->PublishMaterials(&renderQueue_.materialTable);
    }
}

void qzGlobalLighting::OnReset(uint8_t*) {
    // The flag and the registration go together: a reset ends both.
    Detach();
}

void qzGlobalLighting::OnTriggerMessage(int32_t*) {
    g_CurrentGlobalLighting = this;
}

void qzGlobalLighting::OnTriggerRender(qzTriggerRenderRequest* request) {
    qzVideo* video = EngineVideo();
    if (request->pass != kDebugPass || debugView == 0 || video == nullptr) {
        return;
    }
    const qzColour green{0.0f, 1.0f, 0.0f, 1.0f};
    const qzColour red{1.0f, 0.0f, 0.0f, 1.0f};
    for (const qzGlobalDiffuseLight& light : diffuse) {
        qzCamera camera;
        camera.SetPosition(light.position);
        camera.orientation = light.orientation;
        camera.SetFov(Clamped(fieldOfView, qzCameraState::kMinFov, qzCameraState::kMaxFov));
        camera.SetAspectRatio(Clamped(aspect, 0.01f, 100.0f));
        camera.SetNearPlane(Clamped(nearDistance, kSmallestNear, 1e30f));
        camera.SetFarPlane(Clamped(farDistance, camera.nearPlane * 2.0f, 1e30f));
        camera.Update();
        std::array<qzVector3, 8> corners;
        camera.ComputeFrustumCorners(corners);
        const qzColour side{light.colour[0], light.colour[1], light.colour[2], 1.0f};
        for (int32_t i = 0; i < 4; ++i) {
            // Corners 0 to 3 are the near face and 4 to 7 the far one, as offsets from the light.
            // The wrap closes each face: i = 3 joins 3 to 0 and 7 to 4. That makes 12 lines per
            // light.
            const int32_t next = (i + 1) % 4;
            video->DrawLine(light.position + corners[i], light.position + corners[next], green);
            video->DrawLine(light.position + corners[4 + i], light.position + corners[4 + next],
                            red);
            video->DrawLine(light.position + corners[i], light.position + corners[4 + i], side);
        }
    }
}

void qzGlobalLighting::UpdateLightCamera() {
    lightCamera.SetPosition(diffuse[0].position);
    lightCamera.orientation = diffuse[0].orientation;
    lightCamera.SetFov(Clamped(fieldOfView, qzCameraState::kMinFov, qzCameraState::kMaxFov));
    lightCamera.SetAspectRatio(Clamped(aspect, 0.01f, 100.0f));
    lightCamera.SetNearPlane(Clamped(nearDistance, kSmallestNear, 1e30f));
    // The near plane must be set first because the far limit is taken from it: near 0 gives 0.01,
    // and far 0 then gives 0.02. `OnTriggerRender` clamps the same way, so the drawn frustum
    // matches the baked one.
    lightCamera.SetFarPlane(Clamped(farDistance, lightCamera.nearPlane * 2.0f, 1e30f));
    lightCamera.Update();
}

void qzGlobalLighting::Bake(qzSceneRenderer& scene, const qzSharedString& levelName) {
    // Recorded before the early returns below, so an attempt without a usable device also updates
    // what `IsBakeStale` compares against.
    bakedPosition_ = diffuse[0].position;
    bakedOrientation_ = diffuse[0].orientation;
    bakedLevel_ = levelName;
    qzVideo* video = EngineVideo();
    if (video == nullptr || video->pixelShaderVersion == 0) {
        return;
    }
    const int32_t width = ShadowSize(shadowWidth);
    const int32_t height = ShadowSize(shadowHeight);
    // Compares with the clamped sizes, so a width of 5000 matches an existing 4096 texture and
    // does not cause a rebuild at each bake. Colour and depth are made together so that their
    // sizes agree.
    if (!shadow_ || static_cast<int32_t>(shadow_->GetUsedWidth()) != width ||
        static_cast<int32_t>(shadow_->GetUsedHeight()) != height) {
        qzTextureDesc desc;
        // 1 - the clip depth in the red channel, as the world's shadow styles write it.
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = static_cast<uint32_t>(width);
        desc.usedHeight = desc.height = static_cast<uint32_t>(height);
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        shadow_.reset(video->CreateTexture(desc, 0));
        shadowDepth_.reset(
            video->CreateDepthStencil({width, height}, kTextureD24S8, false, nullptr, 0, 0));
        if (shadow_) {
            shadow_->SetName(u"GlobalLightShadow");
        }
    }
    if (!shadow_ || !shadowDepth_) {
        return;
    }
    Attach();
    if (shadowTechnique_ == 0) {
        shadowTechnique_ = HashResourceName(u"SpotLight_GenShadow");
    }
    UpdateLightCamera();
    // A queue of its own keeps the bake's parts out of `renderQueue_`, whose material table was
    // filled at precache.
    qzRenderQueue queue;
    scene.PublishMaterials(&queue.materialTable);
    // Every candidate the light camera sees (through the scene's visibility near it).
    scene.CollectVisibleInRegion(&lightCamera, 1, 31, 0, &queue);
    // Only the static world's parts in the material table (and what the scene draws itself).
    queue.renderEntities.clear();
    queue.partListEntities.clear();

    video->PushRenderTarget(shadow_.get(), 0);
    video->PushDepthStencil(shadowDepth_.get(), 0);
    video->Clear(kClearColour | kClearDepth | kClearStencil, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    // The values go in before `RenderScene` so that they are in place for the draw. Without a
    // level there is no set, and the scene is drawn all the same.
    if (qzShaderVarSet* variables = Variables()) {
        DeclareVariables(*variables);
        variables->SetValue(ids.zNear, lightCamera.nearPlane);
        variables->SetValue(ids.zFar, lightCamera.farPlane);
        // The inverse of the near-far range, not of the far distance: 1 and 1000 give 1/999. With
        // near 1, a far of 1.5 has by now been raised to 2, giving 1.
        variables->SetValue(ids.invZFar, 1.0f / (lightCamera.farPlane - lightCamera.nearPlane));
        // The set gets a bare pointer while `shadow_` keeps ownership, which is why the destructor
        // sets it back to null.
        variables->SetPointer(ids.lightShadow, shadow_.get());
    }
    qzRender message;
    message.camera = &lightCamera;
    message.pass = 0;
    message.passMask = RenderPassMask(0);
    message.techniqueOverride = static_cast<int32_t>(shadowTechnique_);
    scene.RenderScene(message, queue);
    // Undoes the two pushes in reverse. No path returns between push and pop; a return added there
    // would leave the device drawing into the shadow texture.
    video->PopDepthStencil();
    video->PopRenderTarget();
}

// Compares exactly, so the slightest move counts, and a not-a-number component keeps the bake
// stale as long as it is there. An empty remembered name covers both an object never baked and a
// device reset. Case is ignored: "Demo" matches "demo". Lens and shadow size are not compared, so
// changing them alone does not make the bake stale.
bool qzGlobalLighting::IsBakeStale(const qzSharedString& levelName) const {
    const qzVector3& position = diffuse[0].position;
    const qzQuaternion& orientation = diffuse[0].orientation;
    return Differs(position.x, bakedPosition_.x) || Differs(position.y, bakedPosition_.y) ||
           Differs(position.z, bakedPosition_.z) || Differs(orientation.x, bakedOrientation_.x) ||
           Differs(orientation.y, bakedOrientation_.y) ||
           Differs(orientation.z, bakedOrientation_.z) ||
           Differs(orientation.w, bakedOrientation_.w) || bakedLevel_.IsEmpty() ||
           !levelName.EqualsNoCase(bakedLevel_);
}
