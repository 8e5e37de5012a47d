// Helicopter types and the helicopter over a temporary data folder with two type folders, on a
// real entity manager, physics world and (dummy) sound device: the type registry's folders,
// cameras and name look-up; the helicopter's answers, damage by difficulty, death, respawn and
// reset; the helicopter spawner building it through the installed maker.
#include "aircraft/chopper.h"
#include "aircraft/chopper_type.h"
#include "aircraft/registration.h"
#include "fuzz/chopper_type_fuzz_entries.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "weapons/explosion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace actions_test {
namespace {

// Writes down the deaths it is told of.
class KillListener : public qzEntity {
    // The listener is a full entity because the helicopter is given listeners by entity id. The
    // macro routes each qzEntityKilled message sent to it into OnKilled.
    QZ_CLASS_NAMED(KillListener, qzEntity, "qzTestChopperListener",
                   QZ_ON(qzMessages::qzEntityKilled, OnKilled))
public:
    // Copies the record instead of keeping the pointer, so a test can read it after the message is
    // over. One entry is added per message, so the size of heard shows whether a death was told
    // once or repeatedly.
    void OnKilled(qzEntityKilledInfo* kill) { heard.push_back(*kill); }
    std::vector<qzEntityKilledInfo> heard;
};

// Makes the parent folders first, since an ofstream does not create them. Binary mode writes the
// text byte for byte, without newline translation.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A body with a cabin node "ChopperCabin" (a box 10 x 4 x 6 round (0, 2, 0)), a tail node of no
// interest and the two rotor nodes, their names in other letter cases.
void WriteBody(const std::string& path) {
    // The quad's only purpose is to carry a bounding box and nodes. Box and node offset are both
    // needed later: the half extents (5, 2, 3) become the collision box, and the node's height of
    // 2 moves that box above the helicopter's origin.
    MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0xFFFFFFFFu);
    w.parts[0].box = {0.0f, 0.0f, 0.0f, 5.0f, 2.0f, 3.0f};
    // The order matters: the tests index the submeshes by it, with 0 for the cabin, 2 for the main
    // rotor and 3 for the tail rotor. The rotor names are cased differently from each other to
    // show that they are matched without regard to case.
    w.nodes = {{"ChopperCabin", {0.0f, 2.0f, 0.0f}, {0, 0, 0, 1}, {}, "", 0},
               {"Tail", {0.0f, 0.0f, 40.0f}, {0, 0, 0, 1}, {}, "", 0},
               {"heli BLADES [main]", {0.0f, 6.0f, 0.0f}, {0, 0, 0, 1}, {}, "", 0},
               {"Heli Blades [Back]", {0.0f, 4.0f, 40.0f}, {0, 0, 0, 1}, {}, "", 0}};
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8_t> bytes = w.Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Builds the spawn record shared by the tests. Health and maximum are separate arguments so that a
// test can make them differ, and the fixed turn of 0.5 radians about the up axis is the one the
// orientation checks compare with.
qzChopperSpawnData Record(const char16_t* type, float health, float maxHealth,
                          const qzVector3& at = {100.0f, 150.0f, -300.0f}) {
    qzChopperSpawnData record;
    record.typeName = type;
    record.health = health;
    record.maxHealth = maxHealth;
    record.position = at;
    record.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    return record;
}

// Two types: "Alpha" without a description, "Bravo" with three cameras (the first two with
// placement files).
class ChopperTest : public SoundActionsTest {
protected:
    void SetUp() override {
        SoundActionsTest::SetUp();
        // A skip raised in the base SetUp does not stop this function, so it returns by itself.
        // The world then stays null, which is how TearDown knows that there is no physics to take
        // down.
        if (IsSkipped()) {
            return;
        }
        RegisterPhysics();
        // The game only borrows the world through a raw pointer. The fixture owns it and has to
        // clear that pointer when the world goes.
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        game.physicsWorld = world.get();
        FillDamageScale();
        // The type registry is global and is filled only once, so types left by an earlier test
        // would hide the folders written below.
        ReleaseChopperTypes();
        WriteBody("Choppers/Alpha/Body.QZM");
        WriteSound("Choppers/Alpha/EngineBase.WAV", 0.5f);
        WriteBody("Choppers/Bravo/Body.QZM");
        WriteSound("Choppers/Bravo/EngineBase.WAV", 0.5f);
        // Three elements count as cameras here, one of them in lower case, and "Other" has to be
        // passed over. The third camera gets no placement file below, which gives the tests a
        // missing 3.CAM.
        WriteText("Choppers/Bravo/Properties.XML",
                  "<Chopper><Camera FOV0=\"90\" Vel1=\"36\"/><Other/>"
                  "<camera Attached=\"1\"/><Camera/></Chopper>");
        qzCamMode first;
        first.Position = {0.0f, 30.0f, -90.0f};
        qzCamMode second;
        second.Position = {1.0f, 2.0f, 3.0f};
        second.Target = {0.0f, 0.0f, 50.0f};
        WriteFile("Choppers/Bravo/1.CAM", CameraViewBytes(first, false));
        WriteFile("Choppers/Bravo/2.CAM", CameraViewBytes(second, false));
    }
    void TearDown() override {
        // The order is needed: the helicopters' boxes belong to the physics world, so the manager
        // with its entities goes first, then the world, then the physics library. A new manager is
        // put in place because the base TearDown still runs after this.
        if (world != nullptr) {
            manager->Release();
            manager = new Manager;
            world.reset();
            game.physicsWorld = nullptr;
            ShutdownPhysics();
        }
        // The maker, the types and the difficulty are global and outlive the test. Difficulty "1"
        // is the setting that leaves damage unscaled, so later tests start from neutral values.
        SetSpawnedEntityMaker(qzSpawnKind::kChopper, nullptr);
        ReleaseChopperTypes();
        g_Variables.Set(u"Game_Difficulty", u"1", true);
        SoundActionsTest::TearDown();
    }

    // The counterpart of WriteText for bytes that are not text, used for the camera files.
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // MakeChopper only builds the helicopter; adding it to the manager gives it its entity id and
    // hands over its ownership. This name hides the base class's template Add, which is why the
    // spawner tests spell out mission_test::MissionTest::Add. Returns null when nothing was built,
    // so callers assert on the result.
    qzChopper* Add(const qzChopperSpawnData& record) {
        qzChopper* chopper = MakeChopper(&game, record);
        EXPECT_NE(chopper, nullptr);
        if (chopper != nullptr) {
            manager->AddEntity(chopper);
        }
        return chopper;
    }
    // The id exists only once the manager has taken the listener, so AddEntity comes before the
    // message. The manager owns the listener, and the returned pointer is good only until that
    // entity is destroyed.
    KillListener* AddListener(qzChopper* chopper) {
        auto* listener = new KillListener;
        int32_t id = manager->AddEntity(listener);
        SendMessageTo(chopper, qzMessages::qzAddEntityListener, &id);
        return listener;
    }
    // Sends damage the way a weapon would, through the message and not by calling the helicopter.
    // The tests use kind 3 for a bullet and kind 5 for a rocket.
    static void Hit(qzChopper* chopper, float amount, int32_t kind, int32_t attacker = 0x777) {
        qzDamageMessageInfo damage;
        damage.attacker = attacker;
        damage.amount = amount;
        damage.kind = kind;
        SendMessageTo(chopper, qzMessages::qzDamageMessage, &damage);
    }
    // Counts the explosion entities that the manager holds at this moment. The tests here never
    // advance time, so the count only grows and an unchanged number means that no new explosion
    // was made.
    size_t Explosions() const {
        std::vector<qzEntity*> found;
        manager->GetEntitiesOfType(found, qzNewExplosion::kTypeId);
        return found.size();
    }
    // Counts the sounds whose whole name matches, letter case included. The device keeps its list
    // until a test clears it.
    size_t OneShots(const std::u16string& name) const {
        size_t count = 0;
        for (const auto& shot : device.oneShots) {
            count += shot.name == name ? 1 : 0;
        }
        return count;
    }

    // Owned here and lent to the game. It has to outlive every entity with a box in it, and it is
    // null if SetUp was skipped.
    std::unique_ptr<qzPhysicsWorld> world;
};

TEST_F(ChopperTest, TypesAreTheFoldersInOrderWithTheirCameras) {
    LogCapture log;
    // The comma expression loads first and then binds the reference, so the list is already filled
    // when it is read. The reference is to the registry itself, not to a copy.
    const std::vector<qzChopperType>& types = (LoadChopperTypes(), ChopperTypes());
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].name.View(), u"Alpha");
    EXPECT_EQ(types[0].folder.View(), u"Choppers\\Alpha");
    EXPECT_EQ(types[0].engineSound.View(), u"Choppers\\Alpha\\EngineBase.WAV");
    EXPECT_EQ(types[0].nameId, static_cast<int32_t>(HashString(u"Alpha")));
    EXPECT_EQ(types[1].name.View(), u"Bravo");

    // Alpha has no description: said once, one default camera.
    EXPECT_EQ(log.Count(u"Cannot find Choppers\\Alpha\\Properties.XML"), 1u);
    ASSERT_EQ(types[0].cameras.size(), 1u);
    // The default field of view is 45 degrees, held in radians: 45 * pi / 180 = 0.7853982.
    EXPECT_FLOAT_EQ(types[0].cameras[0].Data[0].FOV, 0.7853982f);

    // Bravo: three "Camera" elements (any letter case), placements from 1.CAM and 2.CAM.
    const std::vector<qzCamMode>& cameras = types[1].cameras;
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[0].Position, (qzVector3{0.0f, 30.0f, -90.0f}));
    // Values are converted while being read: the 90 degrees of the file become pi / 2 = 1.5707964
    // radians, and a Vel1 of 36 becomes about 100.
    EXPECT_FLOAT_EQ(cameras[0].Data[0].FOV, 1.5707964f);
    EXPECT_FLOAT_EQ(cameras[0].Vel1, 99.9999924f);
    EXPECT_EQ(cameras[1].Target, (qzVector3{0.0f, 0.0f, 50.0f}));
    EXPECT_TRUE(cameras[1].Attached);
    // Without 3.CAM the third record still exists and keeps a zero position. A missing file costs
    // a log line, not the camera.
    EXPECT_EQ(cameras[2].Position, qzVector3());
    EXPECT_EQ(log.Count(u"Choppers\\Bravo\\3.CAM is missing!"), 1u);

    // Read once: a folder added later is not seen.
    WriteText("Choppers/Charlie/Properties.XML", "<Chopper/>");
    // An unknown name gives the first type, so getting Alpha here proves that Charlie was not
    // picked up.
    EXPECT_EQ(FindChopperType(u"Charlie"), &ChopperTypes()[0]);
    EXPECT_EQ(ChopperTypes().size(), 2u);
}

TEST_F(ChopperTest, NamesAreFoundExactlyElseTheFirstType) {
    const struct {
        const char16_t* name;
        const char16_t* found;
    } cases[] = {{u"Bravo", u"Bravo"},
                 {u"Alpha", u"Alpha"},
                 {u"bravo", u"Alpha"},
                 {u"Nobody", u"Alpha"},
                 {u"", u"Alpha"}};
    for (const auto& c : cases) {
        // Nothing has loaded the types at this point: the first look-up fills the registry that
        // SetUp released.
        const qzChopperType* type = FindChopperType(c.name);
        ASSERT_NE(type, nullptr);
        // The failure message needs a narrow string, so the UTF-16 name is streamed as its raw
        // bytes, two for each character.
        EXPECT_EQ(type->name.View(), std::u16string_view(c.found)) << std::string(
            reinterpret_cast<const char*>(c.name), std::char_traits<char16_t>::length(c.name) * 2);
    }
}

TEST_F(ChopperTest, DamagedDescriptionsKeepTheCamerasReadBeforeTheFault) {
    LogCapture log;
    qzChopperType type;
    type.folder = u"Choppers\\Bravo";
    // Two camera elements are complete and the third is cut off inside its tag, so two records
    // survive. The path given to LoadText is the one that the error message repeats.
    const std::string cut = "<Chopper><Camera FOV0=\"90\"/><Camera/><Camera";
    type.LoadText(u"Choppers\\Bravo\\Properties.XML", cut.data(), cut.size());
    EXPECT_EQ(log.Count(u"Car reading error in Choppers\\Bravo\\Properties.XML"), 1u);
    EXPECT_EQ(type.cameras.size(), 2u);
    // This text is read into the same type, which still holds two cameras. Ending with one shows
    // that a load replaces the list, and that a text without any camera gives the default one.
    const std::string none = "<<<";
    type.LoadText(u"P", none.data(), none.size());
    ASSERT_EQ(type.cameras.size(), 1u);  // the default camera
    EXPECT_FLOAT_EQ(type.cameras[0].Data[0].FOV, 0.7853982f);
}

TEST_F(ChopperTest, WithoutTypesNothingIsBuiltAndTheSpawnerGoesOn) {
    // SetUp has already written both type folders, but nothing has read them yet. Removing them
    // before the first look-up leaves the registry empty.
    std::filesystem::remove_all("Choppers");
    LogCapture log;
    EXPECT_EQ(FindChopperType(u"Bravo"), nullptr);
    EXPECT_EQ(MakeChopper(&game, Record(u"Bravo", 10.0f, 10.0f)), nullptr);
    EXPECT_EQ(log.Count(u"No helicopter type in Choppers: cannot make Bravo"), 1u);

    // Installs the maker, so the spawner really tries to build and gets null from it, which is a
    // different case from having no maker at all.
    RegisterAircraft();
    auto* spawner = mission_test::MissionTest::Add<qzCreateChopper>();
    auto* after = mission_test::MissionTest::Add<mission_test::Probe>("after");
    // The probe is the spawner's next target. Its log line shows that a failed build does not
    // break the chain of actions, and that the pulse it received names the spawner as its sender.
    spawner->Targets() = {after->GetEntityId()};
    Pulse(spawner, 0);
    EXPECT_TRUE(TargetsOf(spawner).empty());
    EXPECT_EQ(mission_test::Log(),
              (std::vector<std::string>{"after pulse " + std::to_string(spawner->GetEntityId())}));
}

TEST_F(ChopperTest, StandsWhereItIsPlacedAndAnswersItsQueries) {
    // The health of 10 differs from the maximum of 400 so that the check below can tell which of
    // the two the helicopter starts with.
    qzChopper* chopper = Add(Record(u"Bravo", 10.0f, 400.0f));
    ASSERT_NE(chopper, nullptr);
    const qzQuaternion turn = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    // The placement gives full health.
    EXPECT_EQ(chopper->health, 400.0f);
    EXPECT_EQ(chopper->type->name.View(), u"Bravo");

    // The rotors are marked, whatever the letter case of their names.
    ASSERT_EQ(chopper->model->submeshes.size(), 4u);
    EXPECT_EQ(chopper->model->submeshes[0].userTag, 0);
    EXPECT_EQ(chopper->model->submeshes[2].userTag, qzChopper::kMainRotorKind);
    EXPECT_EQ(chopper->model->submeshes[3].userTag, qzChopper::kTailRotorKind);

    // The box: the cabin node's bounds, three times as deep, in the physics world.
    EXPECT_EQ(chopper->box->GetHalfExtents(), (qzVector3{5.0f, 2.0f, 9.0f}));
    EXPECT_EQ(chopper->box->GetWorld(), world.get());
    EXPECT_EQ(chopper->box->GetCategoryBits(), 0x10004u);
    EXPECT_EQ(chopper->box->GetCollideBits(), 0x25u);
    EXPECT_TRUE(chopper->box->flags & qzGeometry::Active);
    qzGeometry* geometry = nullptr;
    SendMessageTo(chopper, qzMessages::qzGetGeometry, &geometry);
    EXPECT_EQ(geometry, chopper->box.get());
    qzBox bounds{};
    chopper->box->GetBoundingBox(bounds);
    // The helicopter stands at a height of 150 and the cabin node adds 2. The turn is about the up
    // axis, so it changes the bounds in x and z but not this height.
    EXPECT_NEAR(bounds.centre.y, 152.0f, 1e-3f);  // the cabin sits 2 above the origin

    qzCarPlacement where;
    SendMessageTo(chopper, qzMessages::qzOrientationQuery, &where);
    EXPECT_EQ(where.position, (qzVector3{100.0f, 150.0f, -300.0f}));
    EXPECT_EQ(where.velocity, qzVector3());

    qzTargetMessageInfo target;
    target.radius = 7.0f;
    SendMessageTo(chopper, qzMessages::qzTargetMessage, &target);
    EXPECT_EQ(target.position, where.position);
    EXPECT_EQ(target.health, 400.0f);
    EXPECT_EQ(target.maxHealth, 400.0f);
    EXPECT_EQ(target.priority, 1.0f);
    EXPECT_EQ(target.radius, 7.0f);  // left as the asker set it
    EXPECT_EQ(target.geometry, nullptr);

    // The camera sees it turned half about its up axis.
    qzCamOrientationRequest view;
    SendMessageTo(chopper, qzMessages::qzCamOrientation, &view);
    // Both turns share the up axis, so their order does not matter and the angles add up to pi +
    // 0.5. With half angles that gives y = cos(0.25), about 0.969, and w = -sin(0.25), about
    // -0.247. The signs are compared too, so the negated quaternion would fail although it means
    // the same rotation.
    const qzQuaternion half =
        QuaternionMultiply(QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f), turn);
    EXPECT_NEAR(view.attached.y, half.y, 1e-5f);
    EXPECT_NEAR(view.attached.w, half.w, 1e-5f);
    EXPECT_NEAR(view.detached.y, half.y, 1e-5f);
    EXPECT_EQ(view.position, where.position);

    // The type's cameras: the second record unchanged; no record past the list.
    qzCamMode camera;
    // Mode goes in as a zero-based index and the record comes back in the same structure. Index 1
    // is therefore the camera placed by 2.CAM.
    camera.Mode = 1;
    SendMessageTo(chopper, qzMessages::qzCamMode, &camera);
    EXPECT_EQ(camera.Target, (qzVector3{0.0f, 0.0f, 50.0f}));
    EXPECT_TRUE(camera.Attached);
    qzCamMode beyond;
    // Bravo has cameras 0 to 2, so 3 is the first index past the end. The nines mark the record,
    // and finding them again shows that the answer left it untouched.
    beyond.Mode = 3;
    beyond.Position = {9.0f, 9.0f, 9.0f};
    SendMessageTo(chopper, qzMessages::qzCamMode, &beyond);
    EXPECT_EQ(beyond.Position, (qzVector3{9.0f, 9.0f, 9.0f}));
    qzCamEditRequest edit;
    edit.mode = 2;
    SendMessageTo(chopper, qzMessages::qzCamEdit, &edit);
    // The editor gets a pointer into the type's own list and not a copy, so a change made through
    // it reaches the shared type. A negative mode has to be refused as well and leaves the pointer
    // null.
    EXPECT_EQ(edit.record, &chopper->type->cameras[2]);
    qzCamEditRequest badEdit;
    badEdit.mode = -1;
    SendMessageTo(chopper, qzMessages::qzCamEdit, &badEdit);
    EXPECT_EQ(badEdit.record, nullptr);

    // Alive: the camera keeps its mode.
    qzCamModeOverrideRequest override;
    override.mode = 2;
    SendMessageTo(chopper, qzMessages::qzCamModeOverride, &override);
    EXPECT_EQ(override.mode, 2);
    EXPECT_EQ(override.collide, 1);

    qzAITargetInfo ai{0x20005, 1};
    SendMessageTo(chopper, qzMessages::qzAITarget, &ai);
    EXPECT_EQ(chopper->aiTarget.target, 0x20005);

    // The engine sound, made from the type's file.
    EXPECT_NE(chopper->engineSound, nullptr);
}

TEST_F(ChopperTest, CamSaveWritesTheTypesCamerasOnly) {
    // The output goes to a tree of its own because 1.CAM and 2.CAM already exist under Choppers.
    // Files found below Out can only come from the save.
    std::filesystem::create_directories("Out/Choppers/Bravo");
    g_Variables.Set(u"WritePath",
                    qzSharedString::FromNarrow(
                        (std::filesystem::current_path() / "Out").string().append("\\").c_str()),
                    true);
    qzChopper* chopper = Add(Record(u"Bravo", 10.0f, 10.0f));
    ASSERT_NE(chopper, nullptr);
    uint8_t unused = 0;
    SendMessageTo(chopper, qzMessages::qzCamSave, &unused);
    // Each camera is written as a pair, .CAM and .CAMWii. The third pair appears although 3.CAM
    // was never there to read, since the save follows the list of records and not the files. With
    // three cameras there must be no 4.CAM.
    for (const char* name : {"1.CAM", "1.CAMWii", "2.CAM", "3.CAM", "3.CAMWii"}) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path("Out/Choppers/Bravo") / name))
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists("Out/Choppers/Bravo/4.CAM"));
}

TEST_F(ChopperTest, DifficultyScalesTheDamageByWhoseHelicopterItIs) {
    // On "0" other helicopters take 1.25 times the damage and the player's own 0.8 times; on "2"
    // the factors change places. Other values, here "1" and the out-of-range "7", leave the damage
    // as it is.
    const struct {
        const char16_t* difficulty;
        bool playersOwn;
        float scale;
    } cases[] = {{u"0", false, 1.25f}, {u"0", true, 0.8f},  {u"2", false, 0.8f},
                 {u"2", true, 1.25f},  {u"1", false, 1.0f}, {u"7", true, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.playersOwn ? " own" : " other"));
        g_Variables.Set(u"Game_Difficulty", c.difficulty, true);
        // A new helicopter for each case, so every one starts from the full 1000 whatever the
        // earlier cases took off.
        qzChopper* chopper = Add(Record(u"Alpha", 1000.0f, 1000.0f));
        ASSERT_NE(chopper, nullptr);
        game.players.assign(1, {});
        // Ownership is decided by comparing entity ids: the helicopter is the player's own when
        // the player's entity is the helicopter itself.
        game.players[0].entityId = c.playersOwn ? chopper->GetEntityId() : 0x7000;
        device.oneShots.clear();
        Hit(chopper, 100.0f, 3);
        // The difficulty factor goes in before the damage scale: for a factor of 1.25 the amount
        // handed to ScaleDamage is 125, not 100.
        EXPECT_NEAR(chopper->health, 1000.0f - ScaleDamage(100.0f * c.scale, 3, 3), 1e-3f);
        // One bullet impact at half the time scale's volume.
        ASSERT_EQ(device.oneShots.size(), 1u);
        // Only the first 16 characters, the length of "bullethit_impact", are compared, so
        // whatever follows them in the name is left open.
        EXPECT_EQ(device.oneShots[0].name.substr(0, 16), u"bullethit_impact");
        EXPECT_FLOAT_EQ(device.oneShots[0].volume, 0.5f);
        EXPECT_EQ(device.oneShots[0].position, chopper->position);
        EXPECT_EQ(Explosions(), 0u);
        game.players.clear();
    }
}

TEST_F(ChopperTest, ARocketKillsItOnceTellsTheListenersAndARespawnRevivesIt) {
    qzChopper* chopper = Add(Record(u"Bravo", 10.0f, 10.0f));
    ASSERT_NE(chopper, nullptr);
    KillListener* first = AddListener(chopper);
    KillListener* second = AddListener(chopper);
    // This listener is destroyed while still on the helicopter's list, so telling the listeners
    // has to cope with an id that no longer leads to an entity. The pointer must not be used after
    // the destruction below, which is why the later checks leave it out.
    KillListener* gone = AddListener(chopper);
    KillListener* removed = AddListener(chopper);
    int32_t removedId = removed->GetEntityId();
    SendMessageTo(chopper, qzMessages::qzDelEntityListener, &removedId);
    manager->DestroyEntityById(gone->GetEntityId(), 1);

    // 50 points against a health of 10: the result stops at 0 and does not go to -40.
    Hit(chopper, 50.0f, 5, 0x4242);
    EXPECT_EQ(chopper->health, 0.0f);
    EXPECT_EQ(Explosions(), 2u);  // the death and the rocket
    EXPECT_EQ(OneShots(u"Rocket_Explosion1.wav"), 1u);
    for (KillListener* told : {first, second}) {
        ASSERT_EQ(told->heard.size(), 1u);
        EXPECT_EQ(told->heard[0].attacker, 0x4242);
        EXPECT_EQ(told->heard[0].victim, chopper->GetEntityId());
    }
    EXPECT_TRUE(removed->heard.empty());

    // Down: a target never chosen, the destroyed-vehicle camera, damage ignored.
    qzTargetMessageInfo target;
    SendMessageTo(chopper, qzMessages::qzTargetMessage, &target);
    EXPECT_EQ(target.priority, -1.0f);
    qzCamModeOverrideRequest override;
    override.mode = 2;
    SendMessageTo(chopper, qzMessages::qzCamModeOverride, &override);
    EXPECT_EQ(override.mode, qzChopper::kDestroyedCameraMode);
    EXPECT_EQ(override.jumpNow, 0);
    EXPECT_EQ(override.jumpAllowed, 0);
    EXPECT_EQ(override.collide, 0);
    device.oneShots.clear();
    // One hit of each kind, because rocket and bullet have different effects when the helicopter
    // is alive. Down, neither may add an explosion, a sound or a second report of the death.
    Hit(chopper, 50.0f, 5);
    Hit(chopper, 50.0f, 3);
    EXPECT_EQ(Explosions(), 2u);
    EXPECT_TRUE(device.oneShots.empty());
    EXPECT_EQ(first->heard.size(), 1u);

    // A respawn brings it back, whole, at the new place.
    qzRespawnRequest respawn;
    respawn.position = {5.0f, 60.0f, 7.0f};
    respawn.extra[0] = 30.0f;  // a velocity, ignored
    SendMessageTo(chopper, qzMessages::qzRespawnMessage, &respawn);
    // Health returns to the maximum of the spawn record, and the box moves along with the
    // helicopter, so collisions happen at the new place.
    EXPECT_EQ(chopper->health, 10.0f);
    EXPECT_EQ(chopper->box->GetPosition(), respawn.position);
    EXPECT_EQ(chopper->ReportedVelocity(), qzVector3());
    // Shows that it can be hurt again after the respawn: 10 - 4 = 6, with no scaling at this
    // difficulty and kind.
    Hit(chopper, 4.0f, 5);
    EXPECT_EQ(chopper->health, 6.0f);
}

TEST_F(ChopperTest, AGameResetDeletesIt) {
    qzChopper* chopper = Add(Record(u"Alpha", 10.0f, 10.0f));
    ASSERT_NE(chopper, nullptr);
    // The id is read up front because the pointer is no longer valid once the deletion has been
    // carried out.
    const int32_t id = chopper->GetEntityId();
    int32_t reset = 0;
    SendMessageTo(chopper, qzMessages::qzGameReset, &reset);
    // The reset only asks for the deletion. The manager carries it out here, so looking the id up
    // before this call would prove nothing.
    manager->FlushDeletes();
    EXPECT_EQ(manager->GetEntity(id), nullptr);
}

TEST_F(ChopperTest, TheSpawnerBuildsThemThroughTheMaker) {
    RegisterAircraft();
    auto* spawner = mission_test::MissionTest::Add<qzCreateChopper>();
    spawner->data = Record(u"Bravo", 50.0f, 80.0f);
    spawner->Disable();  // a disabled spawner still spawns
    // Every pulse spawns another helicopter and the earlier ones stay. The ids rise in the order
    // of spawning, which the later checks rely on.
    for (int i = 0; i < 3; ++i) {
        Pulse(spawner, 0);
    }
    const std::vector<int32_t> ids = TargetsOf(spawner);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    for (int32_t id : ids) {
        auto* chopper = dynamic_cast<qzChopper*>(manager->GetEntity(id));
        ASSERT_NE(chopper, nullptr);
        EXPECT_EQ(chopper->owner, &game);
        EXPECT_EQ(chopper->position, spawner->data.position);
        // The record has health 50 and maximum 80; this is the maximum.
        EXPECT_EQ(chopper->maxHealth, 80.0f);
    }
    // A precache builds one more outside the manager.
    uint8_t unused = 0;
    SendMessageTo(spawner, qzMessages::qzTriggerPreCache, &unused);
    // The precached helicopter must not be listed among the spawner's targets, so the count stays
    // at three.
    EXPECT_EQ(TargetsOf(spawner).size(), 3u);

    manager->DestroyEntityById(ids[1], 1);
    // A helicopter destroyed from outside drops out both of the answer to the targets query and of
    // the spawner's own list, and the other two keep their order.
    EXPECT_EQ(TargetsOf(spawner), (std::vector<int32_t>{ids[0], ids[2]}));
    EXPECT_EQ(spawner->spawned, (std::vector<int32_t>{ids[0], ids[2]}));

    // Tearing it down takes the rest along.
    spawner->Destroy();
    manager->FlushDeletes();
    EXPECT_EQ(manager->GetEntity(ids[0]), nullptr);
    EXPECT_EQ(manager->GetEntity(ids[2]), nullptr);
}

TEST(ChopperTypeFuzz, DamagedDescriptionsKeepTheReadersPromises) {
    // Damaged texts log reading errors by design; capturing them keeps the test output readable.
    LogCapture quiet;
    const std::string seed =
        "<Chopper><Camera FOV0=\"70\" FOV1=\"80\" Vel0=\"40\" Vel1=\"200\" LocalLerp0=\"3\"/>"
        "<Camera Attached=\"1\" EntityVisible=\"0\"/></Chopper>";
    // A fixed start value and unsigned arithmetic, which wraps by definition, give the same
    // sequence on every run, so a failing input can be produced again.
    uint32_t random = 99;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    // Cuts the text at every third length, beginning with the empty one, so that it ends inside
    // tags, names and values.
    for (size_t cut = 0; cut <= seed.size(); cut += 3) {
        chopper_type_fuzz::DescriptionFile(reinterpret_cast<const uint8_t*>(seed.data()), cut);
    }
    for (int round = 0; round < 200; ++round) {
        std::string bytes = seed;
        // One to four flips a round, each changing a single bit of one byte. The length stays the
        // same, and the shifts take the higher bits because the low ones of such a generator
        // repeat quickly.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            bytes[(next() >> 8) % bytes.size()] ^= static_cast<char>(1 << ((next() >> 16) % 8));
        }
        chopper_type_fuzz::DescriptionFile(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size());
    }
}

}  // namespace
}  // namespace actions_test
