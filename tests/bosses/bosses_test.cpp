// The bosses and the boss spawn on a real entity manager, physics world and (dummy) sound device
// over a temporary data folder: the boulder's roll, downward push, rumble and cracks, its
// one-sided contacts with cars and the host's corrections; the helicopter boss's damage,
// listeners and target answers; the spawn action's kinds, its one id on host and clients and
// its record.
#include "bosses/chopper_boss.h"
#include "bosses/rock_boss.h"
#include "foundation/decoder_factory.h"
#include "foundation/math/quaternion.h"
#include "mission_actions/boss_spawn.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"
#include "tests/model/mesh/mesh_file_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace actions_test {
namespace {

// The mesh that SetUp writes has half extents 36, 40 and 44, so a radius of 40 can come from the
// height alone and not from the width or the length.
constexpr float kRadius = 40.0f;
// Sixty of these steps make one second, which the loops of 30 and 60 frames count on.
constexpr float kStep = 1.0f / 60.0f;

// What a boulder touches: the ground, a car.
class Touched : public qzEntity {
    QZ_CLASS_NAMED(Touched, qzEntity, "qzTestBossTouched")
};

// Writes down the deaths it is told of.
class Listener : public qzEntity {
    QZ_CLASS_NAMED(Listener, qzEntity, "qzTestBossListener",
                   QZ_ON(qzMessages::qzEntityKilled, OnKilled))
public:
    // The handler copies the record, so a test can look at it after the message has returned. The
    // pointer is used without a check, so heard has to be set before the first death is told.
    void OnKilled(qzEntityKilledInfo* kill) { heard->push_back(*kill); }
    // Borrowed from the test that owns the list.
    std::vector<qzEntityKilledInfo>* heard = nullptr;
};

// The stream does not create folders, so they are made first. It is a temporary, so the file is
// flushed and closed at the end of the statement and can be read at once. A failed open is not
// reported here; it shows up later as a missing mesh.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::u16string> Names(const std::vector<qzSharedString>& names) {
    std::vector<std::u16string> out;
    for (const qzSharedString& name : names) {
        out.emplace_back(name.View());
    }
    return out;
}

// A mesh whose bounds have the given half extents round the origin.
void WriteMesh(const std::string& path, float hx, float hy, float hz) {
    MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0xFFFFFFFFu);
    // The first three numbers are the middle of the box and the last three its half extents, so
    // the boulder's file holds 0, 0, 0, 36, 40, 44.
    w.parts[0].box = {0.0f, 0.0f, 0.0f, hx, hy, hz};
    WriteBytes(path, w.Bytes());
}

// Adds a physics world and the bosses' files to the sound fixture. The world is joined to the game
// before a boss is placed, and on the way out everything that stands in the world goes before the
// world does.
class BossTest : public SoundActionsTest {
protected:
    void SetUp() override {
        SoundActionsTest::SetUp();
        // A skipped base fixture leaves the world null, and TearDown looks at just that to know
        // that there is nothing of the physics to undo.
        if (IsSkipped()) {
            return;
        }
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, -196.2f, 0.0f});
        game.physicsWorld = world.get();
        // The meshes and sounds are on disk before a test body runs, so a test that wants other
        // files has to change them before it places its boss.
        WriteMesh("Models/Boulder.QZM", kRadius * 0.9f, kRadius, kRadius * 1.1f);
        WriteMesh("Models/ChopperBoss.QZM", 50.0f, 30.0f, 100.0f);
        WriteSound("Audio/RockRoll.WAV", 0.5f);
        WriteSound("Audio/RockContact1.WAV", 0.1f);
        WriteSound("Audio/RockContact2.WAV", 0.1f);
        WriteSound("Audio/Heli.WAV", 0.5f);
        FillDamageScale();
        // The program's sound folder.
        g_SoundFactory.folders = {u"Audio"};
        RegisterBossSpawnNames();
    }
    void TearDown() override {
        if (world != nullptr) {
            // The bosses leave the world before it goes.
            manager->Release();
            // The base TearDown still runs after this one, so both pointers get a fresh empty
            // manager instead of being left on the released ones.
            manager = new Manager;
            copies->Release();
            copies = new Manager;
            // The boxes were added to this world, so they are freed while it still exists. The
            // world in turn goes before the physics library is shut down.
            grounds.clear();
            world.reset();
            game.physicsWorld = nullptr;
            ShutdownPhysics();
        }
        SoundActionsTest::TearDown();
    }

    // The boulder gets a fresh id from the manager it goes into: the host's by default, or copies
    // when a test plays the client. The returned pointer is good for as long as that manager keeps
    // the boulder.
    qzRockBoss* AddRock(const qzVector3& at, qzEntityManager* into = nullptr) {
        auto* rock = new qzRockBoss(&game);
        qzEntityManager* target = into != nullptr ? into : manager;
        rock->Place(*target, at, {}, FreshEntityId(target));
        return rock;
    }
    // A fixed box of the category (no body) owned by a fresh entity.
    qzBoxGeometry* AddBox(const qzVector3& half, const qzVector3& at, const qzQuaternion& turn,
                          uint32_t category) {
        auto* owner = new Touched;
        manager->AddEntity(owner);
        auto box = std::make_unique<qzBoxGeometry>(half);
        box->owner = owner;
        box->SetCategoryBits(category);
        // The box asks for no partners itself, so a contact rests on the boulder's bits: 0x203
        // contains the ground's 0x1 and the cars' 0x200.
        box->SetCollideBits(0);
        box->SetPosition(at);
        box->SetQuaternion(turn);
        box->AddToWorld(world.get());
        // The vector holds pointers, so the address handed back stays the same when later boxes
        // make the vector grow.
        grounds.push_back(std::move(box));
        return grounds.back().get();
    }
    // One frame: the boulder's update, then the world's collision pass and step.
    void Frame(qzRockBoss* rock, float dt = kStep) {
        SendMessageTo(rock, qzMessages::qzUpdate, &dt);
        world->Collide();
        world->Step(dt);
    }
    // Counts by the start of the name because either crack file may be the one played. The list is
    // not emptied during a test, so the result is a running total.
    size_t Cracks() const {
        size_t n = 0;
        for (const RecordingDevice::OneShot& shot : device.oneShots) {
            n += shot.name.starts_with(u"RockContact");
        }
        return n;
    }

    std::unique_ptr<qzPhysicsWorld> world;
    std::vector<std::unique_ptr<qzBoxGeometry>> grounds;
};

// The collide bits 0x203 are 0x200, 0x2 and 0x1 together: the cars, the boulder's own category and
// the one the tests use for ground. Height and mass are read before the first step, so nothing has
// moved yet.
TEST_F(BossTest, TheBoulderIsASphereOfItsMeshHeightThatCollidesWithWorldStaticAndCars) {
    qzRockBoss* rock = AddRock({0.0f, 100.0f, 0.0f});
    EXPECT_TRUE(rock->IsKindOf(qzAdvancedMesh::kTypeId));
    EXPECT_FLOAT_EQ(rock->geometry->GetRadius(), kRadius);
    EXPECT_EQ(rock->geometry->GetCategoryBits(), 0x2u);
    EXPECT_EQ(rock->geometry->GetCollideBits(), 0x203u);
    EXPECT_FLOAT_EQ(rock->body.GetMass(), qzRockBoss::kMass);
    EXPECT_EQ(rock->body.GetPosition().y, 100.0f);
    // The rumble loops silently from the start; the cracks are the folder's files, sorted.
    EXPECT_EQ(device.created, std::vector<std::u16string>{u"Audio\\RockRoll.WAV"});
    // An ASSERT and not an EXPECT, because the next line would follow a null pointer.
    ASSERT_NE(rock->rollSound, nullptr);
    EXPECT_EQ(rock->rollSound->GetVolume(), 0.0f);
    EXPECT_EQ(Names(rock->contactSounds),
              (std::vector<std::u16string>{u"RockContact1.WAV", u"RockContact2.WAV"}));
}

TEST_F(BossTest, WithoutCrackFilesTheBoulderFallsBackToOneName) {
    // The files have to go before the boulder is placed. SetUp writes no RockContact.WAV, so the
    // one name expected below is fixed and was not found in the folder.
    std::filesystem::remove("Audio/RockContact1.WAV");
    std::filesystem::remove("Audio/RockContact2.WAV");
    qzRockBoss* rock = AddRock({});
    EXPECT_EQ(Names(rock->contactSounds), std::vector<std::u16string>{u"RockContact.WAV"});
}

TEST_F(BossTest, TheDownwardPushAddsToGravityInFreeFall) {
    qzRockBoss* rock = AddRock({0.0f, 5000.0f, 0.0f});
    // Thirty frames give a speed of 1196.2 * 0.5, about 598. One frame of the push alone is worth
    // 1000 / 60, about 16.7, so the tolerance of 10 would show a push missing from a single frame.
    for (int i = 0; i < 30; ++i) {
        Frame(rock);
    }
    // Half a second under 196.2 of gravity and 100000 / 100 of push.
    EXPECT_NEAR(rock->body.GetLinearVel().y, -(196.2f + 1000.0f) * 0.5f, 10.0f);
    // The mesh is placed where the body is at each update.
    float dt = kStep;
    // One more update is sent because the last step of the loop moved the body after the mesh had
    // been placed.
    SendMessageTo(rock, qzMessages::qzUpdate, &dt);
    EXPECT_NEAR(rock->GetWorldPosition().y, rock->body.GetPosition().y, 1e-3f);
}

TEST_F(BossTest, OnASlopeTheBoulderRollsDownhillFasterAndFaster) {
    // A wide slab tilted 20 degrees down towards +x.
    const qzQuaternion tilt = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, -0.35f);
    // The middle of the slab lies 10 below the origin and it is 10 thick to each side, so its
    // tilted top passes about 0.65 above the origin. From a height of 45 the boulder starts about
    // 1.7 clear of the slope and settles on it at once.
    AddBox({5000.0f, 10.0f, 5000.0f}, {0.0f, -10.0f, 0.0f}, tilt, 0x1);
    qzRockBoss* rock = AddRock({0.0f, kRadius + 5.0f, 0.0f});
    float lastSpeed = 0.0f;
    // Each second has to add more than 50 to the speed, so a boulder that reaches a steady speed
    // or gets stuck fails in the second round.
    for (int second = 0; second < 2; ++second) {
        for (int i = 0; i < 60; ++i) {
            Frame(rock);
        }
        const float speed = Vector3Length(rock->body.GetLinearVel());
        EXPECT_GT(speed, lastSpeed + 50.0f);
        lastSpeed = speed;
    }
    EXPECT_GT(rock->body.GetPosition().x, 200.0f);
    // Rolling, not sliding: it turns about the axis across the slope, about as fast as it goes.
    const qzVector3 spin = rock->body.GetAngularVel();
    // Rolling towards +x with the ground below means a negative turn about z. Without slipping the
    // speed is the spin times the radius, so at 400 the spin would be 10 a second; a fifth is left
    // for slip and bounces.
    EXPECT_LT(spin.z, 0.0f);
    EXPECT_NEAR(-spin.z * kRadius, lastSpeed, lastSpeed * 0.2f);
    // Rolling on the ground above speed 100, the rumble has grown loud.
    EXPECT_GT(rock->loudness, 0.9f);
    EXPECT_FLOAT_EQ(rock->rollSound->GetVolume(), rock->loudness);
}

TEST_F(BossTest, LoudnessGrowsOnlyWhileFastOnTheGroundAndFadesOtherwise) {
    qzRockBoss* rock = AddRock({0.0f, 5000.0f, 0.0f});
    world->SetGravity({});
    // Sends the update alone, without a collision pass or a step. Speed and contact time therefore
    // stay what the test sets, apart from what the update itself counts on.
    const auto update = [&](float dt) { SendMessageTo(rock, qzMessages::qzUpdate, &dt); };
    // Fast but in the air: silent.
    rock->body.SetLinearVel({150.0f, 0.0f, 0.0f});
    // A new boulder counts as being in the air: at 150 it is well above the speed limit of 100,
    // yet it stays silent from the first frame on.
    for (int i = 0; i < 30; ++i) {
        update(kStep);
    }
    EXPECT_EQ(rock->loudness, 0.0f);
    // On the ground at 150: half loud after about 0.35 s.
    int frames = 0;
    // The contact time is set back in each round because the update counts it up. The limit of 100
    // frames ends the loop if the loudness does not grow, and the check after it then fails.
    while (rock->loudness < 0.5f && frames < 100) {
        rock->timeSinceContact = 0.0f;
        rock->body.SetLinearVel({150.0f, 0.0f, 0.0f});
        update(kStep);
        ++frames;
    }
    // 0.35 s are 21 frames; the tolerance lets 20 to 22 pass.
    EXPECT_NEAR(static_cast<float>(frames) * kStep, 0.35f, 0.02f);
    EXPECT_FLOAT_EQ(rock->rollSound->GetVolume(), rock->loudness);
    // On the ground but slower than 100: fades by half a dt of itself a frame.
    const float before = rock->loudness;
    // The contact is renewed here, so the low speed is the one reason left for the fade. With a dt
    // of 0.1 the loss is 0.05 of the loudness: 0.5 would become 0.475.
    rock->timeSinceContact = 0.0f;
    rock->body.SetLinearVel({90.0f, 0.0f, 0.0f});
    update(0.1f);
    EXPECT_FLOAT_EQ(rock->loudness, before * (1.0f - 0.05f));
    // The rule itself, clamped for long frames.
    EXPECT_FLOAT_EQ(RockLoudness(0.0f, true, 1.0f), 1.0f);
    // Half of a dt of 4 is 2, so the unclamped rule would give 0.8 * (1 - 2) = -0.8.
    EXPECT_FLOAT_EQ(RockLoudness(0.8f, false, 4.0f), 0.0f);
}

TEST_F(BossTest, ACrackSoundsOnLandingAfterAQuarterSecondInTheAirOnly) {
    qzRockBoss* rock = AddRock({});
    // Hands the boulder a contact made by hand, so no real collision is needed. The box lies far
    // below and merely lends its category and its owner. The contact is returned after the message
    // because the boulder writes its answer into it.
    const auto touch = [&](uint32_t category) {
        qzGeometry* other = AddBox({1.0f, 1.0f, 1.0f}, {0.0f, -500.0f, 0.0f}, {}, category);
        qzContactInfo contact;
        contact.geometry = rock->geometry.get();
        contact.otherGeometry = other;
        contact.position = {1.0f, 2.0f, 3.0f};
        SendMessageTo(rock, qzMessages::qzContact, &contact);
        return contact;
    };
    const auto update = [&](float dt) { SendMessageTo(rock, qzMessages::qzUpdate, &dt); };
    // After a long flight a landing cracks once; a bounce 0.2 s later does not.
    const qzContactInfo ground = touch(0x1);
    // The first touch of a new boulder already counts as a landing, so its air time starts out
    // above the quarter second.
    EXPECT_EQ(Cracks(), 1u);
    EXPECT_EQ(device.oneShots.back().position, (qzVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(device.oneShots.back().volume, 1.0f);
    update(0.2f);
    touch(0x1);
    EXPECT_EQ(Cracks(), 1u);
    // 0.3 s after the previous contact another one cracks.
    update(0.3f);
    touch(0x1);
    EXPECT_EQ(Cracks(), 2u);
    // Steady ground contact makes no sound; a stopped game makes none either.
    for (int i = 0; i < 30; ++i) {
        update(kStep);
        touch(0x1);
    }
    EXPECT_EQ(Cracks(), 2u);
    update(0.5f);
    // The scale is set after the update, so the air time of 0.5 s is long enough for a crack and
    // the stopped game is what keeps it quiet.
    g_GameTimeScale.SetScale(0.0f);
    touch(0x1);
    EXPECT_EQ(Cracks(), 2u);
    // Every contact grips hard and is soft the same way; the ground's moves the boulder too.
    EXPECT_EQ(ground.mu, qzRockBoss::kFriction);
    EXPECT_FLOAT_EQ(ground.softErp, 0.05f);
    EXPECT_FLOAT_EQ(ground.softCfm, 1e-5f);
    // Zero lets the contact push both sides. The next check gives the box the car's bit and the
    // ground's together, and there the car's bit decides: the boulder ignores the push.
    EXPECT_EQ(ground.ignoreResponse, 0);
    EXPECT_EQ(touch(0x200 | 0x1).ignoreResponse, 1);
}

TEST_F(BossTest, ACarIsHeldBackByTheBoulderWhichKeepsItsCourse) {
    world->SetGravity({});
    qzRockBoss* rock = AddRock({0.0f, 0.0f, 0.0f});
    // The boulder's course runs across the car's path, so a push from the car would show in x and
    // friction would show in z.
    rock->body.SetLinearVel({0.0f, 0.0f, 50.0f});
    auto* carOwner = new Touched;
    manager->AddEntity(carOwner);
    qzBody carBody;
    carBody.Create(world.get());
    carBody.SetMass(1500.0f);
    qzVector3 squares;
    carBody.SetBoxInertia(squares, {20.0f, 15.0f, 40.0f});
    auto carBox = std::make_unique<qzBoxGeometry>(qzVector3{20.0f, 15.0f, 40.0f});
    carBox->owner = carOwner;
    carBox->SetCategoryBits(0x200);
    carBox->SetCollideBits(0x3);
    carBox->SetBody(&carBody);
    carBody.Enable();
    // The car's front is 20 ahead of its middle and the boulder reaches 40 towards it, so 140 lie
    // between them. At 400 a second they meet after 0.35 s, and about 39 of the 60 frames are left
    // for the contact to work.
    carBody.SetPose({-200.0f, 0.0f, 0.0f}, {});
    carBody.SetLinearVel({400.0f, 0.0f, 0.0f});
    world->AddGeometry(carBox.get());
    // The boulder's update is not sent here, so apart from the car there is nothing that could
    // change its velocity.
    for (int i = 0; i < 60; ++i) {
        world->Collide();
        world->Step(kStep);
    }
    // The car was held back hard; the boulder goes on as before.
    EXPECT_LT(carBody.GetLinearVel().x, 150.0f);
    const qzVector3 after = rock->body.GetLinearVel();
    EXPECT_NEAR(after.x, 0.0f, 1e-3f);
    EXPECT_NEAR(after.z, 50.0f, 1e-3f);
    // This box is not in grounds, so the test itself takes it out of the world; otherwise the
    // world would keep a pointer to a freed geometry. The body is declared earlier and outlives
    // its box.
    world->RemoveGeometry(carBox.get());
    carBox.reset();
}

TEST_F(BossTest, AHostCorrectsItsClientsOnceASecondAndTheClientTakesPositionAndVelocities) {
    game.server = true;
    world->SetGravity({});
    qzRockBoss* rock = AddRock({10.0f, 20.0f, 30.0f});
    rock->body.SetLinearVel({1.0f, 2.0f, 3.0f});
    rock->body.SetAngularVel({0.5f, 0.0f, 0.0f});
    for (int i = 0; i < 25; ++i) {
        float dt = 0.1f;
        SendMessageTo(rock, qzMessages::qzUpdate, &dt);
    }
    // At once, then after each whole second: three messages in 2.5 s, 36 bytes to everyone.
    ASSERT_EQ(game.sent.size(), 3u);
    for (const Game::Sent& sent : game.sent) {
        EXPECT_EQ(sent.target, rock->GetEntityId());
        EXPECT_EQ(sent.message, qzMessages::qzRockData.Id());
        // Three vectors of three floats: position, velocity and spin, 3 * 3 * 4 = 36 bytes. The
        // rotation is not among them, which is why a client keeps its own.
        EXPECT_EQ(sent.size, 36);
        EXPECT_EQ(sent.connection, 0);
    }
    qzRockDataRecord record;
    std::memcpy(&record, game.payloads.back().data(), sizeof(record));
    EXPECT_EQ(record.linearVelocity, (qzVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(record.angularVelocity, (qzVector3{0.5f, 0.0f, 0.0f}));

    // A drifted, turned client boulder is pulled back; its rotation stays its own.
    game.server = false;
    // The client's boulder lives in the second manager but in the same world, 490 away in x from
    // the host's, so its jump to the recorded position is plain to see.
    qzRockBoss* client = AddRock({500.0f, 0.0f, 0.0f}, copies);
    const qzQuaternion turned = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.0f);
    client->body.SetQuaternion(turned);
    SendMessageTo(client, qzMessages::qzRockData, &record);
    EXPECT_EQ(client->body.GetPosition(), record.position);
    EXPECT_EQ(client->body.GetLinearVel(), record.linearVelocity);
    EXPECT_EQ(client->body.GetAngularVel(), record.angularVelocity);
    qzQuaternion rotation;
    client->body.GetQuaternion(rotation);
    EXPECT_NEAR(rotation.y, turned.y, 1e-5f);
    EXPECT_EQ(game.sent.size(), 3u);  // a client sends nothing
}

TEST_F(BossTest, AResetOrTheMissionsEndDestroysTheBoulderAndReleasesItsSound) {
    qzRockBoss* rock = AddRock({});
    // The id is noted first because the boulder is gone after the message, and its pointer may
    // then no longer be followed. The sound's pointer is likewise just compared.
    const int32_t id = rock->GetEntityId();
    qzSound* sound = rock->rollSound;
    int32_t unused = 0;
    SendMessageTo(rock, qzMessages::qzGameReset, &unused);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    EXPECT_EQ(device.released, std::vector<qzSound*>{sound});
    rock = AddRock({});
    const int32_t second = rock->GetEntityId();
    SendMessageTo(rock, qzMessages::qzTriggerDestroy, nullptr);
    EXPECT_EQ(manager->GetEntity(second), nullptr);
    // One release for each of the two boulders, so neither way of ending it lets go of the sound
    // twice.
    EXPECT_EQ(device.released.size(), 2u);
}

// ---- the helicopter boss

TEST_F(BossTest, TheHelicopterBossIsPlacedWithItsBoxRotorAndSpawnList) {
    auto* boss = new qzChopperBoss(&game);
    const qzQuaternion turn = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    boss->Place(*manager, {1.0f, 200.0f, 3.0f}, turn, {7, 8}, 0x30000);
    EXPECT_EQ(manager->GetEntity(0x30000), boss);
    EXPECT_EQ(boss->phase, qzChopperBoss::kPlaced);
    EXPECT_EQ(boss->spawnList, (std::vector<int32_t>{7, 8}));
    // The box shares 0x4 between both sets of bits. It has no bit in common with the boulder's 0x2
    // and 0x203, so the two bosses do not collide.
    EXPECT_EQ(boss->box->GetCategoryBits(), 0x8004u);
    EXPECT_EQ(boss->box->GetCollideBits(), 0x4u);
    EXPECT_NE(boss->box->flags & qzGeometry::Active, 0u);
    EXPECT_EQ(boss->box->GetWorld(), world.get());
    ASSERT_NE(boss->rotorSound, nullptr);
    EXPECT_TRUE(boss->rotorSound->IsPlaying());
    float near = 0.0f;
    float far = 0.0f;
    boss->rotorSound->GetDistances(near, far);
    EXPECT_EQ(near, 250.0f);
    EXPECT_EQ(far, 2500.0f);

    qzCarPlacement where;
    SendMessageTo(boss, qzMessages::qzOrientationQuery, &where);
    EXPECT_EQ(where.position, (qzVector3{1.0f, 200.0f, 3.0f}));
    EXPECT_NEAR(where.rotation.y, turn.y, 1e-5f);
    qzGeometry* geometry = nullptr;
    SendMessageTo(boss, qzMessages::qzGetGeometry, &geometry);
    EXPECT_EQ(geometry, boss->box.get());
    // The fields are position, rotation and state. The new place is answered right away, without
    // an update in between.
    qzChopperDataRecord data{{5.0f, 6.0f, 7.0f}, {}, 9};
    SendMessageTo(boss, qzMessages::qzChopperData, &data);
    SendMessageTo(boss, qzMessages::qzOrientationQuery, &where);
    EXPECT_EQ(where.position, (qzVector3{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(boss->externalState, 9);
    qzVisTest test;
    // Both start at 0, so the ones below must be the boss's own answer.
    test.visible = 0;
    test.render = 0;
    SendMessageTo(boss, qzMessages::qzVisTest, &test);
    EXPECT_EQ(test.visible, 1);
    EXPECT_EQ(test.render, 1);
}

TEST_F(BossTest, TheHelicopterBossTakesScaledDamageDiesOnceAndTellsEachListenerOnce) {
    auto* boss = new qzChopperBoss(&game);
    boss->Place(*manager, {}, {}, {}, 0x30000);
    std::vector<qzEntityKilledInfo> kills;
    auto* ear = new Listener;
    ear->heard = &kills;
    manager->AddEntity(ear);
    int32_t id = ear->GetEntityId();
    SendMessageTo(boss, qzMessages::qzAddEntityListener, &id);
    // The same id a second time is dropped, so the death is told once and a single removal at the
    // end is enough to empty the list.
    SendMessageTo(boss, qzMessages::qzAddEntityListener, &id);
    EXPECT_EQ(boss->listeners.size(), 1u);

    qzDamageMessageInfo weak;
    weak.kind = 2;
    weak.amount = 100.0f;
    SendMessageTo(boss, qzMessages::qzDamageMessage, &weak);
    // The expected loss is worked out with the same scaling function the game uses, so the test
    // fixes the extra tenth for this kind of damage and not the numbers of the table.
    EXPECT_FLOAT_EQ(boss->health, 4000.0f - ScaleDamage(100.0f, 2, 6) * 0.1f);
    qzDamageMessageInfo hit;
    hit.kind = 5;
    hit.amount = 5000.0f;
    hit.attacker = 77;
    SendMessageTo(boss, qzMessages::qzDamageMessage, &hit);
    // The hit of 5000 is more than the full 4000, and the health stops at 0 instead of going below
    // it.
    EXPECT_EQ(boss->health, 0.0f);
    EXPECT_EQ(boss->phase, qzChopperBoss::kDestroyed);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].attacker, 77);
    EXPECT_EQ(kills[0].victim, 0x30000);
    // Dead: further hits change nothing; it is still a target of priority 1 with no health.
    SendMessageTo(boss, qzMessages::qzDamageMessage, &hit);
    EXPECT_EQ(kills.size(), 1u);
    qzTargetMessageInfo target;
    SendMessageTo(boss, qzMessages::qzTargetMessage, &target);
    EXPECT_EQ(target.priority, 1.0f);
    EXPECT_EQ(target.health, 0.0f);
    EXPECT_EQ(target.maxHealth, 4000.0f);
    EXPECT_EQ(target.geometry, boss->box.get());
    SendMessageTo(boss, qzMessages::qzDelEntityListener, &id);
    EXPECT_TRUE(boss->listeners.empty());
}

// ---- the boss spawn

TEST_F(BossTest, TheSpawnBuildsTheBossOfItsKindAtItsPlaceAndStandsForTheLatest) {
    auto* spawn = Add<qzSpawnBoss>();
    Probe* after = Add<Probe>("after");
    spawn->Targets() = {after->GetEntityId()};
    qzGetTriggerTarget asked;
    SendMessageTo(spawn, qzMessages::qzGetTriggerTarget, &asked);
    // Before the first boss the answer still gets one entry, the id 0.
    EXPECT_EQ(asked.ids, std::vector<int32_t>{0});

    // Here the kind is in small letters and further down in capitals; both find their boss, so
    // case does not matter.
    spawn->kind = u"rock";
    spawn->position = {1.0f, 2.0f, 3.0f};
    int32_t sender = 5;
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    auto* rock = dynamic_cast<qzRockBoss*>(manager->GetEntity(spawn->bossId));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->body.GetPosition(), (qzVector3{1.0f, 2.0f, 3.0f}));
    // The trigger came from 5, but the target sees the spawner's own id as the sender.
    EXPECT_EQ(Log(),
              std::vector<std::string>{"after pulse " + std::to_string(spawn->GetEntityId())});

    spawn->kind = u"CHOPPER";
    spawn->subjects = {11, 12};
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    auto* chopper = dynamic_cast<qzChopperBoss*>(manager->GetEntity(spawn->bossId));
    ASSERT_NE(chopper, nullptr);
    EXPECT_EQ(chopper->spawnList, (std::vector<int32_t>{11, 12}));
    EXPECT_NE(manager->GetEntity(rock->GetEntityId()), nullptr);  // the first stays
    // The 4 that is already in the list shows that the answer is appended. What follows it is the
    // chopper alone, although the boulder still exists.
    asked.ids = {4};
    SendMessageTo(spawn, qzMessages::qzGetTriggerTarget, &asked);
    EXPECT_EQ(asked.ids, (std::vector<int32_t>{4, chopper->GetEntityId()}));

    // Disabled: nothing at all.
    spawn->Disable();
    const int32_t latest = spawn->bossId;
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(spawn->bossId, latest);
    // One pulse from the rock and one from the chopper; the disabled trigger added none.
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(BossTest, AnUnknownKindBuildsNothingSaysSoOnceAndStillFires) {
    LogCapture log;
    auto* spawn = Add<qzSpawnBoss>();
    Probe* after = Add<Probe>("after");
    spawn->Targets() = {after->GetEntityId()};
    // A known kind comes first, so there is an id that the unknown kind could wrongly overwrite.
    spawn->kind = u"Rock";
    int32_t sender = 0;
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    const int32_t rockId = spawn->bossId;
    spawn->kind = u"Dragon";
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(spawn->bossId, rockId);
    // All three triggers pulse the target, the two failed ones included, while the complaint is
    // logged once for both of them.
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(log.Count(u"qzSpawnBoss: no boss of the kind \"Dragon\" (Chopper or Rock)"), 1u);
}

TEST_F(BossTest, OnAHostOneTriggerSendsOneMessageAndTheClientBuildsTheSameId) {
    game.server = true;
    auto* spawn = Add<qzSpawnBoss>();
    spawn->kind = u"Rock";
    int32_t sender = 42;
    SendMessageTo(spawn, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(game.sent.size(), 1u);  // the boulder sends its first correction on its update
    EXPECT_EQ(game.sent[0].target, spawn->GetEntityId());
    EXPECT_EQ(game.sent[0].message, qzMessages::qzSpawnBossMessage.Id());
    // Two 32-bit ids, the sender's and the boss's, 4 bytes each.
    EXPECT_EQ(game.sent[0].size, 8);
    qzSpawnBossRecord record;
    std::memcpy(&record, game.payloads[0].data(), sizeof(record));
    EXPECT_EQ(record.sender, 42);
    EXPECT_EQ(record.bossId, spawn->bossId);

    // The client's copy of the spawner (in a manager of its own) builds the boss under that id
    // and fires nothing; an id already taken there is refused.
    game.server = false;
    // Made by hand and put into copies, because the host's boulder already holds the boss id in
    // the first manager.
    auto* copy = new qzSpawnBoss;
    copy->SetOwner(&game);
    copy->kind = u"Rock";
    Probe* after = Add<Probe>("after");
    copy->Targets() = {after->GetEntityId()};
    copies->AddEntity(copy);
    SendMessageTo(copy, qzMessages::qzSpawnBossMessage, &record);
    EXPECT_NE(dynamic_cast<qzRockBoss*>(copies->GetEntity(record.bossId)), nullptr);
    EXPECT_EQ(copy->bossId, record.bossId);
    EXPECT_TRUE(Log().empty());
    LogCapture log;
    // The same record again: by now the id belongs to the boulder that the first message built.
    SendMessageTo(copy, qzMessages::qzSpawnBossMessage, &record);
    const qzSharedString line =
        FormatString(u"qzSpawnBoss: boss id %d cannot be used here", record.bossId);
    EXPECT_EQ(log.Count(std::u16string(line.View())), 1u);
}

// ---- the record

// Writes the record of data versions before 29 under the class's id: one subject reference.
class OldSpawnWriter : public qzTrigger {
    // Carries the same class name as the real spawner, so the factory makes a qzSpawnBoss from
    // what this class has written.
    QZ_CLASS_NAMED(OldSpawnWriter, qzTrigger, "qzSpawnBoss")
public:
    void Save(qzSerializeSave* writer) override {
        // The order of these calls is the format, as the fields carry no names: kind, place,
        // rotation, two references and then the trigger's own part.
        writer->WriteString(kind);
        writer->WriteVec3(position);
        writer->WriteQuaternion(rotation);
        writer->WriteReference(subject);
        writer->WriteReference(oneSubject);
        qzTrigger::Save(writer);
    }
    qzSharedString kind;
    qzVector3 position;
    qzQuaternion rotation;
    int32_t subject = 0;
    int32_t oneSubject = 0;
};

TEST_F(BossTest, TheRecordRoundTripsWithoutTheBossIdAndReadsTheOldSingleSubject) {
    auto* spawn = Add<qzSpawnBoss>();
    spawn->kind = u"Rock";
    spawn->position = {1.0f, 2.0f, 3.0f};
    spawn->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.7f);
    spawn->subject = Add<Probe>()->GetEntityId();
    spawn->subjects = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    spawn->Targets() = {Add<Probe>()->GetEntityId()};
    // An id that no boss has, set so that the 0 in the copy shows that the record leaves it out.
    spawn->bossId = 99;
    auto* copy = RoundTrip(spawn);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind.View(), u"Rock");
    EXPECT_EQ(copy->position, (qzVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_NEAR(copy->rotation.y, spawn->rotation.y, 1e-6f);
    // The reference was turned into the id of the probe's copy, which is why it is looked up in
    // the second manager.
    EXPECT_NE(dynamic_cast<Probe*>(copies->GetEntity(copy->subject)), nullptr);
    EXPECT_EQ(copy->subjects.size(), 2u);
    EXPECT_EQ(copy->Targets().size(), 1u);
    EXPECT_EQ(copy->bossId, 0);

    for (const bool withSubject : {true, false}) {
        auto* old = Add<OldSpawnWriter>();
        old->kind = u"Chopper";
        // Zero stands for no subject; it has to become an empty list and not a list with a 0 in
        // it.
        old->oneSubject = withSubject ? Add<Probe>()->GetEntityId() : 0;
        old->Targets() = {Add<Probe>()->GetEntityId()};
        // 28 is the last data version with the single subject.
        const Bytes bytes = DumpRoots(manager, {old->GetEntityId()}, false, 28);
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(roots.size(), 1u);
        auto* read = dynamic_cast<qzSpawnBoss*>(copies->GetEntity(roots[0]));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->subjects.size(), withSubject ? 1u : 0u);
        // The targets come after the subject in the record, so they come out right only if the
        // reader took exactly one reference there.
        EXPECT_EQ(read->Targets().size(), 1u);
    }
}

}  // namespace
}  // namespace actions_test
