// The world renderer: draws the static world of a loaded level, material by material.
//
// The client world (world/load/client_world.h) fills its tables from the world file: render
// meshes (vertex and index buffers, a plain and an instanced vertex format), materials (a plain
// and an instanced shader instance each), mesh groups and the placed objects. During a view's
// visibility pass the visible placed objects put their mesh parts into the per-material buckets
// of the queue's material table (render/pipeline/material_table.h); for each pass the renderer
// then draws the buckets in material order:
//
//     render->ResetMaterialTable();          // visibility hooks, around the scene's pass
//     render->BeginCollect();
//     ...
//     render->PrepareInstances(queue);       // RenderScene, for every pass
//     render->RenderQueue(message, queue);
//     render->ReleaseInstances(queue);
//
// With hardware instancing every placement of one mesh part is drawn with one call: the world
// matrices of the part's items are written into one of four instance streams (rings of 65,536
// matrices of 64 bytes) and the instanced material reads them per instance from stream slots
// after the mesh's own streams. Each stream serves one material table at a time; a table that
// finds none free, and the items past the 65,536 one region can hold, are drawn one by one.
// Parts whose first object has the custom render flag (water, mirrors, track arrows) are always
// drawn one by one so that their hooks run. With "AlphaSorting" set, the queue's alpha list
// (nearest first, as the material table keeps it) is drawn from its far end to its near end,
// object by object, without instancing, so that blended surfaces cover what lies behind them.
//
// The renderer publishes "AlphaNear", "InvAlphaRange" (0 while the range is 0), "CamDir" and
// "Timer" in the scene variable set. While DEBUG is set the equals and minus keys move the fade
// distance of every placed object without "VIS".
//
// The renderer owns the render meshes, the materials (their instances and textures), the mesh
// groups and the instance streams; the placed objects belong to the entity manager. The tables
// are filled once while loading and never resized afterwards (placed objects point into the
// mesh groups). Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "render/pipeline/render_queue.h"
#include "scene/frame_messages.h"
#include "world/objects/world_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzCamera;
class qzIndexBuffer;
class qzShaderInstance;
class qzShaderVarSet;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;
class qzVideo;

struct qzRenderMesh {
    qzRenderMesh();
    ~qzRenderMesh();
    qzRenderMesh(qzRenderMesh&&) noexcept;
    qzRenderMesh& operator=(qzRenderMesh&&) noexcept;

    std::unique_ptr<qzVertexFormat> vertexFormat;
    std::unique_ptr<qzVertexFormat> instancedFormat;  // plus the four matrix rows of stream N
    std::vector<std::unique_ptr<qzVertexBuffer>> vertexBuffers;  // stream i at slot i
    std::unique_ptr<qzIndexBuffer> indexBuffer;
    int32_t vertexCount = 0;
};

// One material of the world: what the world file names and the two instances made from it.
// (The world file's own record of a material is world_file.h's `qzWorldMaterial`.)
struct qzWorldRenderMaterial {
    qzWorldRenderMaterial();
    ~qzWorldRenderMaterial();
    qzWorldRenderMaterial(qzWorldRenderMaterial&&) noexcept;
    qzWorldRenderMaterial& operator=(qzWorldRenderMaterial&&) noexcept;

    struct Property {
        qzSharedString name;
        int32_t type = 0;
    };
    qzSharedString name;
    std::vector<Property> properties;
    std::vector<qzSharedString> textureNames;
    std::vector<qzTexture*> textures;  // released with the material
    std::unique_ptr<qzShaderInstance> plain;
    std::unique_ptr<qzShaderInstance> instanced;  // made with "INSTANCED" = "1"
};

class qzWorldRender : public qzEntity {
    QZ_CLASS(qzWorldRender, qzEntity, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    static constexpr int32_t kInstanceStreamCount = 4;
    static constexpr int32_t kInstanceCapacity = 65536;
    static constexpr int32_t kInstanceBytes = 64;
    static constexpr int32_t kTriangleList = 4;

    // The scene variables receive the four values; the device may be null (nothing is drawn).
    qzWorldRender(qzVideo* video, qzShaderVarSet* sceneVariables);
    ~qzWorldRender() override;

    void OnUserInput(float* elapsed);
    void OnUpdate(float* elapsed);

    // The current material table: no items, no alpha entries; buckets stay.
    void ResetMaterialTable();
    // Publishes the world's materials into the current table when it has no buckets yet.
    void BeginCollect();
    void BeginFrame(const qzCamera& camera);
    void PrepareInstances(qzRenderQueue& queue);
    void RenderQueue(qzRender& message, qzRenderQueue& queue);
    void RenderItem(qzWorldObject* object, const qzMeshGroupPart& part, qzRender& message);
    void ReleaseInstances(qzRenderQueue& queue);

    // Bucket i gets material i's two instances; the table is sized to the materials.
    void PublishMaterials(qzMaterialTable& table) const;

    bool Instancing() const { return !streams_.empty(); }
    // Switches instanced drawing off (the streams stay), for comparisons and benchmarks.
    void SetInstancingEnabled(bool enabled) { instancingEnabled_ = enabled; }

    // The fade distance of every placed object without "VIS".
    void SetAlphaNear(float value);
    float AlphaNear() const { return alphaNear_; }

    std::vector<qzRenderMesh> renderMeshes;
    std::vector<qzWorldRenderMaterial> materials;
    std::vector<qzMeshGroup> meshGroups;
    std::vector<qzWorldObject*> placedObjects;  // not owned
    float timer = 0.0f;
    qzVector3 cameraPosition;
    qzVector3 cameraDirection;

    // Draws of the last frames, for the benchmarks and the tests: calls made by this renderer.
    uint32_t drawCalls = 0;
    uint32_t instancedDrawCalls = 0;

private:
    struct InstanceStream {
        std::unique_ptr<qzVertexBuffer> buffer;
        int32_t writePosition = 0;
        int32_t regionStart = 0;
        int32_t regionCount = 0;  // matrices written for the region, at most the capacity
    };
    // Draws one part of a bucket (its items) with instancing when `stream` has its matrices.
    void DrawPart(const qzMaterialBucket& bucket, const qzMeshGroupPart& part,
                  const std::vector<qzMaterialItem>& items, qzRender& message,
                  InstanceStream* stream, int32_t firstInstance);
    // The pass mask of an instance for the message's technique.
    static uint32_t PassMask(qzShaderInstance* instance, const qzRender& message);

    qzVideo* video_;
    qzShaderVarSet* sceneVariables_;
    std::vector<std::unique_ptr<InstanceStream>> streams_;
    std::vector<InstanceStream*> freeStreams_;
    bool instancingEnabled_ = true;
    int32_t alphaNearId_ = 0;
    int32_t invAlphaRangeId_ = 0;
    int32_t camDirId_ = 0;
    int32_t timerId_ = 0;
    int32_t worldId_ = 0;
    int32_t previousWorldId_ = 0;
    float alphaNear_ = 10000.0f;
    float alphaRange_ = 5000.0f;
};
