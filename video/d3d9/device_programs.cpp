// The device's side of the programs: current shaders, texture bindings and stage states.
#include "platform/d3d/bound_objects.h"
#include "platform/d3d/d3d_texture.h"
#include "video/d3d9/d3d9_cube_texture.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/d3d9/d3d9_volume_texture.h"
#include "video/texture_desc.h"

#include <cstring>

namespace d3d = qz::platform::d3d;

// Puts shaders, textures and sampler settings on the pipeline and skips what is already there. A
// shader change records the current shader, leaves fixed mode and raises stateSerial_ if either
// differed. SetTexture resolves the texture to its native object, tests it against stageCache_,
// binds it and then applies the sampler settings the object carries. UnbindTextureStages goes
// through SetTexture, while ForgetTextureStages drops the cache alone.
void qzD3D9Video::ChangeVertexShader(d3d::Shader* shader) {
    d3d::Pipeline* pipeline = Pipeline();
    if (pipeline && pipeline->GetVertexShader() != shader) {
        pipeline->SetVertexShader(shader);
    }
    if (currentVertexShader_ != shader || fixedVertex_) {
        ++stateSerial_;
    }
    currentVertexShader_ = shader;
    fixedVertex_ = false;
}

void qzD3D9Video::ChangePixelShader(d3d::Shader* shader) {
    d3d::Pipeline* pipeline = Pipeline();
    // Asked of the pipeline, not of currentPixelShader_: PrepareFixedFunction puts a generated
    // shader on the pipeline without recording it there.
    if (pipeline && pipeline->GetPixelShader() != shader) {
        pipeline->SetPixelShader(shader);
    }
    if (currentPixelShader_ != shader || fixedPixel_) {
        ++stateSerial_;
    }
    currentPixelShader_ = shader;
    fixedPixel_ = false;
}

void qzD3D9Video::SetTexture(uint32_t stage, qzTexture* texture) {
    d3d::Pipeline* pipeline = Pipeline();
    if (!pipeline) {
        return;
    }
    d3d::Texture* native = nullptr;
    d3d::StageTexture kind = d3d::kStageNoTexture;
    qzD3D9TextureBase* object = nullptr;
    // Kind and native object come from the texture GetTexture answers, which need not be the one
    // passed in.
    qzTexture* frame = texture ? texture->GetTexture() : nullptr;
    if (frame) {
        // The static casts check nothing at run time, so the kind decides which class the native
        // pointer is read as.
        switch (frame->GetKind()) {
            case kTextureKind2D:
                object = static_cast<qzD3D9Texture*>(frame->GetNative());
                kind = d3d::kStage2D;
                break;
            case kTextureKindCube:
                object = static_cast<qzD3D9CubeTexture*>(frame->GetNative());
                kind = d3d::kStageCube;
                break;
            case kTextureKindVolume:
                object = static_cast<qzD3D9VolumeTexture*>(frame->GetNative());
                kind = d3d::kStageVolume;
                break;
            default:
                break;  // targets and faces are not sampled through programs
        }
        native = object ? object->Texture() : nullptr;
    }
    // A stage past the cache has no entry to compare and is bound on each call.
    if (stage < kTextureStages) {
        StageEntry& entry = stageCache_[stage];
        // A pointer equal to the entry's may be a new object at a freed address: the entry
        // holds only while its layer texture is the same and no layer object went since.
        if (entry.texture == texture &&
            (texture == nullptr ||
             (entry.native == native && entry.deletions == d3d::BoundObjectDeletions()))) {
            return;
        }
        entry = {frame, native, d3d::BoundObjectDeletions()};
    }
    ++textureSwitches;
    if (stage < stageTextures_.size()) {
        // PrepareFixedFunction hands these kinds to the generator. A cube texture without a native
        // object is recorded as no texture, to match the null bound below.
        stageTextures_[stage] = native ? kind : d3d::kStageNoTexture;
    }
    pipeline->SetTexture(stage, native);
    if (object) {
        ApplySamplerSettings(stage, *object);
    }
}

void qzD3D9Video::ApplySamplerSettings(uint32_t stage, const qzD3D9TextureBase& object) {
    // Direct3D's sampler state numbers, in the order the settings are applied.
    constexpr uint32_t kAddressU = 1;
    constexpr uint32_t kAddressV = 2;
    constexpr uint32_t kAddressW = 3;
    constexpr uint32_t kMagFilter = 5;
    constexpr uint32_t kMinFilter = 6;
    constexpr uint32_t kMipFilter = 7;
    constexpr uint32_t kMipLodBias = 8;
    constexpr uint32_t kMaxAnisotropy = 10;
    uint32_t biasBits;
    // Direct3D takes the bias as the bits of a float in an integer, so they are copied, not
    // converted: -0.5 travels as 0xBF000000.
    std::memcpy(&biasBits, &object.mipBias, sizeof biasBits);
    SetSamplerStateCached(stage, kAddressU, object.addressU);
    SetSamplerStateCached(stage, kAddressV, object.addressV);
    SetSamplerStateCached(stage, kAddressW, object.addressW);
    SetSamplerStateCached(stage, kMinFilter, object.minFilter);
    SetSamplerStateCached(stage, kMagFilter, object.magFilter);
    SetSamplerStateCached(stage, kMipFilter, object.mipFilter);
    SetSamplerStateCached(stage, kMipLodBias, biasBits);
    SetSamplerStateCached(stage, kMaxAnisotropy, object.maxAnisotropy);
}

void qzD3D9Video::UnbindTextureStages() {
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        if (stageCache_[stage].texture != nullptr) {
            // Through SetTexture, so the binding, the stage kind and the cache entry are cleared
            // together.
            SetTexture(stage, nullptr);
        }
    }
}

void qzD3D9Video::ForgetTextureStages() {
    // The pipeline's bindings and stageTextures_ stay as they are; with its entry gone, a texture
    // set next is bound again even if it is the same one.
    stageCache_.fill(StageEntry{});
}
