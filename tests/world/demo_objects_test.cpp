// The demo track's world objects drawn: the crates, the house, the tree and the advertising
// board as the track builder places them, standing, and a second after each has been broken or
// felled (the house in its damage model, the crates' and the house's pieces tumbling).
#include "platform/text/random.h"
#include "tests/golden_image.h"
#include "tests/world/environment_fixture.h"
#include "tools/demo_props.h"
#include "tools/demo_worlds.h"
#include "video/texture.h"
#include "world/ads/ad_board.h"
#include "world/load/world_render.h"
#include "world/objects/building.h"
#include "world/objects/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Hit(qzEntity* target, float amount) {
    qzDamageMessageInfo damage;
    damage.amount = amount;
    damage.kind = 2;
    SendMessageTo(target, qzMessages::qzDamageMessage, &damage);
}

TEST_F(EnvironmentTest, TheDemoTracksObjectsStandThenBreakAndFall) {
    g_Variables.Set(u"WritePath", u"", true);
    std::string failed;
    ASSERT_TRUE(WriteDemoPropFiles(".", failed)) << failed;
    g_Variables.Set(u"DebrisCollision", u"1");
    g_Variables.Set(u"DebrisWorldCollision", u"1");
    g_Engine.Attach(video_.get(), nullptr, nullptr);  // buildings load their models with one
    qz::platform::SeedRand(3);                        // the board's pick of poster
    Load(DemoTrackWorld());
    g_Engine.Attach(nullptr, nullptr, nullptr);

    std::vector<qzDamageObject*> crates;
    qzBuilding* house = nullptr;
    qzTree* tree = nullptr;
    qzFenuObject* board = nullptr;
    for (qzWorldObject* object : world_->WorldRender()->placedObjects) {
        if (object->IsKindOf(qzBuilding::kTypeId)) {
            house = static_cast<qzBuilding*>(object);
        } else if (object->name.View().starts_with(u"Crate")) {
            crates.push_back(static_cast<qzDamageObject*>(object));
        } else if (object->IsKindOf(qzTree::kTypeId)) {
            tree = static_cast<qzTree*>(object);
        } else if (object->IsKindOf(qzFenuObject::kTypeId)) {
            board = static_cast<qzFenuObject*>(object);
        }
    }
    ASSERT_EQ(crates.size(), 6u);
    ASSERT_NE(house, nullptr);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(board, nullptr);
    // The house found its damage model; the board one of the three posters.
    ASSERT_EQ(house->damageModels.size(), 1u);
    EXPECT_EQ(house->damageModelNames[0].View(), u"Models\\Damage\\House.QZM");
    ASSERT_NE(board->texture, nullptr);
    EXPECT_TRUE(board->texture->GetName().EndsWithNoCase(u".png"))  // not the missing texture
        << board->texture->GetName().NewNarrow().get();
    // Found without its folder, the name reaches the file through the texture folders.
    EXPECT_TRUE(board->fileName.View().starts_with(u"Ad")) << board->fileName.NewNarrow().get();

    // From the road down the straight: the house and the tree on the inside, the board across.
    qzCamera camera;
    const TrackPoint from = DemoTrackPoint(kDemoHouseDistance - 600.0f);
    const TrackPoint to = DemoTrackPoint(kDemoHouseDistance);
    LookAt(camera, from.position + qzVector3{0.0f, 60.0f, 0.0f},
           to.position + qzVector3{0.0f, 40.0f, 0.0f});
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "client_world_demo_objects_whole");

    Hit(house, 500.0f);
    Hit(tree, 500.0f);
    for (qzDamageObject* crate : crates) {
        Hit(crate, 500.0f);
    }
    ASSERT_TRUE(house->Broken());
    ASSERT_NE(house->DamageMesh(), nullptr);
    EXPECT_EQ(house->ruinNodes.size(), 1u);
    EXPECT_EQ(house->debris.size(), 9u);  // six walls, two roof slopes, the panes
    for (int32_t tick = 0; tick < 60; ++tick) {
        world_->StepPhysics(1.0f / 60.0f);  // with the level's updates
    }
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "client_world_demo_objects_broken");
    g_Variables.Set(u"DebrisCollision", u"");
    g_Variables.Set(u"DebrisWorldCollision", u"");
}

}  // namespace
