// `qzWiiTerrain`: the second rendering path's coarse landscape, a random 8 x 8 height field that
// draws itself as coloured triangles, and a top-down bake of the level into three targets.
//
// Corner (row k, column j) of the field lies at (750 k - 3000, T[k][j], 750 j - 3000), T being
// the process-wide table of heights (0 to 255) that every construction fills again from the
// run-time's random sequence. Asked with technique override 22 in pass 0 it draws the field, two
// triangles a cell, each cell in a colour of its own from a generator that restarts at 0 on
// every call (so the colours never change). In pass 28 it bakes a view from 512 units above the
// camera, looking straight down with the camera's heading up, into its three 256 x 256 targets:
// it clears them to magenta, has the scene draw what it sees in pass 0 with technique override
// 22 (its own field among it), and shows the first target at the screen's top-left corner.
//
// A world file asks for it with a mark "ENTITY qzWiiTerrain" (world/environment/
// environment_objects.h), which makes one for the level:
//
//     auto* terrain = new qzWiiTerrain(level);
//     level->entityManager->AddEntity(terrain);
//
// The bake gathers what the overhead camera sees into the terrain's own queue before it draws,
// and pushes its first target over the current one, so that the view it was asked from draws on
// into its own target afterwards.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "render/pipeline/render_queue.h"
#include "scene/render_messages.h"

#include <array>
#include <cstdint>
#include <memory>

class qzLevelMLP;
class qzTexture;
class qzVertexFormat;

// The field's heights, refilled by every construction.
using qzWiiTerrainHeights = std::array<std::array<uint8_t, 8>, 8>;
const qzWiiTerrainHeights& WiiTerrainHeights();
// The overhead camera's orientation for a camera turned by `orientation`.
qzQuaternion WiiTerrainBakeOrientation(const qzQuaternion& orientation);

class qzWiiTerrain : public qzEntity {
    QZ_CLASS(qzWiiTerrain, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kFieldTechnique = 22;
    static constexpr int32_t kBakePass = 28;
    static constexpr int32_t kTargetSize = 256;
    static constexpr float kCellSize = 750.0f;
    static constexpr float kOffset = 3000.0f;

    explicit qzWiiTerrain(qzLevelMLP* level);
    ~qzWiiTerrain() override;

    void OnRender(qzRender* message);

    qzTexture* Target(int32_t index) const { return targets_[index].get(); }
    // Triangles drawn by the last field draw, and bakes made.
    int32_t FieldTriangles() const { return fieldTriangles_; }
    int32_t Bakes() const { return bakes_; }

private:
    void DrawField();
    void Bake(const qzRender& message);

    qzLevelMLP* level_ = nullptr;
    std::unique_ptr<qzTexture> targets_[3];
    std::unique_ptr<qzVertexFormat> format_;
    qzRenderQueue queue_;
    int32_t fieldTriangles_ = 0;
    int32_t bakes_ = 0;
};
