// Entity emitters and the kinds they emit through: kinds made by element name, the emission count
// and the emitter's single update without "TTL", the squared spawn distance, placement and
// velocity in the world, the owner id and amount variables, and the effect building an entity
// emitter for any other element whose name ends in "Emitter".
#include "effects/emitters/entity_emitter.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Ids come from the manager's own counter, which SetUp starts at 1. Tests therefore look emitters
// up by the id that AddEntity returns and never pick one themselves.
class EmitterManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// The arguments of one Emit call, held by value, so a test can still check them after the emitter
// and its kind are gone.
struct Emission {
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 velocity;
    qzVector3 angularVelocity;
    int32_t ownerId = 0;
};

// A kind that records what it reads and emits, into lists that outlive it.
class RecordingKind : public qzEmitterKind {
public:
    // Turns each element into one line of text: the name, then " key=value" for each attribute in
    // the order given, then the stack depth at the time of the call. A "Gravity" element with y of
    // -1 at depth 4 becomes "Gravity y=-1 depth 4".
    bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        std::string line = name;
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            line += std::string(" ") + key + "=" + value;
        });
        read.push_back(line + " depth " + std::to_string(stack.Depth()));
        return true;
    }
    // Stores the owner id as it stands at this moment, so a variable sent later does not change
    // emissions already recorded.
    void Emit(qzEntityManager&, const qzVector3& position, const qzQuaternion& rotation,
              const qzVector3& velocity, const qzVector3& angularVelocity) override {
        emitted.push_back({position, rotation, velocity, angularVelocity, ownerId});
    }
    // Static because the emitter holds the kind and may take it along when it goes. The price is
    // that the lists are shared by all kinds: SetUp empties them, and a test that counts in
    // several rounds has to empty them between rounds.
    static inline std::vector<std::string> read;
    static inline std::vector<Emission> emitted;
};

class EntityEmitters : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RecordingKind::read.clear();
        RecordingKind::emitted.clear();
        RegisterEmitterKind(u"TestEmitter", [] { return std::make_unique<RecordingKind>(); });
        RegisterEntityEmitters();
        manager.SetNextId(1);
        level.entityManager = &manager;
        // The level keeps the address of the fixture's camera, so a test changes the viewer's
        // distance with camera.SetPosition alone.
        level.players.push_back({&camera, 0});
        camera.SetPosition({0.0f, 0.0f, 0.0f});
        // A fixed seed makes the random draws the same in every run.
        qz::platform::SeedRand(1);
    }
    // The manager goes first, while the registries its entities were built from are still filled.
    // Both registries are then emptied so that no name registered here reaches another test.
    void TearDown() override {
        manager.Release();
        ClearEmitterKinds();
        ClearEffectElements();
        TempFolderTest::TearDown();
    }

    // Reads one description whose root element is the emitter's, and adds the emitter.
    qzEntityEmitter* Emitter(const std::string& xml) {
        auto* emitter = new qzEntityEmitter;
        qzDescriptionStack stack;
        // The emitter is the bottom entry of the stack. A depth of 1 after reading shows that
        // everything pushed for the elements inside was popped again.
        stack.Push(emitter);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        EXPECT_EQ(stack.Depth(), 1);
        // The level is set before the emitter joins the manager, because the update needs its
        // players and cameras. From AddEntity on the manager owns the emitter. The id is
        // overwritten by each call, so Alive() speaks of the latest emitter only.
        emitter->SetLevel(&level);
        emitterId = manager.AddEntity(emitter);
        return emitter;
    }
    // Asks by id and not by pointer: an emitter without a lifetime leaves the manager during its
    // update, and its pointer must not be used after that.
    bool Alive() const { return manager.GetEntity(emitterId) != nullptr; }
    // Sends the update to this one entity, so other emitters still in the manager do not emit
    // along with it.
    static void Step(qzEntity* entity, float dt) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }

    EmitterManager& manager = *new EmitterManager;  // Release deletes it
    qzLevelMLP level;
    qzCamera camera;
    int32_t emitterId = 0;
};

// Names match whatever their letter case. The sphere kind is asked for in two spellings yet logged
// once, which is why four failed requests leave two lines: one for each unbuilt kind and none for
// the unknown name.
TEST_F(EntityEmitters, KindsAreMadeByElementNameAndUnbuiltOnesSaySo) {
    LogCapture log;
    EXPECT_NE(CreateEmitterKind("testemitter"), nullptr);
    EXPECT_EQ(CreateEmitterKind("SomeOtherEmitter"), nullptr);
    EXPECT_EQ(CreateEmitterKind("SphereMeshEmitter"), nullptr);
    EXPECT_EQ(CreateEmitterKind("SPHEREMESHEMITTER"), nullptr);
    EXPECT_EQ(CreateEmitterKind("BoxMeshEmitter"), nullptr);
    EXPECT_EQ(log.Count(u"SphereMeshEmitter is not available yet: this version has no "
                        u"qzPhysicsMesh<qzSphereGeometry>"),
              1u);
    EXPECT_EQ(log.Count(u"BoxMeshEmitter is not available yet: this version has no "
                        u"qzPhysicsMesh<qzBoxGeometry>"),
              1u);
    EXPECT_EQ(log.Lines().size(), 2u);  // an unknown name is no kind, silently

    // Registering a name again replaces its factory.
    int made = 0;
    RegisterEmitterKind(u"TESTEMITTER", [&made] {
        ++made;
        return std::make_unique<RecordingKind>();
    });
    // The factory from SetUp would return a kind here too, so only the counter shows that the new
    // one, registered in other letter case, was called.
    EXPECT_NE(CreateEmitterKind("TestEmitter"), nullptr);
    EXPECT_EQ(made, 1);
}

// A frequency of 4 gives an interval of 0.25 seconds. An update of 0.5 emits while the accumulator
// is zero or more, so the 0 counts as well and three are emitted instead of two.
TEST_F(EntityEmitters, WithoutALifetimeItEmitsInItsFirstUpdateAndGoes) {
    const struct {
        const char* attributes;
        float dt;
        size_t emitted;
    } cases[] = {
        {"", 0.01f, 1},                                  // at least once
        {"SpawnFreq0=\"4\" SpawnFreq1=\"4\"", 0.5f, 3},  // 0.5, 0.25, 0, then -0.25
        {"SpawnFreq0=\"4\" SpawnFreq1=\"4\" TTL=\"1\"", 0.5f, 3},
    };
    for (const auto& c : cases) {
        RecordingKind::emitted.clear();
        qzEntityEmitter* emitter = Emitter(std::string("<TestEmitter ") + c.attributes + "/>");
        Step(emitter, c.dt);
        EXPECT_EQ(RecordingKind::emitted.size(), c.emitted) << c.attributes;
        // Only the third case names "TTL", so only there may the emitter outlast its first update.
        const bool lives = std::string(c.attributes).find("TTL") != std::string::npos;
        EXPECT_EQ(Alive(), lives) << c.attributes;
        if (lives) {
            // The emitter is read only in this branch, where the manager still has it. What is
            // left of the accumulator carries over, so the next emission is due after another 0.25
            // seconds.
            EXPECT_FLOAT_EQ(emitter->accumulator, -0.25f);
            // An emitter with a lifetime stays after its update, so it is taken out by hand before
            // the next case.
            manager.DestroyEntityById(emitterId, 1);
        }
    }
}

// A distance of 10 or -10 gives 100 once squared. A camera at 9.9 gives 98.01 and lets the
// emission through; one at 10 gives 100 and does not, so the limit itself is already too far.
TEST_F(EntityEmitters, TheSpawnDistanceIsSquaredSoItsSignDoesNotMatter) {
    const struct {
        const char* distance;
        float camera;
        size_t emitted;
    } cases[] = {{"10", 9.9f, 1}, {"-10", 9.9f, 1}, {"-10", 10.0f, 0}, {"10", 10.0f, 0}};
    for (const auto& c : cases) {
        RecordingKind::emitted.clear();
        qzEntityEmitter* emitter = Emitter(std::string("<TestEmitter MaxSpawnDistance=\"") +
                                           c.distance + "\" TTL=\"5\"/>");
        // The emitter stays at the origin and the camera moves along x. Moving it after the
        // emitter was added works because the distance is measured during the update.
        camera.SetPosition({c.camera, 0.0f, 0.0f});
        Step(emitter, 0.1f);
        EXPECT_EQ(RecordingKind::emitted.size(), c.emitted) << c.distance << " " << c.camera;
        manager.DestroyEntityById(emitterId, 1);
    }
}

// The interval is one over the frequency, and each emission takes it off the accumulator. With -4
// it would be -0.25, which raises the accumulator instead, so a plain loop would never end.
TEST_F(EntityEmitters, FrequenciesOfZeroOrBelowEmitNothingAndDoNotHang) {
    for (const char* frequency : {"0", "-4"}) {
        qzEntityEmitter* emitter = Emitter(std::string("<TestEmitter SpawnFreq0=\"") + frequency +
                                           "\" SpawnFreq1=\"4\" TTL=\"5\"/>");
        Step(emitter, 0.5f);
        EXPECT_TRUE(RecordingKind::emitted.empty()) << frequency;
        manager.DestroyEntityById(emitterId, 1);
    }
    // A huge amount is paid back in at most a bounded number of emissions an update.
    qzEntityEmitter* emitter = Emitter(
        "<TestEmitter SpawnFreq0=\"1000\" SpawnFreq1=\"1000\" AmountVar=\"Lots\" TTL=\"5\"/>");
    qzUpdateEffectVarMsg lots{u"Lots", u"1e9"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &lots);
    // A thousand a second times 1e9 makes about 1e12 emissions due in this one second, far beyond
    // the cap.
    Step(emitter, 1.0f);
    EXPECT_EQ(RecordingKind::emitted.size(),
              static_cast<size_t>(qzEntityEmitter::kMaxEmissionsPerUpdate));
    // Exactly zero: what the cap cut off is dropped and not carried into the next update, which
    // would otherwise run into the cap again.
    EXPECT_EQ(emitter->accumulator, 0.0f);
}

TEST_F(EntityEmitters, EmissionsArePlacedTurnedAndMovedInTheWorld) {
    // The emitter's frame is turned a quarter about y and stands at (100, 0, 0); the "Pos" axis
    // turns the local y axis onto z, and the owner's velocity is taken whole.
    qzEntityEmitter* emitter = Emitter(
        "<TestEmitter TTL=\"5\"><Pos OffsetX=\"1\" AxisY=\"0\" AxisZ=\"1\"/>"
        "<Vel Emitter=\"Cone\" Min=\"0\" Max=\"0\" ConeMin=\"2\" ConeMax=\"2\" "
        "ObjectVelScalar=\"1\"/></TestEmitter>");
    const qzQuaternion turn = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    // The fields are the placement, the linear velocity and the angular velocity. Each velocity
    // has its own axis, so a mix-up of the two would show in the result.
    qzUpdateOrientationMsg where{MatrixFromQuaternionPosition(turn, {100.0f, 0.0f, 0.0f}),
                                 {0.0f, 0.0f, 7.0f},
                                 {0.0f, 3.0f, 0.0f}};
    SendMessageTo(emitter, qzMessages::qzUpdateOrientation, &where);
    // The camera moves to where the emitter stands, so the spawn distance cannot hold the emission
    // back.
    camera.SetPosition({100.0f, 0.0f, 0.0f});
    Step(emitter, 0.01f);
    ASSERT_EQ(RecordingKind::emitted.size(), 1u);
    const Emission& e = RecordingKind::emitted[0];
    const qzMatrix world = where.placement;
    const qzVector3 expectedPosition = world.TransformPoint({1.0f, 0.0f, 0.0f});
    // The order matters. The cone's (0, 2, 0) is turned by the "Pos" axis first and by the
    // emitter's frame second, while the owner's velocity is already in world axes and is added
    // unturned.
    const qzVector3 expectedVelocity =
        world.TransformVector(Vector3Rotate({0.0f, 2.0f, 0.0f}, emitter->axisBasis)) +
        qzVector3{0.0f, 0.0f, 7.0f};
    EXPECT_NEAR(e.position.x, expectedPosition.x, 1e-4f);
    EXPECT_NEAR(e.position.y, expectedPosition.y, 1e-4f);
    EXPECT_NEAR(e.position.z, expectedPosition.z, 1e-4f);
    EXPECT_NEAR(e.velocity.x, expectedVelocity.x, 1e-4f);
    EXPECT_NEAR(e.velocity.y, expectedVelocity.y, 1e-4f);
    EXPECT_NEAR(e.velocity.z, expectedVelocity.z, 1e-4f);
    EXPECT_NEAR(std::fabs(e.velocity.x), 2.0f, 1e-4f);  // the axis z, turned onto x
    EXPECT_EQ(e.angularVelocity, (qzVector3{}));        // never passed on
    // A quaternion and its negative are the same turn, so the absolute value of the dot product is
    // compared with 1. The emission takes the emitter's turn alone; the "Pos" axis bends the
    // velocity but not the rotation.
    const float dot = e.rotation.x * turn.x + e.rotation.y * turn.y + e.rotation.z * turn.z +
                      e.rotation.w * turn.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);

    // Without "ObjectVelScalar" none of the owner's velocity is taken.
    RecordingKind::emitted.clear();
    qzEntityEmitter* plain = Emitter("<TestEmitter/>");
    SendMessageTo(plain, qzMessages::qzUpdateOrientation, &where);
    Step(plain, 0.01f);
    ASSERT_EQ(RecordingKind::emitted.size(), 1u);
    EXPECT_EQ(RecordingKind::emitted[0].velocity, (qzVector3{}));
}

TEST_F(EntityEmitters, VariablesSetTheAmountAndTheKindsOwner) {
    qzEntityEmitter* emitter = Emitter(
        "<TestEmitter SpawnFreq0=\"10\" SpawnFreq1=\"10\" AmountVar=\"Sparks\" TTL=\"5\"/>");
    // Naming an "AmountVar" holds the amount at nothing until the variable arrives, although 0.35
    // seconds at ten a second would be enough for several emissions.
    Step(emitter, 0.35f);
    EXPECT_TRUE(RecordingKind::emitted.empty());
    qzUpdateEffectVarMsg owner{u"ownerid", u"4711"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &owner);
    qzUpdateEffectVarMsg sparks{u"SPARKS", u"2"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &sparks);
    // An amount of 2 doubles ten a second to twenty, an interval of 0.05. From 0.33 down to 0.03
    // that makes seven emissions. The earlier 0.35 seconds were not saved up, or there would be
    // fourteen.
    Step(emitter, 0.33f);
    ASSERT_EQ(RecordingKind::emitted.size(), 7u);
    EXPECT_EQ(RecordingKind::emitted.back().ownerId, 4711);

    // Without a kind the owner id has nowhere to go, and nothing is emitted.
    qzEntityEmitter* idle = Emitter("<NoSuchEmitter/>");
    EXPECT_EQ(idle->kind(), nullptr);
    SendMessageTo(idle, qzMessages::qzUpdateEffectVar, &owner);
    Step(idle, 0.5f);
    EXPECT_EQ(RecordingKind::emitted.size(), 7u);
    EXPECT_FALSE(Alive());
}

TEST_F(EntityEmitters, TheEffectBuildsOneForEveryOtherEmitterName) {
    std::filesystem::create_directories("FX");
    std::ofstream("FX/Test.xml")
        << "<Effect>"
           "<TestEmitter Start=\"0\" TTL=\"2\" SpawnFreq0=\"3\"><Gravity y=\"-1\"/>"
           "<Deeper><Deepest A=\"1\"/></Deeper></TestEmitter>"
           "<UnknownEmitter/>"
           "<Null/>"
           "</Effect>";
    qzEffectSystem effect(u"FX\\Test.xml", 1);
    // "Null" takes up a component as well, although its name does not end in "Emitter".
    ASSERT_EQ(effect.components.size(), 3u);
    ASSERT_NE(effect.components[0].entity, nullptr);
    ASSERT_TRUE(effect.components[0].entity->IsKindOf(qzEntityEmitter::kTypeId));
    EXPECT_FLOAT_EQ(effect.components[0].ttl, 2.0f);  // the effect's record reads "TTL" too
    auto* first = static_cast<qzEntityEmitter*>(effect.components[0].entity);
    EXPECT_FLOAT_EQ(first->lifetimeLeft, 2.0f);
    // The description gives a frequency, but the emitter stores the interval: 3 a second becomes a
    // third of a second.
    EXPECT_FLOAT_EQ(first->spawnIntervalMin, 1.0f / 3.0f);
    ASSERT_NE(first->kind(), nullptr);
    // The kind sees its own element and everything in it, after the emitter pushed itself.
    const std::vector<std::string> read{"TestEmitter Start=0 TTL=2 SpawnFreq0=3 depth 3",
                                        "Gravity y=-1 depth 4", "Deeper depth 4",
                                        "Deepest A=1 depth 5"};
    EXPECT_EQ(RecordingKind::read, read);
    // A name without a registered kind still gets an emitter; it is the kind inside that is null.
    ASSERT_TRUE(effect.components[1].entity->IsKindOf(qzEntityEmitter::kTypeId));
    EXPECT_EQ(static_cast<qzEntityEmitter*>(effect.components[1].entity)->kind(), nullptr);
}

}  // namespace
