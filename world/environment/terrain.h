// The landscape round the camera: a height-mapped ground that reaches to the horizon, and a
// flat water sheet at a fixed height.
//
// `qzFastTerrain` draws one fixed grid of 256 x 256 vertices whose spacing grows in rings away
// from its centre: the first 32 cells out from the centre are 1 unit wide, the next 32 are 2,
// the next 32 are 4, then 16 cells of 8, 10 of 16, 8 of 32, 6 of 64 and 5 of 128
// (`TerrainRingDistance`). The grid lies flat; the effect "qzFastTerrain.QZS" places every
// vertex from the terrain's maps (vertex texture fetch), scaled by "TerrainScale" (16 world
// units a grid unit across, 16 x "TerrainHeight" for the full height, 256 when not set), and
// moved by "World", which follows the camera in steps of 16 grid units: the grid stays centred
// on the camera and far ground is drawn coarse.
//
// The vertex program reads each vertex's height from the colour map's alpha (vertex texture
// fetch), at the mip level that its ring's cells can show, so that far hills keep their shape
// instead of aliasing as the grid steps; the demo's effects do this in World\TerrainVertex.vsh.
// The maps cover 1024 grid units round the world's origin; beyond, their edge goes on (the
// terrain clamps the colour map's addressing). The grid's vertex buffer never changes: per
// frame only "World" and "TerrainScale" do. The water sheet, 200,000 across, lies at 16 x
// "WaterHeight" (256 when not set) with "qzFastTerrain_Water.QZS".
//
// The maps come from the folder "Terrain": "Terrain.DDS" (the colour map), "TerrainNormals.QZT",
// "TerrainSelect.QZT" and four texture layers "Diffuse<n>.QZT" and "Normal<n>.QZT". Which map
// holds what is the effects' business; the demo's effect reads the height from the colour map's
// alpha and the weights of the four layers from the selection map. A map that is missing or
// damaged is what the device gives for it (a console line says which). Nothing checks the
// maps further: the grid and the water are the class's own.
//
// Nothing in the client world makes a terrain: a level that wants one places an object with
// "ENTITY qzFastTerrain" in its world file, and the environment's object factory
// (world/environment/environment_objects.h) makes the terrain for the scene's variables and
// adds it to the level's entity manager:
//
//     auto* terrain = new qzFastTerrain(level->sceneVariables);
//     level->entityManager->AddEntity(terrain);
//
// The placed object may give the level's own values for "TerrainHeight" and "WaterHeight" as
// its properties of those names: they stand in while the engine variables are not set or set
// without a value (the variables, when given a value, win).
//
// The collision geometry is a mesh over empty triangle data: the terrain collides with nothing,
// and what drives on it needs its own collision (the demo's ground is the track's).
//
// Main thread only; every handle is the terrain's own.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzIndexBuffer;
class qzShaderInstance;
class qzTexture;
class qzTriMeshGeometry;
class qzVertexBuffer;
class qzVertexFormat;

// The distance from the grid's centre to grid line `a` (a >= 0), in grid units.
float TerrainRingDistance(int32_t a);
// The grid's 65,536 vertices (x, 0, z) row by row, and its 390,150 indices (two triangles a
// cell).
std::vector<qzVector3> TerrainGridVertices();
std::vector<uint16_t> TerrainGridIndices();
// Where the grid is moved for a camera at (x, z): (16 trunc(x / 256), 0, 16 trunc(z / 256)).
qzVector3 TerrainGridOffset(float cameraX, float cameraZ);

class qzFastTerrain : public qzEntity {
    QZ_CLASS(qzFastTerrain, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kGridSize = 256;
    static constexpr int32_t kGridVertices = kGridSize * kGridSize;
    static constexpr int32_t kGridIndices = (kGridSize - 1) * (kGridSize - 1) * 6;

    explicit qzFastTerrain(qzShaderVarSet* worldVariables);
    ~qzFastTerrain() override;

    void OnRender(qzRender* message);

    // What "TerrainHeight" and "WaterHeight" read while they are not set.
    float defaultHeight = 256.0f;
    float defaultWaterHeight = 16.0f;

    qzShaderInstance* Shader() const { return shader_.get(); }
    qzShaderInstance* WaterShader() const { return waterShader_.get(); }
    qzTriMeshGeometry* Collision() const { return collision_; }
    // The last values handed to the effects: "TerrainScale", and the "World" of the ground and
    // of the water.
    const qzVector3& Scale() const { return scale_; }
    const qzMatrix& GroundWorld() const { return groundWorld_; }
    const qzMatrix& WaterWorld() const { return waterWorld_; }
    // How many draws of the ground and of the water it has made.
    int32_t GroundDraws() const { return groundDraws_; }
    int32_t WaterDraws() const { return waterDraws_; }

private:
    // Whether the shader draws in the message's pass, with its style or the message's.
    static bool DrawsIn(qzShaderInstance* shader, const qzRender& message);

    qzShaderVarSet variables_;  // the terrain's own; its parent is the world's
    qzShaderVarSet* worldVariables_ = nullptr;

    std::unique_ptr<qzVertexBuffer> grid_;
    std::unique_ptr<qzTexture> diffuse_[4];
    std::unique_ptr<qzTexture> normal_[4];
    std::unique_ptr<qzIndexBuffer> indices_;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzShaderInstance> shader_;
    std::unique_ptr<qzTexture> colourMap_;
    std::unique_ptr<qzTexture> normalMap_;
    std::unique_ptr<qzTexture> selectMap_;
    std::unique_ptr<qzShaderInstance> waterShader_;
    std::unique_ptr<qzVertexBuffer> water_;
    qzTriMeshGeometry* collision_ = nullptr;
    int32_t scaleId_ = 0;
    int32_t worldId_ = 0;
    qzVector3 scale_;
    qzMatrix groundWorld_ = kIdentityMatrix;
    qzMatrix waterWorld_ = kIdentityMatrix;
    int32_t groundDraws_ = 0;
    int32_t waterDraws_ = 0;
};
