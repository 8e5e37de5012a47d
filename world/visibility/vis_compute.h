// Visibility computation: what the GPU can see from a point, written into a `qzVisSet`.
//
// A view draws the static world of the candidates into a depth buffer ("Occlusion_DepthFill"),
// then draws every item that might be seen as an occlusion query against it: the placed
// objects the view collected (with their own meshes and "Occlusion_Test"), the entities that
// draw themselves for the test (`qzVisRender`), the boxes of the scene's visibility nodes and,
// for the normal view, the boxes of the traffic network's road nodes. An item whose query
// counts more than 40 pixels is recorded; a node is six such views, one per cube face.
//
//     qzOcclusionPass* pass = BeginOcclusionPass(scene);      // once, around any number of views
//     node->ComputeHere(true, scene->candidates);
//     EndOcclusionPass();
//
// The views are drawn 100 pixels high into a 1024 x 1024 target of the device's pool, so that
// an item's pixel count means the same whatever the screen.
//
// Decisions:
// - The racing scene sits below the world loader, so the drawn world reaches it through
//   `qzOcclusionWorld`, which the client world implements (collecting a view, drawing its
//   static world and drawing one object for a query).
// - The query results are polled without waiting on the GPU, but the wait for all of them is
//   bounded (`kVisQueryTimeoutSeconds`): a driver that never answers would otherwise hold the
//   program for ever. What did not report in time is logged and dropped; the records made so
//   far stay.
// - A query's result is read after the view's last query (`WaitForVisQueries`), not polled
//   after each one: on the GL layer a poll of an uncounted query flushes the pipeline, and a
//   flush per item made a view of the benchmark city a thousand round trips. What a view
//   records is then put in the order its queries were issued, as polling each at once gave.
// - A visibility-node or road-node box whose picture cannot pass more than 40 pixels (the
//   rectangle around its projected corners, each pixel counted twice for the front and the
//   back) is not queried: its query could not record it. Far nodes are most of a large
//   level's boxes. Placed objects are always queried, since a mesh may cover a pixel many
//   times.
// - Visibility-node and road-node boxes are drawn from memory with the device's debug
//   triangles, which test depth and write none, in place of a unit box model. A placed object
//   whose materials have no "Occlusion_Test" technique is queried by its world box the same
//   way, so that it can never be left out of the records for want of a technique.
// - There are no water effects in this program yet: the reflection step of a node (a view
//   mirrored by each water effect) has nothing to run over, and `qzOcclusionClient` is only
//   the default provider.
// Main thread only.
#pragma once

#include "foundation/math/box.h"
#include "video/occlusion_query.h"
#include "world/visibility/vis_set.h"

#include <cstdint>
#include <vector>

class qzCamera;
class qzEntity;
class qzMaterialTable;
class qzRacingScene;
class qzRenderQueue;
class qzTexture;
class qzVideo;
class qzWorldObject;
struct qzRender;

inline constexpr int32_t kVisPixelThreshold = 40;  // a query must count more than this
inline constexpr int32_t kOcclusionTargetSize = 1024;
inline constexpr float kVisQueryTimeoutSeconds = 10.0f;

// The drawn world as the computation uses it.
class qzOcclusionWorld {
public:
    virtual ~qzOcclusionWorld() = default;
    virtual qzVideo* Video() const = 0;
    virtual void PublishMaterials(qzMaterialTable* table) = 0;
    // The visibility pass of one view over the list into the queue.
    virtual void CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                qzRenderQueue* queue, std::vector<qzEntity*>* list,
                                bool collectVisible) = 0;
    virtual void RenderScene(qzRender& message, qzRenderQueue& queue) = 0;
    // Draws every part of the object in pass 0 with the technique; false when none of its
    // materials has that technique (nothing drawn).
    virtual bool DrawOcclusionObject(qzWorldObject* object, uint32_t technique) = 0;
};

// A view provider: the default one changes nothing.
class qzOcclusionClient {
public:
    virtual ~qzOcclusionClient() = default;
    virtual void PrepareReflectedCamera(qzCamera& camera) { (void)camera; }
    // False: the queries use "Occlusion_Test".
    virtual bool GetOcclusionTechnique(uint32_t& technique) {
        (void)technique;
        return false;
    }
    virtual void RenderOcclusionStage(qzCamera& camera, int32_t stage, qzRenderQueue& queue) {
        (void)camera, (void)stage, (void)queue;
    }
};

class qzVisQuery : public qzOcclusionQuery {
public:
    enum Kind : int32_t { kEntity = 1, kVisNode = 2, kRoadNode = 3 };

    qzVisQuery(void* item, Kind kind, qzVisSet* set, int32_t recordIndex,
               std::vector<qzVisQuery*>* pending)
        : item(item), kind(kind), set(set), recordIndex(recordIndex), pending(pending) {}

    // Records the item when more than 40 pixels passed, then releases the query from its
    // device, leaves the pending list and deletes itself.
    void OnPixelCount(uint32_t pixels) override;
    // Records the item for the count without releasing anything.
    void Record(int32_t pixels) const;

    void* item;
    Kind kind;
    qzVisSet* set;
    int32_t recordIndex;
    std::vector<qzVisQuery*>* pending;
};

// Polls the device (flushing) until the pending list is empty, sleeping a millisecond between
// polls. After `timeoutSeconds` the queries still pending are logged, released and deleted;
// false then.
bool WaitForVisQueries(qzVideo* video, std::vector<qzVisQuery*>& pending,
                       float timeoutSeconds = kVisQueryTimeoutSeconds);

// Whether the box, drawn as a query in the camera's view (its viewport), may count more than
// `kVisPixelThreshold` pixels: false only when the rectangle around its projected corners is
// too small (or off the view); true whenever a corner is nearer than the near plane.
bool VisBoxMayPassThreshold(const qzCamera& camera, const qzBox& box);

// Since the program started (the tools' reports): seconds spent in WaitForVisQueries, queries
// issued, and node and road node boxes left out as too small to count.
double TotalVisQueryWaitSeconds();
int64_t TotalVisQueries();
int64_t TotalVisBoxesLeftOut();

// The process-wide state of an open pass.
struct qzOcclusionPass {
    qzRacingScene* scene = nullptr;
    qzOcclusionWorld* world = nullptr;
    qzVideo* video = nullptr;
    uint32_t depthFillKey = 0;
    uint32_t testKey = 0;
    qzTexture* target = nullptr;
    qzTexture* depth = nullptr;
    std::vector<qzVisQuery*> pending;
    std::vector<void*> issued;  // the items of the view's queries, in the order issued
    double waitSeconds = 0.0;   // spent waiting for query results since the pass opened
    int32_t timeouts = 0;       // views whose wait ran out
};

// Opens the pass on the scene's world; null (with a console line) when the scene has no drawn
// world or no device.
qzOcclusionPass* BeginOcclusionPass(qzRacingScene* scene);
// Closes the open pass (nothing without one).
void EndOcclusionPass();
qzOcclusionPass* CurrentOcclusionPass();
// The queue every view of the computation collects into.
qzRenderQueue& OcclusionQueue();
