#include "pedestrians/character_entity.h"

#include "foundation/math/matrix.h"
#include "menu/player_controls.h"
#include "mission/core/trigger_messages.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "tests/characters/demo_driver_files.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tests/vehicles/test_keys.h"
#include "weapons/target_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// Keeps every kill it is told of.
class KillRecorder : public qzEntity {
    QZ_CLASS(KillRecorder, qzEntity, QZ_ON(qzMessages::qzEntityKilled, OnKilled))
public:
    void OnKilled(qzEntityKilledInfo* kill) { kills.push_back(*kill); }
    std::vector<qzEntityKilledInfo> kills;
};

constexpr int32_t kKeyForward = 0x11;  // W
constexpr int32_t kKeyDigit6 = 7;

// The demo's driver on foot in a headless level with a physics world (no ground: it falls,
// which moves it only along y).
class CharacterEntity : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        FillDamageScale();
        CreatePlayerControls();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, -100.0f, 0.0f});
        level.physicsWorld = world.get();
        level.entityManager = manager;
        WriteDemoDriverFiles(folder_);
        type.Load(u"Driver.QZC");
    }
    void TearDown() override {
        FindPlayerKeyControl(0, qzKeyAction::Character, 0)->codes[0] = -1;
        manager->Release();
        world.reset();
        ShutdownPhysics();
        TempFolderTest::TearDown();
    }

    qzCharacterImpl* Make(uint8_t allowOffsets = 0) {
        qzCharacterSpawnData data;
        data.typeName = u"Driver";
        data.position = {10.0f, 200.0f, -30.0f};
        data.allowOffsets = allowOffsets;
        auto* figure = new qzCharacterImpl(&level, data, &type);
        manager->AddEntity(figure);
        return figure;
    }

    void Frames(qzCharacterImpl& figure, int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) {
            world->Collide();
            world->Step(dt);
            float step = dt;
            SendMessageTo(&figure, qzMessages::qzUpdate, &step);
        }
    }

    static void Damage(qzCharacterImpl& figure, float amount, int32_t attacker) {
        qzDamageMessageInfo damage;
        damage.attacker = attacker;
        damage.amount = amount;
        damage.kind = 3;  // bullets: in full for characters
        SendMessageTo(&figure, qzMessages::qzDamageMessage, &damage);
    }

    std::unique_ptr<qzPhysicsWorld> world;
    qzLevelMLP level;
    Manager* manager = new Manager;
    qzCharacterType type;
};

TEST_F(CharacterEntity, IsBuiltWholeWithItsAimingRayAndFullHealth) {
    qzCharacterImpl* figure = Make();
    EXPECT_TRUE(figure->IsKindOf(qzCharacter::kTypeId));
    EXPECT_FLOAT_EQ(figure->health, 150.0f);
    EXPECT_FLOAT_EQ(figure->maxHealth, 150.0f);
    EXPECT_EQ(figure->moveDirection, &figure->direction);
    EXPECT_FALSE(figure->skeleton->RootMotionOn());  // the record's AllowOffsets is 0
    ASSERT_NE(figure->targetRay, nullptr);
    EXPECT_EQ(figure->targetRay->GetManager(), manager);
    EXPECT_EQ(figure->position.y, 200.0f);

    // The base's answers: a target at fixed health, the box as its geometry.
    qzTargetMessageInfo target;
    ASSERT_TRUE(SendTargetMessage(manager, figure->GetEntityId(), &target));
    EXPECT_EQ(target.health, 100.0f);
    EXPECT_EQ(target.priority, 0.5f);
    EXPECT_EQ(target.radius, 10.0f);
    EXPECT_EQ(target.position.x, 10.0f);
    qzGeometry* geometry = nullptr;
    SendMessageTo(figure, qzMessages::qzGetGeometry, &geometry);
    EXPECT_EQ(geometry, &figure->collisionBox);

    // A game reset deletes it; the ray goes with its own reset.
    const int32_t id = figure->GetEntityId();
    int32_t reset = 0;
    manager->EnterBusy();
    SendMessageTo(figure, qzMessages::qzGameReset, &reset);
    manager->LeaveBusy();
    manager->FlushDeletes();
    EXPECT_EQ(manager->GetEntity(id), nullptr);
}

TEST_F(CharacterEntity, DamageExactlyToZeroKillsOnceAndTellsEachLivingListenerOnce) {
    qzCharacterImpl* figure = Make();
    auto* first = new KillRecorder;
    auto* second = new KillRecorder;
    manager->AddEntity(first);
    manager->AddEntity(second);
    for (int32_t id : {first->GetEntityId(), 0x7777, first->GetEntityId(), second->GetEntityId()}) {
        SendMessageTo(figure, qzMessages::qzAddEntityListener, &id);
    }
    EXPECT_EQ(figure->listeners,
              (std::vector<int32_t>{first->GetEntityId(), 0x7777, second->GetEntityId()}));

    LogCapture log;
    Damage(*figure, 100.0f, 42);
    EXPECT_FLOAT_EQ(figure->health, 50.0f);
    EXPECT_TRUE(first->kills.empty());
    Damage(*figure, 50.0f, 43);  // exactly to 0
    EXPECT_EQ(figure->health, 0.0f);
    ASSERT_EQ(first->kills.size(), 1u);
    EXPECT_EQ(first->kills[0].attacker, 43);
    EXPECT_EQ(first->kills[0].victim, figure->GetEntityId());
    EXPECT_EQ(second->kills.size(), 1u);  // after the id that names nothing
    EXPECT_EQ(log.Count(u"Damage"), 2u);
    EXPECT_EQ(log.Count(u"Killed"), 1u);

    Damage(*figure, 10.0f, 44);  // dead: ignored
    EXPECT_EQ(first->kills.size(), 1u);
    EXPECT_EQ(log.Count(u"Damage"), 2u);
    Frames(*figure, 1);
    EXPECT_TRUE(figure->limp);  // limp for good
}

TEST_F(CharacterEntity, ListenersAreKeptOnceAndRemovedByTheirFirstOccurrence) {
    qzCharacterImpl* figure = Make();
    for (int32_t id : {5, 6, 5}) {
        SendMessageTo(figure, qzMessages::qzAddEntityListener, &id);
    }
    EXPECT_EQ(figure->listeners, (std::vector<int32_t>{5, 6}));
    for (int32_t id : {9, 5}) {
        SendMessageTo(figure, qzMessages::qzDelEntityListener, &id);
    }
    EXPECT_EQ(figure->listeners, (std::vector<int32_t>{6}));
}

TEST_F(CharacterEntity, CamerasAnswerTheTypeRecordsAndADeadFigureForcesTheTracksideMode) {
    qzCharacterImpl* figure = Make();
    struct Case {
        float health;
        int32_t asked;
        int32_t answered;
    };
    for (const Case& c : {Case{150.0f, 0, 0}, Case{150.0f, 13, 13}, Case{0.0f, 13, 13},
                          Case{0.0f, 0, 9}, Case{0.0f, 4, 9}, Case{0.0f, 9, 9}}) {
        figure->health = c.health;
        qzCamModeOverrideRequest request;
        request.mode = c.asked;
        SendMessageTo(figure, qzMessages::qzCamModeOverride, &request);
        EXPECT_EQ(request.mode, c.answered) << c.health << " " << c.asked;
    }

    qzCamMode record;
    record.Mode = 1;
    SendMessageTo(figure, qzMessages::qzCamMode, &record);
    EXPECT_EQ(record.Position.z, type.cameras[1].Position.z);
    EXPECT_EQ(record.Mode, 1);
    qzCamMode outside;
    outside.Mode = 10;
    outside.Position = {1.0f, 2.0f, 3.0f};
    SendMessageTo(figure, qzMessages::qzCamMode, &outside);
    EXPECT_EQ(outside.Position.z, 3.0f);  // no answer
    qzCamEditRequest edit;
    edit.mode = -1;
    SendMessageTo(figure, qzMessages::qzCamEdit, &edit);
    EXPECT_EQ(edit.record, nullptr);
    edit.mode = 3;
    SendMessageTo(figure, qzMessages::qzCamEdit, &edit);
    EXPECT_EQ(edit.record, &type.cameras[3]);

    qzCamOrientationRequest place;
    ASSERT_TRUE(figure->Dispatch(qzMessages::qzCamOrientation.Id(), &place, sizeof(place), 0));
    EXPECT_EQ(place.position.y, figure->position.y);
}

TEST_F(CharacterEntity, AHitWithRagdollTimeTwoIsLimpFromTheNextFrameForTwoSeconds) {
    qzCharacterImpl* figure = Make();
    Frames(*figure, 2);
    qzHitDamageInfo hit;
    hit.amount = 10.0f;
    hit.ragdollTime = 2.0f;
    SendMessageTo(figure, qzMessages::qzHitDamage, &hit);
    EXPECT_FLOAT_EQ(figure->health, 150.0f - 10.0f * 0.125f);  // kind 1 at an eighth
    EXPECT_FALSE(figure->limp);
    const float dt = 0.125f;
    int limpFrames = 0;
    for (int i = 0; i < 30 && (i == 0 || figure->limp); ++i) {
        Frames(*figure, 1, dt);
        limpFrames += figure->limp ? 1 : 0;
    }
    EXPECT_EQ(limpFrames, 16);  // two seconds of eighth-second frames
    EXPECT_FALSE(figure->limp);
    EXPECT_EQ(figure->collisionBox.GetCategoryBits(), 0u);  // still off after the last limp frame
    Frames(*figure, 1, dt);                                 // the bodies snap back to the animation
    EXPECT_EQ(figure->collisionBox.GetCategoryBits(), qzCharacter::kBoxCategory);
    EXPECT_FALSE(figure->bones.front().body->IsEnabled());

    // A fatal hit: limp for good.
    hit.amount = 10000.0f;
    SendMessageTo(figure, qzMessages::qzHitDamage, &hit);
    EXPECT_EQ(figure->health, 0.0f);
    EXPECT_EQ(figure->ragdollTimer, qzCharacterImpl::kDeadRagdollTime);
}

TEST_F(CharacterEntity, TheMouseTurnsTheAimButNotPastStraightUpOrDown) {
    TestKeys keys;
    qzCharacterImpl* figure = Make();
    qzHumanInputInfo input;
    struct Case {
        float pitch;   // the aim's starting turn about x
        float mouseY;  // one frame's movement
        bool turns;
    };
    // A turn about x of -1.3 points the forward axis 0.96 up, +1.3 0.96 down.
    for (const Case& c :
         {Case{-1.3f, -10.0f, false}, Case{-1.3f, 10.0f, true}, Case{1.3f, 10.0f, false},
          Case{1.3f, -10.0f, true}, Case{0.0f, 10.0f, true}, Case{0.0f, -10.0f, true}}) {
        figure->aimOrientation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, c.pitch);
        const float before = MatrixAxisZ(QuaternionToMatrix(figure->aimOrientation)).y;
        ASSERT_GT(std::fabs(before), c.pitch != 0.0f ? 0.9f : -1.0f);
        keys.mouse = {0.0f, c.mouseY, 0.0f};
        SendMessageTo(figure, qzMessages::qzHumanInput, &input);
        const float after = figure->aimForward.y;
        if (c.turns && c.mouseY > 0.0f) {
            EXPECT_LT(after, before - 1e-3f) << c.pitch;  // mouse down turns the aim down
        } else if (c.turns) {
            EXPECT_GT(after, before + 1e-3f) << c.pitch;
        } else {
            EXPECT_NEAR(after, before, 1e-6f) << c.pitch << " " << c.mouseY;
        }
    }
    // Sideways movement turns about the world's up: the aim stays level.
    figure->aimOrientation = qzQuaternion();
    keys.mouse = {100.0f, 0.0f, 0.0f};
    SendMessageTo(figure, qzMessages::qzHumanInput, &input);
    EXPECT_NEAR(figure->aimForward.y, 0.0f, 1e-6f);
    EXPECT_NEAR(figure->aimForward.x, std::sin(0.5f), 1e-5f);
}

TEST_F(CharacterEntity, ReleasedSteeringKeepsTheLastDirectionTurnedByTheAim) {
    TestKeys keys;
    FindPlayerKeyControl(0, qzKeyAction::Character, 0)->codes[0] = kKeyForward;
    qzCharacterImpl* figure = Make(1);
    EXPECT_TRUE(figure->skeleton->RootMotionOn());
    qzHumanInputInfo input;

    // The digit 6 starts the walk; forward steers along the aim.
    keys.Press(kKeyDigit6);
    keys.Press(kKeyForward);
    SendMessageTo(figure, qzMessages::qzHumanInput, &input);
    keys.NextFrame();
    ASSERT_FALSE(figure->skeleton->PlayList().empty());
    EXPECT_EQ(figure->skeleton->PlayList().back()->animation,
              figure->lists[qzCharacter::List6].animations.front().get());
    EXPECT_TRUE(figure->steering);
    // The aim's forward axis is kept by the step after the steering: on the first step it is
    // not known yet and counts as (0, 0, -1).
    EXPECT_NEAR(figure->direction.z, -1.0f, 1e-5f);
    SendMessageTo(figure, qzMessages::qzHumanInput, &input);
    EXPECT_NEAR(figure->direction.z, 1.0f, 1e-5f);

    // Released, and the mouse turns the aim a quarter turn: the last steering holds, turned
    // from the next step on.
    keys.Release(kKeyForward);
    keys.mouse = {3.14159265f / 2.0f / qzCharacterImpl::kMouseTurn, 0.0f, 0.0f};
    SendMessageTo(figure, qzMessages::qzHumanInput, &input);
    keys.mouse = {};
    EXPECT_FALSE(figure->steering);
    EXPECT_NEAR(figure->direction.z, 1.0f, 1e-5f);
    SendMessageTo(figure, qzMessages::qzHumanInput, &input);
    EXPECT_FALSE(figure->steering);
    EXPECT_NEAR(figure->lastSteering.z, 1.0f, 1e-5f);
    EXPECT_NEAR(figure->direction.x, 1.0f, 1e-4f);
    EXPECT_NEAR(figure->direction.z, 0.0f, 1e-4f);

    // The walk's root motion carries the figure along that line (the figure faces its model's
    // -z, so it walks against the steering axis of its frame).
    const qzVector3 start = figure->position;
    for (int i = 0; i < 60; ++i) {
        SendMessageTo(figure, qzMessages::qzHumanInput, &input);
        Frames(*figure, 1);
    }
    const qzVector3 moved = figure->position - start;
    EXPECT_GT(std::fabs(moved.x), 5.0f);
    EXPECT_NEAR(moved.z, 0.0f, 0.05f * std::fabs(moved.x));
}

TEST_F(CharacterEntity, TheSpawnerBuildsThroughTheInstalledMakerAndNothingWithoutTypes) {
    RegisterCharacterEntity();
    ReleaseCharacterTypes();
    auto* spawner = new qzCreateCharacter;
    spawner->SetOwner(&level);
    spawner->data.typeName = u"Nobody";  // no such type: a loaded one is taken
    spawner->data.position = {1.0f, 2.0f, 3.0f};
    manager->AddEntity(spawner);
    int32_t sender = 0;
    SendMessageTo(spawner, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(spawner->spawned.size(), 1u);
    const std::vector<int32_t> first = spawner->spawned;
    qzEntity* made = manager->GetEntity(spawner->spawned[0]);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(qzCharacterImpl::kTypeId));
    EXPECT_EQ(static_cast<qzCharacterImpl*>(made)->type->name.View(), u"Driver");
    EXPECT_EQ(static_cast<qzCharacterImpl*>(made)->position.z, 3.0f);
    manager->DestroyEntityById(spawner->spawned[0], 1);  // before its type goes

    // Without a type the spawner builds nothing, says so once and still goes on.
    ReleaseCharacterTypes();
    std::filesystem::remove_all(folder_ / "Characters");
    LogCapture log;
    SendMessageTo(spawner, qzMessages::qzTriggerMessage, &sender);
    SendMessageTo(spawner, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(spawner->spawned, first);  // nothing new
    EXPECT_EQ(log.Count(u"^1No character type in Characters: qzCreateCharacter spawns nothing"),
              1u);
    ReleaseCharacterTypes();
}

}  // namespace
