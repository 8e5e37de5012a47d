// The demo driver's body drawn on a headless device: standing as its animation poses it, and
// lying on the ground after its ragdoll went limp and fell.
#include "characters/character.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "tests/characters/demo_driver_files.h"
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_device_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// Adds a physics world, a ground box and the demo driver's type to the mesh device, so that a
// character can be simulated and then drawn to an image.
class RagdollPicture : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        // A skip in the base SetUp returns only from that function, so it is asked for here as
        // well. TearDown asks again, because the world and the physics library do not exist after
        // a skip.
        if (IsSkipped()) {
            return;
        }
        const std::filesystem::path data(QZ_DATA_DIR);
        std::filesystem::create_directories("Shaders/Skin");
        for (const char* name : {"Skin.QZS", "Skin.vsh", "Skin.psh", "Driver.QZS", "Driver.vsh"}) {
            std::filesystem::copy_file(data / "Shaders" / "Skin" / name,
                                       std::filesystem::path("Shaders/Skin") / name);
        }
        WriteDemoDriverFiles(folder_);

        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, -400.0f, 0.0f});
        // The box is 10 high to each side of its centre, so a centre at -10 puts the ground's
        // surface at y = 0.
        ground.SetPosition({0.0f, -10.0f, 0.0f});
        ground.SetCategoryBits(1);
        ground.AddToWorld(world.get());
        level.physicsWorld = world.get();
        level.entityManager = manager;
        level.sceneVariables = &camera;
        qzCharacter::Scale() = 1.0f;
        type.Load(u"Driver.QZC");
    }
    void TearDown() override {
        if (!IsSkipped()) {
            manager->Release();
            // The ground is a member and outlives the world, so it has to leave the world before
            // that is destroyed.
            ground.RemoveFromWorld(world.get());
            world.reset();
            ShutdownPhysics();
        } else {
            // The manager is made with the fixture, even when the test is skipped, and must be
            // released on this way too.
            manager->Release();
        }
        MeshDevice::TearDown();
    }

    // The driver's effect reads the scene camera as "ViewProj" and draws in the scene's pass 1.
    std::vector<uint32_t> Draw(qzCharacter& character) {
        // Set before each drawing, since the character's effect takes the camera from the level's
        // scene variables and not from the device.
        camera.SetMatrix(camera.Declare(u"ViewProj", kShaderVarMatrix, false, true),
                         viewProjection_.m);
        BeginFrame();
        qzRender render;
        render.pass = 1;
        character.OnRender(&render);
        return EndFrame();
    }

    std::unique_ptr<qzPhysicsWorld> world;
    qzBoxGeometry ground{{200.0f, 10.0f, 200.0f}};
    qzLevelMLP level;
    Manager* manager = new Manager;
    qzCharacterType type;
};

TEST_F(RagdollPicture, TheDriverStandsThenLiesOnTheGround) {
    LogCapture log;
    auto* character = new qzCharacter(&level);
    ASSERT_TRUE(character->SetupModel(&type));
    ASSERT_NE(character->mesh, nullptr);
    // Seen from the side, a little above, the figure turned a quarter to face the right.
    character->position = {0.0f, 5.0f, 0.0f};
    // The angle is in radians: half pi about the upright axis.
    character->orientation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    manager->AddEntity(character);
    SetCamera({0.0f, 8.0f, 30.0f});
    float dt = 1.0f / 60.0f;
    // One update without a physics step puts the skeleton into its animated pose before the first
    // picture.
    character->OnUpdate(&dt);
    const std::vector<uint32_t> standing = Draw(*character);

    character->limp = true;
    // 90 steps of a sixtieth make 1.5 seconds, time to go limp, fall the short way and settle.
    for (int i = 0; i < 90; ++i) {
        world->Collide();
        world->Step(dt);
        character->OnUpdate(&dt);
    }
    const std::vector<uint32_t> lying = Draw(*character);
    // Compared with each other first, so a ragdoll that never moved is caught whatever the stored
    // images hold.
    EXPECT_NE(standing, lying);
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"is not drawn"), std::u16string::npos);
    }
    ExpectGolden(standing, "character_driver_standing");
    ExpectGolden(lying, "character_driver_ragdoll");
}

}  // namespace
