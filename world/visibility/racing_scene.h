// The racing scene: the scene object of a loaded race world.
//
// It listens to the level's entity manager and sorts every entity by how it will be drawn:
// entities that answer `qzOcclusionData` (the placed objects) are left to the candidate list
// the world fills while loading; entities that answer `qzVisTest` go to the vis-tested list and
// are asked every view; entities that only answer `qzRender` go to the render-only list and
// are drawn every pass without a test. The scene itself answers `qzRender` only (the debug view
// of its nodes), so it is in its own render-only list.
//
// Every view the client world culls goes through `CollectVisibleNearCamera`: the flagged
// visibility node nearest to the camera (height counting four times) names the entities it can
// see, which are asked `qzVisTest`, then every vis-tested entity is asked as well; without a
// node (none loaded, or visibility switched off) the candidate list stands in. The answers go
// into the view's render queue (render/pipeline/render_queue.h). Entities that move keep the
// node nearest to them as their region and, in their `qzVisTest` handler, are visible when the
// camera's node sees that region (`VisTestNodeSeesRegion`).
//
//     scene = new qzRacingScene(level);
//     level->entityManager->AddListener(scene);
//     level->entityManager->AddEntity(scene);
//     scene->AddVisCandidate(placedObject);                   // while loading
//     scene->LoadVis(u"Maps\\Demo.QZV");                      // at the end of loading
//     scene->CollectVisibleNearCamera(&camera, 1, 31, 0, &queue);  // every view
//
// The scene owns its visibility nodes; their file is vis_file.h's. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_listener.h"
#include "foundation/math/box.h"
#include "foundation/math/vector3.h"
#include "scene/render_messages.h"
#include "world/visibility/vis_set.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class qzCamera;
class qzCarNet;
class qzLevelMLP;
class qzInputStream;
class qzOcclusionWorld;
class qzRacingScene;
class qzRenderQueue;

// What a ray from a point met first in the level's static world.
struct qzVisRayHit {
    qzVector3 point;
    qzVector3 normal;
    float distance = 0.0f;
};
// The level's view ray (the effects of the level runtime own it); installed at start-up.
using qzVisRayCaster = bool (*)(qzLevelMLP* level, const qzVector3& origin,
                                const qzVector3& direction, float length, qzVisRayHit& hit);
void SetVisRayCaster(qzVisRayCaster caster);

// A named place of the world file where the node generation adds nodes ("VIS..." names).
struct qzVisMarker {
    qzSharedString name;
    qzVector3 position;
};

// The scene the visibility commands act on is the one that registered them last; a scene that
// goes leaves them acting on nothing (vis_commands.cpp).
void ForgetVisCommandsScene(const qzRacingScene* scene);
// Whether VISSAVE writes to the path: inside the write folder (no ".." part, not absolute).
bool IsVisSavePathAllowed(const qzSharedString& path);

// The squared distance under which VISMERGE pools two nodes' records, for the reach the
// merge is given and the nodes' radii: (max(reach, radii) x 2.1)^2.
float VisMergeLimit(float reach, float radiusA, float radiusB);

class qzSceneGraph : public qzEntityListener {
public:
    ~qzSceneGraph() override;

    void Reset() override {}
    virtual void RegisterCommands() = 0;
    virtual void LoadVis(const qzSharedString& path) {}
    virtual void AddVisCandidate(qzEntity* entity) = 0;
    virtual void RemoveVisCandidate(qzEntity* entity) = 0;
    // The visibility pass of one view over a list (the render lists emptied first, and the
    // visible list too when collected).
    virtual int32_t CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                   qzRenderQueue* queue, const std::vector<qzEntity*>& list,
                                   bool collectVisible) = 0;
    virtual int32_t CollectVisibleInRegion(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                           int32_t callerWord, qzRenderQueue* queue,
                                           qzVisNode* node) = 0;
    virtual int32_t CollectVisibleNearCamera(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                             int32_t callerWord, qzRenderQueue* queue) = 0;
    // The pass over a list that marks what it finds: an entity that reports visible with the
    // test's word still set gets marks[i] = markValue (i its place in the list) when markFlag
    // is set. Marks past the end of `marks` are not written.
    virtual int32_t CollectVisibleFiltered(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                           qzRenderQueue* queue, const std::vector<qzEntity*>& list,
                                           std::span<int32_t> marks, int32_t markValue,
                                           int32_t word, bool markFlag, bool collectVisible) = 0;

    std::vector<qzEntity*> renderOnly;
};

class qzRacingScene : public qzEntity, public qzSceneGraph {
    QZ_CLASS(qzRacingScene, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    explicit qzRacingScene(qzLevelMLP* owner);
    ~qzRacingScene() override;

    void OnEntityAdded(qzEntity* entity) override;
    void OnEntityRemoved(qzEntity* entity) override;
    void OnEntityDestroyed(qzEntity* entity) override;

    // With the debug flag set (DEBUG 1), adds the visibility tools' commands to the owner.
    void RegisterCommands() override;
    void LoadVis(const qzSharedString& path) override;  // vis_file.cpp
    // The same from a stream open on the file (the path names it in messages).
    void ReadVis(qzInputStream& in, const qzSharedString& path);
    void AddVisCandidate(qzEntity* entity) override { candidates.push_back(entity); }
    void RemoveVisCandidate(qzEntity* entity) override;
    int32_t CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                           qzRenderQueue* queue, const std::vector<qzEntity*>& list,
                           bool collectVisible) override;
    int32_t CollectVisibleInRegion(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                   int32_t callerWord, qzRenderQueue* queue,
                                   qzVisNode* node) override;
    int32_t CollectVisibleNearCamera(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                     int32_t callerWord, qzRenderQueue* queue) override;
    int32_t CollectVisibleFiltered(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                   qzRenderQueue* queue, const std::vector<qzEntity*>& list,
                                   std::span<int32_t> marks, int32_t markValue, int32_t word,
                                   bool markFlag, bool collectVisible) override;

    // Asks every entity of the list (of the scene's own manager) and files the answers.
    void PostVisTest(qzCamera* camera, int32_t firstPass, int32_t passCount, int32_t callerWord,
                     qzRenderQueue* queue, const std::vector<qzEntity*>& list, bool collectVisible);

    // PostVisTest for entities of any manager, with the test's word set before every dispatch
    // and the marks of CollectVisibleFiltered.
    void PostVisTestMarked(qzCamera* camera, int32_t firstPass, int32_t passCount,
                           int32_t callerWord, qzRenderQueue* queue,
                           const std::vector<qzEntity*>& list, std::span<int32_t> marks,
                           int32_t markValue, int32_t word, bool markFlag, bool collectVisible);

    // The nearest node by d.x^2 + (4 d.y)^2 + d.z^2, under 1e10, the earlier of equals; null
    // when none qualifies.
    qzVisNode* FindNearestVisNode(const qzVector3& position, bool flaggedOnly) const;

    // Writes the little-endian file and its big-endian copy (path + "Wii"); false, with a
    // console line, when a file could not be written (vis_file.cpp).
    bool SaveVis(const qzSharedString& path) const;

    // The grouped listing of what each node sees (file "NodesOutPutBinary"): ids seen from
    // many nodes are gathered in blocks of three, and each node lists the blocks it sees whole
    // in place of their ids (vis_file.cpp). False, with a console line, when it could not be
    // written.
    bool WriteGroupedNodes(const qzSharedString& path = u"NodesOutPutBinary") const;

    void SetVisEnabled(uint8_t value) { visEnabled = value; }
    void OnRender(qzRender* request);

    // Node generation, split, merge and the batch computation (vis_generate.cpp).
    // A node is refused when the nearest node lies within `radius`, or, with the ground check,
    // when nothing lies within 100 below it.
    bool AddVisNode(const qzVector3& position, float radius, bool groundCheck, uint8_t flag);
    void ClearVisNodes();
    void NumberVisNodes();
    void GenerateRoadNodes(float spacing);
    void GenerateGridNodes(float cellSize);
    void AddCameraNode();
    void SplitVisNodes(float spacing);
    int32_t SplitVisNode(qzVisNode* node, float spacing);
    void MergeVisNodes(float reach);
    static void MergeVisSets(const qzVisSet& source, qzVisSet& destination);
    // Computes every flagged node from the compile position on, drawing its progress and
    // saving "Maps\TempVis.QZV" after every 50th node.
    void CompileVis(bool collect);
    // The level's view ray; false (nothing met) without a caster or a level.
    bool CastViewRay(const qzVector3& origin, const qzVector3& direction, float length,
                     qzVisRayHit& hit) const;

    qzLevelMLP* Owner() const { return owner_; }
    qzCarNet* TrafficNetwork() const;

    int32_t baseEntityId = 0;
    std::vector<std::unique_ptr<qzVisNode>> visNodes;  // node i has index i
    std::vector<qzEntity*> visTested;
    std::vector<qzEntity*> candidates;
    uint8_t showVisNodes = 0;
    uint8_t visEnabled = 1;
    int32_t splitRangeStart = 0;
    int32_t splitRangeEnd = 0;
    int32_t compilePosition = 0;
    std::vector<qzVisNode*> nodeStack;  // the node of the running collection
    // The drawn world the computation draws with, and what the generation reads of the world
    // file; set by the client world (null for a world without a device).
    qzOcclusionWorld* world = nullptr;
    qzBox worldBounds;
    std::vector<qzVisMarker> markers;

private:
    qzLevelMLP* owner_;
};

// The node of the collection that asked (null when it has none).
qzVisNode* VisTestLastNode(const qzVisTest& test);
// True without a node; else whether the node's record for the caller word sees the region.
bool VisTestNodeSeesRegion(const qzVisTest& test, const qzVisNode* node, const qzVisNode* region);

// The grouping behind WriteGroupedNodes, from each node's entity ids in record order: per node
// the ids left after its whole blocks are taken out, and the indices of those blocks.
struct qzGroupedNodes {
    std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> nodes;
    std::vector<std::vector<int32_t>> blocks;
};
qzGroupedNodes GroupNodeEntities(const std::vector<std::vector<int32_t>>& seenByNode);
