// What the environment's off-screen views ask of the scene that draws them.
//
// Water and reflecting planes render the scene again from a mirrored camera. They live below
// the client world (world/load/client_world.h), which gathers and draws the scene, so they reach
// it through this interface: the client world implements it and publishes itself as the
// environment scene while it exists.
//
//     if (qzEnvironmentScene* scene = EnvironmentScene()) {
//         scene->CollectVisibleInRegion(&mirrored, 1, 31, ownId, &queue);
//         scene->RenderScene(message, queue);
//     }
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class qzCamera;
class qzEntity;
class qzMaterialTable;
class qzRenderQueue;
struct qzRender;

class qzEnvironmentScene {
public:
    virtual ~qzEnvironmentScene() = default;
    // The entities of `list` that `camera` sees into `queue` (their parts into its table).
    virtual void CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                qzRenderQueue* queue, std::vector<qzEntity*>* list,
                                bool collectVisible) = 0;
    // Everything `camera` sees into `queue`, culled with the visibility of `callerWord`.
    virtual void CollectVisibleInRegion(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                        int32_t callerWord, qzRenderQueue* queue) = 0;
    // Sizes a queue's material table to the world's materials.
    virtual void PublishMaterials(qzMaterialTable* table) = 0;
    // One pass of a queue: the world's parts by material, then the queued entities.
    virtual void RenderScene(qzRender& message, qzRenderQueue& queue) = 0;
};

// The scene drawing now, or null.
qzEnvironmentScene* EnvironmentScene();
void SetEnvironmentScene(qzEnvironmentScene* scene);
