/*
 * Builds small lookup textures, a box mesh and a group of matrices in the constructor and
 * publishes the textures and matrices by name in a shader variable set. The texel functions turn
 * an index into a byte or a direction, and CreateRamp and CreateNormalizeMap fill textures from
 * them. OnUpdate advances the clocks, and OnRender turns their values into matrices on pass 0, so
 * a change made by an update shows at the next pass-0 render. Both the video device and the
 * variable set may be null: the textures then stay null, or the matrices are computed without
 * being published.
 */
#include "world/environment/render_utils.h"

#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "video/index_buffer.h"
#include "video/shader_define.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kAddressMirror = 2;
constexpr uint32_t kAddressClamp = 3;

// Does not own the object: the constructor points it at the new one, and the destructor clears it
// if it still names the one going away.
qzRenderUtils* g_Newest = nullptr;

// The used size equals the full size, so the texture carries no padding.
qzTextureDesc LookupDesc(uint32_t format, uint32_t kind, int32_t width, int32_t height,
                         uint32_t levels) {
    qzTextureDesc desc;
    desc.format = format;
    desc.kind = kind;
    desc.usedWidth = desc.width = static_cast<uint32_t>(width);
    desc.usedHeight = desc.height = static_cast<uint32_t>(height);
    desc.mipLevels = levels;
    return desc;
}

// The second parameter is there to fit CreateRamp's texel callback. An index above 255 would not
// fit the byte, so the ramps built from it are 256 texels wide.
uint8_t IndexTexel(int32_t i, int32_t) {
    // trunc(255 x i / 255) in single precision, which is i itself for 0..255.
    return static_cast<uint8_t>(static_cast<float>(i) * 255.0f / 255.0f);
}

// Row r, column c of the matrix lies at m[4 * r + c].
void SwapRows(qzMatrix& m, int a, int b) {
    for (int c = 0; c < 4; ++c) {
        std::swap(m.m[4 * a + c], m.m[4 * b + c]);
    }
}

void SwapColumns(qzMatrix& m, int a, int b) {
    for (int r = 0; r < 4; ++r) {
        std::swap(m.m[4 * r + a], m.m[4 * r + b]);
    }
}

// Rows (0, 1, 2) become (row 2, row 0, row 1).
void PermuteRows(qzMatrix& m) {
    SwapRows(m, 0, 1);
    SwapRows(m, 0, 2);
}

}  // namespace

// Maps i from 0..count - 1 to x from 0 to 1 and stores sqrt(x) as a truncated byte: i = 512 of
// 2048 gives x = 0.2501, a root of 0.5001 and the byte 127. A count of 1 would divide by zero.
uint8_t SqrtRampTexel(int32_t i, int32_t count) {
    const long double x = static_cast<long double>(i) / static_cast<long double>(count - 1);
    return static_cast<uint8_t>(255.0L * std::sqrt(x));
}

// Stores x * x for x = i / (count - 1): i = 1024 of 2048 gives 0.5002, squared 0.2502, and the
// byte 63. The cap keeps a rounded-up last texel within the byte; count must be at least 2.
uint8_t SqRampTexel(int32_t i, int32_t count) {
    const float step = 1.0f / static_cast<float>(count - 1);
    const float x = static_cast<float>(i) * step;
    return static_cast<uint8_t>(std::min(x * x * 255.0f, 255.0f));
}

// Stores the arc cosine of i / 255 as a share of a quarter turn, so the ramp falls from 255 at i =
// 0 to 0 at i = 255; i = 128 gives 1.0449 / 1.5708 and the byte 169.
uint8_t ACosRampTexel(int32_t i) {
    const float angle = static_cast<float>(std::acos(static_cast<double>(i) / 255.0));
    return static_cast<uint8_t>(std::min(angle / 1.5707964f * 255.0f, 255.0f));
}

// Takes the point at the texel's centre on a cube of half-size size / 2, with the signs of u and v
// set per face, then normalizes and biases it. Texel (0, 0) of face 0 at size 256 is the point
// (128, 127.5, 127.5), which has length 221.1 and gives about (0.789, 0.788, 0.788, 0).
void NormalizeCubeTexel(int32_t face, int32_t column, int32_t row, int32_t size, float out[4]) {
    static constexpr float kU[6] = {-1, 1, 1, 1, 1, -1};
    static constexpr float kV[6] = {-1, -1, 1, -1, -1, -1};
    const float half = static_cast<float>(size) * 0.5f;
    const float u = (static_cast<float>(column) + 0.5f - half) * kU[face];
    const float v = (static_cast<float>(row) + 0.5f - half) * kV[face];
    float d[3] = {0, 0, 0};
    // face / 2 picks the main axis and the parity its sign; u and v then go to the two axes left,
    // so no component is written twice.
    d[face / 2] = face % 2 == 0 ? half : -half;
    d[face < 2 ? 2 : 0] = u;
    d[face == 2 || face == 3 ? 2 : 1] = v;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A size of 0 gives a zero vector; it skips the division and comes out as 0.5 in all three
    // components.
    if (length > 1e-6f) {
        for (float& c : d) {
            c /= length;
        }
    }
    out[0] = (d[0] + 1.0f) * 0.5f;
    out[1] = (d[1] + 1.0f) * 0.5f;
    out[2] = (d[2] + 1.0f) * 0.5f;
    out[3] = 0.0f;
}

qzRenderUtils* qzRenderUtils::Instance() {
    return g_Newest;
}

qzRenderUtils::qzRenderUtils(qzLevelMLP* level, qzShaderVarSet* worldVariables)
    : level_(level), variables_(worldVariables), video_(CurrentVideoDevice()) {
    g_Newest = this;
    qzShaderVarSet dummy;  // without a set the values are still computed
    qzShaderVarSet& set = variables_ != nullptr ? *variables_ : dummy;
    identity_ = kIdentityMatrix;
    set.SetMatrix(set.Declare(u"Identity", kShaderVarMatrix, true, false), identity_.m);
    scaleBiasMatrix_ = qzMatrix(0.4f, 0, 0, 0, 0, -0.4f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1.0f, 1.0f);
    set.SetMatrix(set.Declare(u"ScaleBiasMatrix", kShaderVarMatrix, true, false),
                  scaleBiasMatrix_.m);

    // After the permutation the three 0.001 entries sit at m[2], m[4] and m[9], so the axes change
    // places as well as scale.
    dirtMapMatrix_ = kIdentityMatrix;
    dirtMapMatrix_.PreScale({0.001f, 0.001f, 0.001f});
    PermuteRows(dirtMapMatrix_);
    dirtMapMatrixId_ = set.Declare(u"DirtMapMatrix", kShaderVarVector4, true, false);
    set.SetBytes(dirtMapMatrixId_, dirtMapMatrix_.m, 64);
    // The creator sets worldBounds after construction, so the matrix cannot be computed yet;
    // OnRender does it.
    shadowMapMatrixId_ = set.Declare(u"ShadowMapMatrix", kShaderVarMatrix, true, false);
    set.SetBytes(shadowMapMatrixId_, shadowMapMatrix_.m, 64);

    CreateRamp(u"LinearTex1D_01", u"LinearTex1D_01", kTextureA8R8G8B8, 256, 4, kAddressClamp,
               &linear_, IndexTexel);

    // Scales by -0.0025, so 400 units become -1, and the column swap exchanges the roles of the
    // first two axes.
    waterHeightMatrix_ = kIdentityMatrix;
    waterHeightMatrix_.PreScale({-1.0f / 400.0f, -1.0f / 400.0f, -1.0f / 400.0f});
    SwapColumns(waterHeightMatrix_, 0, 1);
    set.SetBytes(set.Declare(u"WaterHeightMatrix", kShaderVarMatrix, true, false),
                 waterHeightMatrix_.m, 64);
    const char16_t* waterNames[3] = {u"WaterMatrix0", u"WaterMatrix1", u"WaterOffsetMatrix"};
    for (int32_t i = 0; i < 3; ++i) {
        waterMatrixIds_[i] = set.Declare(waterNames[i], kShaderVarMatrix, true, false);
    }

    CreateNormalizeMap();
    // Goes with the 0 to 1 bias written by NormalizeCubeTexel; if that encoding changes, this
    // define has to change with it.
    SetShaderDefine(u"UNSIGNED_CUBEMAP", u"1");
    CreateRamp(u"Fog", u"FFFogTex", kTextureA8R8G8B8, 256, 1, kAddressClamp, &fog_, IndexTexel);
    // A null device counts as version 0, which skips the four ramps below. For a skipped ramp
    // CreateRamp does not run, so its variable is not declared here and Texture returns null for
    // its name.
    const int32_t pixelShader = video_ != nullptr ? video_->pixelShaderVersion : 0;
    if (pixelShader > 13) {
        CreateRamp(u"Sqrt", u"SqrtTex", kTextureA8, 2048, 1, kAddressClamp, &sqrt_, SqrtRampTexel);
        // Squaring is even, so mirroring suits negative coordinates: u = -0.5 reads the same texel
        // as 0.5 and yields about 0.25.
        CreateRamp(u"Sq", u"SqTex", kTextureA8, 2048, 1, kAddressMirror, &sq_, SqRampTexel);
        CreateRamp(u"Proj", u"ProjTex", kTextureA8R8G8B8, 256, 256, kAddressClamp, &proj_, nullptr);
    }
    if (pixelShader >= 20) {
        // The lambda captures nothing, so it converts to the plain function pointer that
        // CreateRamp takes, and it drops the count.
        CreateRamp(u"ACosTex", u"ACosTex", kTextureA8, 256, 1, kAddressClamp, &acos_,
                   [](int32_t i, int32_t) { return ACosRampTexel(i); });
    }
    CreateBox();

    trackArrowMatrix_ = kIdentityMatrix;
    trackArrowAnimation = g_Variables.Get(u"TrackArrowAnimation").GetInt(0) != 0;
    trackArrowMatrixId_ = set.Declare(u"TrackArrowMatrix", kShaderVarMatrix, true, false);
    // The ids came from the local set, which dies with this constructor, so they are cleared
    // rather than kept as numbers that mean nothing.
    if (variables_ == nullptr) {
        dirtMapMatrixId_ = shadowMapMatrixId_ = trackArrowMatrixId_ = 0;
        waterMatrixIds_[0] = waterMatrixIds_[1] = waterMatrixIds_[2] = 0;
    }
}

// Destroying an older object leaves a newer one in place, but destroying the newest leaves null
// even while an older one lives.
qzRenderUtils::~qzRenderUtils() {
    if (g_Newest == this) {
        g_Newest = nullptr;
    }
}

// Creates the texture in slot, fills it and publishes it under variable. The callback gets the
// column and the width, so all rows of a ramp are alike; a null callback selects the two-axis
// pattern. If creation fails, the slot is null and the variable gets that null.
void qzRenderUtils::CreateRamp(const char16_t* name, const char16_t* variable, uint32_t format,
                               int32_t width, int32_t height, uint32_t addressU,
                               std::unique_ptr<qzTexture>* slot,
                               uint8_t (*texel)(int32_t, int32_t)) {
    if (video_ != nullptr) {
        slot->reset(video_->CreateTexture(LookupDesc(format, kTextureKind2D, width, height, 1), 0));
    }
    if (qzTexture* texture = slot->get()) {
        texture->SetName(name);
        texture->SetAddressU(addressU);
        texture->SetAddressV(kAddressClamp);
        const qzIntRect whole{0, 0, width, height};
        const bool bytes = format == kTextureA8;
        const int32_t texelBytes = bytes ? 1 : 4;
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * texelBytes), 0);
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                // A one-byte texel takes the first byte of the four.
                uint8_t value[4] = {0, 0, 0, 0};
                if (texel == nullptr) {  // "Proj": red = column, green = row (B, G, R, A bytes)
                    // Blue and alpha stay 0: column 10, row 3 becomes the bytes 0, 3, 10, 0.
                    value[1] = IndexTexel(row, height);
                    value[2] = IndexTexel(column, width);
                } else {
                    // Repeats the byte in all four channels, so alpha follows the ramp too.
                    std::memset(value, texel(column, width), 4);
                }
                std::memcpy(&pixels[static_cast<size_t>((row * width + column) * texelBytes)],
                            value, static_cast<size_t>(texelBytes));
            }
        }
        const int32_t pitch = width * texelBytes;
        // Compares the characters, not the pointers, so the texture's name decides which way it is
        // loaded.
        if (name == std::u16string_view(u"LinearTex1D_01")) {
            texture->LoadFromMemory(whole, 0, {pixels.data(), pitch}, format);
        } else {
            // The locked pitch may exceed the packed row size, so the rows are copied one by one.
            const qzLockedBits locked = texture->Lock(whole, 0);
            if (locked.bits != nullptr) {
                for (int32_t row = 0; row < height; ++row) {
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + row * locked.pitch,
                                &pixels[static_cast<size_t>(row * pitch)],
                                static_cast<size_t>(pitch));
                }
                texture->Unlock(0);
            }
        }
    }
    if (variables_ != nullptr) {
        // Never an owning record: those adopt the object, and the texture stays ours.
        const int32_t id = variables_->Declare(variable, kShaderVarObject, true, false);
        variables_->SetPointer(id, slot->get());
    }
}

// Fills three mip levels of 256, 128 and 64 texels, computing the directions afresh for each level
// instead of averaging the larger one, so they keep unit length before the bias.
void qzRenderUtils::CreateNormalizeMap() {
    constexpr int32_t kSize = 256;
    if (video_ != nullptr) {
        normalizeMap_.reset(video_->CreateTexture(
            LookupDesc(kTextureR8G8B8, kTextureKindCube, kSize, kSize, 3), 0));
    }
    // A failed creation or a texture of another type gives null here; the slot is then emptied, so
    // the variable cannot hold a texture that is not a cube.
    auto* cube = dynamic_cast<qzCubeTextureBase*>(normalizeMap_.get());
    if (cube != nullptr) {
        cube->SetName(u"NormalizeMap");
        cube->SetAddressU(kAddressClamp);
        cube->SetAddressV(kAddressClamp);
        cube->SetAddressW(kAddressClamp);
        std::vector<float> block;
        for (uint32_t level = 0; level < 3; ++level) {
            const int32_t s = kSize >> level;
            block.resize(static_cast<size_t>(s * s * 4));
            for (int32_t face = 0; face < 6; ++face) {
                for (int32_t row = 0; row < s; ++row) {
                    for (int32_t column = 0; column < s; ++column) {
                        NormalizeCubeTexel(face, column, row, s,
                                           &block[static_cast<size_t>((row * s + column) * 4)]);
                    }
                }
                // The pitch is 16 bytes a texel, four floats, so 4096 at level 0; the source
                // format passed here differs from the texture's own R8G8B8.
                if (qzTexture* view = cube->GetFace(static_cast<uint32_t>(face))) {
                    view->LoadFromMemory({0, 0, s, s}, level, {block.data(), s * 16},
                                         kTextureA32B32G32R32F);
                }
            }
        }
    } else {
        normalizeMap_.reset();
    }
    if (variables_ != nullptr) {
        const int32_t id =
            variables_->Declare(u"NormalizeMapSigned", kShaderVarObject, true, false);
        variables_->SetPointer(id, normalizeMap_.get());
    }
}

// The index list relies on the order in which BoxCorners returns the corners, so the two must
// change together. Without a device all three parts stay null, and DrawBox then does nothing.
void qzRenderUtils::CreateBox() {
    if (video_ == nullptr) {
        return;
    }
    const std::array<qzVector3, 8> corners = BoxCorners({{0, 0, 0}, {1, 1, 1}});
    boxVertices_.reset(video_->CreateVertexBuffer(12, 8, false, true));
    if (boxVertices_) {
        if (void* bytes = boxVertices_->Lock({0, 8}, 0)) {
            auto* floats = static_cast<float*>(bytes);
            for (size_t i = 0; i < corners.size(); ++i) {
                floats[3 * i] = corners[i].x;
                floats[3 * i + 1] = corners[i].y;
                floats[3 * i + 2] = corners[i].z;
            }
            boxVertices_->Unlock();
        }
    }
    std::array<uint16_t, 36> indices{};
    BoxTriangleIndices(indices);
    boxIndices_.reset(video_->CreateIndexBuffer(36, 8, false, true));
    if (boxIndices_ && boxIndices_->Lock({0, 36}, 0) != nullptr) {
        for (int32_t i = 0; i < 36; ++i) {
            if (uint32_t* slot = boxIndices_->IndexPointer(i)) {
                *slot = indices[static_cast<size_t>(i)];
            }
        }
        boxIndices_->Unlock();
    }
    // One position of three floats at offset 0 matches the 12-byte stride of the vertex buffer.
    const qzVertexElement position{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0};
    boxFormat_.reset(video_->CreateVertexFormat(&position, 1));
}

// Sets no shader, so the caller must have set one; the stream, index buffer and format stay bound
// afterwards.
void qzRenderUtils::DrawBox(qzVideo& video) const {
    if (!boxVertices_ || !boxIndices_ || !boxFormat_) {
        return;
    }
    video.SetStreamSource(0, boxVertices_.get());
    video.SetIndexBuffer(boxIndices_.get());
    video.SetVertexFormat(boxFormat_.get());
    video.DrawIndexed({0, 36}, {0, 8}, kPrimitiveTriangles);
}

// Looks up texture names, not variable names: "Fog" is found, "FFFogTex" is not. An unknown name
// and a texture that was not made both give null; name itself must not be null.
qzTexture* qzRenderUtils::Texture(const char16_t* name) const {
    const std::pair<const char16_t*, const std::unique_ptr<qzTexture>*> table[] = {
        {u"NormalizeMap", &normalizeMap_},
        {u"Fog", &fog_},
        {u"LinearTex1D_01", &linear_},
        {u"Sqrt", &sqrt_},
        {u"Sq", &sq_},
        {u"Proj", &proj_},
        {u"ACosTex", &acos_}};
    for (const auto& [entry, slot] : table) {
        if (std::u16string_view(entry) == name) {
            return slot->get();
        }
    }
    return nullptr;
}

// A null elapsed time counts as zero.
void qzRenderUtils::OnUpdate(float* elapsed) {
    const float seconds = elapsed != nullptr ? *elapsed : 0.0f;
    runningTime += seconds;
    if (trackArrowAnimation) {
        // The remainder keeps the phase below 1: 0.9 plus 0.3 gives 0.2. With the animation off
        // the phase holds its last value.
        phase = std::fmod(phase + seconds, 1.0f);
    }
}

void qzRenderUtils::OnRender(qzRender* message) {
    if (message->pass != 0 || message->techniqueOverride != 0) {
        return;
    }
    if (worldBounds != nullptr) {
        const qzBox& b = *worldBounds;
        // Scales an axis so that its full extent becomes 1: a half extent of 200 gives 0.0025,
        // which takes 200 to 0.5. A flat axis gets 0 instead of a division by zero.
        auto half = [](float extent) { return extent != 0.0f ? 0.5f / extent : 0.0f; };
        qzMatrix m = kIdentityMatrix;
        // The centre has to move to the origin before the scale, or the box would not end up
        // spanning -0.5 to 0.5.
        m.PreTranslate({-b.centre.x, -b.centre.y, -b.centre.z});
        m.PreScale({half(b.halfExtents.x), half(b.halfExtents.y), half(b.halfExtents.z)});
        PermuteRows(m);
        // The offset is 0.5 + 1/2048, moving the first two axes from -0.5..0.5 to just above 0..1;
        // the third is left centred on 0.
        m.PreTranslate({0.50048828125f, 0.50048828125f, 0.0f});
        // A quarter turn, made after the offset, so it goes about the origin and not about the
        // middle of the map.
        MatrixRotateWorldAxis(m, {0.0f, 0.0f, 1.0f}, 3.1415927f * -0.5f);
        shadowMapMatrix_ = m;
    }
    // The scroll is rebuilt from the total time instead of added up, so matrix errors do not pile
    // up. After 30.2 seconds the first matrix has moved by 2 along x, while the second moves along
    // y at one unit per 17.4 seconds.
    const float t = static_cast<float>(runningTime);
    waterMatrices_[0] = kIdentityMatrix;
    waterMatrices_[0].PreTranslate({t / 15.1f, 0.0f, 0.0f});
    waterMatrices_[1] = kIdentityMatrix;
    waterMatrices_[1].PreTranslate({0.0f, t / 17.4f, 0.0f});
    waterMatrices_[2] = qzMatrix(0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0);
    trackArrowMatrix_ = kIdentityMatrix;
    // With direction 1 and phase 0.25 this gives m[0] = 1 and m[2] = -0.25; a direction of -1
    // flips the sign of the first entry alone.
    trackArrowMatrix_.m[0] = direction;
    trackArrowMatrix_.m[2] = -phase;
    if (variables_ != nullptr) {
        variables_->SetBytes(shadowMapMatrixId_, shadowMapMatrix_.m, 64);
        for (int32_t i = 0; i < 3; ++i) {
            variables_->SetBytes(waterMatrixIds_[i], waterMatrices_[i].m, 64);
        }
        variables_->SetBytes(trackArrowMatrixId_, trackArrowMatrix_.m, 64);
    }
}
