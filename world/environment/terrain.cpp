#include "world/environment/terrain.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/tri_mesh.h"
#include "video/camera.h"
#include "video/formats/dds_file.h"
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

constexpr float kMapGridUnits = 1024.0f;  // the maps' width in grid units

// The alpha bytes of the colour map's first level, or empty with a console line.
std::vector<uint8_t> ReadHeightMap(const qzSharedString& path, int32_t& size) {
    size = 0;
    std::vector<uint8_t> bytes;
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    if (in && in->Size() > 0) {
        bytes.resize(static_cast<size_t>(in->Size()));
        const int32_t read = in->Read(bytes.data(), in->Size());
        bytes.resize(static_cast<size_t>(std::max(read, 0)));
    }
    qzDdsImage image;
    if (!ReadDdsFile(bytes.data(), bytes.size(), image) || image.format != kTextureA8R8G8B8 ||
        image.width != image.height || image.width > 4096) {
        ConsolePrintf(&g_Console,
                      "%ls is missing or not a square 32-bit map: the terrain lies flat",
                      path.CStr());
        return {};
    }
    size = static_cast<int32_t>(image.width);
    std::vector<uint8_t> alpha(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (size_t i = 0; i < alpha.size(); ++i) {
        alpha[i] = image.levels[0][4 * i + 3];
    }
    return alpha;
}

// A variable's value, or the level's own while it is not set or set without a value.
float FloatOr(const char16_t* name, float fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.Text().Trim().IsEmpty() ? fallback : variable.GetFloat(fallback);
}

// The level's height at map coordinates (u, v) in [0, 1], between its texels, clamped.
float SampleLevel(const qzTerrainHeightLevel& level, float u, float v) {
    const int32_t size = level.size;
    const float x = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(size) - 0.5f;
    const float y = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(size) - 0.5f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float tx = x - fx;
    const float ty = y - fy;
    auto at = [&](float column, float row) {
        const int32_t c = std::clamp(static_cast<int32_t>(column), 0, size - 1);
        const int32_t r = std::clamp(static_cast<int32_t>(row), 0, size - 1);
        return level
            .heights[static_cast<size_t>(r) * static_cast<size_t>(size) + static_cast<size_t>(c)];
    };
    const float top = at(fx, fy) + (at(fx + 1.0f, fy) - at(fx, fy)) * tx;
    const float bottom = at(fx, fy + 1.0f) + (at(fx + 1.0f, fy + 1.0f) - at(fx, fy + 1.0f)) * tx;
    return top + (bottom - top) * ty;
}

}  // namespace

float TerrainMapHeight(const std::vector<uint8_t>& map, int32_t size, float u, float v) {
    const std::vector<qzTerrainHeightLevel> levels = TerrainHeightLevels(map, size);
    return levels.empty() ? 0.0f : SampleLevel(levels.front(), u, v);
}

std::vector<qzTerrainHeightLevel> TerrainHeightLevels(const std::vector<uint8_t>& map,
                                                      int32_t size) {
    std::vector<qzTerrainHeightLevel> levels;
    if (size <= 0 || map.size() < static_cast<size_t>(size) * static_cast<size_t>(size)) {
        return levels;
    }
    qzTerrainHeightLevel first;
    first.size = size;
    first.heights.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (size_t i = 0; i < first.heights.size(); ++i) {
        first.heights[i] = static_cast<float>(map[i]) / 255.0f;
    }
    levels.push_back(std::move(first));
    while (levels.back().size > 1) {
        const qzTerrainHeightLevel& above = levels.back();
        qzTerrainHeightLevel next;
        next.size = above.size / 2;
        next.heights.resize(static_cast<size_t>(next.size) * static_cast<size_t>(next.size));
        const size_t stride = static_cast<size_t>(above.size);
        for (int32_t row = 0; row < next.size; ++row) {
            for (int32_t column = 0; column < next.size; ++column) {
                const size_t at =
                    2 * static_cast<size_t>(row) * stride + 2 * static_cast<size_t>(column);
                next.heights[static_cast<size_t>(row) * static_cast<size_t>(next.size) +
                             static_cast<size_t>(column)] =
                    0.25f * (above.heights[at] + above.heights[at + 1] +
                             above.heights[at + stride] + above.heights[at + stride + 1]);
            }
        }
        levels.push_back(std::move(next));
    }
    return levels;
}

int32_t TerrainHeightLevel(float cellWidth, int32_t size, float mapGridUnits, int32_t levelCount) {
    if (levelCount <= 0 || size <= 0) {
        return 0;
    }
    const float texels = cellWidth * static_cast<float>(size) / mapGridUnits;
    int32_t level = 0;
    while (level + 1 < levelCount && texels >= std::ldexp(1.0f, level + 1)) {
        ++level;
    }
    return level;
}

float TerrainRingDistance(int32_t a) {
    float distance = 0.0f;
    int32_t left = a;
    for (int32_t ring = 0; left > 0; ++ring) {
        const int32_t cells = 32 / std::max(1, std::min(ring - 1, 16));
        const int32_t taken = std::min(cells, left);
        distance += static_cast<float>(taken) * std::ldexp(1.0f, std::min(ring, 30));
        left -= taken;
    }
    return distance;
}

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

std::vector<uint16_t> TerrainGridIndices() {
    const int32_t n = qzFastTerrain::kGridSize;
    std::vector<uint16_t> indices;
    indices.reserve(static_cast<size_t>(qzFastTerrain::kGridIndices));
    for (int32_t r = 0; r < n - 1; ++r) {
        for (int32_t c = 0; c < n - 1; ++c) {
            const int32_t v = n * r + c;
            for (int32_t index : {v, v + n, v + n + 1, v, v + n + 1, v + 1}) {
                indices.push_back(static_cast<uint16_t>(index));
            }
        }
    }
    return indices;
}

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
        normalMap_.reset(video->LoadTexture(u"Terrain\\TerrainNormals.QZT"));
        selectMap_.reset(video->LoadTexture(u"Terrain\\TerrainSelect.QZT"));
        if (shader_) {
            const struct {
                const char16_t* name;
                qzTexture* texture;
            } maps[] = {{u"Terrain", colourMap_.get()},
                        {u"TerrainNormals", normalMap_.get()},
                        {u"TerrainSelect", selectMap_.get()}};
            for (const auto& map : maps) {
                shader_->SetPointer(shader_->Declare(map.name, kShaderVarObject, false, false),
                                    map.texture);
            }
        }

        const qzVertexElement elements[2] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                             {1, 0, kDeclFloat1, 0, kDeclUsageTexCoord, 0}};
        format_.reset(video->CreateVertexFormat(elements, 2));
        heightMap_ = ReadHeightMap(u"Terrain\\Terrain.DDS", heightMapSize_);
        heightLevels_ = TerrainHeightLevels(heightMap_, heightMapSize_);
        heightStream_.reset(video->CreateVertexBuffer(4, kGridVertices, true, true));
        grid_.reset(video->CreateVertexBuffer(12, kGridVertices, false, true));
        if (grid_) {
            if (void* out = grid_->Lock({0, kGridVertices}, 0)) {
                const std::vector<qzVector3> vertices = TerrainGridVertices();
                std::memcpy(out, vertices.data(), vertices.size() * sizeof(qzVector3));
                grid_->Unlock();
            }
        }
        indices_.reset(video->CreateIndexBuffer(kGridIndices, kGridVertices, false, true));
        if (indices_) {
            if (indices_->Lock({0, kGridIndices}, 0) != nullptr) {
                const std::vector<uint16_t> indices = TerrainGridIndices();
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
    scaleId_ = variables_.Declare(u"TerrainScale", kShaderVarVector, true, true);
    if (worldVariables_ != nullptr) {
        worldId_ = worldVariables_->Declare(u"World", kShaderVarMatrix, false, true);
    }
}

qzFastTerrain::~qzFastTerrain() {
    delete collision_;
}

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
        const float height = FloatOr(u"TerrainHeight", defaultHeight);
        scale_ = {16.0f, 16.0f * height, 16.0f};
        variables_.SetBytes(scaleId_, &scale_, 12);
        const qzVector3 eye = message->camera->GetPosition();
        groundWorld_ = kIdentityMatrix;
        groundWorld_.PreTranslate(TerrainGridOffset(eye.x, eye.z));
        if (worldVariables_ != nullptr) {
            worldVariables_->SetMatrix(worldId_, groundWorld_.m);
        }
        const qzVector3 offset = TerrainGridOffset(eye.x, eye.z);
        if (!heightsWritten_ || !(offset == heightsOffset_)) {
            WriteHeights(offset);
        }
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, grid_.get());
        video->SetStreamSource(1, heightStream_.get());
        video->SetIndexBuffer(indices_.get());
        video->SetShader(shader_.get(), message->pass, override);
        video->DrawIndexed({0, kGridIndices}, {0, kGridVertices}, kPrimitiveTriangles);
        ++groundDraws_;
    }
    if (DrawsIn(waterShader_.get(), *message)) {
        const float level = FloatOr(u"WaterHeight", defaultWaterHeight);
        waterWorld_ = kIdentityMatrix;
        waterWorld_.PreTranslate({0.0f, 16.0f * level, 0.0f});
        if (worldVariables_ != nullptr) {
            worldVariables_->SetMatrix(worldId_, waterWorld_.m);
        }
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, water_.get());
        video->SetStreamSource(1, heightStream_.get());
        video->SetIndexBuffer(nullptr);
        video->SetShader(waterShader_.get(), message->pass, override);
        video->Draw({0, 4}, kPrimitiveTriangleStrip);
        ++waterDraws_;
    }
}

void qzFastTerrain::WriteHeights(const qzVector3& offset) {
    static const std::vector<qzVector3> grid = TerrainGridVertices();
    // The level each grid line reads, from the width of the ring cell beyond it.
    static const std::vector<float> cellWidths = [] {
        std::vector<float> widths(static_cast<size_t>(kGridSize));
        for (int32_t c = 0; c < kGridSize; ++c) {
            const int32_t a = std::abs(c - kCentre);
            widths[static_cast<size_t>(c)] = TerrainRingDistance(a + 1) - TerrainRingDistance(a);
        }
        return widths;
    }();
    const int32_t levelCount = static_cast<int32_t>(heightLevels_.size());
    heights_.resize(grid.size());
    for (size_t v = 0; v < grid.size(); ++v) {
        const float u = (grid[v].x + offset.x) / kMapGridUnits + 0.5f;
        const float w = (grid[v].z + offset.z) / kMapGridUnits + 0.5f;
        if (levelCount == 0) {
            heights_[v] = 0.0f;
            continue;
        }
        const size_t column = v % static_cast<size_t>(kGridSize);
        const size_t row = v / static_cast<size_t>(kGridSize);
        const float cell = std::max(cellWidths[column], cellWidths[row]);
        const qzTerrainHeightLevel& level = heightLevels_[static_cast<size_t>(
            TerrainHeightLevel(cell, heightMapSize_, kMapGridUnits, levelCount))];
        heights_[v] = SampleLevel(level, u, w);
    }
    heightsOffset_ = offset;
    heightsWritten_ = true;
    ++heightWrites_;
    if (heightStream_) {
        if (void* out = heightStream_->Lock({0, kGridVertices}, kLockDiscard)) {
            std::memcpy(out, heights_.data(), heights_.size() * sizeof(float));
            heightStream_->Unlock();
        }
    }
}
