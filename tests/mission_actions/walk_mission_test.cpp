// The demo's walk, headless: `CREATESPGAME Walk` spawns the driver figure on foot and the human
// driver action makes it player 0's entity, which the player's camera follows and the player's
// frames reach (`qzHumanInput`): the figure stands where the mission put it and its aim answers
// the camera.
#include "app/engine.h"
#include "characters/character_type.h"
#include "foundation/entity_manager.h"
#include "pedestrians/character_entity.h"
#include "pedestrians/ped_spawner.h"
#include "race/camera/entity_camera.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "tools/animation_writers.h"
#include "tools/demo_characters.h"
#include "tools/demo_figure.h"
#include "tools/demo_missions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

class WalkMissionTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoData();
        for (const auto& [name, bytes] : DemoDriverAnimations()) {
            WriteFile("Characters/Driver/" + name, bytes);
        }
        WriteFile("Characters/Driver/Body.QZSK", EncodeSkeleton(DemoDriverBones(), 3));
        WriteFile("Characters/Driver/Body.QZM", EncodeSkinnedMesh(DemoDriverBody()));
        for (const auto& [path, bytes] : DemoCharacterFiles()) {
            WriteFile("Characters/" + path, bytes);
        }
        std::ifstream in(std::string(QZ_DATA_DIR) + "/Actions/Driver.qzAction", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        WriteFile("Actions/Driver.qzAction", {text.begin(), text.end()});
        RegisterRaceCommands(g_Engine);
        RegisterPedestrians();
    }
    void TearDown() override {
        RaceTest::TearDown();
        ReleaseCharacterTypes();
    }
};

TEST_F(WalkMissionTest, ThePlayerIsTheDriverOnFootWithTheCameraOnIt) {
    RunCommand(&g_Engine, u"CREATESPGAME", u"Walk");
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    qzLevelRuntime* level = root->Level();
    ASSERT_NE(level, nullptr);
    for (int i = 0; i < 30; ++i) {
        level->UserInput(1.0f / 60.0f);
        level->Update(1.0f / 60.0f);
    }
    qzEntity* player = level->GetPlayerEntity(0);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsKindOf(qzCharacterImpl::kTypeId));
    auto* figure = static_cast<qzCharacterImpl*>(player);
    EXPECT_EQ(figure->type->name.View(), u"Driver");
    EXPECT_NEAR(figure->position.x, kDemoWalkStart.x, 1.0f);
    EXPECT_NEAR(figure->position.z, kDemoWalkStart.z, 1.0f);
    EXPECT_TRUE(figure->skeleton->RootMotionOn());
    EXPECT_FLOAT_EQ(qzCharacter::Scale(), 0.85f);
    // The player's frames reached it: its aim's forward axis is kept from the first one on.
    EXPECT_NEAR(figure->aimForward.z, 1.0f, 1e-5f);
    qzEntityCamera* camera = level->GetPlayerCamera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->followedId, figure->GetEntityId());
}

}  // namespace
