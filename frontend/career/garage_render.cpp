/*
 * Draws a turning car in a garage room into a texture that a menu element shows as its picture.
 * `LoadCar` fills a slot with a body, decal projectors and perhaps a driver; menu updates advance
 * the scene time, and an image request picks slot and camera and renders. A request renders the
 * scene twice through `RenderScene`, first the car alone into a reflection texture, then the whole
 * view with the room using that texture. Both go pass by pass to `OnRender`. The meshes hang below
 * one shared variable set, `variables_`, so matrices and textures set there reach them, and it
 * must outlive them.
 */
#include "frontend/career/garage_render.h"

#include "app/engine.h"
#include "characters/character_type.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "menu/menu_function.h"
#include "model/animation/animation.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/animation/skeleton.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_data.h"
#include "model/mesh/soft_mesh.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/render_settings.h"
#include "render/pipeline/render_target_desc.h"
#include "render/variants/fast_lighting.h"
#include "vehicles/types/car_type.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/video.h"
#include "world/environment/alpha_blend.h"
#include "world/environment/render_utils.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kQuarterTurn = kPi / 2.0f;
constexpr float kDegrees = kPi / 180.0f;

// The model's light kinds (the modelling tool's numbering).
constexpr uint32_t kModelOmni = 0;
// The kinds used here are not consecutive. A record with a value outside these three keeps the
// light type that `qzFastLight` starts with.
constexpr uint32_t kModelDirectional = 2;
constexpr uint32_t kModelSpot = 3;

// Does not own what it points at: it may be the garage made here or one handed in through
// `SetCurrentGarageRender`.
qzGarageRender* g_CurrentGarage = nullptr;
qzGarageRender* g_OwnGarage = nullptr;  // the one EnsureGarageRender made

// The decal projectors of each car type, per decal group, made once per type.
std::map<const qzCarType*, std::vector<std::vector<qzCamera>>>& DecalProjectors() {
    static std::map<const qzCarType*, std::vector<std::vector<qzCamera>>> projectors;
    return projectors;
}

float Clamp01(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

qzGarageRender::CarSlot::CarSlot() = default;
qzGarageRender::CarSlot::~CarSlot() {
    // The skeleton draws through the driver's body: it goes first.
    driver.reset();
    driverAnimation.reset();
    driverBody.reset();
}
qzGarageRender::CarSlot::CarSlot(CarSlot&&) noexcept = default;
qzGarageRender::CarSlot& qzGarageRender::CarSlot::operator=(CarSlot&&) noexcept = default;

// Without a video device the variables are declared but no scene is built. `LoadCar` and `OnImage`
// test for that and return early, so such an object can still receive menu messages.
qzGarageRender::qzGarageRender(qzVideo* video) : video_(video) {
    // Seen from the meshes below the set (a local-only record is not), each keeping its own
    // copy of the value.
    worldId_ = variables_.Declare(u"World", kShaderVarMatrix, false, true);
    viewId_ = variables_.Declare(u"View", kShaderVarMatrix, false, true);
    projId_ = variables_.Declare(u"Proj", kShaderVarMatrix, false, true);
    viewProjId_ = variables_.Declare(u"ViewProj", kShaderVarMatrix, false, true);
    camPosId_ = variables_.Declare(u"CamPos", kShaderVarVector, false, true);
    decalMatrixId_ = variables_.Declare(u"DecalMatrix", kShaderVarMatrix, false, true);
    decalDirId_ = variables_.Declare(u"DecalDir", kShaderVarVector, false, true);
    // Object variables hold a pointer set with `SetPointer`, unlike the matrices and vectors
    // above, whose bytes are copied in. The texture must stay alive while it is set.
    decalTextureId_ = variables_.Declare(u"DecalTexture", kShaderVarObject, false, false);
    compatibleTechnique_ = HashResourceName(u"Compatible");
    if (video_ != nullptr) {
        BuildScene();
    }
}

// Order matters here. The lighting holds plain pointers to the lights and to this object, so they
// are dropped before the lights are freed. The slots and the room go while `variables_`, the
// parent of their meshes, still exists.
qzGarageRender::~qzGarageRender() {
    // Another garage may have become the current one in the meantime, and that one must stay.
    if (g_CurrentGarage == this) {
        g_CurrentGarage = nullptr;
    }
    if (lighting_ != nullptr) {
        lighting_->lights.clear();
        lighting_->sceneTarget = nullptr;
    }
    for (CarSlot& slot : slots_) {
        slot = CarSlot();
    }
    variables_.SetPointer(realtimeReflectionId_, nullptr);
    if (room_ != nullptr) {
        room_->SetPointer(roomReflectionId_, nullptr);
    }
    lights_.clear();
    lighting_.reset();
    renderUtils_.reset();
    alphaBlend_.reset();
    room_.reset();
}

void qzGarageRender::BuildScene() {
    lighting_ = std::make_unique<qzFastLighting>(video_, nullptr, &variables_, nullptr);
    lighting_->sceneTarget = this;

    room_ = std::make_unique<qzStaticMesh>(u"Models\\Garage.QZM");
    room_->SetParent(&variables_);
    roomReflectionId_ = room_->Declare(u"ReflectionTex", kShaderVarObject, false, false);
    alphaBlend_ = std::make_unique<qzAlphaBlend>(&variables_);
    renderUtils_ = std::make_unique<qzRenderUtils>(nullptr, &variables_);

    reflectionTexture_.reset(video_->LoadTexture(u"Garage_Reflection.QZT"));
    realtimeReflectionId_ =
        variables_.Declare(u"RealtimeReflectionTex", kShaderVarObject, false, false);
    // Set on the shared set rather than on one mesh, so the cars loaded later find the texture
    // through their parent.
    variables_.SetPointer(realtimeReflectionId_, reflectionTexture_.get());

    // A room without data yields no cameras, and `OnImage` then returns before it acquires
    // textures.
    if (room_->data == nullptr) {
        return;
    }
    for (const qzMeshMarker& node : room_->data->markers) {
        if (!AddCameraNode(cameras_, node)) {
            ConsolePrintf(&g_Console, "^1Garage camera node %ls does not end in a key digit",
                          node.name.CStr());
        }
    }
    for (const qzMeshLight& light : room_->data->lights) {
        AddLight(light);
    }
}

// Turns one light record of the room model into a scene light. `values` holds near distance, far
// distance, inner angle and outer angle in that order, the angles in degrees; the fourth component
// of each colour is its intensity.
void qzGarageRender::AddLight(const qzMeshLight& record) {
    auto light = std::make_unique<qzFastLight>();
    switch (record.kind) {
        case kModelOmni:
            light->SetLightType(qzFastLight::kOmni);
            break;
        case kModelDirectional:
            light->SetLightType(qzFastLight::kDirectional);
            break;
        case kModelSpot:
            light->SetLightType(qzFastLight::kSpot);
            break;
        default:
            break;
    }
    light->position = record.position;
    light->orientation = NodeOrientation(record.rotation);
    light->diffuseColour = {record.colourA[0], record.colourA[1], record.colourA[2]};
    light->diffuseIntensity = record.colourA[3];
    light->specularColour = {record.colourB[0], record.colourB[1], record.colourB[2]};
    light->specularIntensity = record.colourB[3];
    light->innerAngle = record.values[2] * kDegrees;
    light->outerAngle = record.values[3] * kDegrees;
    light->nearDistance = record.values[0];
    light->farDistance = record.values[1];
    light->shadowMapWidth = static_cast<int32_t>(record.words[0]);
    light->shadowMapHeight = static_cast<int32_t>(record.words[1]);
    light->persistent = 1;
    light->TurnOn();
    light->Prepare(nullptr, &lighting_->Variables(), video_, lighting_.get());
    // The lighting gets the plain pointer and `lights_` the ownership. The pointer has to be taken
    // first, since `light` is null after the move.
    lighting_->lights.push_back(light.get());
    lights_.push_back(std::move(light));
}

// Converts a model node's rotation to the one the lights, cameras and decal projectors use. The
// quarter turns are about the node's own axes, which move with each turn, so their order cannot be
// changed. The result is the conjugate, and code that combines it with another rotation must allow
// for that (see `DrawDecals`).
qzQuaternion qzGarageRender::NodeOrientation(const qzQuaternion& rotation) {
    qzQuaternion turned = rotation;
    QuaternionRotateLocalAxis(turned, {0.0f, 0.0f, 1.0f}, kQuarterTurn);
    QuaternionRotateLocalAxis(turned, {1.0f, 0.0f, 0.0f}, kQuarterTurn);
    QuaternionRotateLocalAxis(turned, {0.0f, 1.0f, 0.0f}, kQuarterTurn);
    return QuaternionConjugate(turned);
}

// Two nodes make one camera move: the last digit's parity picks the key and the rest is the
// camera's name. "Shop0" and "Shop1" fill keys 0 and 1 of "Shop"; "Shop2" would fill key 0 again,
// and the later node wins. An empty name or one without a final digit returns false and adds
// nothing.
bool qzGarageRender::AddCameraNode(std::vector<CameraRecord>& cameras, const qzMeshMarker& node) {
    const int32_t length = node.name.Length();
    if (length < 1) {
        return false;
    }
    const char16_t last = node.name.CStr()[length - 1];
    if (last < u'0' || last > u'9') {
        return false;
    }
    const int32_t key = (last - u'0') % 2;
    const qzSharedString name = node.name.Mid(0, length - 1);
    auto found = std::find_if(cameras.begin(), cameras.end(), [&](const CameraRecord& record) {
        return record.name.EqualsNoCase(name);
    });
    if (found == cameras.end()) {
        // The insertion may move the records, so the iterator is taken from its result instead of
        // the earlier search.
        found = cameras.insert(cameras.end(), CameraRecord());
        found->name = name;
    }
    found->position[key] = node.position;
    found->orientation[key] = NodeOrientation(node.rotation);
    found->fov[key] = node.values[2] * kDegrees * kFovFactor;
    return true;
}

// One cycle is 2 long: 0 to 1 moves from key 0 to key 1, and 1 to 2 moves back. With offset 0.5,
// scale 0.25 and time 14 the sum is 4, so the phase is 0. A negative sum gives a negative phase,
// because `fmod` keeps the sign.
float qzGarageRender::CameraPhase(float timeOffset, float timeScale, float sceneTime) {
    return std::fmod(timeOffset + timeScale * sceneTime, 2.0f);
}

// A half cosine wave that starts and ends slowly: 0 gives 0, 0.25 about 0.15, 0.5 gives 0.5, and
// from 1 on it stays at 1.
float qzGarageRender::EasedValue(float t) {
    return t < 1.0f ? (1.0f - std::cos(kPi * t)) * 0.5f : 1.0f;
}

void qzGarageRender::PlaceCamera(qzCamera& camera, const CameraRecord& record, float phase,
                                 int32_t width, int32_t height) {
    int32_t from = 0;
    int32_t to = 1;
    float t = phase;
    // On the way back the keys swap and the phase restarts at 0. Phase 1.25 goes from key 1 to key
    // 0 with t = 0.25, about 15 percent of the way. At exactly 1 the camera is on key 1 from
    // either side, so there is no jump.
    if (phase >= 1.0f) {
        from = 1;
        to = 0;
        t = phase - 1.0f;
    }
    const float e = Clamp01(EasedValue(t));
    camera.SetPosition(Vector3LerpClamped(record.position[from], record.position[to], e));
    camera.orientation = QuaternionSlerp(record.orientation[from], record.orientation[to], e);
    camera.SetFov(record.fov[from] + (record.fov[to] - record.fov[from]) * e);
    camera.SetViewport(0, 0, width, height);
    camera.SetAspectRatio(static_cast<float>(width) / static_cast<float>(std::max(height, 1)));
    // The update follows the setters, and `RenderScene` reads the view and projection matrices
    // afterwards.
    camera.Update();
}

// Turns the car about the vertical axis and stands it on the floor. The lowest point of the body
// box is centre minus half size; with half size 0.7 and centre 0.5 that is -0.2, and the lift of
// 0.2 brings it to height 0.
qzMatrix qzGarageRender::CarWorldMatrix(float sceneTime, const qzCarType& type) {
    return MatrixFromAxisAnglePosition({0.0f, 1.0f, 0.0f}, kTurnRate * sceneTime,
                                       {0.0f, type.bodyBoxHalfSize.y - type.bodyBoxCentre.y, 0.0f});
}

// An unknown name falls back to the first camera, so null comes back only when there are none.
// `OnImage` checks for that case beforehand and dereferences the result directly.
const qzGarageRender::CameraRecord* qzGarageRender::FindCamera(const qzSharedString& name) const {
    if (cameras_.empty()) {
        return nullptr;
    }
    for (const CameraRecord& record : cameras_) {
        if (record.name.EqualsNoCase(name)) {
            return &record;
        }
    }
    return &cameras_.front();
}

void qzGarageRender::LoadCar(qzCarType* type, int32_t skin, int32_t decal, int32_t slotIndex,
                             bool damaged, const std::vector<int32_t>& parts) {
    if (video_ == nullptr) {
        return;
    }
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        ConsolePrintf(&g_Console, "^1The garage has no car slot %d", static_cast<int>(slotIndex));
        return;
    }
    CarSlot& slot = slots_[slotIndex];
    const uint8_t damageFlag = damaged ? 1 : 0;
    // A request that equals what the slot stores returns before a model is loaded, so a menu may
    // repeat it cheaply.
    if (slot.type == type && slot.skin == skin && slot.decal == decal &&
        slot.damaged == damageFlag && slot.parts == parts) {
        return;
    }
    // A null type is the quiet way to empty a slot. A type without body models empties it too, but
    // with a console line.
    if (type == nullptr || type->chassisModels.empty()) {
        slot = CarSlot();
        if (type != nullptr) {
            ConsolePrintf(&g_Console, "^1The car type %ls has no body model to show",
                          type->name.CStr());
        }
        return;
    }
    // The last body model stands for the damaged car and the first for the whole one; a type with
    // a single model shows the same for both.
    const qzSharedString& file =
        damaged ? type->chassisModels.back().path : type->chassisModels.front().path;
    int32_t reduced = 0;
    qzSharedString suffix;
    if (!type->skins.empty()) {
        const int32_t count = static_cast<int32_t>(type->skins.size());
        // The remainder of a negative number is negative in C++, hence the second step. With 4
        // skins, 5 becomes 1 and -1 becomes 3, so stepping past either end wraps around.
        reduced = ((skin % count) + count) % count;
        suffix = type->skins[static_cast<size_t>(reduced)].name;
    }
    auto body = std::make_unique<qzStaticMesh>(file, suffix);
    body->SetParent(&variables_);
    type->ApplyPartVariations(*body, parts);
    MakeDecalProjectors(*type, *body);

    // Clears the previous car together with its driver. `LoadDriver` only adds one and leaves the
    // slot alone when the new car has none, so without this the old driver would sit in the new
    // car.
    slot = CarSlot();
    slot.type = type;
    slot.skin = reduced;
    slot.decal = decal;
    slot.damaged = damageFlag;
    slot.parts = parts;
    slot.body = std::move(body);
    type->ResolveModelNodes(*slot.body);
    LoadDriver(slot);
    g_Engine.RestartFrameTimer();
}

// Builds the projectors in the car's own space from the body's markers. The outer index matches
// `type.decalSlots`. A group that already has projectors is kept, so later loads of the same type
// reuse them; a group left empty, for example because the mesh had no data, is tried again at the
// next load.
void qzGarageRender::MakeDecalProjectors(qzCarType& type, const qzStaticMesh& body) {
    std::vector<std::vector<qzCamera>>& groups = DecalProjectors()[&type];
    groups.resize(type.decalSlots.size());
    if (body.data == nullptr) {
        return;
    }
    for (size_t g = 0; g < type.decalSlots.size(); ++g) {
        if (!groups[g].empty()) {
            continue;
        }
        const qzCarDecalSlot& group = type.decalSlots[g];
        for (const qzMeshMarker& node : body.data->markers) {
            // An empty reference would be a prefix of any name and would turn all markers into
            // projectors, so it is ruled out first.
            if (group.reference.IsEmpty() || !node.name.StartsWithNoCase(group.reference)) {
                continue;
            }
            qzCamera& projector = groups[g].emplace_back();
            projector.SetOrthographic(node.flag);
            projector.SetPosition(node.position);
            projector.orientation = NodeOrientation(node.rotation);
            projector.SetFov(node.values[2] * kDegrees * kFovFactor);
            projector.SetNearPlane(node.values[0]);
            projector.SetFarPlane(node.values[1]);
            // The same marker value serves as the angle in degrees for a perspective projector and
            // as the width for an orthographic one. A value of 2 with aspect 0.5 gives an area 2
            // wide and 1 high.
            projector.orthoWidth = node.values[2];
            projector.orthoHeight = node.values[2] * group.aspect;
        }
    }
}

// Seats a driver when a variable named after the car type asks for one: a type called "Roadster"
// reads "Roadster_ForcedDriver". The text names the character file, whose folder supplies body,
// skeleton and animation. The slot must have no driver yet and its type must be set.
void qzGarageRender::LoadDriver(CarSlot& slot) {
    const qzVariable& forced =
        g_Variables.Get(FormatString(u"%ls_ForcedDriver", slot.type->name.CStr()));
    if (!forced.IsDefined() || forced.Text().IsEmpty() || !slot.type->hasDriverSeat) {
        return;
    }
    qzCharacterType character;
    character.Load(FormatString(u"%ls.QZC", forced.Text().CStr()));
    slot.driverBody =
        std::make_unique<qzSoftMesh>(FormatString(u"%ls\\Body.QZM", character.folder.CStr()));
    slot.driverBody->SetParent(&variables_);
    // The skeleton is given the body as a plain pointer, so the body is made first and the slot
    // keeps owning it; the animation is kept for the same reason.
    slot.driver = std::make_unique<qzSkeleton>(
        FormatString(u"%ls\\Body.QZSK", character.folder.CStr()), slot.driverBody.get());
    slot.driverAnimation = std::make_unique<qzAnimation>(
        FormatString(u"%ls\\Garage.QZA", character.folder.CStr()), false);
    slot.driver->BindAnimation(slot.driverAnimation.get());
    slot.driver->PlayAnimation(slot.driverAnimation.get(), 0.0f, -1, 0.0f, 1.0f);
}

void qzGarageRender::OnMenuUpdate(qzGameMenuUpdateMsg* payload) {
    // Repeated messages with the frame number last seen are dropped; otherwise the car, camera and
    // driver would advance more than once in that frame.
    if (payload == nullptr || payload->frameNumber == lastMenuFrame_) {
        return;
    }
    sceneTime_ += payload->frameTime;
    lastMenuFrame_ = payload->frameNumber;
    for (CarSlot& slot : slots_) {
        if (slot.driver != nullptr) {
            slot.driver->Update(payload->frameTime);
        }
    }
}

// Switches the preview on or off. A missing or zero "Active" parameter, or no payload, means off,
// and `OnImage` then does nothing.
void qzGarageRender::OnClicked(qzMenuMessage* payload) {
    active_ = payload != nullptr && payload->parameters.Get(u"Active").GetInt(0) != 0 ? 1 : 0;
}

void qzGarageRender::OnImage(qzMenuImageMsg* payload) {
    if (payload == nullptr || active_ == 0) {
        return;
    }
    // Stored without a range check; `OnRender` tests the index and draws the room without a car
    // when there is no such slot.
    selectedSlot_ = payload->parameters.Get(u"Index").GetInt(0);
    if (cameras_.empty() || video_ == nullptr || lighting_ == nullptr) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    const float scale =
        parameters.Contains(u"TimeScale") ? parameters.Get(u"TimeScale").GetFloat(1.0f) : 1.0f;
    const float offset = parameters.Get(u"TimeOffset").GetFloat(0.0f);
    const float phase = CameraPhase(offset, scale, sceneTime_);
    // Reads one side of the picture in pixels. A missing or non-finite value gives 256, 0 becomes
    // 1 and 5000 becomes 4096, so the render targets have at least one pixel per side.
    const auto size = [&parameters](const char16_t* name) {
        const float value =
            parameters.Contains(name) ? parameters.Get(name).GetFloat(256.0f) : 256.0f;
        return std::isfinite(value) ? std::clamp(static_cast<int32_t>(value), 1, 4096) : 256;
    };
    const int32_t width = size(u"x");
    const int32_t height = size(u"y");

    // Pooled textures that are render targets too (a pooled surface alone could not be drawn
    // as the element's picture).
    const qzTextureDesc desc = RenderTextureDesc(width, height);
    qzTexture* image = video_->AcquireTempTexture(desc);
    qzTexture* depth = video_->AcquireTempDepthStencil({width, height}, kTextureD24S8, false, 0, 0);
    qzTexture* reflection = video_->AcquireTempTexture(desc);
    if (image == nullptr || depth == nullptr || reflection == nullptr) {
        // One or two of the three may have been acquired, and those go back to the pool. The
        // payload's texture has not been touched yet.
        for (qzTexture* taken : {image, depth, reflection}) {
            if (taken != nullptr) {
                video_->ReleaseTempBuffer(taken);
            }
        }
        return;
    }
    payload->texture = image;
    video_->PushRenderTarget(image, 0);
    video_->PushDepthStencil(depth, 0);
    // The renderer sizes its buffers by the device's viewport: the image's, until the sprite
    // viewport is applied again below.
    const qzFloatRect spriteViewport = video_->viewport;
    video_->SetViewport(
        nullptr, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0.0f, 1.0f);

    const bool extra = video_->pixelShaderVersion > 10;
    // Pushed on top of the lighting's own settings and popped after the second render, so the
    // values below last for this picture only.
    qzRenderSettings& top = PushRenderSettings(lighting_->settings, qzRenderSettings());
    top.width = width;
    top.height = height;
    top.viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    top.targetFormats.assign(extra ? 3 : 2, qzRenderSettings::kFormatColour);
    // On when the device can bind as many targets at once as there are formats. With three formats
    // a device with four targets qualifies, one with two does not.
    top.multipleTargets =
        video_->maxRenderTargets >= static_cast<int32_t>(top.targetFormats.size()) ? 1 : 0;
    top.localShadows = 0;
    top.globalShadows = 0;
    top.thirdTarget = extra ? 1 : 0;
    top.highQuality = 0;
    top.thirdTargetInSeparatePasses = top.thirdTarget;
    top.postEffects = 0;
    top.motionBlur = 0;
    top.antiAliasing = 0;
    top.secondLayer = extra ? 1 : 0;
    top.directOutput = 1;

    const qzSharedString cameraName = parameters.Get(u"Camera").Text();
    PlaceCamera(camera_, *FindCamera(cameraName), phase, width, height);

    // The reflection comes first because the room samples it in the main view. It is drawn with a
    // copy of the camera, and the mirroring comes from the mirror count that `OnRender` raises for
    // this kind.
    qzCamera mirrorView(camera_);
    PushColorTarget(*video_, reflection);
    RenderScene(mirrorView, kReflectionKind);
    PopColorTarget(*video_);
    if (room_ != nullptr) {
        room_->SetPointer(roomReflectionId_, reflection);
    }

    RenderScene(camera_, kViewKind);

    PopRenderSettings(lighting_->settings);
    video_->PopDepthStencil();
    video_->PopRenderTarget();
    // The renders changed the device's viewport. The saved one is put back and the sprite renderer
    // applies its own again, so that the menu goes on drawing at the right place and size.
    video_->SetViewport(nullptr, spriteViewport, 0.0f, 1.0f);
    if (qzSpriteRenderer* sprites = g_Engine.spriteRenderer) {
        sprites->ReapplyViewport();
    }
    if (room_ != nullptr) {
        // The reflection goes back to the pool next, so the room must stop pointing at it first.
        room_->SetPointer(roomReflectionId_, nullptr);
    }
    video_->ReleaseTempBuffer(reflection);
    video_->ReleaseTempBuffer(depth);
    video_->ReleaseTempBuffer(image);
    ++imagesRendered_;
}

// Renders the scene once from the given camera. The previous matrices are kept and restored in
// reverse order, while the camera position is simply overwritten by the next call. `kind` travels
// in the message's context and tells `OnRender` what to leave out.
void qzGarageRender::RenderScene(qzCamera& camera, int32_t kind) {
    const qzMatrix viewProjection = MatrixMultiply(camera.view, camera.projection);
    const qzVector3 position = camera.GetPosition();
    variables_.SetMatrixRetaining(viewId_, camera.view.m);
    variables_.SetMatrixRetaining(projId_, camera.projection.m);
    variables_.SetMatrixRetaining(viewProjId_, viewProjection.m);
    variables_.SetBytes(camPosId_, &position, sizeof(position));
    for (int32_t pass = 0; pass < 32; ++pass) {
        qzRender message;
        message.camera = &camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.context = kind;
        SendMessageTo(this, qzMessages::qzRender, &message);
    }
    variables_.RestoreRetained(viewProjId_);
    variables_.RestoreRetained(projId_);
    variables_.RestoreRetained(viewId_);
}

void qzGarageRender::OnRender(qzRender* message) {
    if (message == nullptr) {
        return;
    }
    if (lighting_ != nullptr) {
        SendMessageTo(lighting_.get(), qzMessages::qzRender, message);
    }
    const uint32_t technique = static_cast<uint32_t>(message->techniqueOverride);
    const int32_t kind = message->context;
    // The room is left out of its own reflection, which holds just the car, and of renders marked
    // as having no room.
    if (kind != kReflectionKind && kind != kNoRoomKind && room_ != nullptr) {
        room_->Render(kIdentityMatrix, message->pass, technique, nullptr);
    }
    if (selectedSlot_ < 0 || selectedSlot_ >= kSlotCount) {
        return;
    }
    const CarSlot& slot = slots_[selectedSlot_];
    if (slot.type == nullptr || slot.body == nullptr) {
        return;
    }
    const qzMatrix world = CarWorldMatrix(sceneTime_, *slot.type);
    // Raised around the car and driver and lowered by the matching call below. A return placed
    // between the two would leave the count raised for later drawing.
    if (kind == kReflectionKind && video_ != nullptr) {
        video_->AddMirrorCount(1);
    }
    slot.type->MarkBoostNodes(world, message->pass, technique, *slot.body);
    if (slot.driver != nullptr) {
        // The seat position is given in the car's space. It is turned with the car and added to
        // the translation, which sits in elements 3, 7 and 11, so the driver circles with the
        // seat.
        qzMatrix seat = world;
        const qzVector3 offset = Vector3Rotate(slot.type->driverSeat, world);
        seat.m[3] += offset.x;
        seat.m[7] += offset.y;
        seat.m[11] += offset.z;
        slot.driver->Render(seat, message->pass, static_cast<int32_t>(technique));
    }
    if (kind == kReflectionKind && video_ != nullptr) {
        video_->AddMirrorCount(-1);
    }
    DrawDecals(slot, world, *message);
}

// Draws the body again for each projector of the chosen decal, with the decal's shader. The slot's
// decal number indexes the variations of every group; a group with fewer variations, or a negative
// number, shows none.
void qzGarageRender::DrawDecals(const CarSlot& slot, const qzMatrix& world,
                                const qzRender& message) {
    const auto found = DecalProjectors().find(slot.type);
    if (found == DecalProjectors().end()) {
        return;
    }
    const qzQuaternion turn = QuaternionFromMatrix3(world);
    for (size_t g = 0; g < slot.type->decalSlots.size() && g < found->second.size(); ++g) {
        const qzCarDecalSlot& group = slot.type->decalSlots[g];
        if (slot.decal < 0 || static_cast<size_t>(slot.decal) >= group.variations.size()) {
            continue;
        }
        const qzCarDecalVariation& variant = group.variations[static_cast<size_t>(slot.decal)];
        if (variant.shader == nullptr || variant.texture == nullptr) {
            continue;
        }
        const uint32_t mask =
            variant.shader->GetPassMask(static_cast<uint32_t>(message.techniqueOverride));
        // A shader that takes no part in the current pass is skipped before the matrices are
        // worked out.
        if ((mask & message.passMask) == 0) {
            continue;
        }
        const float texelU = 0.5f / std::max(variant.texture->GetUsedWidth(), 1.0f);
        const float texelV = 0.5f / std::max(variant.texture->GetUsedHeight(), 1.0f);
        // Maps projected coordinates from -1..1 to texture coordinates 0..1 with the vertical axis
        // flipped: x = -1 gives 0, y = 1 gives 0 and y = -1 gives 1. Half a texel is added on top,
        // 0.5 / 256 for a texture 256 wide; the lower bound of 1 avoids a division by zero.
        qzMatrix bias = kIdentityMatrix;
        bias.m[0] = 0.5f;
        bias.m[5] = -0.5f;
        bias.m[3] = 0.5f + texelU;
        bias.m[7] = 0.5f + texelV;
        for (const qzCamera& projector : found->second[g]) {
            // The stored projector is shared by cars of this type and stays in car space, so a
            // copy is moved into the world. Its orientation is a conjugate, as `NodeOrientation`
            // returns it, so the car's turn is conjugated as well.
            qzCamera placed(projector);
            placed.SetPosition(Vector3TransformTo(projector.GetPosition(), world));
            placed.orientation =
                QuaternionMultiply(QuaternionConjugate(turn), projector.orientation);
            placed.Update();
            const qzMatrix decal =
                MatrixMultiply(MatrixMultiply(placed.view, placed.projection), bias);
            variables_.SetMatrix(decalMatrixId_, decal.m);
            const qzVector3 axis =
                Vector3Rotate({0.0f, 0.0f, 1.0f}, QuaternionToMatrix(placed.orientation));
            variables_.SetBytes(decalDirId_, &axis, sizeof(axis));
            variables_.SetPointer(decalTextureId_, variant.texture.get());
            slot.body->Render(world, message.pass, compatibleTechnique_, variant.shader.get());
        }
    }
}

qzGarageRender* CurrentGarageRender() {
    return g_CurrentGarage;
}

// Takes no ownership: the caller keeps the object alive or sets another one. The destructor of the
// current garage clears the pointer itself.
void SetCurrentGarageRender(qzGarageRender* preview) {
    g_CurrentGarage = preview;
}

// Makes the garage at the first call that finds a video device and registers it as a menu
// function. Before that it returns the current garage, which may be null, and a later call tries
// again. Once made, the own garage is returned even if another has been set as current.
qzGarageRender* EnsureGarageRender() {
    if (g_OwnGarage == nullptr) {
        qzVideo* video = EngineVideo();
        if (video == nullptr) {
            return g_CurrentGarage;
        }
        g_OwnGarage = new qzGarageRender(video);
        RegisterMenuFunction(g_OwnGarage);
        g_CurrentGarage = g_OwnGarage;
    }
    return g_OwnGarage;
}

void ReleaseGarageRender() {
    if (g_OwnGarage == nullptr) {
        return;
    }
    // Unregistered before it is deleted, so the menus cannot reach a freed object. Clearing the
    // pointer afterwards lets `EnsureGarageRender` make a new one.
    UnregisterMenuFunctionObject(g_OwnGarage);
    delete g_OwnGarage;
    g_OwnGarage = nullptr;
}
