/*
 * Decides which entities are offered to a render queue for a camera, and keeps the entity lists
 * that this draws on. A collection picks a visibility node, by script or by nearness to the
 * camera, and sends a visibility test message to the entities that node's record lists, or to the
 * general candidates when there is no node. Entities that handle the test themselves are then
 * asked in a second pass. The node in use sits on a stack meanwhile, so that message handlers can
 * look it up through the free functions at the end. A debug drawing of the nodes hangs off the
 * render message.
 */
#include "world/visibility/racing_scene.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "render/pipeline/render_queue.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/video.h"
#include "world/objects/world_messages.h"
#include "world/roads/car_net.h"

#include <algorithm>

namespace {

// Erases the first match only and keeps the order of the rest; an entity that is not in the list
// changes nothing.
void RemoveFirst(std::vector<qzEntity*>& list, qzEntity* entity) {
    auto found = std::find(list.begin(), list.end(), entity);
    if (found != list.end()) {
        list.erase(found);
    }
}

}  // namespace

qzSceneGraph::~qzSceneGraph() {
    // Unregisters so that the manager does not go on calling a destroyed listener.
    if (GetManager() != nullptr) {
        GetManager()->RemoveListener(this);
    }
}

qzRacingScene::qzRacingScene(qzLevelMLP* owner) : owner_(owner) {}

qzRacingScene::~qzRacingScene() {
    ForgetVisCommandsScene(this);
}

qzCarNet* qzRacingScene::TrafficNetwork() const {
    return owner_ != nullptr ? owner_->roadNetworks[0] : nullptr;
}

void qzRacingScene::OnEntityAdded(qzEntity* entity) {
    // Entities that handle occlusion data go in neither list. The order of the tests matters below
    // as well: one that handles both the visibility test and rendering lands in visTested only.
    if (entity->HandlesMessage(qzMessages::qzOcclusionData.Id())) {
        return;
    }
    if (entity->HandlesMessage(qzMessages::qzVisTest.Id())) {
        visTested.push_back(entity);
    } else if (entity->HandlesMessage(qzMessages::qzRender.Id())) {
        renderOnly.push_back(entity);
    }
}

// Repeats the tests of OnEntityAdded in the same order, so it searches the list the entity was put
// in. The candidates are left alone here.
void qzRacingScene::OnEntityRemoved(qzEntity* entity) {
    if (entity->HandlesMessage(qzMessages::qzOcclusionData.Id())) {
        return;
    }
    if (entity->HandlesMessage(qzMessages::qzVisTest.Id())) {
        RemoveFirst(visTested, entity);
    } else if (entity->HandlesMessage(qzMessages::qzRender.Id())) {
        RemoveFirst(renderOnly, entity);
    }
}

// Searches all three lists without asking the entity what it handles, so no list keeps a dangling
// pointer whichever way the entity came in.
void qzRacingScene::OnEntityDestroyed(qzEntity* entity) {
    RemoveFirst(visTested, entity);
    RemoveFirst(renderOnly, entity);
    RemoveFirst(candidates, entity);
}

void qzRacingScene::RemoveVisCandidate(qzEntity* entity) {
    RemoveFirst(candidates, entity);
}

qzVisNode* qzRacingScene::FindNearestVisNode(const qzVector3& position, bool flaggedOnly) const {
    qzVisNode* best = nullptr;
    float bestScore = 1e10f;
    for (const std::unique_ptr<qzVisNode>& node : visNodes) {
        if (flaggedOnly && node->flag == 0) {
            continue;
        }
        const qzVector3 d = node->position - position;
        // Squared distance with height weighted four times, which counts sixteenfold once squared:
        // 10 units up score 1600, more than 30 units sideways at 900. This favours nodes on the
        // camera's own level.
        const float score = d.x * d.x + (4.0f * d.y) * (4.0f * d.y) + d.z * d.z;
        if (score < bestScore) {
            bestScore = score;
            best = node.get();
        }
    }
    // Null when there are no nodes, none passes the flag filter, or none scores below 1e10.
    return best;
}

void qzRacingScene::PostVisTest(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                int32_t callerWord, qzRenderQueue* queue,
                                const std::vector<qzEntity*>& list, bool collectVisible) {
    qzVisTest test;
    test.camera = camera;
    test.firstPass = firstPass;
    test.passCount = passCount;
    test.scene = this;
    test.callerWord = callerWord;
    const bool print = g_Variables.Get(u"PrintVis").GetInt(0) != 0;
    qzEntityManager* manager = owner_ != nullptr ? owner_->entityManager : qzEntity::GetManager();
    for (qzEntity* entity : list) {
        // Entities that belong to another manager are passed over along with empty entries.
        if (entity == nullptr || entity->GetManager() != manager) {
            continue;
        }
        // One message object serves the whole list and handlers write their answers into it, so
        // the answers are reset each time; otherwise an entity that leaves them alone would
        // inherit the previous one's result.
        test.visible = 0;
        test.render = 1;
        test.distance = 0.0f;
        test.partList.clear();
        SendMessageTo(entity, qzMessages::qzVisTest, &test);
        if (print) {
            ConsolePrintf(&g_Console, "Posting Vis to %ls. Visible = %d, Render = %d",
                          entity->GetTypeName()->CStr(), test.visible, test.render);
        }
        // Filed whatever the answer, including visible = 0; sorting the results out is left to the
        // queue.
        queue->FileVisTestResult(entity, test, collectVisible);
    }
}

int32_t qzRacingScene::CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                      qzRenderQueue* queue, const std::vector<qzEntity*>& list,
                                      bool collectVisible) {
    // PostVisTest only adds results, so emptying comes first. Entities tested through here see a
    // caller word of 0.
    queue->EmptyRenderLists(collectVisible);
    PostVisTest(camera, firstPass, passCount, 0, queue, list, collectVisible);
    return 0;
}

void qzRacingScene::PostVisTestMarked(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                      int32_t callerWord, qzRenderQueue* queue,
                                      const std::vector<qzEntity*>& list, std::span<int32_t> marks,
                                      int32_t markValue, int32_t word, bool markFlag,
                                      bool collectVisible) {
    qzVisTest test;
    test.camera = camera;
    test.firstPass = firstPass;
    test.passCount = passCount;
    test.scene = this;
    test.callerWord = callerWord;
    test.distance = 0.0f;
    const bool print = g_Variables.Get(u"PrintVis").GetInt(0) != 0;
    for (size_t i = 0; i < list.size(); ++i) {
        qzEntity* entity = list[i];
        if (entity == nullptr) {
            continue;
        }
        test.visible = 0;
        test.render = 1;
        test.word = word;
        test.partList.clear();
        SendMessageTo(entity, qzMessages::qzVisTest, &test);
        if (print) {
            ConsolePrintf(&g_Console, "Posting Vis to %ls. Visible = %d, Render = %d",
                          entity->GetTypeName()->CStr(), test.visible, test.render);
        }
        // Marks run parallel to the list, with empty entries counted. With five entities and three
        // marks, the last two are still tested and filed but leave no mark. Marks that fail the
        // condition keep their old value instead of being cleared.
        if (test.visible && markFlag && test.word != 0 && i < marks.size()) {
            marks[i] = markValue;
        }
        queue->FileVisTestResult(entity, test, collectVisible);
    }
}

int32_t qzRacingScene::CollectVisibleFiltered(qzCamera* camera, int32_t firstPass,
                                              int32_t passCount, qzRenderQueue* queue,
                                              const std::vector<qzEntity*>& list,
                                              std::span<int32_t> marks, int32_t markValue,
                                              int32_t word, bool markFlag, bool collectVisible) {
    queue->EmptyRenderLists(collectVisible);
    PostVisTestMarked(camera, firstPass, passCount, 0, queue, list, marks, markValue, word,
                      markFlag, collectVisible);
    return 0;
}

int32_t qzRacingScene::CollectVisibleInRegion(qzCamera* camera, int32_t firstPass,
                                              int32_t passCount, int32_t callerWord,
                                              qzRenderQueue* queue, qzVisNode* node) {
    if (visEnabled == 0) {
        node = nullptr;
    }
    // Pushed even when null, so that VisTestLastNode reports this collection's node and not that
    // of an enclosing one; the pop at the end keeps the stack balanced.
    nodeStack.push_back(node);
    if (node != nullptr) {
        // A copy: the record may not change while its entities answer, but stay safe if it does.
        const std::vector<qzEntity*> seen = node->FindVisibility(callerWord).entities;
        CollectVisible(camera, firstPass, passCount, queue, seen, true);
    } else {
        CollectVisible(camera, firstPass, passCount, queue, candidates, true);
    }
    // Must follow CollectVisible, which empties the queue's lists; in the other order these
    // results would be lost. Only this pass hands the caller word on to the entities.
    PostVisTest(camera, firstPass, passCount, callerWord, queue, visTested, true);
    nodeStack.pop_back();
    return 0;
}

int32_t qzRacingScene::CollectVisibleNearCamera(qzCamera* camera, int32_t firstPass,
                                                int32_t passCount, int32_t callerWord,
                                                qzRenderQueue* queue) {
    qzVisNode* node = nullptr;
    if (visEnabled != 0 && owner_ != nullptr && owner_->cameraVisNode != nullptr) {
        node = owner_->cameraVisNode;  // a scripted camera's path
    } else if (visEnabled != 0 && camera != nullptr) {
        // Considers flagged nodes only. If none is found the node stays null and the collection
        // falls back on the candidates.
        node = FindNearestVisNode(camera->GetPosition(), true);
    }
    return CollectVisibleInRegion(camera, firstPass, passCount, callerWord, queue, node);
}

void qzRacingScene::OnRender(qzRender* request) {
    if (showVisNodes == 0 || request->pass != 20 || request->camera == nullptr) {
        return;
    }
    const qzVisNode* cameraNode = FindNearestVisNode(request->camera->GetPosition(), true);
    qzVideo* video = CurrentVideoDevice();
    if (cameraNode == nullptr || video == nullptr) {
        return;
    }
    const qzColour red{1, 0, 0, 1};
    const qzColour yellow{1, 1, 0, 1};
    const qzColour blue{0, 0, 1, 1};
    const qzColour green{0, 1, 0, 1};
    for (const std::unique_ptr<qzVisNode>& node : visNodes) {
        // Blue wins over red for the camera's node. That node is always a flagged one, so a nearer
        // unflagged node still shows yellow.
        const qzColour& colour = node.get() == cameraNode ? blue : node->flag ? red : yellow;
        video->DrawLine(node->position, node->position + qzVector3{0, 1000, 0}, colour);
    }
    // Uses the record for caller word 0, whatever word the collections are using. These lines are
    // 10 units tall against 1000 for the nodes, so both can be told apart at one position.
    for (const qzVisNode* seen : cameraNode->FindVisibility(0).nodes) {
        if (seen != nullptr) {
            video->DrawLine(seen->position, seen->position + qzVector3{0, 10, 0}, green);
        }
    }
    for (const qzRoadNode* road : cameraNode->trafficNodes) {
        if (road != nullptr) {
            video->DrawLine(road->position, road->position + qzVector3{0, 10, 0}, green);
        }
    }
}

// Meant to be called while a test message is being answered. Null means a scene of another type,
// no region collection under way, or one running without a node.
qzVisNode* VisTestLastNode(const qzVisTest& test) {
    auto* scene = dynamic_cast<qzRacingScene*>(test.scene);
    if (scene == nullptr || scene->nodeStack.empty()) {
        return nullptr;
    }
    return scene->nodeStack.back();
}

bool VisTestNodeSeesRegion(const qzVisTest& test, const qzVisNode* node, const qzVisNode* region) {
    if (node == nullptr) {
        // Without a node there is no record to limit the view, so every region counts as seen.
        return true;
    }
    // The record follows the message's caller word, so a handler asked in the first pass of a
    // region collection looks in record 0.
    const std::vector<qzVisNode*>& seen = node->FindVisibility(test.callerWord).nodes;
    return std::find(seen.begin(), seen.end(), region) != seen.end();
}
