/*
 * Draws levels forward, without a deferred pass, and adds the bloom at the end. The entity
 * listener calls keep `lights` current, and OnRender turns the first entries into constants,
 * publishes them in the scene's variable set and then sends derived messages through the scene
 * renderer. Those constants must be published before the derived passes run, because the
 * techniques read them from the shared set. The picture is built in one pooled texture, which
 * Bloom changes in place and OnRender then draws to the target and gives back. Shaders that fail
 * to load stay null, which costs the bloom but not the frame.
 */
#include "render/variants/simple_lighting.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/render_target_desc.h"
#include "render/pipeline/scene_renderer.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

namespace {

// Alpha is scaled by itself too: (0.5, 0.5, 0.5, 0.5) is stored as 0.25 in all four places, while
// an alpha of 1 leaves the colour unchanged.
void Premultiplied(const float colour[4], float* out) {
    out[0] = colour[0] * colour[3];
    out[1] = colour[1] * colour[3];
    out[2] = colour[2] * colour[3];
    out[3] = colour[3] * colour[3];
}

// 1 / (b - a), or 0 where the range is empty.
float InverseRange(float a, float b) {
    // Only exact equality is caught. Fog from 20,000 to 60,000 gives 0.000025; a reversed range
    // gives a negative factor.
    return b != a ? 1.0f / (b - a) : 0.0f;
}

constexpr uint32_t kAddressClamp = 3;

}  // namespace

qzSimpleLighting::qzSimpleLighting(qzVideo* video, qzEntityManager* manager,
                                   qzShaderVarSet* sceneVariables, qzSceneRenderer* scene)
    : video_(video), sceneVariables_(sceneVariables), scene_(scene) {
    variables_.SetParent(sceneVariables_);
    if (sceneVariables_ != nullptr) {
        lightingId_ = sceneVariables_->Declare(u"Lighting", kShaderVarBlock, true, false);
        lightsId_ = sceneVariables_->Declare(u"Lights", kShaderVarBlock, true, false);
    }
    if (manager != nullptr) {
        // OnEntityAdded runs inside this call, while the constructor is still at work, so an
        // override in a derived class would not be reached by the replay.
        manager->AddListener(this);  // the lights already there are replayed
    }
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (video_ != nullptr) {
        downScale_.reset(video_->LoadShader(u"qzDownScale4x.QZS", qzPropertyList()));
        if (downScale_) {
            downScale_->SetParent(sprites);
            bloomStartId_ = downScale_->Declare(u"BloomStart", kShaderVarFloat, false, false);
            invBloomRangeId_ = downScale_->Declare(u"InvBloomRange", kShaderVarFloat, false, false);
            invTexSizeId_ = downScale_->Declare(u"InvTexSize", kShaderVarBlock, false, true);
        }
    }
    // The lighting settings of a mission replace these; a level without them keeps them.
    SetPostShaders(u"qzGaussianBlur_H.QZS", u"qzGaussianBlur_V.QZS", u"qzSprite_Add.QZS");
    for (int32_t i = 0; i < kLightingFloats; ++i) {
        lighting_[i] = 0.0f;
    }
}

qzSimpleLighting::~qzSimpleLighting() = default;

void qzSimpleLighting::OnEntityAdded(qzEntity* entity) {
    if (entity == nullptr || !entity->IsKindOf(qzFastLight::kTypeId)) {
        return;
    }
    // The cast relies on the IsKindOf test above. `positional` is read only after UpdateParameters
    // has run.
    auto* light = static_cast<qzFastLight*>(entity);
    light->UpdateParameters();
    if (light->positional == 0) {
        lights.push_back(light);
    }
}

void qzSimpleLighting::OnEntityRemoved(qzEntity* entity) {
    // Compares addresses without reading the entity, so it also serves for one being destroyed,
    // and an unlisted entity changes nothing. The order of the rest is kept: when one of the first
    // three leaves, the fourth light moves into the lit set.
    lights.erase(std::remove(lights.begin(), lights.end(), entity), lights.end());
}

void qzSimpleLighting::OnEntityDestroyed(qzEntity* entity) {
    OnEntityRemoved(entity);
}

void qzSimpleLighting::SetPostShaders(const qzSharedString& firstBlur,
                                      const qzSharedString& secondBlur,
                                      const qzSharedString& compose) {
    // The old shaders go first, so a name that is empty or fails to load leaves null rather than
    // the previous shader, and Bloom then does nothing.
    firstBlur_.reset();
    secondBlur_.reset();
    compose_.reset();
    if (video_ == nullptr) {
        return;
    }
    auto load = [this](const qzSharedString& name) {
        std::unique_ptr<qzShaderInstance> shader;
        if (!name.IsEmpty()) {
            shader.reset(video_->LoadShader(name, qzPropertyList()));
            if (shader) {
                shader->SetParent(g_Engine.spriteRenderer);
            }
        }
        return shader;
    };
    firstBlur_ = load(firstBlur);
    secondBlur_ = load(secondBlur);
    compose_ = load(compose);
}

// Float positions: 0 and 1 fog, 4 to 7 fog colour, 8 to 11 lerp fog colour, 12 to 15 ambient, 16
// to 39 the light records, 40 to 43 the fourth colour. The shaders read the block by position, so
// a change here must be matched there.
void qzSimpleLighting::BuildLightingBlock() {
    std::fill(std::begin(lighting_), std::end(lighting_), 0.0f);
    lighting_[0] = fogNear;
    lighting_[1] = InverseRange(fogNear, fogFar);
    Premultiplied(fogColour, &lighting_[4]);
    Premultiplied(lerpFogColour, &lighting_[8]);
    Premultiplied(ambient, &lighting_[12]);
    for (int32_t i = 0; i < kMaxLights; ++i) {
        // Starts from the record's defaults. With one light listed, slots 1 and 2 are written with
        // these, so nothing remains from a light that has gone.
        qzSimpleLightRecord record;
        if (i < static_cast<int32_t>(lights.size())) {
            const qzFastLightConstants& constants = lights[static_cast<size_t>(i)]->constants;
            record.direction[0] = constants.direction.x;
            record.direction[1] = constants.direction.y;
            record.direction[2] = constants.direction.z;
            record.diffuse[0] = constants.diffuse.x;
            record.diffuse[1] = constants.diffuse.y;
            record.diffuse[2] = constants.diffuse.z;
            record.diffuse[3] = constants.nearDistance;
        }
        std::memcpy(&lighting_[16 + 8 * i], &record, sizeof(record));
    }
    std::memcpy(&lighting_[40], fourthColour, sizeof(fourthColour));
}

void qzSimpleLighting::OnRender(qzRender* message) {
    if (message->techniqueOverride != 0 || video_ == nullptr || scene_ == nullptr) {
        return;
    }
    if (message->pass == 0) {
        video_->Clear(kClearColour | kClearDepth | kClearStencil, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f,
                      0);
        return;
    }
    if (message->pass != 1) {
        return;
    }
    // Zero means the hash has not been computed yet. The derived messages below carry it as their
    // override, and being non-zero it makes the guard above turn them away.
    if (simpleRenderId_ == 0) {
        simpleRenderId_ = HashResourceName(u"SimpleRender");
    }
    const bool postFx = g_Variables.Get(u"PostFX").GetInt(0) != 0;
    // A viewport without area still asks for a texture of at least 1 x 1.
    const int32_t width = std::max(video_->viewportWidth, 1);
    const int32_t height = std::max(video_->viewportHeight, 1);
    // Borrowed from the pool until ReleaseTempBuffer at the end. If none is to be had, the scene
    // is drawn onto the current target and gets no bloom.
    qzTexture* sceneTexture = video_->AcquireTempTexture(RenderTextureDesc(width, height));
    if (sceneTexture != nullptr) {
        sceneTexture->SetFilter(false, 0);
        sceneTexture->SetAddressU(kAddressClamp);
        sceneTexture->SetAddressV(kAddressClamp);
        video_->PushRenderTarget(sceneTexture, 0);
    }
    BuildLightingBlock();
    if (sceneVariables_ != nullptr) {
        sceneVariables_->SetBytes(lightingId_, lighting_, sizeof(lighting_));
        // The same 96 bytes that sit inside the block: three records of 32 bytes from float 16 on.
        sceneVariables_->SetBytes(lightsId_, &lighting_[16], kMaxLights * 32);
    }
    // The pooled texture holds whatever its last user left: the scene starts from the fog.
    video_->Clear(sceneTexture != nullptr ? kClearColour | kClearDepth | kClearStencil
                                          : kClearDepth | kClearStencil,
                  {fogColour[0], fogColour[1], fogColour[2], 1.0f}, 1.0f, 0);
    for (int32_t pass = 0; pass < kPassCount; ++pass) {
        qzRender derived;
        derived.camera = message->camera;
        derived.pass = pass;
        derived.passMask = RenderPassMask(pass);
        derived.techniqueOverride = static_cast<int32_t>(simpleRenderId_);
        derived.context = message->context;
        scene_->RenderScene(derived, scene_->SceneQueue());
    }
    if (sceneTexture == nullptr) {
        return;  // drawn straight onto the current target
    }
    // Matches the push above. The scene texture must stop being the target before it can be
    // sampled.
    video_->PopRenderTarget();
    if (postFx) {
        Bloom(sceneTexture, video_->screenWidth, video_->screenHeight);
    }
    if (qzSpriteRenderer* sprites = g_Engine.spriteRenderer) {
        const qzFloatRect whole{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
        sprites->SetViewport(0, whole, 0.0f, 1.0f);
        sprites->DrawSprite(sceneTexture, whole, whole, {1.0f, 1.0f, 1.0f, 1.0f},
                            SpriteShaderSolid);
    }
    // Reached with or without a sprite renderer, so the texture goes back to the pool either way.
    video_->ReleaseTempBuffer(sceneTexture);
}

void qzSimpleLighting::Bloom(qzTexture* sceneTexture, int32_t screenWidth, int32_t screenHeight) {
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    // The bloom needs every one of its shaders; without one it is left out.
    if (sprites == nullptr || !downScale_ || !firstBlur_ || !secondBlur_ || !compose_ ||
        screenWidth < 4 || screenHeight < 4) {
        return;
    }
    // One texel of the quarter-size buffers: at a width of 1280 it is 4 / 1280 = 1 / 320.
    const float firstStep = 4.0f / static_cast<float>(screenWidth);
    const float secondStep = 4.0f / static_cast<float>(screenHeight);
    // The id is asked for on each call because SetPostShaders can put another shader here.
    firstBlur_->SetValue(firstBlur_->Declare(u"InvTexSize", kShaderVarFloat, false, false),
                         firstStep);
    secondBlur_->SetValue(secondBlur_->Declare(u"InvTexSize", kShaderVarFloat, false, false),
                          secondStep);
    const float texel[2] = {1.0f / static_cast<float>(screenWidth),
                            1.0f / static_cast<float>(screenHeight)};
    downScale_->SetBytes(invTexSizeId_, texel, sizeof(texel));
    // Rounds down, 1366 giving 341. The size test above keeps both at 1 or more.
    const int32_t quarterWidth = screenWidth / 4;
    const int32_t quarterHeight = screenHeight / 4;
    qzTexture* a = video_->AcquireTempTexture(RenderTextureDesc(quarterWidth, quarterHeight));
    qzTexture* b = video_->AcquireTempTexture(RenderTextureDesc(quarterWidth, quarterHeight));
    // Either request can fail alone, so the one that succeeded is given back.
    if (a == nullptr || b == nullptr) {
        if (a != nullptr) {
            video_->ReleaseTempBuffer(a);
        }
        if (b != nullptr) {
            video_->ReleaseTempBuffer(b);
        }
        return;
    }
    for (qzTexture* texture : {a, b}) {
        texture->SetAddressU(kAddressClamp);
        texture->SetAddressV(kAddressClamp);
    }
    downScale_->SetValue(bloomStartId_, bloomStart);
    // The defaults 0.8 and 1.0 give about 5.
    downScale_->SetValue(invBloomRangeId_, InverseRange(bloomStart, bloomEnd));
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    const qzFloatRect quarter{0.0f, 0.0f, static_cast<float>(quarterWidth),
                              static_cast<float>(quarterHeight)};
    const qzFloatRect whole{0.0f, 0.0f, sceneTexture->GetUsedWidth(),
                            sceneTexture->GetUsedHeight()};
    video_->PushRenderTarget(a, 0);
    sprites->SetViewport(0, quarter, 0.0f, 1.0f);
    sprites->DrawSprite(sceneTexture, whole, quarter, white, downScale_.get());
    // Each round goes from `a` to `b` and back, so a texture is never read while it is the target
    // and the result always ends in `a`. With no rounds, `a` holds the unblurred threshold
    // picture.
    for (int32_t i = 0; i < bloomRepeatX; ++i) {
        video_->SetRenderTarget(b, 0);
        sprites->DrawSpriteAt(a, quarter, {0.0f, 0.0f}, white, firstBlur_.get());
        video_->SetRenderTarget(a, 0);
        sprites->DrawSpriteAt(b, quarter, {0.0f, 0.0f}, white, secondBlur_.get());
    }
    // SetRenderTarget replaces the pushed target, so the single pop below restores what the caller
    // had. The viewport must grow back from quarter size before the compose draw.
    video_->SetRenderTarget(sceneTexture, 0);
    sprites->SetViewport(0, whole, 0.0f, 1.0f);
    sprites->DrawSprite(a, quarter, whole,
                        {bloomColour[0], bloomColour[1], bloomColour[2], bloomColour[3]},
                        compose_.get());
    video_->PopRenderTarget();
    video_->ReleaseTempBuffer(b);
    video_->ReleaseTempBuffer(a);
}
