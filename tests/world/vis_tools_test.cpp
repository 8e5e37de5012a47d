// The visibility tools without a GPU: the pixel threshold of a query, the bounded wait for
// results, adding and merging nodes, and the console commands that drive them.
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "tests/log_capture.h"
#include "tests/world/line_video.h"
#include "world/objects/world_object.h"
#include "world/roads/car_net.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_compute.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

bool Logged(const LogCapture& log, const std::u16string& part) {
    for (const std::u16string& line : log.Lines()) {
        if (line.find(part) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

class VisToolsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        level.entityManager = context.manager;
        scene = new qzRacingScene(&level);
        context.manager->AddListener(scene);
        context.manager->AddEntity(scene);
    }
    // Clears the global debug flag, which some tests set, so it does not carry over into the next
    // test. The manager that holds the scene is released and replaced with a fresh one before
    // WorldTest::TearDown runs, which therefore finds a live manager.
    void TearDown() override {
        g_Debug = false;
        context.manager->Release();
        context.manager = new TestEntityManager;
        WorldTest::TearDown();
    }

    // Puts a node straight into the scene, without the spacing and ground checks of AddVisNode.
    // Its index is its place in the list. The returned pointer stays good while more nodes are
    // added, because the list holds owning pointers, but not once the list is cleared.
    qzVisNode* AddNode(const qzVector3& position, float radius = 0.0f) {
        scene->visNodes.push_back(std::make_unique<qzVisNode>());
        qzVisNode* node = scene->visNodes.back().get();
        node->index = static_cast<int32_t>(scene->visNodes.size() - 1);
        node->position = position;
        node->radius = radius;
        node->flag = 1;
        return node;
    }

    // An entity of the scene's manager that the records can name.
    qzEntity* AddEntity() {
        auto* entity = new qzWorldObject;
        context.manager->AddEntity(entity);
        return entity;
    }

    bool Run(const char16_t* name, const char16_t* arguments = u"") {
        return level.TryRunCommand(name, arguments);
    }

    qzRacingScene* scene = nullptr;
};

TEST_F(VisToolsTest, AQueryRecordsItsItemOnlyAboveFortyPixelsAndOnlyOnce) {
    qzVisNode set;
    set.FindOrAddRecord(0);
    qzEntity* entity = AddEntity();
    qzVisNode other;
    qzRoadNode road;
    struct Case {
        qzVisQuery::Kind kind;
        void* item;
    };
    for (const Case& c : {Case{qzVisQuery::kEntity, entity}, Case{qzVisQuery::kVisNode, &other},
                          Case{qzVisQuery::kRoadNode, &road}}) {
        // Counts where each kind is stored: entities and nodes in the record, road nodes in the
        // set's own list outside it. The record is looked up anew at each call, so no reference is
        // held while a query adds to it.
        const auto count = [&] {
            const qzVisRecord& record = set.RecordAt(0);
            return c.kind == qzVisQuery::kEntity    ? record.entities.size()
                   : c.kind == qzVisQuery::kVisNode ? record.nodes.size()
                                                    : set.trafficNodes.size();
        };
        // This query lives on the stack, has no pending list and is fed through Record;
        // OnPixelCount would delete the query it is called on.
        qzVisQuery query(c.item, c.kind, &set, 0, nullptr);
        for (int32_t pixels : {-5, 0, 40}) {
            query.Record(pixels);
        }
        EXPECT_EQ(count(), 0u) << "kind " << c.kind;
        // 41 is the first count that records; the second report, though far larger, must not list
        // the item twice.
        query.Record(41);
        query.Record(5000);
        EXPECT_EQ(count(), 1u) << "kind " << c.kind;
    }
}

TEST_F(VisToolsTest, AReportedQueryLeavesThePendingListAndAWaitThatRunsOutKeepsTheRecords) {
    LineVideo video(64, 64);  // registers nothing and never reports
    qzVisNode set;
    set.FindOrAddRecord(0);
    qzEntity* seen = AddEntity();
    qzEntity* late = AddEntity();
    std::vector<qzVisQuery*> pending;
    pending.push_back(new qzVisQuery(seen, qzVisQuery::kEntity, &set, 0, &pending));
    pending.push_back(new qzVisQuery(late, qzVisQuery::kEntity, &set, 0, &pending));
    pending.front()->OnPixelCount(41);  // reported: recorded, gone from the list, deleted
    ASSERT_EQ(pending.size(), 1u);

    LogCapture log;
    // The video never reports, so the time runs out with the second query still waiting. The wait
    // returns false but empties the list all the same; what the first query recorded is kept, and
    // the late entity is simply absent.
    EXPECT_FALSE(WaitForVisQueries(&video, pending, 0.05f));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(set.RecordAt(0).entities, std::vector<qzEntity*>{seen});
    EXPECT_TRUE(Logged(log, u"1 query results did not come within"));
    EXPECT_TRUE(WaitForVisQueries(&video, pending, 0.05f));  // nothing pending: done at once
}

TEST_F(VisToolsTest, ANodeIsRefusedWithinItsRadiusOfTheNearestNodeAndAddedJustBeyond) {
    AddNode({0.0f, 0.0f, 0.0f});
    // Offsets of 30 and 40 give a distance of exactly 50, so the bound itself is refused. At z
    // 40.01 the distance is about 50.008 and the node goes in. The radius that counts here is the
    // one passed in, as the node already present has 0.
    EXPECT_FALSE(scene->AddVisNode({30.0f, 0.0f, 40.0f}, 50.0f, false, 1));  // exactly 50 away
    EXPECT_TRUE(scene->AddVisNode({30.0f, 0.0f, 40.01f}, 50.0f, false, 1));
    EXPECT_FALSE(scene->AddVisNode({0.0f, 0.0f, 0.0f}, 0.0f, false, 1));  // radius 0: same place
    // Without a ray the ground check finds no ground.
    EXPECT_FALSE(scene->AddVisNode({900.0f, 0.0f, 0.0f}, 50.0f, true, 1));
    EXPECT_EQ(scene->visNodes.size(), 2u);
    EXPECT_EQ(scene->visNodes.back()->radius, 50.0f);
}

TEST_F(VisToolsTest, TheMergeLimitIsTheLargerOfReachAndRadiiTimesTwoPointOne) {
    struct Case {
        float reach;
        float radiusA;
        float radiusB;
        float limit;
    };
    for (const Case& c :
         {Case{50.0f * 2.1f, 0.0f, 0.0f, 220.5f}, Case{50.0f * 2.1f, 105.0f, 80.0f, 220.5f},
          Case{50.0f * 2.1f, 0.0f, 200.0f, 420.0f}, Case{100.0f * 2.1f, 210.0f, 0.0f, 441.0f},
          Case{100.0f * 2.1f, -1.0f, -1.0f, 441.0f}}) {
        // The function returns the limit squared, hence the product. With reach 105 and radii 0
        // and 200 the largest is 200, giving 200 * 2.1 = 420; a radius of -1, which nodes from
        // older files get, loses to the reach.
        EXPECT_FLOAT_EQ(VisMergeLimit(c.reach, c.radiusA, c.radiusB), c.limit * c.limit)
            << c.reach << " " << c.radiusA << " " << c.radiusB;
    }
}

TEST_F(VisToolsTest, MergingPoolsOnlyWhatTheNeighboursHadBeforeTheMerge) {
    // A chain 220 apart: each node merges with its neighbours (limit 220.5), not across.
    qzVisNode* a = AddNode({0.0f, 0.0f, 0.0f});
    qzVisNode* b = AddNode({220.0f, 0.0f, 0.0f});
    qzVisNode* c = AddNode({440.0f, 0.0f, 0.0f});
    qzVisNode* far = AddNode({661.0f, 0.0f, 0.0f});  // 221 beyond c
    qzEntity* seenByC = AddEntity();
    qzEntity* seenByFar = AddEntity();
    c->GetOrAddRecord(0).entities.push_back(seenByC);
    c->GetOrAddRecord(7).nodes.push_back(far);
    far->GetOrAddRecord(0).entities.push_back(seenByFar);
    scene->MergeVisNodes(50.0f * 2.1f);

    // b takes over c's entity, but a must not get it by way of b, whose record held nothing before
    // the merge. Pooling in place would let sightings travel along the chain, depending on the
    // order in which nodes are handled.
    EXPECT_TRUE(a->FindVisibility(0).entities.empty());
    EXPECT_EQ(b->FindVisibility(0).entities, std::vector<qzEntity*>{seenByC});
    EXPECT_EQ(b->FindVisibility(7).nodes, std::vector<qzVisNode*>{far});
    EXPECT_EQ(c->FindVisibility(0).entities, std::vector<qzEntity*>{seenByC});
    EXPECT_EQ(far->FindVisibility(0).entities, std::vector<qzEntity*>{seenByFar});
}

TEST_F(VisToolsTest, VisSaveWritesOnlyInsideTheWriteFolder) {
    struct Case {
        const char16_t* path;
        bool allowed;
    };
    // Both kinds of slash count as separators. The refused paths have a root, a drive letter or a
    // part that is exactly two dots; two dots inside a name, as in a..b.QZV, are allowed.
    for (const Case& c : {Case{u"Maps\\World.QZV", true}, Case{u"Maps/Sub/Town.QZV", true},
                          Case{u"Maps\\..\\..\\World.QZV", false}, Case{u"..", false},
                          Case{u"Maps/../x.QZV", false}, Case{u"/tmp/World.QZV", false},
                          Case{u"\\World.QZV", false}, Case{u"C:\\World.QZV", false},
                          Case{u"Maps\\a..b.QZV", true}}) {
        EXPECT_EQ(IsVisSavePathAllowed(c.path), c.allowed)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    }
}

TEST_F(VisToolsTest, TheCommandsExistOnlyForALevelSetUpWithTheDebugFlagAndInTheirOrder) {
    g_Debug = false;
    scene->RegisterCommands();
    EXPECT_EQ(level.Commands().size(), 0u);
    g_Debug = true;
    scene->RegisterCommands();
    for (const char16_t* name :
         {u"TRAFFICVIS", u"GRIDVIS", u"CAMVIS", u"VISENABLE", u"VISSPLIT", u"VISCOMPILE",
          u"NODEVISCOMPILE", u"VISMERGE", u"VISSAVE", u"SHOWVISNODES", u"VISCLEAR"}) {
        EXPECT_EQ(level.Commands().count(name), 1u);
    }
}

TEST_F(VisToolsTest, TheCommandsActOnTheSceneWithTheirArgumentsAndDefaults) {
    g_Debug = true;
    scene->RegisterCommands();
    Run(u"VISENABLE");
    Run(u"VISENABLE");
    EXPECT_EQ(scene->visEnabled, 1);
    Run(u"VISENABLE", u"0");
    EXPECT_EQ(scene->visEnabled, 0);
    // The 5 is stored as 1, not as given.
    Run(u"VISENABLE", u"5");
    EXPECT_EQ(scene->visEnabled, 1);

    // VISMERGE 100 reaches 441 apart, the default (50) 220.5.
    qzVisNode* a = AddNode({0.0f, 0.0f, 0.0f});
    qzVisNode* b = AddNode({440.0f, 0.0f, 0.0f});
    b->GetOrAddRecord(0).entities.push_back(AddEntity());
    // The default run has to come first: once the run with 100 has given a the entity, a could no
    // longer show that 220.5 is too short for nodes 440 apart.
    Run(u"VISMERGE", u"");
    EXPECT_TRUE(a->FindVisibility(0).entities.empty());
    Run(u"VISMERGE", u"100");
    EXPECT_EQ(a->FindVisibility(0).entities.size(), 1u);

    Run(u"SHOWVISNODES");
    EXPECT_EQ(scene->showVisNodes, 1);
    Run(u"VISSAVE");
    EXPECT_TRUE(std::filesystem::exists("Maps/World.QZV"));
    EXPECT_TRUE(std::filesystem::exists("Maps/World.QZVWii"));
    LogCapture log;
    Run(u"VISSAVE", u"..\\Outside.QZV");
    EXPECT_FALSE(std::filesystem::exists("../Outside.QZV"));
    EXPECT_TRUE(Logged(log, u"nothing saved"));

    // A position other than 0 makes the reset visible. After VISCLEAR the pointers a and b must
    // not be used, since the scene owned the nodes.
    scene->compilePosition = 2;
    Run(u"VISCLEAR");
    EXPECT_TRUE(scene->visNodes.empty());
    EXPECT_EQ(scene->compilePosition, 0);
}

}  // namespace
