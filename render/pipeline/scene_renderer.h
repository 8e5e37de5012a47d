// The scene as the renderers below the world see it.
//
// The lighting renderers live in render/, below the world that loads and culls the level, yet
// every pass they fill is drawn by the world: its material buckets first, then the entities the
// view's visibility pass queued. The world implements this interface and hands it to the
// renderers it creates, so render/ never includes world/:
//
//     qzRender pass;                      // camera, pass, mask, technique override
//     scene->RenderScene(pass, scene->SceneQueue());
//
// The queue is the one the world's own visibility pass filled for the frame being drawn.
// Main thread only.
#pragma once

#include "render/pipeline/render_queue.h"
#include "scene/render_messages.h"

#include <vector>

class qzCamera;
class qzEntity;
class qzMaterialTable;
class qzSceneGraph;

class qzSceneRenderer {
public:
    virtual ~qzSceneRenderer() = default;
    // Draws one pass of a collected queue: the static world's buckets, then the queued entities.
    virtual void RenderScene(qzRender& message, qzRenderQueue& queue) = 0;
    // The queue the scene's own view collects into every frame.
    virtual qzRenderQueue& SceneQueue() = 0;
    // Off-screen views (a light's shadow camera) collect into queues of their own: what the
    // camera sees near it, or every candidate it sees (the visible ones listed when asked).
    virtual void CollectVisibleInRegion(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                        int32_t callerWord, qzRenderQueue* queue) = 0;
    virtual void CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                qzRenderQueue* queue, std::vector<qzEntity*>* list,
                                bool collectVisible) = 0;
    // Fills a queue's material table with the scene's materials.
    virtual void PublishMaterials(qzMaterialTable* table) = 0;
    // Every entity the scene may draw (what a shadow bake collects from); null without a list.
    virtual std::vector<qzEntity*>* SceneCandidates() { return nullptr; }
    // The scene graph that visibility tests carry (`qzVisTest::scene`); null without one.
    virtual qzSceneGraph* VisibilityScene() { return nullptr; }
};
