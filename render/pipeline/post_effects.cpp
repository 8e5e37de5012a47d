/*
 * Copies the finished view into a pooled texture and lets effect entities redraw it through the
 * sprite renderer. The manager's OnRender drives each frame: it arms, sends the message to its
 * effect group, restores the target stack and viewport, then gives the texture back. Effects read
 * the image and its rectangle from the manager in the payload, so both hold only while that
 * message is being sent. The bloom goes through two small targets first, while the cartoon draws
 * straight to the current target.
 */
#include "render/pipeline/post_effects.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "render/pipeline/render_target_desc.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kAddressClamp = 3;
const qzColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The blur passes' colour; their shaders read only the texture.
const qzColour kBlurColour{1.0f, 0.0f, 1.0f, 1.0f};

qzPostEffects* g_CurrentPostEffects = nullptr;

qzFloatRect WholeTexture(qzTexture* texture) {
    return {0.0f, 0.0f, texture->GetUsedWidth(), texture->GetUsedHeight()};
}

// Returns null when there is no video device or the shader does not load. The effects keep that
// null and test it on each draw, so a failed load turns the effect off for its whole life.
std::unique_ptr<qzShaderInstance> LoadSpriteShader(const char16_t* name) {
    qzVideo* video = EngineVideo();
    if (video == nullptr) {
        return nullptr;
    }
    std::unique_ptr<qzShaderInstance> shader(video->LoadShader(name, qzPropertyList()));
    if (shader) {
        shader->SetParent(g_Engine.spriteRenderer);
    }
    return shader;
}

std::unique_ptr<qzTexture> MakeTarget(const char16_t* name, int32_t size) {
    qzVideo* video = EngineVideo();
    if (video == nullptr) {
        return nullptr;
    }
    std::unique_ptr<qzTexture> texture(video->CreateTexture(RenderTextureDesc(size, size), 0));
    if (texture) {
        texture->SetName(name);
        // Clamping makes a sample beyond an edge repeat the edge texel instead of wrapping round
        // to the opposite side.
        texture->SetAddressU(kAddressClamp);
        texture->SetAddressV(kAddressClamp);
    }
    return texture;
}

// Makes the target current and points the sprite renderer at the whole of it.
void PushTarget(qzVideo& video, qzSpriteRenderer& sprites, qzTexture* target) {
    video.PushRenderTarget(target, 0);
    sprites.SetViewport(0, WholeTexture(target), 0.0f, 1.0f);
}

}  // namespace

// ---- qzPostEffects ---------------------------------------------------------------------------

qzPostEffects::qzPostEffects(qzShaderVarSet* sceneVariables) : sceneVariables_(sceneVariables) {
    g_CurrentPostEffects = this;
    if (qzVideo* video = EngineVideo()) {
        video->AddListener(this);
    }
}

qzPostEffects::~qzPostEffects() {
    ReleaseCapture();
    // Only the newest manager is current. If A is made and then B, deleting A leaves B in place,
    // while deleting B leaves null and does not bring A back.
    if (g_CurrentPostEffects == this) {
        g_CurrentPostEffects = nullptr;
    }
}

qzPostEffects* qzPostEffects::Current() {
    return g_CurrentPostEffects;
}

void qzPostEffects::OnSceneAdd(uint8_t*) {
    RegisterMessageName(qzMessages::qzPostRenderMessage);
    // The manager can enter a scene more than once, so the id is added only if the group lacks it.
    // It goes in before the group is attached, because attaching replays the existing entities.
    if (std::find(effects_.MessageIds().begin(), effects_.MessageIds().end(),
                  qzMessages::qzPostRenderMessage.Id()) == effects_.MessageIds().end()) {
        effects_.AddMessage(qzMessages::qzPostRenderMessage.Id());
    }
    if (GetManager() != nullptr && effects_.GetManager() != GetManager()) {
        GetManager()->AddListener(&effects_);  // the effects already there are replayed
    }
}

void qzPostEffects::OnSceneDel(uint8_t*) {
    // The group must not go on listening to a manager the manager has left.
    if (qzEntityManager* manager = effects_.GetManager()) {
        manager->RemoveListener(&effects_);
    }
    effects_.Reset();
    ReleaseCapture();
}

void qzPostEffects::OnDeviceLost(qzVideo*) {
    ReleaseCapture();
}

// Runs at the end of every pass handled, on device loss, on leaving the scene and on destruction.
// Clearing the pointer makes a repeated call harmless to the pool, as a texture is returned only
// once.
void qzPostEffects::ReleaseCapture() {
    armed_ = 0;
    if (captured_ != nullptr) {
        if (qzVideo* video = EngineVideo()) {
            video->ReleaseTempBuffer(captured_);
        }
        captured_ = nullptr;
    }
}

// Copies the current viewport's part of the target into a pooled texture of the same size. A
// viewport from (100, 50) to (740, 530) gives a 640 x 480 texture filled from that rectangle, with
// the image starting at (0, 0). On false nothing is held and armed_ stays 0.
bool qzPostEffects::Arm(qzVideo& video) {
    const qzFloatRect view = video.viewport;
    const int32_t left = static_cast<int32_t>(view.x0);
    const int32_t top = static_cast<int32_t>(view.y0);
    const int32_t width = static_cast<int32_t>(view.x1 - view.x0);
    const int32_t height = static_cast<int32_t>(view.y1 - view.y0);
    qzTexture* source = video.GetRenderTarget();
    // The device copies from the back buffer or a render target of its own only.
    if (width < 1 || height < 1 ||
        (source != nullptr && source->GetKind() != kTextureKindRenderTarget)) {
        return false;
    }
    captured_ = video.AcquireTempTexture(RenderTextureDesc(width, height));
    if (captured_ == nullptr) {
        return false;
    }
    captured_->SetAddressU(kAddressClamp);
    captured_->SetAddressV(kAddressClamp);
    video.StretchRect(captured_, {0, 0, width, height}, source,
                      {left, top, left + width, top + height});
    // Kept in the target's coordinates, unlike the texture, so that effects can put the result
    // back where the image came from.
    capturedRect_ = view;
    armed_ = 1;
    return true;
}

void qzPostEffects::OnRender(qzRender* message) {
    if (message->pass != kPass || message->context != 0 || message->techniqueOverride != 0) {
        return;
    }
    qzVideo* video = EngineVideo();
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    // Arm comes last in the condition, so no texture is taken and nothing is copied when the
    // setting is off or there are no effects.
    if (video != nullptr && sprites != nullptr && g_Variables.Get(u"PostFX").GetInt(0) != 0 &&
        !effects_.Entities().empty() && Arm(*video)) {
        const size_t depth = video->renderTargetStack.size();
        qzPostEffects* self = this;
        // The payload is the address of a local pointer, which is why the handlers take a
        // qzPostEffects** and must not keep it after they return.
        effects_.SendMessage(qzMessages::qzPostRenderMessage.Id(), &self, sizeof(self), 0);
        // An effect that left a target pushed has it taken off; what was there before stays.
        while (video->renderTargetStack.size() > depth) {
            video->PopRenderTarget();
        }
        // Effects move the sprite renderer's viewport to their own targets, so it is set back to
        // the view for whatever draws next.
        sprites->SetViewport(0, capturedRect_, 0.0f, 1.0f);
    }
    ReleaseCapture();
}

// ---- qzPostBloom ------------------------------------------------------------------------------

qzPostBloom::qzPostBloom()
    : sceneTarget_(MakeTarget(u"PostBloomSceneRT", kTargetSize)),
      blurTarget_(MakeTarget(u"PostBlurRT", kTargetSize)),
      bloom_(LoadSpriteShader(u"qzPostBloom.QZS")),
      blurH_(LoadSpriteShader(u"qzPostBloomBlurH.QZS")),
      blurV_(LoadSpriteShader(u"qzPostBloomBlurV.QZS")) {}

qzPostBloom::~qzPostBloom() = default;

void qzPostBloom::Render(qzPostEffects** payload) {
    qzPostEffects* manager = payload != nullptr ? *payload : nullptr;
    qzVideo* video = EngineVideo();
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    // Everything that can be missing is checked before the first push, so an early return leaves
    // the target and depth stacks as they were.
    if (manager == nullptr || manager->CapturedImage() == nullptr || video == nullptr ||
        sprites == nullptr || !sceneTarget_ || !blurTarget_ || !bloom_ || !blurH_ || !blurV_) {
        return;
    }
    // The device's own depth-stencil has the screen's size, which would clip the targets.
    qzTexture* depth =
        video->AcquireTempDepthStencil({kTargetSize, kTargetSize}, kTextureD24S8, true, 0, 0);
    if (depth == nullptr) {
        return;
    }
    // One depth-stencil serves both target passes, as the two targets have the same size; it is
    // popped only after the second.
    video->PushDepthStencil(depth, 0);
    qzTexture* image = manager->CapturedImage();
    const qzFloatRect square = WholeTexture(sceneTarget_.get());
    PushTarget(*video, *sprites, sceneTarget_.get());
    sprites->DrawSprite(image, WholeTexture(image), square, kWhite, bloom_.get());
    // sceneTarget_ has to be off the target stack before the blur draws sample it, since a texture
    // cannot be read while it is being rendered to.
    video->PopRenderTarget();

    PushTarget(*video, *sprites, blurTarget_.get());
    // blurTarget_ lives as long as the effect and still holds the previous frame's blur until this
    // clear.
    video->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Both draws sample sceneTarget_, so blurTarget_ is never read while it is bound.
    sprites->DrawSprite(sceneTarget_.get(), square, square, kBlurColour, blurH_.get());
    sprites->DrawSprite(sceneTarget_.get(), square, square, kBlurColour, blurV_.get());
    video->PopRenderTarget();
    video->PopDepthStencil();
    video->ReleaseTempBuffer(depth);

    const qzFloatRect area = manager->CapturedRect();
    // PushTarget aimed the sprite renderer at the 256 x 256 square, so it has to be aimed at the
    // view again before drawing to the screen.
    sprites->SetViewport(0, area, 0.0f, 1.0f);
    // Only the size of the area is used, because the viewport already carries its offset: (100,
    // 50) to (740, 530) becomes (0, 0) to (640, 480).
    const qzFloatRect screen{0.0f, 0.0f, area.x1 - area.x0, area.y1 - area.y0};
    sprites->DrawSprite(blurTarget_.get(), square, screen, kBlurColour, blurH_.get());
    sprites->DrawSprite(blurTarget_.get(), square, screen, kBlurColour, blurV_.get());
}

// ---- qzPostCartoon ----------------------------------------------------------------------------

qzPostCartoon::qzPostCartoon() : cartoon_(LoadSpriteShader(u"qzPostCartoon.QZS")) {}

qzPostCartoon::~qzPostCartoon() = default;

void qzPostCartoon::Render(qzPostEffects** payload) {
    qzPostEffects* manager = payload != nullptr ? *payload : nullptr;
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (manager == nullptr || manager->CapturedImage() == nullptr || sprites == nullptr ||
        !cartoon_) {
        return;
    }
    qzTexture* image = manager->CapturedImage();
    const qzFloatRect area = manager->CapturedRect();
    sprites->SetViewport(0, area, 0.0f, 1.0f);
    // Source and destination are the same rectangle, so the image is redrawn at its own size from
    // the viewport's corner.
    sprites->DrawSprite(image, WholeTexture(image), WholeTexture(image), kWhite, cartoon_.get());
}
