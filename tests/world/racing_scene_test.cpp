// The racing scene: how entities are sorted by the messages they answer, the nearest node, and
// the per-view collection through the camera's node or the candidate list.
#include "world/visibility/racing_scene.h"

#include "render/pipeline/render_queue.h"
#include "video/camera.h"
#include "world/objects/world_object.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

namespace {

// Visible when the camera's node sees its region; drawn by qzRender.
class Mover : public qzEntity {
    QZ_CLASS(Mover, qzEntity, QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    void OnVisTest(qzVisTest* test) {
        ++asked;
        test->visible = VisTestNodeSeesRegion(*test, VisTestLastNode(*test), region) ? 1 : 0;
    }
    void OnRender(qzRender*) {}
    qzVisNode* region = nullptr;
    int asked = 0;
};

class Drawn : public qzEntity {
    QZ_CLASS(Drawn, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    void OnRender(qzRender*) {}
};

// Visible or not as told; may clear the test's word, as a receiver that takes the mark over.
class Worded : public qzEntity {
    QZ_CLASS(Worded, qzEntity, QZ_ON(qzMessages::qzVisTest, OnVisTest))
public:
    Worded(bool visible, bool clearsWord) : visible_(visible), clearsWord_(clearsWord) {}
    void OnVisTest(qzVisTest* test) {
        wordSeen = test->word;
        test->visible = visible_ ? 1 : 0;
        if (clearsWord_) {
            test->word = 0;
        }
    }
    int32_t wordSeen = -1;

private:
    bool visible_;
    bool clearsWord_;
};

class Quiet : public qzEntity {
    QZ_CLASS(Quiet, qzEntity)
};

class RacingSceneTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        level.entityManager = context.manager;
        context.manager->SetNextId(1000);
        scene = new qzRacingScene(&level);
        context.manager->AddListener(scene);
        context.manager->AddEntity(scene);
        camera.SetAspectRatio(1.0f);
        camera.Update();
    }
    void TearDown() override {
        context.manager->Release();  // the scene goes with the manager
        context.manager = new TestEntityManager;
        WorldTest::TearDown();
    }

    qzVisNode* AddNode(const qzVector3& position, uint8_t flag) {
        scene->visNodes.push_back(std::make_unique<qzVisNode>());
        qzVisNode* node = scene->visNodes.back().get();
        node->index = static_cast<int32_t>(scene->visNodes.size() - 1);
        node->position = position;
        node->flag = flag;
        return node;
    }

    qzRacingScene* scene = nullptr;
    qzCamera camera;
};

TEST_F(RacingSceneTest, EntitiesAreSortedByTheFirstMessageTheyAnswer) {
    auto* mover = new Mover;
    auto* drawn = new Drawn;
    auto* placed = new qzWorldObject;
    context.manager->AddEntity(mover);
    context.manager->AddEntity(drawn);
    context.manager->AddEntity(placed);
    context.manager->AddEntity(new Quiet);
    EXPECT_EQ(scene->visTested, std::vector<qzEntity*>{mover});
    EXPECT_EQ(scene->renderOnly, (std::vector<qzEntity*>{scene, drawn}));
    context.manager->DestroyEntity(mover, 1);
    context.manager->RemoveEntity(drawn, 1);
    EXPECT_TRUE(scene->visTested.empty());
    EXPECT_EQ(scene->renderOnly, std::vector<qzEntity*>{scene});
    delete drawn;
}

TEST_F(RacingSceneTest, TheNearestNodeCountsHeightFourTimesAndKeepsTheEarlierOfEquals) {
    EXPECT_EQ(scene->FindNearestVisNode({0, 0, 0}, false), nullptr);
    qzVisNode* above = AddNode({0, 10, 0}, 0);  // scores 1600
    qzVisNode* aside = AddNode({30, 0, 0}, 0);  // scores 900
    EXPECT_EQ(scene->FindNearestVisNode({0, 0, 0}, false), aside);
    EXPECT_EQ(scene->FindNearestVisNode({0, 0, 0}, true), nullptr);  // none flagged
    qzVisNode* twin = AddNode({-30, 0, 0}, 1);
    aside->flag = 1;
    EXPECT_EQ(scene->FindNearestVisNode({0, 0, 0}, true), aside);
    EXPECT_EQ(scene->FindNearestVisNode({0, 10, 0}, false), above);
    (void)twin;
    AddNode({1e6f, 0, 0}, 1);
    EXPECT_EQ(scene->FindNearestVisNode({1e6f, 0, 1e6f}, true), nullptr);  // 1e12 is past reach
}

TEST_F(RacingSceneTest, AViewAsksWhatTheCameraNodeSeesElseTheCandidates) {
    qzMeshGroup group;
    group.localBox = {{0, 0, 0}, {1, 1, 1}};
    group.parts = {{0, 3, 0, 3, 0, 0, nullptr}};
    auto* near = new qzWorldObject;
    auto* far = new qzWorldObject;
    for (qzWorldObject* object : {near, far}) {
        object->meshGroup = &group;
        object->PlaceAtSpawn({0, 0, -20}, {});
        object->UpdateWorldBox();
        context.manager->AddEntity(object);
        scene->AddVisCandidate(object);
    }
    auto* mover = new Mover;
    context.manager->AddEntity(mover);

    qzRenderQueue queue;
    queue.materialTable.ResizeBuckets(1);
    qzMaterialTable* previous = SetCurrentMaterialTable(&queue.materialTable);
    // No nodes: both candidates and the mover are asked.
    scene->CollectVisibleNearCamera(&camera, 1, 31, 0, &queue);
    EXPECT_EQ(queue.visibleEntities, (std::vector<qzEntity*>{near, far, mover}));
    EXPECT_EQ(queue.renderEntities, std::vector<qzEntity*>{mover});
    EXPECT_TRUE(scene->nodeStack.empty());

    // The camera's node sees the near object and the node the mover is in.
    qzVisNode* cameraNode = AddNode({0, 0, 5}, 1);
    qzVisNode* moverNode = AddNode({0, 0, -500}, 0);
    qzVisRecord& seen = cameraNode->GetOrAddRecord(0);
    seen.entities = {near};
    mover->region = moverNode;
    queue.materialTable.Reset();
    scene->CollectVisibleNearCamera(&camera, 1, 31, 0, &queue);
    EXPECT_EQ(queue.visibleEntities, std::vector<qzEntity*>{near});  // the mover's region unseen
    seen.nodes = {moverNode};
    scene->CollectVisibleNearCamera(&camera, 1, 31, 0, &queue);
    EXPECT_EQ(queue.visibleEntities, (std::vector<qzEntity*>{near, mover}));
    // Another caller word has no record: the shared empty one sees nothing.
    scene->CollectVisibleNearCamera(&camera, 1, 31, 7, &queue);
    EXPECT_TRUE(queue.visibleEntities.empty());

    scene->SetVisEnabled(0);  // the nodes are ignored
    scene->CollectVisibleInRegion(&camera, 1, 31, 0, &queue, cameraNode);
    EXPECT_EQ(queue.visibleEntities, (std::vector<qzEntity*>{near, far, mover}));
    SetCurrentMaterialTable(previous);
}

TEST_F(RacingSceneTest, AFilteredViewMarksWhatItFindsWhileTheWordStands) {
    auto* seen = new Worded(true, false);
    auto* hidden = new Worded(false, false);
    auto* taken = new Worded(true, true);  // clears the word: not marked
    auto* last = new Worded(true, false);  // past the end of the marks
    for (qzEntity* entity : {static_cast<qzEntity*>(seen), static_cast<qzEntity*>(hidden),
                             static_cast<qzEntity*>(taken), static_cast<qzEntity*>(last)}) {
        context.manager->AddEntity(entity);
    }
    const std::vector<qzEntity*> list{seen, hidden, nullptr, taken, last};
    std::vector<int32_t> marks(4, 0);
    qzRenderQueue queue;
    queue.visibleEntities = {scene};  // emptied first when visible ones are collected
    scene->CollectVisibleFiltered(&camera, 1, 31, &queue, list, marks, 9, 5, true, true);
    EXPECT_EQ(marks, (std::vector<int32_t>{9, 0, 0, 0}));
    EXPECT_EQ(queue.visibleEntities, (std::vector<qzEntity*>{seen, taken, last}));
    // Every dispatch starts with the word again, after a receiver cleared it too.
    EXPECT_EQ(last->wordSeen, 5);

    // Without the mark flag, or with word 0, nothing is marked; the visible are still filed.
    std::fill(marks.begin(), marks.end(), 0);
    scene->CollectVisibleFiltered(&camera, 1, 31, &queue, list, marks, 9, 5, false, true);
    scene->CollectVisibleFiltered(&camera, 1, 31, &queue, list, marks, 9, 0, true, true);
    EXPECT_EQ(marks, (std::vector<int32_t>(4, 0)));
    EXPECT_EQ(queue.visibleEntities, (std::vector<qzEntity*>{seen, taken, last}));
}

}  // namespace
