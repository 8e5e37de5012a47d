/*
 * Publishes light and fog data for the scene's shaders at pass 0 and applies bloom and a
 * speed-driven radial blur at pass 10. The listener calls collect lights as they come and go, and
 * the first render message with a camera decides the size of the effect buffers from the number of
 * players. The effects use the screen itself as scratch space: a region is copied into a buffer,
 * drawn back smaller or blurred, and copied again, so the order of copies and draws matters.
 * Missing shaders or buffers turn the effects off and leave the lighting as it is.
 */
#include "render/variants/wii_lighting.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/mesh/mesh_services.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/render_target_desc.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/shader_var_set.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qzColour kWhite{1, 1, 1, 1};
constexpr uint32_t kAddressClamp = 3;

// (r a, g a, b a, a a) x 0.5 of a colour and its intensity.
qzColour PremultipliedHalf(const qzVector3& colour, float intensity) {
    // Colour (1, 0.5, 0) with intensity 2 becomes (1, 0.5, 0, 2): the colour grows with the
    // intensity, the last component with its square.
    return {colour.x * intensity * 0.5f, colour.y * intensity * 0.5f, colour.z * intensity * 0.5f,
            intensity * intensity * 0.5f};
}

// Null when the texture cannot be created; PostProcess and RadialBlur test for that. Clamping
// keeps blur samples beyond an edge from wrapping round to the opposite side.
std::unique_ptr<qzTexture> MakeBuffer(qzVideo& video, const char16_t* name, int32_t width,
                                      int32_t height, bool clear) {
    std::unique_ptr<qzTexture> texture(video.CreateTexture(RenderTextureDesc(width, height), 0));
    if (texture) {
        texture->SetName(name);
        texture->SetAddressU(kAddressClamp);
        texture->SetAddressV(kAddressClamp);
        if (clear) {
            texture->Fill({0, 0, width, height}, {0, 0, 0, 0});
        }
    }
    return texture;
}

// The texel rectangle that puts every pixel's sample at the centre of the texels it covers.
// The sprite renderer names texel centres and its effects step back half a pixel, which cancel
// only when one texel covers one pixel; a scaled draw would drift by half a pixel less half a
// texel each time, so the rectangle moves by that much.
qzFloatRect ScaledTexels(const qzFloatRect& texels, const qzFloatRect& screen) {
    // Drawing 640 texels onto 320 pixels moves the rectangle by 0.5 * 2 - 0.5 = 0.5 texel; at one
    // to one the shift is 0. The screen rectangle must have an area, since its size is the
    // divisor.
    const float dx = 0.5f * (texels.x1 - texels.x0) / (screen.x1 - screen.x0) - 0.5f;
    const float dy = 0.5f * (texels.y1 - texels.y0) / (screen.y1 - screen.y0) - 0.5f;
    return {texels.x0 + dx, texels.y0 + dy, texels.x1 + dx, texels.y1 + dy};
}

qzFloatRect WholeTexture(qzTexture* texture) {
    return {0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()};
}

void Draw(qzSpriteRenderer& sprites, qzTexture* texture, const qzFloatRect& texels,
          const qzFloatRect& screen, const qzColour& colour, qzShaderInstance* shader) {
    sprites.DrawSprite(texture, ScaledTexels(texels, screen), screen, colour, shader);
}

qzFloatRect PixelRect(int32_t width, int32_t height) {
    return {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}

// The screen region (0, 0) .. (width, height) into the whole of the buffer.
void CopyScreen(qzVideo& video, qzTexture* buffer, int32_t width, int32_t height) {
    // Buffers keep their size while the copied region varies, so the copy stretches to fill the
    // buffer. Draws that follow therefore read the whole texture and scale it back.
    const qzIntRect whole{0, 0, static_cast<int32_t>(buffer->GetWidth()),
                          static_cast<int32_t>(buffer->GetHeight())};
    video.StretchRect(buffer, whole, nullptr, {0, 0, width, height});
}

}  // namespace

// Maps view-space depth to a fog amount. The scale is negative because the camera looks along -Z.
// For fog from 20,000 to 60,000 the scale is -0.000025 and the shift -0.5.
qzMatrix WiiFogMatrix(float fogNear, float fogFar) {
    const float inverseRange = SafeReciprocal(fogFar - fogNear);
    qzMatrix m = kIdentityMatrix;
    m.PreScale({-inverseRange, -inverseRange, -inverseRange});
    const float shift = -fogNear * inverseRange;
    m.PreTranslate({shift, shift, shift});
    // Columns 0 and 2 change places: the first row reads the view-space z.
    for (int32_t row = 0; row < 4; ++row) {
        std::swap(m.m[4 * row], m.m[4 * row + 2]);
    }
    return m;
}

qzWiiLighting::qzWiiLighting(qzLevelMLP* level, qzShaderVarSet* sceneVariables, bool postEffects)
    : level_(level), sceneVariables_(sceneVariables), postEffects_(postEffects) {
    if (sceneVariables_ != nullptr) {
        qzShaderVarSet& set = *sceneVariables_;
        lightDataId_ = set.Declare(u"LightData", kShaderVarBlock, true, false);
        fogDataId_ = set.Declare(u"FogData", kShaderVarBlock, true, false);
        fogData2Id_ = set.Declare(u"FogData2", kShaderVarBlock, true, false);
        set.Declare(u"FogNear", kShaderVarFloat, true, false);
        set.Declare(u"FogFar", kShaderVarFloat, true, false);
        fogColourId_ = set.Declare(u"FogColor", kShaderVarVector4, true, false);
        lerpFogColourId_ = set.Declare(u"LerpFogColor", kShaderVarVector4, true, false);
        waterColourId_ = set.Declare(u"WaterColor", kShaderVarVector4, true, false);
        fogMatrixId_ = set.Declare(u"ZFogMatrix", kShaderVarMatrix, true, false);
    }
    ambientColour = {0, 0, 0, 1};
    // Set 0 shifts the seven samples sideways (element 3), set 1 up and down (element 7). An
    // offset of 1 moves a sample by 1/160 of the width or 1/120 of the height. They never change,
    // so they are built once.
    for (int32_t tap = 0; tap < 7; ++tap) {
        tapMatrices_[0][tap] = kIdentityMatrix;
        tapMatrices_[0][tap].m[3] = kWiiBlurOffsets[tap] * 0.00625f;
        tapMatrices_[1][tap] = kIdentityMatrix;
        tapMatrices_[1][tap].m[7] = kWiiBlurOffsets[tap] * 0.008333334f;
    }
    qzVideo* video = CurrentVideoDevice();
    // Without post effects or a device the shader pointers stay null, and the effects test for
    // that before drawing.
    if (postEffects_ && video != nullptr) {
        qzShaderVarSet* spriteVariables = g_Engine.spriteRenderer;
        mask_.reset(video->LoadTexture(u"MotionBlurMask.QZT"));
        const qzPropertyList none;
        radialBlurShader_.reset(video->LoadShader(u"qzRadialBlur.QZS", none));
        radialFinalShader_.reset(video->LoadShader(u"qzRadialBlurFinal.QZS", none));
        blurPass0_.reset(video->LoadShader(u"qzBlurPass0.QZS", none));
        blurPass1_.reset(video->LoadShader(u"qzBlurPass1.QZS", none));
        for (qzShaderInstance* shader : {radialBlurShader_.get(), radialFinalShader_.get(),
                                         blurPass0_.get(), blurPass1_.get()}) {
            if (shader != nullptr && spriteVariables != nullptr) {
                shader->SetParent(spriteVariables);
            }
        }
        if (radialFinalShader_) {
            const int32_t maskId =
                radialFinalShader_->Declare(u"BlurMask", kShaderVarObject, false, false);
            radialFinalShader_->SetPointer(maskId, mask_.get());
            maskMatrixId_ =
                radialFinalShader_->Declare(u"MaskMatrix", kShaderVarMatrix, false, true);
            radialFinalShader_->SetMatrix(maskMatrixId_, maskMatrix_.m);
        }
        if (blurPass0_) {
            bloomId_ = blurPass0_->Declare(u"Bloom", kShaderVarVector4, false, true);
        }
        if (blurPass1_) {
            // These weights are the same for both blur directions, so they are set once. The
            // sample matrices differ per direction; only their ids are kept here, and PostProcess
            // sets the values.
            const float blends[4] = {0.39894199f, 0.59403598f, 0.18350801f, 0.02196f};
            const char16_t* names[4] = {u"Blend0", u"Blend1", u"Blend2", u"Blend3"};
            for (int32_t i = 0; i < 4; ++i) {
                blurPass1_->SetValue(blurPass1_->Declare(names[i], kShaderVarFloat, false, false),
                                     blends[i]);
            }
            for (int32_t tap = 0; tap < 7; ++tap) {
                texMatrixIds_[tap] = blurPass1_->Declare(FormatString(u"TexMatrix%d", tap),
                                                         kShaderVarMatrix, false, true);
            }
        }
    }
    if (level_ != nullptr && level_->entityManager != nullptr) {
        // Comes last, when the rest of the object is ready to receive OnEntityAdded.
        level_->entityManager->AddListener(this);
    }
}

// The shaders go before the mask their final pass points at (the members' order).
qzWiiLighting::~qzWiiLighting() = default;

// Makes the buffers once: an existing `orgBuffer_` ends the call. 640 x 456 gives a half buffer of
// 320 x 228 and a quarter buffer of 160 x 114; the minimum of 4 keeps the quarter size above zero.
void qzWiiLighting::CreateBuffers(int32_t width, int32_t height) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr || orgBuffer_ || width < 4 || height < 4) {
        return;
    }
    orgBuffer_ = MakeBuffer(*video, u"OrgBuffer", width, height, false);
    radialBlurBuffer_ = MakeBuffer(*video, u"RadialBlurBuffer", width, height, false);
    blurBuffer4_ = MakeBuffer(*video, u"BlurBuffer4", width / 2, height / 2, true);
    blurBuffer16_ = MakeBuffer(*video, u"BlurBuffer16", width / 4, height / 4, true);
}

void qzWiiLighting::OnRender(qzRender* message) {
    if (message->camera == nullptr) {
        return;
    }
    // Decided once, on the first message with a camera. Players who join later do not change the
    // size, and with none or more than four no buffers are made, so the post effects stay off.
    if (!buffersDecided_) {
        buffersDecided_ = true;
        const size_t players = level_ != nullptr ? level_->players.size() : 0;
        if (players == 1) {
            CreateBuffers(640, 456);
        } else if (players == 2) {
            CreateBuffers(320, 456);
        } else if (players == 3 || players == 4) {
            CreateBuffers(320, 228);
        }
    }
    // Another kind of camera gives a null pointer here, hence strength 0 and no radial blur. This
    // is updated before the override test, so messages with an override refresh it too.
    const auto* moving = dynamic_cast<const qzMovingCamera*>(message->camera);
    radialStrength_ = moving != nullptr ? moving->SmoothedSpeed() : 0.0f;
    radialBlur_ = moving != nullptr && radialStrength_ >= 0.01f;

    if (message->techniqueOverride != 0) {
        return;
    }
    if (message->pass == 0) {
        PublishLighting(*message);
    } else if (message->pass == 10 && postEffects_) {
        if (qzVideo* video = CurrentVideoDevice()) {
            PostProcess(*video);
        }
    }
}

void qzWiiLighting::PublishLighting(const qzRender& message) {
    lightData_.ambient = {ambientColour.r * 0.5f, ambientColour.g * 0.5f, ambientColour.b * 0.5f,
                          ambientColour.a * 0.5f};
    // Refilled each time, with no upper limit on the number of lights.
    lightRecords_.clear();
    for (const qzFastLight* light : lights_) {
        qzMatrix rotation = kIdentityMatrix;
        // The conjugate is the inverse rotation only for a quaternion of unit length. An unrotated
        // light gets the direction (0, 0, -1).
        MatrixFromQuaternionRotation(rotation, QuaternionConjugate(light->orientation));
        qzWiiLightRecord record;
        record.direction = Vector3Negate(MatrixAxisZ(rotation));
        record.diffuse = PremultipliedHalf(light->diffuseColour, light->diffuseIntensity);
        record.specular = PremultipliedHalf(light->specularColour, light->specularIntensity);
        lightRecords_.push_back(record);
    }
    // The block carries a pointer to the records, so it is taken after the last push_back, which
    // may move the storage. The vector must then stay untouched until the next pass 0. Without
    // lights the count is 0 and the pointer must not be read.
    lightData_.records = lightRecords_.data();
    lightData_.count = static_cast<int32_t>(lightRecords_.size());

    const qzCamera& camera = *message.camera;
    fogData_ = {fogNear,         fogFar,
                lerpFogColour,   camera.nearPlane,
                camera.farPlane, SafeReciprocal(camera.farPlane - camera.nearPlane)};
    // The second block differs only in its far distance, which is doubled.
    fogData2_ = fogData_;
    fogData2_.fogFar = fogFar * 2.0f;
    fogMatrix_ = WiiFogMatrix(fogNear, fogFar);
    if (sceneVariables_ != nullptr) {
        qzShaderVarSet& set = *sceneVariables_;
        set.SetBytes(lightDataId_, &lightData_, sizeof lightData_);
        set.SetBytes(fogDataId_, &fogData_, sizeof fogData_);
        set.SetBytes(fogData2Id_, &fogData2_, sizeof fogData2_);
        set.SetMatrix(fogMatrixId_, fogMatrix_.m);
        set.SetBytes(fogColourId_, &fogColour, sizeof fogColour);
        set.SetBytes(lerpFogColourId_, &lerpFogColour, sizeof lerpFogColour);
        set.SetBytes(waterColourId_, &waterColour, sizeof waterColour);
    }
}

void qzWiiLighting::PostProcess(qzVideo& video) {
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    const int32_t w = video.viewportWidth;
    const int32_t h = video.viewportHeight;
    // The full-size copy must hold the viewport without shrinking it: a viewport 1280 wide with a
    // 640 buffer gets no effects at all.
    if (sprites == nullptr || !orgBuffer_ || !blurBuffer4_ || !blurBuffer16_ || !blurPass0_ ||
        !blurPass1_ || w <= 0 || h <= 0 || orgBuffer_->GetWidth() < static_cast<float>(w) ||
        orgBuffer_->GetHeight() < static_cast<float>(h)) {
        return;
    }
    sprites->ApplyViewport(0, PixelRect(w, h), 0.0f, 1.0f);
    // Saves the finished picture, because the steps below draw over the top left corner of the
    // screen.
    CopyScreen(video, orgBuffer_.get(), w, h);

    const float k = SafeReciprocal(bloomEnd - bloomStart);
    const float s = bloomStart;
    // (c - s) * k / 4 split into an offset and a factor. A bloom from 0.5 to 1.0 has k = 2, so the
    // offset is -0.25 and the factor 0.5.
    bloomThreshold = {-s * k * 0.25f, -s * k * 0.25f, -s * k * 0.25f, k * 0.25f};
    blurPass0_->SetBytes(bloomId_, &bloomThreshold, sizeof bloomThreshold);

    const int32_t halfW = w / 2;
    const int32_t halfH = h / 2;
    const int32_t quarterW = halfW / 2;
    const int32_t quarterH = halfH / 2;
    qzTexture* half = blurBuffer4_.get();
    qzTexture* quarter = blurBuffer16_.get();
    // Shrinks in two steps, from 640 to 320 to 160 pixels. Each small picture is drawn into the
    // screen's corner, and the next copy takes just that corner.
    CopyScreen(video, half, w, h);
    Draw(*sprites, half, WholeTexture(half), PixelRect(halfW, halfH), kWhite, SpriteShaderSolid);
    CopyScreen(video, quarter, halfW, halfH);
    Draw(*sprites, quarter, WholeTexture(quarter), PixelRect(quarterW, quarterH), kWhite,
         blurPass0_.get());
    // Sideways first, then up and down. The copy at the start of each round picks up what the last
    // draw left in the corner, so the second direction blurs the result of the first.
    for (int32_t direction = 0; direction < 2; ++direction) {
        for (int32_t tap = 0; tap < 7; ++tap) {
            blurPass1_->SetMatrix(texMatrixIds_[tap], tapMatrices_[direction][tap].m);
        }
        CopyScreen(video, quarter, quarterW, quarterH);
        Draw(*sprites, quarter, WholeTexture(quarter), PixelRect(quarterW, quarterH), kWhite,
             blurPass1_.get());
    }
    // The blurred corner has to be taken before the next draw puts the saved picture back over it.
    CopyScreen(video, quarter, quarterW, quarterH);
    Draw(*sprites, orgBuffer_.get(), WholeTexture(orgBuffer_.get()), PixelRect(w, h), kWhite,
         SpriteShaderSolid);
    // The quarter buffer is enlarged to the full viewport and added, tinted by `bloomColour`.
    Draw(*sprites, quarter, WholeTexture(quarter), PixelRect(w, h), bloomColour, SpriteShaderAdd);

    if (radialBlur_) {
        RadialBlur(video, w, h);
    }
    sprites->ReapplyViewport();
}

// Called from PostProcess, which has already tested the sprite renderer and `orgBuffer_`.
void qzWiiLighting::RadialBlur(qzVideo& video, int32_t w, int32_t h) {
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (!radialBlurShader_ || !radialFinalShader_ || !radialBlurBuffer_) {
        return;
    }
    // Replaces the saved picture with the one that includes the bloom, so the radial blur works on
    // both.
    CopyScreen(video, orgBuffer_.get(), w, h);
    for (int32_t i = 0; i < 2; ++i) {
        // About 0.0214, then 0.0108. On a width of 640 the source rectangle is drawn in by about
        // 13.7 texels on each side, then 6.9, so the picture is enlarged slightly about its
        // centre.
        const float amount = 1.0f - std::pow(0.5f, std::pow(0.5f, static_cast<float>(i + 5)));
        // The second round starts from the first one's result, which the copy at the end of the
        // loop has stored.
        qzTexture* source = i == 0 ? orgBuffer_.get() : radialBlurBuffer_.get();
        const float fw = static_cast<float>(w);
        const float fh = static_cast<float>(h);
        const qzFloatRect texels{amount * fw, amount * fh, fw - amount * fw, fh - amount * fh};
        Draw(*sprites, source, texels, PixelRect(w, h), kWhite, radialBlurShader_.get());
        CopyScreen(video, radialBlurBuffer_.get(), w, h);
    }
    maskMatrix_ = kIdentityMatrix;
    // The ratio of buffer to viewport: a 320-wide viewport with a 640 buffer gives 2, equal sizes
    // give 1.
    maskMatrix_.m[0] = orgBuffer_->GetWidth() / static_cast<float>(w);
    maskMatrix_.m[5] = orgBuffer_->GetHeight() / static_cast<float>(h);
    radialFinalShader_->SetMatrix(maskMatrixId_, maskMatrix_.m);
    // The unblurred picture is drawn over the blurred one. The camera's smoothed speed reaches the
    // shader as the alpha of the draw colour.
    Draw(*sprites, orgBuffer_.get(), WholeTexture(orgBuffer_.get()), PixelRect(w, h),
         {1, 1, 1, radialStrength_}, radialFinalShader_.get());
}

// Takes each `qzFastLight`, positional or not, and keeps a plain pointer that must be dropped
// before the light goes.
void qzWiiLighting::OnEntityAdded(qzEntity* entity) {
    if (entity != nullptr && entity->IsKindOf(qzFastLight::kTypeId)) {
        lights_.push_back(static_cast<qzFastLight*>(entity));
    }
}

void qzWiiLighting::OnEntityRemoved(qzEntity* entity) {
    if (entity != nullptr && entity->IsKindOf(qzFastLight::kTypeId)) {
        OnEntityDestroyed(entity);
    }
}

// Searches by address and asks the entity nothing, so it does not depend on the type test of
// OnEntityRemoved. An unlisted entity is ignored.
void qzWiiLighting::OnEntityDestroyed(qzEntity* entity) {
    auto found = std::find(lights_.begin(), lights_.end(), entity);
    if (found != lights_.end()) {
        lights_.erase(found);
    }
}

void qzWiiLighting::Reset() {
    // Forgets the pointers without deleting the lights, which belong elsewhere.
    lights_.clear();
}
