// The entity camera against a followed entity that answers the camera messages.
#include "race/camera/entity_camera.h"
#include "app/engine.h"
#include "audio/ds8_audio.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "vehicles/types/camera_messages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Manager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class Owner final : public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 1; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return 0; }
    bool CameraEditOn() const override { return false; }
    qzGeometry* StaticWorld() const override { return wall; }
    qzGeometry* wall = nullptr;
};

// A car standing still at `position`, with a chase setting that lerps at 5 percent.
class Followed : public qzEntity {
    QZ_CLASS_NAMED(Followed, qzEntity, "qzTestFollowed",
                   QZ_ON(qzMessages::qzCamOrientation, OnOrientation),
                   QZ_ON(qzMessages::qzCamModeOverride, OnOverride),
                   QZ_ON(qzMessages::qzCamMode, OnMode))
public:
    void OnOrientation(qzCamOrientationRequest* ask) {
        ask->position = position;
        QuaternionIdentity(ask->attached);
        QuaternionIdentity(ask->detached);
        QuaternionIdentity(ask->aim);
        ask->direction = {0.0f, 0.0f, 1.0f};
    }
    void OnOverride(qzCamModeOverrideRequest*) {}
    void OnMode(qzCamMode* record) {
        record->Position = {0.0f, 50.0f, 200.0f};
        record->Target = {0.0f, 0.0f, 0.0f};
        record->Attached = false;
        for (qzCamData& data : record->Data) {
            data.LocalLerp = data.WorldLerp = data.WorldYLerp = data.TargetLerp = 0.05f;
            data.RotLerp = 1.0f;
            data.PosRumbleMult = data.RotRumbleMult = data.PosShock = data.RotShock = 0.0f;
            data.Height = 0.0f;
        }
    }
    qzVector3 position{1000.0f, 0.0f, 0.0f};
};

class EntityCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = new Manager;
        manager->SetNextId(3);
        followed = new Followed;
        manager->AddEntity(followed);
        camera = new qzEntityCamera(&owner);
        manager->AddEntity(camera);
        camera->followedId = followed->GetEntityId();
    }
    void TearDown() override { manager->Release(); }

    Owner owner;
    Manager* manager = nullptr;
    Followed* followed = nullptr;
    qzEntityCamera* camera = nullptr;
};

TEST_F(EntityCameraTest, SettleBringsAFollowingCameraWithinItsTargets) {
    camera->Settle();  // 100 steps of 5 percent leave 0.95^100, about 0.6 percent
    const qzVector3 target = followed->position + qzVector3{0.0f, 50.0f, 200.0f};
    EXPECT_NEAR(camera->GetPosition().x, target.x, target.x * 0.006f);
    EXPECT_NEAR(camera->GetPosition().z, target.z, target.z * 0.006f);
}

TEST_F(EntityCameraTest, TheTracksideCameraJumpsOnlyWhenLeftTooFarBehind) {
    camera->SetMode(9);
    for (float distance : {749.0f, 751.0f}) {
        camera->SetPosition(followed->position + qzVector3{distance, 0.0f, 0.0f});
        float step = 1.0f / 60.0f;
        camera->OnFinalUpdate(&step);
        if (distance < 750.0f) {
            EXPECT_EQ(camera->GetPosition().x, followed->position.x + distance);
        } else {
            EXPECT_EQ(camera->GetPosition().x, followed->position.x);
            EXPECT_EQ(camera->GetPosition().z, followed->position.z + 500.0f);
            EXPECT_EQ(camera->GetPosition().y, 75.0f);
        }
    }
}

TEST_F(EntityCameraTest, TheHoldModeKeepsItsPlaceAndIgnoresSetMode) {
    camera->LookAt({10.0f, 20.0f, 30.0f}, {0.0f, 0.0f, 0.0f});
    camera->SetModeDirect(qzEntityCamera::kHoldMode);
    camera->SetMode(0);
    EXPECT_EQ(camera->Mode(), qzEntityCamera::kHoldMode);
    camera->Settle();
    EXPECT_EQ(camera->GetPosition().x, 10.0f);
    EXPECT_EQ(camera->GetPosition().y, 20.0f);
}

// Shock raised from outside (an effect's rumble) dies away at the settings' rumble decay (5 a
// second by default), not at the car's own collision-shake rate.
TEST_F(EntityCameraTest, RaisedShockDiesAwayAtTheRumbleDecay) {
    camera->positionShock = 10.0f;
    camera->rotationShock = 2.0f;
    float step = 0.1f;
    camera->OnFinalUpdate(&step);
    EXPECT_FLOAT_EQ(camera->positionShock, 5.0f);
    EXPECT_FLOAT_EQ(camera->rotationShock, 1.0f);
    step = 1.0f;  // a long frame clears it rather than overshooting
    camera->OnFinalUpdate(&step);
    EXPECT_EQ(camera->positionShock, 0.0f);
}

// The chase camera sits 200 units behind the car (+z) and 50 up. A wall across the road 100
// units behind the car brings it in front of the wall; a wall beyond it, or no wall, does not.
TEST_F(EntityCameraTest, TheCollisionRayKeepsTheCameraInFrontOfWalls) {
    if (!IsPhysicsRegistered()) {
        RegisterPhysics();
    }
    struct Case {
        float wallZ;  // the middle of a wall 10 units thick
        float lowestZ, highestZ;
    };
    for (const Case& c : {Case{100.0f, 60.0f, 80.0f}, Case{400.0f, 199.0f, 201.0f}}) {
        SCOPED_TRACE(c.wallZ);
        qzBoxGeometry wall({1000.0f, 1000.0f, 5.0f});
        wall.SetPosition({1000.0f, 0.0f, c.wallZ});
        owner.wall = &wall;
        camera->Settle();
        // The ray runs from 20 units toward the camera to 5 past it; the hit is the near face.
        EXPECT_GE(camera->GetPosition().z, c.lowestZ);
        EXPECT_LE(camera->GetPosition().z, c.highestZ);
        EXPECT_NEAR(camera->unobstructedPosition.z, 200.0f, 2.0f);
        ASSERT_NE(camera->CollisionRay(), nullptr);
        EXPECT_EQ(camera->CollisionRay()->GetCategoryBits(), qzEntityCamera::kRayCategory);
        owner.wall = nullptr;
    }
}

// A player's camera is heard from: the device reads where it is each frame, and the listener
// goes with the camera.
TEST(EntityCameraListener, APlayersCameraIsTheListenerWhileItLives) {
    qzAudio* audio = CreateDS8Audio(0);
    g_Engine.Attach(nullptr, audio, nullptr);
    Owner owner;
    auto* camera = new qzEntityCamera(&owner);
    camera->playerView = 1;
    camera->LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -10.0f});
    float step = 0.5f;
    camera->OnFinalUpdate(&step);
    camera->LookAt({10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, -10.0f});
    camera->OnFinalUpdate(&step);
    EXPECT_EQ(camera->GetListenerPosition().x, 10.0f);
    EXPECT_EQ(camera->GetListenerVelocity().x, 20.0f);  // 10 units in half a second
    EXPECT_TRUE(audio->RemoveListener(camera));         // it was registered
    audio->AddListener(camera);
    delete camera;
    EXPECT_FALSE(audio->RemoveListener(camera));  // and unregistered when it went
    g_Engine.Attach(nullptr, nullptr, nullptr);
    delete audio;
}

TEST(LookOrientation, LooksAlongTheGivenDirection) {
    qzCamera camera;
    const qzVector3 directions[] = {{0, 0, -1}, {1, 0, 0}, {0, -1, 1}, {-3, 1, 2}};
    for (qzVector3 direction : directions) {
        camera.orientation = LookOrientation(direction);
        camera.Update();
        Vector3Normalize(direction);
        // The view plane's normal is the viewing direction.
        EXPECT_NEAR(camera.frustum.viewPlane.a, direction.x, 1e-4f);
        EXPECT_NEAR(camera.frustum.viewPlane.b, direction.y, 1e-4f);
        EXPECT_NEAR(camera.frustum.viewPlane.c, direction.z, 1e-4f);
    }
}

}  // namespace
