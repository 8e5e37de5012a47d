// Trees that fall away from the hit, and advertising boards with their manager.
#include "world/ads/ad_board.h"
#include "world/objects/tree.h"

#include "foundation/entity_manager.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

namespace {

// Supplies the id source the base class leaves open: ids simply count up from the number set with
// SetNextId.
class TreeManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Says where it is when asked.
class Hitter : public qzEntity {
    QZ_CLASS(Hitter, qzEntity, QZ_ON(qzMessages::qzTargetMessage, OnTarget))
public:
    // The damage message carries only the attacker's id, so the position has to be asked for; the
    // answer goes into the asker's own message.
    void OnTarget(qzTargetMessageInfo* target) { target->position = position; }
    qzVector3 position;
};

TEST(Tree, ItFallsAwayFromTheHitLetsBodiesThroughAndStandsUpAtAReset) {
    FillDamageScale();
    auto* manager = new TreeManager;
    manager->SetNextId(1);
    qzMeshGroup group;
    // Half extents of 5 about a centre at y = 5 make a tree 10 high standing on its origin. Lying
    // down, its box centre is 5 away from the foot, which is why the check below can ask for more
    // than 4.
    group.localBox = {{0, 5, 0}, {1, 5, 1}};
    struct Case {
        qzVector3 from;  // the hitter, seen from the tree at (100, 0, 0)
        qzVector3 away;
    };
    // A hit from x = 90 fells the tree towards +X. The second hitter stands 3 higher and 40 along
    // +Z, yet the tree must lie flat towards -Z: the height difference plays no part in the
    // direction.
    for (Case c : {Case{{90, 0, 0}, {1, 0, 0}}, Case{{100, 3, 40}, {0, 0, -1}}}) {
        auto* tree = new qzTree(nullptr, u"");
        tree->hitPoints = tree->maxHitPoints = 10.0f;
        tree->PlaceAtSpawn({100, 0, 0}, qzQuaternion());
        tree->meshGroup = &group;
        // The mesh group was set after the placing, so the world box has to be worked out again
        // from the group's local box.
        tree->UpdateWorldBox();
        manager->AddEntity(tree);
        auto* hitter = new Hitter;
        hitter->position = c.from;
        qzDamageMessageInfo damage;
        damage.attacker = manager->AddEntity(hitter);
        damage.kind = 2;
        damage.amount = 9.0f;
        // Two hits of 9 against 10 hit points: the first leaves the tree standing, the second
        // fells it.
        SendMessageTo(tree, qzMessages::qzDamageMessage, &damage);
        EXPECT_FALSE(tree->Fallen());
        SendMessageTo(tree, qzMessages::qzDamageMessage, &damage);
        ASSERT_TRUE(tree->Fallen());

        qzTriangleContactInfo contact;
        SendMessageTo(tree, qzMessages::qzTriangleContact, &contact);
        EXPECT_EQ(contact.keep, 0);
        // 30 steps of 0.1 s give 3 s, enough for the fall to end and well short of the ten seconds
        // after which a fallen tree is hidden.
        for (int32_t i = 0; i < 30; ++i) {
            float step = 0.1f;
            SendMessageTo(tree, qzMessages::qzUpdate, &step);
        }
        // Lying on the ground, its top pointing away from the hitter.
        const qzVector3 up = Vector3Rotate({0, 1, 0}, tree->worldMatrix);
        EXPECT_NEAR(up.x, c.away.x, 1e-4f);
        EXPECT_NEAR(up.y, 0.0f, 1e-4f);
        EXPECT_NEAR(up.z, c.away.z, 1e-4f);
        EXPECT_GT(Vector3Dot(tree->worldBox.centre - qzVector3{100, 0, 0}, c.away), 4.0f);

        int32_t reset = 0;
        SendMessageTo(tree, qzMessages::qzGameReset, &reset);
        EXPECT_FALSE(tree->Fallen());
        // The reset gives back the full hit points as well as the upright stance.
        EXPECT_FLOAT_EQ(tree->hitPoints, 10.0f);
        EXPECT_NEAR(Vector3Rotate({0, 1, 0}, tree->worldMatrix).y, 1.0f, 1e-6f);
    }
    // The trees still point to the local mesh group, so the manager goes while the group is alive.
    manager->Release();
}

TEST(Tree, AFallenTreeIgnoresDamageAndIsOutOfSightAfterTenSeconds) {
    FillDamageScale();
    qzTree tree(nullptr, u"");
    qzMeshGroup group;
    tree.meshGroup = &group;
    qzDamageMessageInfo damage;
    damage.kind = 2;
    damage.amount = 5.0f;
    SendMessageTo(&tree, qzMessages::qzDamageMessage, &damage);
    ASSERT_TRUE(tree.Fallen());
    SendMessageTo(&tree, qzMessages::qzDamageMessage, &damage);
    // The second hit would have taken another 5; the points stay at zero instead of going below
    // it.
    EXPECT_EQ(tree.hitPoints, 0.0f);
    float step = 10.0f;
    SendMessageTo(&tree, qzMessages::qzUpdate, &step);
    qzVisTest test;
    // Starts as visible, so the 0 below can only come from the tree's answer.
    test.visible = 1;
    SendMessageTo(&tree, qzMessages::qzVisTest, &test);
    EXPECT_EQ(test.visible, 0);
}

TEST(AdBoards, ReportsBeforeTheFirstUpdateAreTakenOverAndBoardsReloadTheirAd) {
    LogCapture log;
    qzLevelMLP level;
    qzShaderVarSet scene;
    level.sceneVariables = &scene;
    // No manager exists yet, so the report has to wait outside any manager until one runs its
    // first update.
    ReportAdUpdated(7);
    {
        qzFenu manager;
        EXPECT_EQ(CurrentAdManager(), &manager);
        qzFenuObject board(&level);
        EXPECT_EQ(board.customRender, 1);
        board.adId = 7;
        // Gives the board a name that differs from the manager's, so the reported update has
        // something to change.
        board.LoadAdTexture(u"Old.png");
        float step = 0.5f;
        manager.OnUpdate(&step);
        ReportAdUpdated(8);  // after the first update: stays in the report list
        manager.OnUpdate(&step);
        EXPECT_TRUE(manager.IsAdUpdated(7));
        EXPECT_FALSE(manager.IsAdUpdated(8));

        log.Clear();
        board.OnUpdate(&step);  // reported: reloads the name the manager gives (the default "")
        EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"FileName for 7 = "});
        log.Clear();
        board.OnUpdate(&step);  // the same name: nothing to do
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_TRUE(board.ShouldRenderItem(nullptr, nullptr));
        qzShaderVar* var = nullptr;
        ASSERT_TRUE(scene.Find(board.adTexId, var));
        // Emptied last thing before the scope ends, so the two lines checked below come from the
        // destructors alone.
        log.Clear();
    }
    EXPECT_EQ(CurrentAdManager(), nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"SendReports1", u"SendReports2"}));
    // Report 8 outlived the first manager, and a new manager's first update collects what is
    // waiting, as the first one's did with 7.
    qzFenu next;  // takes the report that came late
    float step = 0.1f;
    next.OnUpdate(&step);
    EXPECT_TRUE(next.IsAdUpdated(8));
}

}  // namespace
