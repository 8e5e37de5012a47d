/*
 * Works out what can be seen from a point by drawing the world's depth into an off-screen target
 * and then counting, with occlusion queries, the pixels of each item that pass the depth test.
 * BeginOcclusionPass opens the one pass, and ComputeCube or ComputeForRef then finds a record and
 * draws its views through RenderOcclusionView, which does nothing without an open pass.
 * IssueOcclusionQueries tests the items of a view and waits for the counts, which arrive in
 * OnPixelCount and are written into the qzVisSet. EndOcclusionPass waits for what is still pending
 * and gives the targets back. The pass, its render queue and the totals are shared by the whole
 * program, so two computations cannot run side by side.
 */
#include "world/visibility/vis_compute.h"

#include "app/engine_interfaces.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/timer.h"
#include "render/pipeline/render_queue.h"
#include "scene/level.h"
#include "scene/render_messages.h"
#include "video/camera.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"
#include "world/objects/world_object.h"
#include "world/roads/car_net.h"
#include "world/visibility/racing_scene.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kViewHeight = 100;

qzOcclusionPass g_pass;
// g_pass means something only while this is set, and other code gets at it through
// CurrentOcclusionPass, which returns null otherwise.
bool g_passOpen = false;
// These three totals run on from pass to pass; BeginOcclusionPass does not reset them.
double g_totalWaitSeconds = 0.0;
int64_t g_totalQueries = 0;
int64_t g_totalBoxesLeftOut = 0;

template <typename T>
bool Contains(const std::vector<T*>& list, const void* item) {
    return std::find(list.begin(), list.end(), static_cast<const T*>(item)) != list.end();
}

// The pointer goes into the records vector and dies when that vector grows. Queries therefore keep
// the index and look the record up again when their result arrives.
qzVisRecord* RecordAtIndex(qzVisSet* set, int32_t index) {
    if (set == nullptr || index < 0 || static_cast<size_t>(index) >= set->records.size()) {
        return nullptr;
    }
    return &set->records[static_cast<size_t>(index)];
}

// The twelve triangles of a box, drawn with the device's debug triangles (depth tested, no
// depth written) inside the query.
void DrawQueryBox(qzVideo* video, const qzBox& box) {
    static constexpr uint32_t kIndices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                              3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    const qzVector3 lo = box.Min();
    const qzVector3 hi = box.Max();
    // Corners 0 to 3 go round the low-z face and 4 to 7 round the high-z face in the same order,
    // so corner i + 4 faces corner i. kIndices relies on this numbering.
    const qzVector3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                                  {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                                  {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    video->DrawIndexedUserPrimitives(kIndices, {0, 36}, corners, {0, 8},
                                     qzColour{1.0f, 1.0f, 1.0f, 1.0f}, kPrimitiveTriangles);
}

// Creates, registers and begins a query for one item.
qzVisQuery* StartQuery(qzOcclusionPass& pass, void* item, qzVisQuery::Kind kind, qzVisSet* set,
                       int32_t recordIndex) {
    // The query keeps the address of the pass's pending list, so that it can take itself off when
    // its count comes. It owns itself from then on: OnPixelCount or the timeout in
    // WaitForVisQueries deletes it.
    auto* query = new qzVisQuery(item, kind, set, recordIndex, &pass.pending);
    pass.video->CreateOcclusionQuery(query);
    pass.pending.push_back(query);
    query->Begin();
    // The place in this list becomes the item's rank in OrderAsIssued.
    pass.issued.push_back(item);
    ++g_totalQueries;
    return query;
}

// Puts what a view appended to a list (from `first` on) in the order its queries were issued,
// whatever order the results came in, so that the records and the saved file are the same on
// every run.
template <typename T>
void OrderAsIssued(std::vector<T*>& list, size_t first, const std::vector<void*>& issued) {
    if (list.size() <= first + 1) {
        return;
    }
    std::unordered_map<const void*, size_t> rank;
    for (size_t i = 0; i < issued.size(); ++i) {
        // An item issued twice keeps its first rank, since emplace does not replace an existing
        // entry.
        rank.emplace(issued[i], i);
    }
    auto rankOf = [&rank](const T* item) {
        const auto found = rank.find(item);
        return found != rank.end() ? found->second : rank.size();
    };
    // With A, B, C issued and results arriving as C, A, the new tail becomes A, C. Entries before
    // `first` come from earlier views and stay where they are.
    std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(first), list.end(),
                     [&rankOf](const T* a, const T* b) { return rankOf(a) < rankOf(b); });
}

// The query's drawing is done. Its result is read with the view's others in
// WaitForVisQueries: on this device a poll of a query not yet counted flushes the whole
// pipeline, so a poll after every query made each item a round trip of its own.
void FinishQuery(qzVisQuery* query) {
    query->End();
}

// A node's or road node's query box, unless it cannot pass more than the threshold's pixels
// in the view (then nothing is drawn and the box is not recorded, as its query would not be).
void QueryBox(qzOcclusionPass& pass, const qzCamera& camera, const qzBox& box, void* item,
              qzVisQuery::Kind kind, qzVisSet* set, int32_t recordIndex) {
    if (!VisBoxMayPassThreshold(camera, box)) {
        ++g_totalBoxesLeftOut;
        return;
    }
    qzVisQuery* query = StartQuery(pass, item, kind, set, recordIndex);
    DrawQueryBox(pass.video, box);
    FinishQuery(query);
}

// The orientation of a camera looking along `forward` with `up` above.
qzQuaternion LookOrientation(const qzVector3& forward, const qzVector3& up) {
    // The camera looks along its local -Z: local Z is the backward direction.
    const qzVector3 back = forward * -1.0f;
    // This is up x back. For forward (0, 0, -1) and up (0, 1, 0), back is (0, 0, 1) and right
    // comes out as (1, 0, 0). Nothing is normalised here, so both inputs must be unit vectors at
    // right angles.
    const qzVector3 right{up.y * back.z - up.z * back.y, up.z * back.x - up.x * back.z,
                          up.x * back.y - up.y * back.x};
    qzMatrix m = kIdentityMatrix;
    const qzVector3 columns[3] = {right, up, back};
    for (int c = 0; c < 3; ++c) {
        m.m[0 * 4 + c] = columns[c].x;
        m.m[1 * 4 + c] = columns[c].y;
        m.m[2 * 4 + c] = columns[c].z;
    }
    return QuaternionFromMatrix3(m);
}

}  // namespace

void qzVisQuery::Record(int32_t pixels) const {
    // A count equal to the threshold is still not visible; the item needs at least one pixel more.
    if (pixels <= kVisPixelThreshold || set == nullptr) {
        return;
    }
    switch (kind) {
        case kEntity:
            // The duplicate test is repeated here although items are filtered before their
            // queries: an entity can be issued twice in one view, once from the visible list and
            // once as a qzVisRender handler, before either count is in.
            if (qzVisRecord* record = RecordAtIndex(set, recordIndex);
                record != nullptr && !Contains(record->entities, item)) {
                record->entities.push_back(static_cast<qzEntity*>(item));
            }
            break;
        case kVisNode:
            if (qzVisRecord* record = RecordAtIndex(set, recordIndex);
                record != nullptr && !Contains(record->nodes, item)) {
                record->nodes.push_back(static_cast<qzVisNode*>(item));
            }
            break;
        case kRoadNode:
            // Road nodes belong to the set as a whole, so the record index plays no part here.
            if (!Contains(set->trafficNodes, item)) {
                set->trafficNodes.push_back(static_cast<qzRoadNode*>(item));
            }
            break;
    }
}

// Ends the query's life: the count is recorded, the device lets go, the pending list drops it,
// then it deletes itself. The caller must not touch the query afterwards, and a loop over the
// pending list cannot call this while iterating, because the erase moves the entries.
void qzVisQuery::OnPixelCount(uint32_t pixels) {
    Record(static_cast<int32_t>(pixels));
    if (device != nullptr) {
        device->ReleaseOcclusionQuery(this);
    }
    if (pending != nullptr) {
        pending->erase(std::remove(pending->begin(), pending->end(), this), pending->end());
    }
    delete this;
}

bool VisBoxMayPassThreshold(const qzCamera& camera, const qzBox& box) {
    const qzMatrix viewProj = MatrixMultiply(camera.view, camera.projection);
    const float* m = viewProj.m;
    const float width = static_cast<float>(camera.viewport.right - camera.viewport.left);
    const float height = static_cast<float>(camera.viewport.bottom - camera.viewport.top);
    // The rectangle starts inside out (left edge at the full width, right edge at 0). A box wholly
    // off to the right then ends with both edges clamped to the width, which the test after the
    // loop reads as empty.
    float x0 = width;
    float x1 = 0.0f;
    float y0 = height;
    float y1 = 0.0f;
    for (const qzVector3& p : BoxCorners(box)) {
        const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
        // Written as a negated comparison so that a w that is not a number also counts as "may
        // pass".
        if (!(w >= camera.nearPlane)) {
            return true;  // clipped at the near plane: the corners no longer bound the picture
        }
        const float x = (m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w;
        const float y = (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w;
        const float sx = (x * 0.5f + 0.5f) * width;
        // Clip space y points up while pixel rows count down, hence the subtraction.
        const float sy = (0.5f - y * 0.5f) * height;
        x0 = std::min(x0, sx);
        x1 = std::max(x1, sx);
        y0 = std::min(y0, sy);
        y1 = std::max(y1, sy);
    }
    x0 = std::max(x0, 0.0f);
    y0 = std::max(y0, 0.0f);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x1 <= x0 || y1 <= y0) {
        return false;  // off the view
    }
    // Pixel centres inside the rectangle, a pixel of margin each way for rounding, and each
    // counted twice (a closed box's front and back).
    const float columns = std::floor(x1 - x0) + 2.0f;
    const float rows = std::floor(y1 - y0) + 2.0f;
    // An upper bound, so a box is left out only when it could not pass. A rectangle of 10.4 by 3.2
    // pixels gives 12 columns and 5 rows, and 2 x 12 x 5 = 120 is compared with the threshold.
    return 2.0f * columns * rows > static_cast<float>(kVisPixelThreshold);
}

double TotalVisQueryWaitSeconds() {
    return g_totalWaitSeconds;
}

int64_t TotalVisQueries() {
    return g_totalQueries;
}

int64_t TotalVisBoxesLeftOut() {
    return g_totalBoxesLeftOut;
}

// Polling delivers the counts, and each delivered query removes itself from `pending`, so an empty
// list means that everything has been recorded. Returns false when the time ran out or, with
// queries left, when there is no video to poll.
bool WaitForVisQueries(qzVideo* video, std::vector<qzVisQuery*>& pending, float timeoutSeconds) {
    qzTimer timer;
    timer.Start();
    double waited = 0.0;
    while (!pending.empty()) {
        if (video != nullptr) {
            video->PollOcclusionQueries(true);
        }
        waited += timer.Lap();
        // Tested before the timeout, so that results brought in by the last poll still count as
        // success.
        if (pending.empty()) {
            break;
        }
        if (waited >= timeoutSeconds || video == nullptr) {
            ConsolePrintf(&g_Console,
                          "Visibility: %d query results did not come within %.1f seconds; those "
                          "items are not recorded, the records made so far are kept",
                          static_cast<int>(pending.size()), static_cast<double>(timeoutSeconds));
            // The list is copied and cleared before the deletions, which leaves the caller no
            // pointers to deleted queries. These queries are dropped without Record, so their
            // items stay unrecorded.
            const std::vector<qzVisQuery*> late = pending;
            pending.clear();
            for (qzVisQuery* query : late) {
                if (query->device != nullptr) {
                    query->device->ReleaseOcclusionQuery(query);
                }
                delete query;
            }
            g_totalWaitSeconds += waited;
            return false;
        }
        SleepSeconds(0.001f);
    }
    g_totalWaitSeconds += waited;
    return true;
}

qzOcclusionPass* CurrentOcclusionPass() {
    return g_passOpen ? &g_pass : nullptr;
}

qzRenderQueue& OcclusionQueue() {
    static qzRenderQueue queue;
    return queue;
}

qzOcclusionPass* BeginOcclusionPass(qzRacingScene* scene) {
    // An open pass is handed back as it is and the scene argument is ignored. Calls are not
    // counted: the first EndOcclusionPass closes the pass for everyone.
    if (g_passOpen) {
        return &g_pass;
    }
    qzOcclusionWorld* world = scene != nullptr ? scene->world : nullptr;
    qzVideo* video = world != nullptr ? world->Video() : nullptr;
    if (video == nullptr) {
        ConsolePrintf(&g_Console,
                      "Visibility cannot be computed here: the level has no drawn world");
        return nullptr;
    }
    g_pass = {};
    g_pass.scene = scene;
    g_pass.world = world;
    g_pass.video = video;
    // The queue is replaced before the materials are published, because the table lives in the
    // queue and would be lost the other way round.
    OcclusionQueue() = qzRenderQueue();
    world->PublishMaterials(&OcclusionQueue().materialTable);
    g_pass.depthFillKey = HashResourceName(u"Occlusion_DepthFill");
    g_pass.testKey = HashResourceName(u"Occlusion_Test");
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = kOcclusionTargetSize;
    desc.usedHeight = desc.height = kOcclusionTargetSize;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    g_pass.target = video->AcquireTempTexture(desc);
    g_pass.depth = video->AcquireTempDepthStencil({kOcclusionTargetSize, kOcclusionTargetSize},
                                                  kTextureD24S8, true, 0, 0);
    video->BeginScene();
    video->PushRenderTarget(g_pass.target, 0);
    video->PushDepthStencil(g_pass.depth, 0);
    // Set last, once targets and scene are in place, so that CurrentOcclusionPass never gives out
    // a half-built pass.
    g_passOpen = true;
    return &g_pass;
}

void EndOcclusionPass() {
    if (!g_passOpen) {
        return;
    }
    qzVideo* video = g_pass.video;
    // Must come first: the pending queries still belong to the video and write into sets through
    // raw pointers. The steps after it undo BeginOcclusionPass in reverse order.
    WaitForVisQueries(video, g_pass.pending);
    video->PopDepthStencil();
    video->PopRenderTarget();
    video->EndScene();
    video->ReleaseTempBuffer(g_pass.depth);
    video->ReleaseTempBuffer(g_pass.target);
    g_pass.target = nullptr;
    g_pass.depth = nullptr;
    g_passOpen = false;
    OcclusionQueue().EmptyRenderLists(true);
}

void qzVisSet::RenderOcclusionView(bool collect, const qzVector3& position,
                                   const qzQuaternion& orientation, float fieldOfView, float aspect,
                                   const std::vector<qzEntity*>& candidates,
                                   qzOcclusionClient* provider, int32_t recordIndex) {
    qzOcclusionPass* pass = CurrentOcclusionPass();
    if (pass == nullptr) {
        return;
    }
    // Stands in for a null provider, so the code below can call the provider without testing it.
    qzOcclusionClient defaultProvider;
    if (provider == nullptr) {
        provider = &defaultProvider;
    }
    // The height is fixed and the width follows the aspect, cut to whole pixels: 1.0 gives 100 by
    // 100, 1.5 gives 150 by 100. Pixel counts, and so the visibility threshold, refer to this
    // small picture.
    const int32_t width = static_cast<int32_t>(aspect * kViewHeight);
    qzCamera camera;
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(1000000.0f);
    camera.SetViewport(0, 0, width, kViewHeight);
    camera.SetPosition(position);
    camera.orientation = orientation;
    camera.SetFov(fieldOfView);
    camera.Update();
    // Copied before the provider may change the camera. The depth fill and the provider's stage 0
    // use this copy; stage 1 and the queries use the prepared camera.
    qzCamera unprepared(camera);
    provider->PrepareReflectedCamera(camera);
    camera.Update();

    qzRenderQueue& queue = OcclusionQueue();
    std::vector<qzEntity*> list = candidates;
    pass->world->CollectVisible(&camera, 0, 31, &queue, &list, true);
    // Both copies must be taken before the lists are emptied below. IssueOcclusionQueries uses
    // them to pass over the entities found there.
    const std::vector<qzEntity*> renderCopy = queue.renderEntities;
    std::vector<qzEntity*> partListCopy;
    for (const qzPartListEntry& entry : queue.partListEntities) {
        partListCopy.push_back(entry.entity);
    }
    queue.EmptyRenderLists(false);

    qzVideo* video = pass->video;
    qzLevelMLP* level = pass->scene->Owner();
    qzShaderVarSet* variables = level != nullptr ? level->sceneVariables : nullptr;
    video->SetViewport(variables,
                       {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(kViewHeight)},
                       0.0f, 1.0f);
    // Every view starts with an empty depth buffer; otherwise walls drawn for the previous view
    // would hide items in this one.
    video->Clear(kClearDepth | kClearStencil, qzColour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    qzRender depthFill;
    depthFill.camera = &unprepared;
    depthFill.pass = 0;
    depthFill.passMask = 1;
    depthFill.techniqueOverride = static_cast<int32_t>(pass->depthFillKey);
    pass->world->RenderScene(depthFill, queue);
    provider->RenderOcclusionStage(unprepared, 0, queue);
    provider->RenderOcclusionStage(camera, 1, queue);

    static const int32_t viewProjId = GetShaderVarId(u"ViewProj");
    const qzMatrix viewProj = MatrixMultiply(camera.view, camera.projection);
    if (variables != nullptr) {
        // Paired with RestoreRetained after the queries. A return added between the two would
        // leave this view's matrix in the level's variables.
        variables->SetMatrixRetaining(viewProjId, viewProj.m);
    }
    IssueOcclusionQueries(collect, camera, queue, renderCopy, partListCopy, provider, recordIndex);
    if (variables != nullptr) {
        variables->RestoreRetained(viewProjId);
    }
}

void qzVisSet::IssueOcclusionQueries(bool collect, qzCamera& camera, qzRenderQueue& queue,
                                     const std::vector<qzEntity*>& renderCopy,
                                     const std::vector<qzEntity*>& partListCopy,
                                     qzOcclusionClient* provider, int32_t recordIndex) {
    qzOcclusionPass* pass = CurrentOcclusionPass();
    qzVisRecord* record = RecordAtIndex(this, recordIndex);
    if (pass == nullptr || record == nullptr) {
        return;
    }
    qzVideo* video = pass->video;
    // Ranks are per view, so the list starts empty. The three sizes taken next mark where this
    // view's additions begin.
    pass->issued.clear();
    const size_t entitiesBefore = record->entities.size();
    const size_t nodesBefore = record->nodes.size();
    const size_t trafficBefore = trafficNodes.size();
    uint32_t technique = pass->testKey;
    if (provider != nullptr) {
        uint32_t asked = qzVisQuery::kVisNode;
        // The variable goes in holding a query kind and, when the provider answers true, comes
        // back holding the technique to use in place of the pass's own.
        if (provider->GetOcclusionTechnique(asked)) {
            technique = asked;
        }
    }
    if (collect) {
        for (qzEntity* entity : queue.visibleEntities) {
            // Entities already in the record are skipped, which spares the later faces of a cube a
            // query for what an earlier face has seen.
            if (Contains(renderCopy, entity) || Contains(partListCopy, entity) ||
                Contains(record->entities, entity)) {
                continue;
            }
            auto* object = dynamic_cast<qzWorldObject*>(entity);
            if (object == nullptr || !camera.frustum.IntersectsBox(object->worldBox)) {
                continue;
            }
            qzVisQuery* query = StartQuery(*pass, entity, qzVisQuery::kEntity, this, recordIndex);
            // When the world does not draw the object itself, its bounding box is counted in its
            // place, so the query is not left without a drawing.
            if (!pass->world->DrawOcclusionObject(object, technique)) {
                DrawQueryBox(video, object->worldBox);
            }
            FinishQuery(query);
            record = RecordAtIndex(this, recordIndex);
        }
    }
    qzRacingScene* scene = pass->scene;
    qzLevelMLP* level = scene->Owner();
    if (level != nullptr && level->entityManager != nullptr) {
        std::vector<qzEntity*> drawers;
        // Entities that handle qzVisRender draw themselves inside their query. They are asked
        // whatever `collect` says, and without a frustum test, as no box is known for them here.
        level->entityManager->CollectHandlers(drawers, qzMessages::qzVisRender.Id());
        for (qzEntity* entity : drawers) {
            if (Contains(record->entities, entity)) {
                continue;
            }
            qzVisQuery* query = StartQuery(*pass, entity, qzVisQuery::kEntity, this, recordIndex);
            qzRender message;
            message.camera = &camera;
            message.pass = 0;
            message.techniqueOverride = static_cast<int32_t>(technique);
            SendMessageTo(entity, qzMessages::qzVisRender, &message);
            FinishQuery(query);
        }
    }
    for (const std::unique_ptr<qzVisNode>& node : scene->visNodes) {
        // A node has no shape of its own, so a box set around its position is tested in its place.
        const qzBox box{node->position + qzVector3{0.0f, 100.0f, 0.0f}, {200.0f, 100.0f, 200.0f}};
        if (!camera.frustum.IntersectsBox(box) || Contains(record->nodes, node.get())) {
            continue;
        }
        QueryBox(*pass, camera, box, node.get(), qzVisQuery::kVisNode, this, recordIndex);
    }
    qzCarNet* traffic = scene->TrafficNetwork();
    // The road nodes seen are kept once per set, not per record, so only the views of the first
    // record look for them.
    if (recordIndex == 0 && traffic != nullptr) {
        for (uint32_t i = 0; i < traffic->nodes.count; ++i) {
            qzRoadNode* road = &traffic->nodes.data[i];
            const qzBox box{road->position + qzVector3{0.0f, 50.0f, 0.0f}, {50.0f, 50.0f, 50.0f}};
            if (!camera.frustum.IntersectsBox(box) || Contains(trafficNodes, road)) {
                continue;
            }
            QueryBox(*pass, camera, box, road, qzVisQuery::kRoadNode, this, recordIndex);
        }
    }
    qzTimer timer;
    timer.Start();
    // The wait ends the view because the counts are written into this set, and the next view's
    // duplicate tests read them. A timeout is only counted; the computation goes on with what has
    // arrived.
    if (!WaitForVisQueries(video, pass->pending)) {
        ++pass->timeouts;
    }
    pass->waitSeconds += timer.Lap();
    // Looked up again and sorted now that the counts are in. Sorting covers this view's additions
    // only, so a cube's record keeps the order of its faces.
    if (qzVisRecord* filled = RecordAtIndex(this, recordIndex)) {
        OrderAsIssued(filled->entities, entitiesBefore, pass->issued);
        OrderAsIssued(filled->nodes, nodesBefore, pass->issued);
    }
    OrderAsIssued(trafficNodes, trafficBefore, pass->issued);
}

void qzVisSet::ComputeForRef(bool collect, const qzVector3& position,
                             const qzQuaternion& orientation, float fieldOfView, float aspect,
                             const std::vector<qzEntity*>& candidates, qzOcclusionClient* provider,
                             int32_t referenceId) {
    // The record exists before anything is drawn, so a reference that sees nothing, or is computed
    // without a pass, still gets an empty one.
    const int32_t recordIndex = FindOrAddRecord(referenceId);
    RenderOcclusionView(collect, position, orientation, fieldOfView, aspect, candidates, provider,
                        recordIndex);
    ConsolePrintf(&g_Console, "Node has %d visible objects for RefID %d",
                  static_cast<int>(RecordAt(recordIndex).entities.size()),
                  static_cast<int>(referenceId));
}

void qzVisSet::ComputeCube(bool collect, const qzVector3& position,
                           const std::vector<qzEntity*>& candidates, qzOcclusionClient* provider,
                           int32_t referenceId) {
    // All six faces share this record, which makes it the union of what they see.
    const int32_t recordIndex = FindOrAddRecord(referenceId);
    struct Face {
        qzVector3 forward;
        qzVector3 up;
    };
    // The two vertical faces take their up vector along z: with y it would be parallel to the view
    // direction, and the cross product in LookOrientation would be zero.
    static constexpr Face kFaces[6] = {{{-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
                                       {{0, 1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}},
                                       {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
    for (const Face& face : kFaces) {
        // 91 degrees instead of 90 makes neighbouring faces overlap by a degree, so that nothing
        // falls into the seams. What shows up in both faces is recorded once.
        RenderOcclusionView(collect, position, LookOrientation(face.forward, face.up),
                            kPi / 180.0f * 91.0f, 1.0f, candidates, provider, recordIndex);
    }
    qzOcclusionPass* pass = CurrentOcclusionPass();
    qzCarNet* traffic = pass != nullptr ? pass->scene->TrafficNetwork() : nullptr;
    if (referenceId == 0 && pass != nullptr) {
        // The border: road nodes just outside the visible part of the net, where traffic can
        // appear unseen.
        const std::vector<qzRoadNode*> seen = trafficNodes;
        // The visible nodes are replaced by their border. With links A to B and B to C and only B
        // seen, this loop adds C, because B links to it.
        trafficNodes.clear();
        for (qzRoadNode* node : seen) {
            for (qzPathNode* link : node->links) {
                auto* target = static_cast<qzRoadNode*>(link);
                if (!Contains(seen, target) && !Contains(trafficNodes, target)) {
                    trafficNodes.push_back(target);
                }
            }
        }
        if (traffic != nullptr) {
            // Links are followed in one direction only, so nodes that lead into the visible part
            // are searched for here. In the same example A is found because its link ends at B.
            for (uint32_t i = 0; i < traffic->nodes.count; ++i) {
                qzRoadNode* node = &traffic->nodes.data[i];
                if (Contains(seen, node)) {
                    continue;
                }
                for (qzPathNode* link : node->links) {
                    if (Contains(seen, link)) {
                        if (!Contains(trafficNodes, node)) {
                            trafficNodes.push_back(node);
                        }
                        // One link into the visible part is enough; the other links of this node
                        // cannot change the outcome.
                        break;
                    }
                }
            }
        }
        // Kept in step with trafficNodes: entry i is the flagged visibility node nearest to border
        // node i, or null when none qualifies. Code that reorders or trims one list must do the
        // same to the other.
        trafficRegions.clear();
        for (qzRoadNode* node : trafficNodes) {
            trafficRegions.push_back(pass->scene->FindNearestVisNode(node->position, true));
        }
    }
    const qzVisRecord& record = RecordAt(recordIndex);
    ConsolePrintf(&g_Console, "Node has %d visible objects for RefID %d",
                  static_cast<int>(record.entities.size()), static_cast<int>(referenceId));
    ConsolePrintf(&g_Console, "Node has %d visible vis nodes for RefID %d",
                  static_cast<int>(record.nodes.size()), static_cast<int>(referenceId));
    ConsolePrintf(&g_Console, "Node has %d traffic nodes", static_cast<int>(trafficNodes.size()));
}
