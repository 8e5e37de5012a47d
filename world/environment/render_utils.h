// qzRenderUtils: the lookup textures and shared matrices that many of the scene's shaders read,
// made once per level and published as variables of the scene's variable set.
//
// The client world creates one with its other render entities and hands it the world's bounds;
// the entity manager then sends it the update and render messages:
//
//     auto* utils = new qzRenderUtils(level, &sceneVariables);
//     utils->worldBounds = &worldBounds;        // "ShadowMapMatrix" maps this box
//     manager->AddEntity(utils);
//
// Lookup textures: "NormalizeMap" (variable "NormalizeMapSigned", a 256-texel cube of unit
// directions biased to (d + 1) / 2), the ramps "Fog" ("FFFogTex") and "LinearTex1D_01", and,
// with pixel shader 1.4 and up, "Sqrt" ("SqrtTex"), "Sq" ("SqTex") and "Proj" ("ProjTex"), with
// 2.0 and up "ACosTex". A texture the device cannot make is left out and its variable holds
// null. Constant matrices: "Identity", "ScaleBiasMatrix", "DirtMapMatrix", "WaterHeightMatrix".
// Matrices renewed at every pass-0 render without a technique override: "ShadowMapMatrix" (the
// world box to shadow-map texture space), the water scroll "WaterMatrix0", "WaterMatrix1",
// "WaterOffsetMatrix" and the track-arrow animation "TrackArrowMatrix".
//
// The variables refer to the members that hold their values (no copies), so the object must
// outlive the set's use of them; the level's entity manager destroys it with the scene. It also
// owns a unit box mesh (8 corners, 36 indices) that other renderers draw through `Instance()`,
// the newest live object; a destroyed object clears it, so users test it for null.
//
// The water scroll follows the running time of the level: the sum of the frame times its
// updates have seen. The race direction for the track arrows comes from the race-finish logic,
// which this version does not have: `direction` stays 1 unless the session sets it.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>

class qzIndexBuffer;
class qzShaderVarSet;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;
class qzVideo;
class qzLevelMLP;

// The texel bytes of the ramps, for a texture of `count` texels (see the header).
uint8_t SqrtRampTexel(int32_t i, int32_t count);
uint8_t SqRampTexel(int32_t i, int32_t count);
uint8_t ACosRampTexel(int32_t i);
// The biased unit direction of texel (column, row) of face `face` (0 to 5: +x, -x, +y, -y, +z,
// -z) of a cube of `size` texels, as four floats ((x + 1) / 2, (y + 1) / 2, (z + 1) / 2, 0).
void NormalizeCubeTexel(int32_t face, int32_t column, int32_t row, int32_t size, float out[4]);

class qzRenderUtils : public qzEntity {
    QZ_CLASS(qzRenderUtils, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    qzRenderUtils(qzLevelMLP* level, qzShaderVarSet* worldVariables);
    ~qzRenderUtils() override;

    // The newest live object, or null.
    static qzRenderUtils* Instance();

    void OnUpdate(float* elapsed);
    void OnRender(qzRender* message);

    // Binds the unit box and draws its 36 indices with the current shader.
    void DrawBox(qzVideo& video) const;

    const qzBox* worldBounds = nullptr;  // not owned; without it "ShadowMapMatrix" stays as is
    float direction = 1.0f;              // the race direction, 1 or -1
    float phase = 0.0f;                  // of the track-arrow animation, in [0, 1)
    bool trackArrowAnimation = false;
    double runningTime = 0.0;

    qzTexture* Texture(const char16_t* name) const;
    const qzMatrix& ShadowMapMatrix() const { return shadowMapMatrix_; }
    const qzMatrix& TrackArrowMatrix() const { return trackArrowMatrix_; }
    const qzMatrix& WaterMatrix(int32_t i) const { return waterMatrices_[i]; }

private:
    void CreateRamp(const char16_t* name, const char16_t* variable, uint32_t format, int32_t width,
                    int32_t height, uint32_t addressU, std::unique_ptr<qzTexture>* slot,
                    uint8_t (*texel)(int32_t, int32_t));
    void CreateNormalizeMap();
    void CreateBox();

    qzLevelMLP* level_;
    qzShaderVarSet* variables_;
    qzVideo* video_;
    std::unique_ptr<qzTexture> normalizeMap_;
    std::unique_ptr<qzTexture> fog_;
    std::unique_ptr<qzTexture> linear_;
    std::unique_ptr<qzTexture> sqrt_;
    std::unique_ptr<qzTexture> sq_;
    std::unique_ptr<qzTexture> proj_;
    std::unique_ptr<qzTexture> acos_;
    qzMatrix identity_;
    qzMatrix scaleBiasMatrix_;
    int32_t dirtMapMatrixId_ = 0;
    qzMatrix dirtMapMatrix_;
    int32_t shadowMapMatrixId_ = 0;
    qzMatrix shadowMapMatrix_;
    qzMatrix waterHeightMatrix_;
    int32_t waterMatrixIds_[3] = {0, 0, 0};
    qzMatrix waterMatrices_[3];
    int32_t trackArrowMatrixId_ = 0;
    qzMatrix trackArrowMatrix_;
    std::unique_ptr<qzVertexBuffer> boxVertices_;
    std::unique_ptr<qzIndexBuffer> boxIndices_;
    std::unique_ptr<qzVertexFormat> boxFormat_;
};
