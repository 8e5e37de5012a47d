// Particle pools and emitters read from effect descriptions and run in an entity manager: the
// registry by name, the spawn count, the amount variable, the players' nearness, the owner's
// velocity and the axes of shapes and velocities.
#include "effects/particles/particle_emitter.h"
#include "effects/particles/particle_container.h"

#include "foundation/math/matrix.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/video/recording_video.h"
#include "video/animated_texture.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ParticleManager : public qzEntityManager {
public:
    // Ids count up from the number given to SetNextId, so they are the same in each run.
    int32_t NewId() override { return TakeNextId(); }
};

// The root of a description: makes a pool or an emitter for their elements, as the effect does,
// and stays the handler of everything else.
class Root : public qzDescriptionHandler {
public:
    // A new pool or emitter is handed its own element at once, with the stack, so it reads its
    // attributes itself. For other elements, such as Effect, the root pushes itself and so also
    // hears the elements inside them, however deeply they are nested.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        if (DescriptionNameIs(name, "ParticleContainer")) {
            containers.push_back(new qzParticleContainer);
            containers.back()->OnDescriptionElement(stack, name, attributes);
        } else if (DescriptionNameIs(name, "ParticleEmitter")) {
            emitters.push_back(new qzParticleEmitter);
            emitters.back()->OnDescriptionElement(stack, name, attributes);
        } else {
            stack.Push(this);
        }
    }
    // The root does not delete what it makes. The fixture's Emitter passes the pointers on to the
    // entity manager.
    std::vector<qzParticleContainer*> containers;
    std::vector<qzParticleEmitter*> emitters;
};

// Hands out the texture a test gives it (or none) as the pool's texture.
class TexturingVideo : public ListeningVideo<RecordingVideo> {
public:
    // The name is ignored. Each texture is handed out once: next is cleared, so a further load
    // gets null until a test sets it again.
    qzTexture* LoadTexture(const qzSharedString&) override {
        qzTexture* texture = next;
        next = nullptr;
        return texture;
    }
    qzTexture* next = nullptr;
};

class ParticleEmitters : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is set before a description is read, since a pool gets its texture through
        // it.
        SetCurrentVideoDevice(&video);
        manager.SetNextId(1);
        level.entityManager = &manager;
        // One player with its camera at the origin, so emitters are near enough to spawn unless a
        // test moves the camera or clears the players.
        level.players.push_back({&camera, 0});
        camera.SetPosition({0.0f, 0.0f, 0.0f});
    }
    void TearDown() override {
        // The entities go while the video device is still current. The registry is global, so it
        // is emptied as well, to keep a name from reaching the next test.
        manager.Release();
        SetCurrentVideoDevice(nullptr);
        ParticleContainerRegistry().clear();
    }

    // Reads one emitter element with its content (after the pool "Smoke" of capacity 64 when
    // none is registered) and adds them.
    qzParticleEmitter* Emitter(const std::string& emitterXml, bool withPool = true) {
        const std::string text =
            "<Effect>" +
            std::string(withPool && ParticleContainerRegistry().count(u"Smoke") == 0
                            ? "<ParticleContainer Name=\"Smoke\" MaxParticles=\"64\"/>"
                            : "") +
            emitterXml + "</Effect>";
        Root root;
        qzDescriptionStack stack;
        stack.Push(&root);
        EXPECT_TRUE(ReadDescription(stack, text.data(), text.size()));
        // Only the root may be left on the stack: every element that was opened has also been
        // closed.
        EXPECT_EQ(stack.Depth(), 1);
        for (qzParticleContainer* container : root.containers) {
            manager.AddEntity(container);
            pool = container;
        }
        EXPECT_EQ(root.emitters.size(), 1u);
        qzParticleEmitter* emitter = root.emitters.front();
        // The emitter needs the level for its players, whose cameras decide whether it spawns.
        emitter->SetLevel(&level);
        manager.AddEntity(emitter);
        return emitter;
    }
    // The update goes to this one entity and not through the manager. The tests step emitters
    // only, never a pool, so particles do not age between steps and the live count shows what was
    // spawned.
    static void Step(qzEntity* entity, float dt) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }
    int32_t Live() const { return pool != nullptr ? pool->LiveCount() : 0; }
    const qzFastParticleVertex& Newest() const {
        // The tail is the slot filled next, so the newest particle lies one before it. Adding the
        // capacity first keeps the index from going negative: with a tail of 0 and 64 slots it
        // gives 63. At least one particle must have been spawned.
        return pool->Slot((pool->Tail() + pool->Capacity() - 1) % pool->Capacity()).vertex;
    }

    TexturingVideo video;
    ParticleManager& manager = *new ParticleManager;  // Release deletes it
    qzLevelMLP level;
    qzCamera camera;
    qzParticleContainer* pool = nullptr;
};

TEST_F(ParticleEmitters, APoolIsFoundByNameWhileInTheScene) {
    // The emitter writes the name in small letters while the pool is called "Smoke", since names
    // are matched without regard to case.
    Emitter("<ParticleEmitter Container=\"smoke\"/>");
    qzParticleContainer* found = nullptr;
    ASSERT_TRUE(FindInNameMap(ParticleContainerRegistry(), u"SMOKE", found));
    EXPECT_EQ(found, pool);
    EXPECT_EQ(pool->Capacity(), 64);
    EXPECT_TRUE(pool->IsKindOf(qzFastParticleRenderer::kTypeId));

    // A second pool of that name does not replace the first.
    qzParticleContainer second;
    second.Register();
    ASSERT_TRUE(FindInNameMap(ParticleContainerRegistry(), u"Smoke", found));
    EXPECT_EQ(found, pool);

    LogCapture log;
    // Removing takes the pool out of the scene and the registry but does not delete it, so the
    // test owns it from here and deletes it below.
    manager.RemoveEntityById(pool->GetEntityId(), 1);
    EXPECT_EQ(ParticleContainerRegistry().count(u"Smoke"), 0u);
    // With withPool left true the helper would see that "Smoke" is gone from the registry and make
    // a new pool, and the lookup would not fail.
    Emitter("<ParticleEmitter Container=\"Smoke\"/>", false);
    EXPECT_EQ(log.Count(u"ParticleContainer Smoke not found"), 1u);
    delete pool;
    pool = nullptr;
}

TEST_F(ParticleEmitters, SpawnsAtTheRateOfItsFrequencyAndKeepsTheRest) {
    qzParticleEmitter* emitter =
        Emitter("<ParticleEmitter Container=\"Smoke\" SpawnFreq0=\"10\" SpawnFreq1=\"10\"/>");
    // At ten a second a particle costs 0.1. The accumulator goes 0.35, 0.25, 0.15, 0.05, one
    // particle at each, and stops at -0.05.
    Step(emitter, 0.35f);
    EXPECT_EQ(Live(), 4);
    EXPECT_NEAR(emitter->accumulator, -0.05f, 1e-6f);
    // The debt of 0.05 is taken from the new 0.1, which leaves enough for one particle and not
    // two.
    Step(emitter, 0.1f);
    EXPECT_EQ(Live(), 5);
}

TEST_F(ParticleEmitters, AnAmountVariableHoldsSpawningUntilItArrives) {
    qzParticleEmitter* emitter = Emitter(
        "<ParticleEmitter Container=\"Smoke\" SpawnFreq0=\"10\" SpawnFreq1=\"10\" "
        "AmountVar=\"TireSmoke\"/>");
    Step(emitter, 0.35f);
    EXPECT_EQ(Live(), 0);
    // A variable of another name must not release the emitter.
    qzUpdateEffectVarMsg other{u"Accelerating", u"1"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &other);
    Step(emitter, 0.35f);
    EXPECT_EQ(Live(), 0);
    qzUpdateEffectVarMsg smoke{u"tiresmoke", u"2"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &smoke);
    // The amount of 2 doubles the rate to twenty a second, so 0.33 seconds give seven particles.
    // The 0.7 seconds spent waiting were not saved up, or there would be more.
    Step(emitter, 0.33f);
    EXPECT_EQ(Live(), 7);
}

TEST_F(ParticleEmitters, OnlyACameraStrictlyNearerThanTheMaximumDistanceEnablesSpawning) {
    const struct {
        float distance;
        // At exactly 50 nothing is spawned, so the limit itself is already too far.
        int32_t spawned;
    } cases[] = {{50.0f, 0}, {49.9f, 1}, {1000.0f, 0}};
    for (const auto& c : cases) {
        qzParticleEmitter* emitter = Emitter(
            "<ParticleEmitter Container=\"Smoke\" SpawnFreq0=\"10\" SpawnFreq1=\"10\" "
            "MaxSpawnDistance=\"50\"/>");
        camera.SetPosition({0.0f, c.distance, 0.0f});
        // Half an interval is enough for exactly one particle when spawning is allowed.
        Step(emitter, 0.05f);
        EXPECT_EQ(Live(), c.spawned) << c.distance;
        // Both go after each round, so the next one starts with a new, empty pool. The pointer is
        // cleared because it would dangle.
        manager.DestroyEntityById(emitter->GetEntityId(), 1);
        manager.DestroyEntityById(pool->GetEntityId(), 1);
        pool = nullptr;
    }
    // No players, no particles.
    level.players.clear();
    qzParticleEmitter* emitter = Emitter("<ParticleEmitter Container=\"Smoke\"/>");
    Step(emitter, 5.0f);
    EXPECT_EQ(Live(), 0);
}

TEST_F(ParticleEmitters, TheOwnersVelocityScaleIsAWholeNumberClampedToOne) {
    const struct {
        const char* scale;
        float part;
    } cases[] = {{"0.5", 0.0f}, {"1", 1.0f}, {"3", 1.0f}};
    // The scale is read as a whole number, so "0.5" becomes 0 and the particle gets none of the
    // owner's velocity, while "3" is cut to 1 and passes on the full 30.
    for (const auto& c : cases) {
        qzParticleEmitter* emitter =
            Emitter(std::string("<ParticleEmitter Container=\"Smoke\"><Vel ObjectVelScalar=\"") +
                    c.scale + "\"/></ParticleEmitter>");
        qzUpdateOrientationMsg orientation;
        orientation.linearVelocity = {0.0f, 0.0f, 30.0f};
        SendMessageTo(emitter, qzMessages::qzUpdateOrientation, &orientation);
        // At the default frequency half a second gives exactly one particle, which several tests
        // here rely on.
        Step(emitter, 0.5f);
        ASSERT_EQ(Live(), 1);
        EXPECT_EQ(Newest().velocity.z, 30.0f * c.part) << c.scale;
        manager.DestroyEntityById(emitter->GetEntityId(), 1);
        manager.DestroyEntityById(pool->GetEntityId(), 1);
    }
}

TEST_F(ParticleEmitters, ARecordCarriesTheRangesAndThePlacement) {
    // Each range has equal ends, so the random draws cannot change the result and the values can
    // be compared exactly.
    qzParticleEmitter* emitter = Emitter(
        "<ParticleEmitter Container=\"Smoke\"><Pos Emitter=\"Box\" MinX=\"2\" MaxX=\"2\" "
        "OffsetY=\"1\"/><Size x=\"3\" y=\"5\"/><Gravity y=\"-9\"/><Color0 r=\"0.5\" a=\"0.25\"/>"
        "<TTL Min=\"2\" Max=\"2\"/><Fade Start0=\"0.5\" Start1=\"0.5\" Speed0=\"3\" Speed1=\"3\"/>"
        "<Grow Start0=\"1\" Start1=\"1\" Speed0=\"4\" Speed1=\"4\"/></ParticleEmitter>");
    qzUpdateOrientationMsg orientation;
    orientation.placement = MatrixFromTranslation({100.0f, 0.0f, 0.0f});
    SendMessageTo(emitter, qzMessages::qzUpdateOrientation, &orientation);
    Step(emitter, 0.5f);
    ASSERT_EQ(Live(), 1);
    const qzFastParticleVertex& v = Newest();
    // The box gives x = 2, the offset y = 1, and the placement adds 100 to x.
    EXPECT_EQ(v.position, (qzVector3{102.0f, 1.0f, 0.0f}));
    EXPECT_EQ(v.halfWidth, 3.0f);
    EXPECT_EQ(v.halfHeight, 5.0f);
    EXPECT_EQ(v.acceleration.y, -9.0f);
    EXPECT_EQ(v.colour0[0], 0.5f);
    // Green was not given in the description and keeps its default of 1.
    EXPECT_EQ(v.colour0[1], 1.0f);
    EXPECT_EQ(v.colour0[3], 0.25f);
    EXPECT_EQ(v.lifetime, 2.0f);
    EXPECT_EQ(v.fadeStart, 0.5f);
    EXPECT_EQ(v.fadeSpeed, 3.0f);
    EXPECT_EQ(v.growStart, 1.0f);
    EXPECT_EQ(v.growSpeed, 4.0f);
    EXPECT_EQ(v.texU, 1.0f);
}

TEST_F(ParticleEmitters, APositionAxisAlongZTurnsACircleIntoTheXYPlane) {
    // AxisY is set to 0 along with AxisZ to 1, so the axis is z alone and not a slanted mix of
    // both.
    qzParticleEmitter* emitter = Emitter(
        "<ParticleEmitter Container=\"Smoke\" SpawnFreq0=\"10\" SpawnFreq1=\"10\">"
        "<Pos Emitter=\"Circle\" Min=\"5\" Max=\"5\" AxisZ=\"1\" AxisY=\"0\"/></ParticleEmitter>");
    // The accumulator runs from 0.95 down to 0.05, ten particles. Ending half an interval from
    // zero keeps the count from hanging on float rounding.
    Step(emitter, 0.95f);
    ASSERT_EQ(Live(), 10);
    // The pool is new, so the ten particles lie in slots 0 to 9.
    for (int32_t slot = 0; slot < 10; ++slot) {
        const qzVector3& p = pool->Slot(slot).vertex.position;
        EXPECT_NEAR(p.z, 0.0f, 1e-5f);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 5.0f, 1e-4f);
    }
}

TEST_F(ParticleEmitters, AWorldSpaceConeKeepsPointingAlongItsAxisHoweverTheEffectTurns) {
    const struct {
        int32_t worldSpace;
        qzVector3 expected;
    } cases[] = {{1, {0.0f, 10.0f, 0.0f}}, {0, {0.0f, 0.0f, 10.0f}}};
    // With both cone values at 10 and the spread at 0, the velocity is exactly 10 along the axis.
    // In world space it stays on y; otherwise the quarter turn carries it to z. Absolute values
    // are compared, so the sign is not tested.
    for (const auto& c : cases) {
        qzParticleEmitter* emitter = Emitter(
            "<ParticleEmitter Container=\"Smoke\"><Vel Emitter=\"Cone\" Min=\"0\" "
            "Max=\"0\" ConeMin=\"10\" ConeMax=\"10\" WorldSpace=\"" +
            std::to_string(c.worldSpace) + "\"/></ParticleEmitter>");
        qzUpdateOrientationMsg orientation;
        // Turned a quarter about x: the local y axis points along world z.
        orientation.placement =
            QuaternionToMatrix(QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 1.5707964f));
        SendMessageTo(emitter, qzMessages::qzUpdateOrientation, &orientation);
        Step(emitter, 0.5f);
        ASSERT_EQ(Live(), 1);
        const qzVector3 v = Newest().velocity;
        EXPECT_NEAR(std::fabs(v.x), c.expected.x, 1e-3f) << c.worldSpace;
        EXPECT_NEAR(std::fabs(v.y), c.expected.y, 1e-3f) << c.worldSpace;
        EXPECT_NEAR(std::fabs(v.z), c.expected.z, 1e-3f) << c.worldSpace;
        manager.DestroyEntityById(emitter->GetEntityId(), 1);
        manager.DestroyEntityById(pool->GetEntityId(), 1);
    }
}

TEST_F(ParticleEmitters, ASphereOfVelocitiesPointsAwayFromTheCentre) {
    qzParticleEmitter* emitter = Emitter(
        "<ParticleEmitter Container=\"Smoke\" SpawnFreq0=\"10\" SpawnFreq1=\"10\">"
        "<Pos Emitter=\"Box\" MinX=\"-3\" MaxX=\"-3\" MinZ=\"4\" MaxZ=\"4\"/>"
        "<Vel Emitter=\"Sphere\" Min=\"10\" Max=\"10\"/></ParticleEmitter>");
    Step(emitter, 0.05f);
    ASSERT_EQ(Live(), 1);
    // The particle starts at (-3, 0, 4), a distance of 5 from the centre. Scaled to a speed of 10,
    // that direction gives (-6, 0, 8).
    EXPECT_NEAR(Newest().velocity.x, -6.0f, 1e-3f);
    EXPECT_NEAR(Newest().velocity.z, 8.0f, 1e-3f);

    // From the centre itself: some direction, at full speed.
    qzParticleEmitter* centred = Emitter(
        "<ParticleEmitter Container=\"Smoke\"><Vel Emitter=\"Sphere\" Min=\"10\" Max=\"10\"/>"
        "</ParticleEmitter>");
    // This emitter shares the first one's pool, so Newest now returns its particle. At the centre
    // the position has length zero and gives no direction, so only the speed is checked.
    Step(centred, 0.5f);
    const qzVector3 v = Newest().velocity;
    EXPECT_NEAR(std::sqrt(Vector3Dot(v, v)), 10.0f, 1e-3f);
}

TEST_F(ParticleEmitters, AnEmitterEndsItselfAfterItsLifetimeHavingSpawnedInItsLastUpdate) {
    qzParticleEmitter* emitter = Emitter(
        "<ParticleEmitter Container=\"Smoke\" TTL=\"0.5\" SpawnFreq0=\"10\" SpawnFreq1=\"10\"/>");
    // The id is kept because the emitter is gone after its last update and its pointer may no
    // longer be used.
    const int32_t id = emitter->GetEntityId();
    // The accumulator passes 0.27, 0.17 and 0.07 for three particles and keeps -0.03.
    Step(emitter, 0.27f);
    EXPECT_NE(manager.GetEntity(id), nullptr);
    EXPECT_EQ(Live(), 3);
    // Now 0.54 seconds have passed, more than the lifetime of 0.5. The emitter still spawns at
    // 0.24, 0.14 and 0.04 before it ends, making six in all.
    Step(emitter, 0.27f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    EXPECT_EQ(Live(), 6);
    // An emitter without one lives on.
    qzParticleEmitter* lasting = Emitter("<ParticleEmitter Container=\"Smoke\"/>");
    // Without a TTL the lifetime is a number so large that it does not run out in practice.
    EXPECT_EQ(lasting->lifetimeLeft, 1e12f);
}

TEST_F(ParticleEmitters, AFrequencyOfZeroOrBelowSpawnsNothing) {
    // The other end of the range is 10, so a first value of zero or less is enough to stop
    // spawning. The accumulator stays at 0 as well, so no time is saved up.
    for (const char* frequency : {"0", "-5"}) {
        qzParticleEmitter* emitter = Emitter(std::string("<ParticleEmitter Container=\"Smoke\" "
                                                         "SpawnFreq0=\"") +
                                             frequency + "\" SpawnFreq1=\"10\"/>");
        Step(emitter, 1.0f);
        EXPECT_EQ(Live(), 0) << frequency;
        EXPECT_EQ(emitter->accumulator, 0.0f);
    }
    // A huge amount is paid back in a bounded number of particles.
    qzParticleEmitter* flood = Emitter(
        "<ParticleEmitter Container=\"Smoke\" SpawnFreq0=\"10\" SpawnFreq1=\"10\" "
        "AmountVar=\"A\"/>");
    qzUpdateEffectVarMsg huge{u"A", u"1e30"};
    SendMessageTo(flood, qzMessages::qzUpdateEffectVar, &huge);
    Step(flood, 1.0f);
    // The pool of 64 reports 63 live particles when flooded. The accumulator is then set to 0,
    // since taking 0.1 at a time from so huge a float would never change it.
    EXPECT_EQ(Live(), 63);
    EXPECT_EQ(flood->accumulator, 0.0f);
}

TEST_F(ParticleEmitters, AnAnimatedEmitterGivesEachParticleItsOwnFlipBookCopy) {
    // A flip-book of two frames, a tenth of a second each, as the pool's texture.
    auto* list = new qzAnimatedFrameList(u"Flames.QZT", nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        list->frames.push_back(std::make_unique<SizedTexture>(4.0f, 4.0f));
        // The sequence only points at frames; the list's frames vector owns them.
        list->sequence.push_back({list->frames.back().get(), 0.1f});
    }
    // The texture must be waiting before the description is read, because the pool loads it while
    // the emitter is being set up.
    video.next = list->CreateInstance();
    // The text brings its own Effect and pool, so the helper adds none. The root handles the inner
    // Effect like the outer one.
    qzParticleEmitter* emitter = Emitter(
        "<Effect><ParticleContainer Name=\"Smoke\" MaxParticles=\"8\" Texture=\"Flames.QZT\"/>"
        "<ParticleEmitter Container=\"Smoke\" Animated=\"1\" SpawnFreq0=\"10\" "
        "SpawnFreq1=\"10\"/></Effect>",
        false);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->DefaultTexture(), nullptr);
    Step(emitter, 0.15f);
    ASSERT_EQ(Live(), 2);
    // A particle holds a number for its texture and not a pointer. ParticleTexture turns the
    // number into the texture, and 0 means the particle has no copy of its own.
    const uint32_t first = pool->Slot(0).texture;
    const uint32_t second = pool->Slot(1).texture;
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    qzTexture* copy = ParticleTexture(first);
    EXPECT_NE(copy, pool->DefaultTexture());
    EXPECT_EQ(copy->GetKind(), static_cast<uint32_t>(kTextureKindAnimated));
    // Three instances share the frame list: the pool's own texture and one copy for each of the
    // two particles.
    EXPECT_EQ(list->useCount, 3u);
    // The copies go with their pool.
    manager.DestroyEntityById(pool->GetEntityId(), 1);
    // The number outlives the copy, and looking it up afterwards gives null and not a dangling
    // pointer.
    EXPECT_EQ(ParticleTexture(first), nullptr);
}

TEST_F(ParticleEmitters, AnAnimatedEmitterOnAPlainTextureMakesNoCopies) {
    video.next = new SizedTexture(4.0f, 4.0f);
    qzParticleEmitter* emitter = Emitter(
        "<Effect><ParticleContainer Name=\"Smoke\" MaxParticles=\"8\" Texture=\"Puff.QZT\"/>"
        "<ParticleEmitter Container=\"Smoke\" Animated=\"1\"/></Effect>",
        false);
    Step(emitter, 0.5f);
    ASSERT_EQ(Live(), 1);
    // A plain texture has no frames to run separately, so the particle keeps 0 although the
    // emitter is marked as animated.
    EXPECT_EQ(pool->Slot(0).texture, 0u);
}

}  // namespace
