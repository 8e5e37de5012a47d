#include "race/hud/functions/player_mirror.h"

#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/property_list.h"
#include "menu/menu_resources.h"
#include "race/hud/functions/hud_function.h"
#include "race/session/level_runtime.h"
#include "render/pipeline/render_queue.h"
#include "scene/render_messages.h"
#include "vehicles/car/car.h"
#include "video/camera.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "world/load/world.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float kPi = 3.14159265358979f;
// The sky's colour, as the level clears its views.
constexpr qzColour kSky{0.45f, 0.62f, 0.85f, 1.0f};
// How far above the car's middle the mirror looks from.
constexpr float kEyeHeight = 60.0f;

qzRenderQueue& MirrorQueue() {
    static qzRenderQueue queue;
    return queue;
}

}  // namespace

qzPlayerMirror::qzPlayerMirror() = default;

qzPlayerMirror::~qzPlayerMirror() {
    Release();
}

void qzPlayerMirror::Release() {
    targets_.clear();
    pictureTarget_ = nullptr;
    if (video_ != nullptr && owner == video_) {
        video_->RemoveListener(this);
    }
    video_ = nullptr;
}

void qzPlayerMirror::OnDeviceLost(qzVideo*) {
    // The device's objects die with it: the next picture makes its targets again.
    targets_.clear();
    pictureTarget_ = nullptr;
}

qzTexture* qzPlayerMirror::Target(qzVideo* video, int32_t width, int32_t height) {
    if (video != video_) {
        Release();
        video_ = video;
        if (video_ != nullptr) {
            video_->AddListener(this);
        }
    }
    if (video == nullptr || width < 1 || height < 1) {
        return nullptr;
    }
    for (Targets& existing : targets_) {
        if (existing.width == width && existing.height == height) {
            return existing.colour.get();
        }
    }
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = static_cast<uint32_t>(width);
    desc.usedHeight = desc.height = static_cast<uint32_t>(height);
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    Targets made;
    made.width = width;
    made.height = height;
    made.colour.reset(video->CreateTexture(desc, 0));
    made.depth.reset(
        video->CreateDepthStencil({width, height}, kTextureD24S8, false, nullptr, 0, 0));
    if (made.colour == nullptr || made.depth == nullptr) {
        return nullptr;
    }
    ++targetsMade_;
    targets_.push_back(std::move(made));
    return targets_.back().colour.get();
}

void qzPlayerMirror::OnColor(qzMenuColorMsg* payload) {
    qzVariable& mirror = g_Variables.Get(u"PlayerMirror");
    payload->colour.a = mirror.IsDefined() ? mirror.GetFloat(0.0f) : 0.0f;
}

void qzPlayerMirror::OnImage(qzMenuImageMsg* payload) {
    const int32_t width = static_cast<int32_t>(FloatAttribute(payload->parameters, u"x", 256.0f));
    const int32_t height = static_cast<int32_t>(FloatAttribute(payload->parameters, u"y", 256.0f));
    qzVideo* video = EngineVideo();
    qzTexture* target = Target(video, width, height);
    if (target == nullptr) {
        return;  // the element draws its own image
    }
    qzTexture* depth = nullptr;
    for (Targets& existing : targets_) {
        if (existing.colour.get() == target) {
            depth = existing.depth.get();
        }
    }
    payload->texture = target;
    // Flipped left to right, as a mirror shows it.
    payload->rect[0] = static_cast<float>(width);
    payload->rect[1] = 0.0f;
    payload->rect[2] = 0.0f;
    payload->rect[3] = static_cast<float>(height);

    qzLevelRuntime* level = HUDLevel();
    qzCar* car = HUDCar(payload->parameters);
    qzWorld* world = level != nullptr ? level->World() : nullptr;
    if (car == nullptr || world == nullptr) {
        return;
    }
    if (pictureTarget_ == target && pictureLevel_ == level &&
        pictureFrame_ == level->FramesRendered()) {
        return;  // drawn this frame already
    }
    pictureTarget_ = target;
    pictureLevel_ = level;
    pictureFrame_ = level->FramesRendered();
    qzCamera camera;
    const qzQuaternion turn = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, kPi);
    camera.orientation = QuaternionMultiply(QuaternionConjugate(car->GetQuaternion()), turn);
    // Above the roof: from the car's middle its own body would fill the picture.
    const qzMatrix carRotation = QuaternionToMatrix(car->GetQuaternion());
    camera.SetPosition(car->GetPosition() + carRotation.TransformVector({0.0f, kEyeHeight, 0.0f}));
    camera.SetFov(kPi / 180.0f * kFieldOfViewDegrees);
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(1000000.0f);
    camera.SetViewport(0, 0, width, height);
    camera.Update();

    // What the mirror sees stands in for the level's scene list while its passes run (the
    // lighting renderer draws the scene list, not the queue of the pass): the player's view is
    // back in place before anything else draws.
    qzRenderQueue& queue = MirrorQueue();
    // The queue outlives the level: its material buckets, published from the world that fills
    // it, are published afresh each picture, so none points into the materials of a world gone.
    queue.materialTable.ClearMaterials();
    world->CollectVisibleInRegion(&camera, 1, 31, 0, &queue);
    std::swap(world->RenderQueue(), queue);
    video->PushRenderTarget(target, 0);
    video->PushDepthStencil(depth, 0);
    video->Clear(kClearColour | kClearDepth | kClearStencil, kSky, 1.0f, 0);
    qzRender view;
    view.camera = &camera;
    view.reserved = car->GetEntityId();
    world->RenderPasses(&view, 1, 20, &world->RenderQueue());
    video->PopDepthStencil();
    video->PopRenderTarget();
    std::swap(world->RenderQueue(), queue);
    ++pictures_;
    if (qzSpriteRenderer* renderer = MenuSpriteRenderer()) {
        const float virtualWidth = g_Variables.Get(u"VirtualRTx").GetFloat(800.0f);
        const float virtualHeight = g_Variables.Get(u"VirtualRTy").GetFloat(600.0f);
        renderer->SetViewport(0, {0.0f, 0.0f, virtualWidth, virtualHeight}, 0.0f, 1.0f);
    }
}
