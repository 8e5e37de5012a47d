/*
 * Draws a ground grid whose cells grow with distance from its centre, and a flat water quad. The
 * free functions compute the grid's vertices and indices, and the constructor copies them into
 * buffers, loads the textures and creates the shaders. OnRender then tests each shader against the
 * message's passes, sets the world matrix and scale, and draws. Ground and water share one vertex
 * format and one "World" variable, so each sets its own matrix just before its draw.
 */
#include "world/environment/terrain.h"

#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/tri_mesh.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kCentre = qzFastTerrain::kGridSize / 2;
constexpr float kWaterExtent = 100000.0f;
constexpr uint32_t kAddressClamp = 3;  // a texture address mode: the edge texel goes on

// A variable's value, or the level's own while it is not set or set without a value.
float FloatOr(const char16_t* name, float fallback) {
    qzVariable& variable = g_Variables.Get(name);
    // Text made up of blanks counts as unset; a variable set to "0" does not, so zero is a usable
    // value.
    return variable.Text().Trim().IsEmpty() ? fallback : variable.GetFloat(fallback);
}

}  // namespace

// Returns the distance from the grid's centre to the vertex a steps away. Cells double in size
// from ring to ring: 32 cells of 1, 32 of 2, 32 of 4, 16 of 8, 10 of 16 and so on. For a = 40 that
// is 32 * 1 + 8 * 2 = 48; for a = 100 it is 32 + 64 + 128 + 4 * 8 = 256. Zero or less gives 0.
float TerrainRingDistance(int32_t a) {
    float distance = 0.0f;
    int32_t left = a;
    for (int32_t ring = 0; left > 0; ++ring) {
        // The divisor stays between 1 and 16, so a ring has at least 2 cells and the loop is sure
        // to end.
        const int32_t cells = 32 / std::max(1, std::min(ring - 1, 16));
        const int32_t taken = std::min(cells, left);
        distance += static_cast<float>(taken) * std::ldexp(1.0f, std::min(ring, 30));
        left -= taken;
    }
    return distance;
}

// The spacing along one axis is computed once, mirrored for negative steps, and used for both x
// and z. The vertex at row r, column c gets index n * r + c, which TerrainGridIndices depends on;
// y is 0 throughout.
std::vector<qzVector3> TerrainGridVertices() {
    const int32_t n = qzFastTerrain::kGridSize;
    std::vector<float> along(static_cast<size_t>(n));
    for (int32_t c = 0; c < n; ++c) {
        const int32_t i = c - kCentre;
        along[static_cast<size_t>(c)] = i < 0 ? -TerrainRingDistance(-i) : TerrainRingDistance(i);
    }
    std::vector<qzVector3> vertices;
    vertices.reserve(static_cast<size_t>(n) * n);
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            vertices.push_back(
                {along[static_cast<size_t>(c)], 0.0f, along[static_cast<size_t>(r)]});
        }
    }
    return vertices;
}

// Writes six indices a cell, 6 * (n - 1) * (n - 1) in all. They are stored in 16 bits, so n * n
// must not exceed 65536.
std::vector<uint16_t> TerrainGridIndices() {
    const int32_t n = qzFastTerrain::kGridSize;
    std::vector<uint16_t> indices;
    indices.reserve(static_cast<size_t>(qzFastTerrain::kGridIndices));
    for (int32_t r = 0; r < n - 1; ++r) {
        for (int32_t c = 0; c < n - 1; ++c) {
            const int32_t v = n * r + c;
            // Two triangles share the diagonal from v to v + n + 1 and wind the same way.
            for (int32_t index : {v, v + n, v + n + 1, v, v + n + 1, v + 1}) {
                indices.push_back(static_cast<uint16_t>(index));
            }
        }
    }
    return indices;
}

// Moves the grid in jumps of 16 units for each 256 the camera travels, the same 16 to 1 ratio as
// the horizontal "TerrainScale". A camera at x = 1000 gives trunc(3.9) * 16 = 48. A jump of 16 is
// a whole number of cells in the rings with cells of 1 to 16. Truncation goes towards zero, so
// cameras between -256 and 256 get offset 0.
qzVector3 TerrainGridOffset(float cameraX, float cameraZ) {
    return {16.0f * std::trunc(cameraX / 256.0f), 0.0f, 16.0f * std::trunc(cameraZ / 256.0f)};
}

qzFastTerrain::qzFastTerrain(qzShaderVarSet* worldVariables) : worldVariables_(worldVariables) {
    variables_.SetParent(worldVariables);
    collision_ = new qzTriMeshGeometry(nullptr);  // its triangle data stays empty
    collision_->owner = this;

    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr) {
        shader_.reset(video->CreateShaderInstance(u"qzFastTerrain.QZS", qzPropertyList()));
        if (shader_) {
            // Chains the lookup: the shader's parent is variables_, whose parent is the world's
            // set.
            shader_->SetParent(&variables_);
        }
        for (int32_t n = 0; n < 4; ++n) {
            diffuse_[n].reset(video->LoadTexture(FormatString(u"Terrain\\Diffuse%d.QZT", n)));
            normal_[n].reset(video->LoadTexture(FormatString(u"Terrain\\Normal%d.QZT", n)));
            if (shader_) {
                shader_->SetPointer(
                    shader_->Declare(FormatString(u"Diffuse%d", n), kShaderVarObject, false, false),
                    diffuse_[n].get());
                shader_->SetPointer(
                    shader_->Declare(FormatString(u"Normal%d", n), kShaderVarObject, false, false),
                    normal_[n].get());
            }
        }
        colourMap_.reset(video->LoadTexture(u"Terrain\\Terrain.DDS"));
        if (colourMap_) {
            // Beyond the maps their edge goes on.
            colourMap_->SetAddressU(kAddressClamp);
            colourMap_->SetAddressV(kAddressClamp);
        }
        normalMap_.reset(video->LoadTexture(u"Terrain\\TerrainNormals.QZT"));
        selectMap_.reset(video->LoadTexture(u"Terrain\\TerrainSelect.QZT"));
        if (shader_) {
            const struct {
                const char16_t* name;
                qzTexture* texture;
            } maps[] = {{u"Terrain", colourMap_.get()},
                        {u"TerrainNormals", normalMap_.get()},
                        {u"TerrainSelect", selectMap_.get()}};
            // A map that failed to load is published as null.
            for (const auto& map : maps) {
                shader_->SetPointer(shader_->Declare(map.name, kShaderVarObject, false, false),
                                    map.texture);
            }
        }

        // Also used for the water quad, whose vertices are three floats as well.
        const qzVertexElement position = {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0};
        format_.reset(video->CreateVertexFormat(&position, 1));
        grid_.reset(video->CreateVertexBuffer(12, kGridVertices, false, true));
        if (grid_) {
            if (void* out = grid_->Lock({0, kGridVertices}, 0)) {
                const std::vector<qzVector3> vertices = TerrainGridVertices();
                // Copies as many vertices as the function returned, so kGridVertices must equal
                // the grid size squared, and qzVector3 must be 12 bytes to match the stride.
                std::memcpy(out, vertices.data(), vertices.size() * sizeof(qzVector3));
                grid_->Unlock();
            }
        }
        indices_.reset(video->CreateIndexBuffer(kGridIndices, kGridVertices, false, true));
        if (indices_) {
            if (indices_->Lock({0, kGridIndices}, 0) != nullptr) {
                const std::vector<uint16_t> indices = TerrainGridIndices();
                // Runs to kGridIndices without testing the vector's size, so that constant must
                // agree with the count TerrainGridIndices produces.
                for (int32_t i = 0; i < kGridIndices; ++i) {
                    if (uint32_t* slot = indices_->IndexPointer(i)) {
                        *slot = indices[static_cast<size_t>(i)];
                    }
                }
                indices_->Unlock();
            }
        }

        water_.reset(video->CreateVertexBuffer(12, 4, false, true));
        if (water_) {
            if (void* out = water_->Lock({0, 4}, 0)) {
                // The corners are in strip order: vertices 0, 1, 2 and 1, 2, 3 make the two
                // triangles. The height stays 0 because the world matrix supplies it.
                const float corners[12] = {
                    -kWaterExtent, 0.0f, -kWaterExtent, -kWaterExtent, 0.0f, kWaterExtent,
                    kWaterExtent,  0.0f, -kWaterExtent, kWaterExtent,  0.0f, kWaterExtent};
                std::memcpy(out, corners, sizeof(corners));
                water_->Unlock();
            }
        }
        waterShader_.reset(
            video->CreateShaderInstance(u"qzFastTerrain_Water.QZS", qzPropertyList()));
        if (waterShader_) {
            waterShader_->SetParent(&variables_);
        }
    }
    // Declared outside the device block, so the ids exist even without a device.
    scaleId_ = variables_.Declare(u"TerrainScale", kShaderVarVector, true, true);
    if (worldVariables_ != nullptr) {
        worldId_ = worldVariables_->Declare(u"World", kShaderVarMatrix, false, true);
    }
}

// The geometry is held by a plain pointer, so it has to be deleted by hand.
qzFastTerrain::~qzFastTerrain() {
    delete collision_;
}

// A non-zero override chooses the technique, otherwise the shader's own style does. A null shader
// counts as not drawing, which lets OnRender pass its pointers unchecked.
bool qzFastTerrain::DrawsIn(qzShaderInstance* shader, const qzRender& message) {
    if (shader == nullptr) {
        return false;
    }
    const uint32_t technique = message.techniqueOverride != 0
                                   ? static_cast<uint32_t>(message.techniqueOverride)
                                   : shader->GetStyleId();
    return (shader->GetPassMask(technique) & message.passMask) != 0;
}

void qzFastTerrain::OnRender(qzRender* message) {
    qzVideo* video = CurrentVideoDevice();
    if (message->camera == nullptr || video == nullptr) {
        return;
    }
    const uint32_t override = static_cast<uint32_t>(message->techniqueOverride);
    if (DrawsIn(shader_.get(), *message)) {
        // Read again at each ground draw, so a changed variable takes effect without rebuilding
        // the grid.
        const float height = FloatOr(u"TerrainHeight", defaultHeight);
        // Only y depends on the height: a value of 200 gives (16, 3200, 16).
        scale_ = {16.0f, 16.0f * height, 16.0f};
        variables_.SetBytes(scaleId_, &scale_, 12);
        const qzVector3 eye = message->camera->GetPosition();
        groundWorld_ = kIdentityMatrix;
        groundWorld_.PreTranslate(TerrainGridOffset(eye.x, eye.z));
        if (worldVariables_ != nullptr) {
            // The scale and matrix are set before SetShader and the draw, and they replace what
            // the last water draw left in "World".
            worldVariables_->SetMatrix(worldId_, groundWorld_.m);
        }
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, grid_.get());
        video->SetIndexBuffer(indices_.get());
        video->SetShader(shader_.get(), message->pass, override);
        video->DrawIndexed({0, kGridIndices}, {0, kGridVertices}, kPrimitiveTriangles);
        ++groundDraws_;
    }
    // Tested apart from the ground, so a pass may draw either one, both or neither.
    if (DrawsIn(waterShader_.get(), *message)) {
        const float level = FloatOr(u"WaterHeight", defaultWaterHeight);
        waterWorld_ = kIdentityMatrix;
        // A level of 5 puts the surface at y = 80. There is no x or z offset: the quad stays
        // centred on the origin and does not follow the camera.
        waterWorld_.PreTranslate({0.0f, 16.0f * level, 0.0f});
        if (worldVariables_ != nullptr) {
            worldVariables_->SetMatrix(worldId_, waterWorld_.m);
        }
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, water_.get());
        // Clears the ground's index buffer, since this draw takes its four vertices in order.
        video->SetIndexBuffer(nullptr);
        video->SetShader(waterShader_.get(), message->pass, override);
        video->Draw({0, 4}, kPrimitiveTriangleStrip);
        ++waterDraws_;
    }
}
