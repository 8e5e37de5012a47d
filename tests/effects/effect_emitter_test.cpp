// Effect emitters and the effects they throw, on a real entity manager over a temporary data
// folder: the file patterns, the flight each thrown effect is given (spin axis box, start angle,
// lifetime, owner), its flight and its end, and the demo side ram throwing smoking scraps.
#include "effects/emitters/effect_emitter.h"
#include "effects/emitters/entity_emitter.h"

#include "effects/particles/particle_container.h"
#include "effects/particles/particle_emitter.h"
#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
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

class FlightManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// A component that lives until its effect ends and keeps the last placement it heard.
class qzTrailProbe : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzTrailProbe, qzEntity, QZ_ON(qzMessages::qzUpdateOrientation, OnOrientation))
public:
    void OnDescriptionElement(qzDescriptionStack& stack, const char*, const char**) override {
        stack.Push(this);
    }
    void OnOrientation(qzUpdateOrientationMsg* where) { heard = *where; }
    qzUpdateOrientationMsg heard;
};

class EffectEmitters : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterEntityEmitters();
        RegisterEffectEmitters();
        RegisterEffectElement(u"Probe", qzEffectElementKind::kComponent,
                              [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                                  auto* probe = new qzTrailProbe;
                                  return {probe, probe};
                              });
        manager.SetNextId(1);
        level.entityManager = &manager;
        level.players.push_back({&camera, 0});
        qz::platform::SeedRand(1);
        std::filesystem::create_directories("FX");
        // A component that lives for ever: only the lifetime ends such an effect.
        for (const char* name : {"Trail2", "Trail1", "Burst"}) {
            std::ofstream(std::string("FX/") + name + ".xml") << "<E><Probe/></E>";
        }
    }
    void TearDown() override {
        manager.Release();
        ClearEmitterKinds();
        ClearEffectElements();
        TempFolderTest::TearDown();
    }

    qzEntityEmitter* Emitter(const std::string& xml) {
        auto* emitter = new qzEntityEmitter;
        qzDescriptionStack stack;
        stack.Push(emitter);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        emitter->SetLevel(&level);
        manager.AddEntity(emitter);
        return emitter;
    }
    std::vector<qzEmitterEffect*> Thrown() const {
        std::vector<qzEntity*> found;
        manager.GetEntitiesOfType(found, qzEmitterEffect::kTypeId);
        std::vector<qzEmitterEffect*> effects;
        for (qzEntity* entity : found) {
            effects.push_back(static_cast<qzEmitterEffect*>(entity));
        }
        return effects;
    }
    static void Step(qzEntity* entity, float dt) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }
    static void ExpectNear(const qzVector3& a, const qzVector3& b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }

    FlightManager& manager = *new FlightManager;  // Release deletes it
    qzLevelMLP level;
    qzCamera camera;
};

TEST_F(EffectEmitters, EveryFileNamePatternAddsItsMatchesAndAnEmptyListThrowsNothing) {
    LogCapture log;
    qzEffectEmitter kind;
    qzDescriptionStack stack;
    // Two patterns in one element (attribute names compare without regard to case); the
    // entity emitter's own attributes name no files.
    const char* attributes[] = {"FileName",      "FX\\Trail*.xml", "TTL", "0.05", "filename",
                                "FX\\Burst.xml", "SpawnFreq0",     "10",  nullptr};
    EXPECT_TRUE(kind.OnDescriptionElement(stack, "EffectEmitter", attributes));
    const std::vector<std::u16string> expected{u"FX\\Trail1.xml", u"FX\\Trail2.xml",
                                               u"FX\\Burst.xml"};
    std::vector<std::u16string> files;
    for (const qzSharedString& file : kind.effectFiles) {
        files.emplace_back(file.View());
    }
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(log.Lines().empty());

    // Each emission picks among all of them.
    std::vector<bool> picked(3, false);
    for (int i = 0; i < 60; ++i) {
        kind.Emit(manager, {}, {}, {}, {});
    }
    for (qzEmitterEffect* effect : Thrown()) {
        for (size_t f = 0; f < 3; ++f) {
            picked[f] = picked[f] || effect->name.View() == expected[f];
        }
    }
    EXPECT_EQ(picked, std::vector<bool>(3, true));

    // A pattern that matches nothing says so while the list is empty; such an emitter throws
    // nothing.
    qzEffectEmitter empty;
    const char* missing[] = {"FileName", "FX\\Nothing*.xml", nullptr};
    empty.OnDescriptionElement(stack, "EffectEmitter", missing);
    EXPECT_EQ(log.Count(u"FX\\Nothing*.xml not found"), 1u);
    const size_t before = Thrown().size();
    empty.Emit(manager, {}, {}, {}, {});
    EXPECT_EQ(Thrown().size(), before);
}

TEST_F(EffectEmitters, EachThrownEffectGetsItsSpinLifetimeAndOwner) {
    struct Case {
        const char* elements;
        bool aboutY;  // RollX and RollZ of 0: the axis is (0, +-1, 0)
        bool spins;   // "Roll" gives a speed
        bool turned;  // the start angle turns it once
        float ttl0, ttl1;
    } cases[] = {
        {"<RollX Min=\"0\" Max=\"0\"/><RollZ Min=\"0\" Max=\"0\"/>"
         "<Roll Start0=\"1\" Start1=\"2\" Speed0=\"3\" Speed1=\"4\"/><TTL Min=\"2\" Max=\"3\"/>",
         true, true, true, 2.0f, 3.0f},
        {"<Roll Start0=\"1\" Start1=\"2\"/>", false, false, true,
         qzEffectEmitter::kDefaultEffectLifetime, qzEffectEmitter::kDefaultEffectLifetime},
        {"", false, false, false, qzEffectEmitter::kDefaultEffectLifetime,
         qzEffectEmitter::kDefaultEffectLifetime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        for (qzEmitterEffect* effect : Thrown()) {
            manager.DestroyEntity(effect, 1);
        }
        qzEntityEmitter* emitter =
            Emitter(std::string("<EffectEmitter FileName=\"FX\\Burst.xml\" SpawnFreq0=\"10\" "
                                "SpawnFreq1=\"10\"><Gravity y=\"-10\"/>") +
                    c.elements + "</EffectEmitter>");
        Step(emitter, 0.35f);  // 0.35, 0.25, 0.15, 0.05: four
        const std::vector<qzEmitterEffect*> thrown = Thrown();
        ASSERT_EQ(thrown.size(), 4u);
        bool allAboutY = true;
        for (qzEmitterEffect* effect : thrown) {
            EXPECT_NEAR(Vector3Length(effect->spinAxis), 1.0f, 1e-5f);
            allAboutY = allAboutY && std::fabs(effect->spinAxis.y) > 1.0f - 1e-6f &&
                        effect->spinAxis.x == 0.0f && effect->spinAxis.z == 0.0f;
            EXPECT_EQ(effect->spinSpeed > 0.0f, c.spins);
            EXPECT_EQ(effect->orientation != qzQuaternion(), c.turned);
            EXPECT_GE(effect->lifetimeLeft, c.ttl0);
            EXPECT_LE(effect->lifetimeLeft, c.ttl1);
            EXPECT_EQ(effect->gravity, (qzVector3{0.0f, -10.0f, 0.0f}));
            EXPECT_EQ(effect->autoDelete, 1);
            EXPECT_EQ(effect->ownerId, 0);  // an emitter owned by no one sends no owner
        }
        EXPECT_EQ(allAboutY, c.aboutY);
    }

    // With an owner every effect thrown afterwards hears it.
    qzEntityEmitter* owned =
        Emitter("<EffectEmitter FileName=\"FX\\Burst.xml\" SpawnFreq0=\"10\" SpawnFreq1=\"10\"/>");
    qzUpdateEffectVarMsg owner{u"OwnerID", u"4711"};
    SendMessageTo(owned, qzMessages::qzUpdateEffectVar, &owner);
    const size_t before = Thrown().size();
    Step(owned, 0.05f);
    const std::vector<qzEmitterEffect*> thrown = Thrown();
    ASSERT_EQ(thrown.size(), before + 1);
    EXPECT_EQ(thrown.back()->ownerId, 4711);
}

TEST_F(EffectEmitters, AThrownEffectFliesPlacesItsComponentsAndEndsWithItsLifetime) {
    qzEffectEmitter kind;
    kind.effectFiles.push_back(u"FX\\Burst.xml");
    kind.flight.gravity = {0.0f, -10.0f, 0.0f};
    kind.flight.spinSpeed[0] = kind.flight.spinSpeed[1] = 2.0f;
    kind.flight.lifetime[0] = kind.flight.lifetime[1] = 1.0f;
    kind.Emit(manager, {5.0f, 0.0f, 0.0f}, {}, {0.0f, 30.0f, 0.0f}, {0.0f, 0.0f, 7.0f});
    ASSERT_EQ(Thrown().size(), 1u);
    qzEmitterEffect* effect = Thrown().front();
    const int32_t id = effect->GetEntityId();

    ASSERT_EQ(effect->components.size(), 1u);
    auto* probe = static_cast<qzTrailProbe*>(manager.GetEntity(effect->components[0].id));
    ASSERT_NE(probe, nullptr);

    // First its components hear where it is; then it falls and turns about its spin axis in
    // the world's frame (the axis stays put), and the angular velocity is only passed on.
    const qzQuaternion before = effect->orientation;
    Step(effect, 0.5f);
    ExpectNear(MatrixTranslation(probe->heard.placement), {5.0f, 0.0f, 0.0f});
    ExpectNear(probe->heard.linearVelocity, {0.0f, 30.0f, 0.0f});
    ExpectNear(probe->heard.angularVelocity, {0.0f, 0.0f, 7.0f});
    ExpectNear(effect->velocity, {0.0f, 25.0f, 0.0f});
    ExpectNear(effect->position, {5.0f, 12.5f, 0.0f});
    qzQuaternion expected = before;
    QuaternionRotateWorldAxis(expected, effect->spinAxis, 1.0f);
    EXPECT_NEAR(effect->orientation.x, expected.x, 1e-5f);
    EXPECT_NEAR(effect->orientation.y, expected.y, 1e-5f);
    EXPECT_NEAR(effect->orientation.z, expected.z, 1e-5f);
    EXPECT_NEAR(effect->orientation.w, expected.w, 1e-5f);
    Step(effect, 0.25f);
    ExpectNear(MatrixTranslation(probe->heard.placement), {5.0f, 12.5f, 0.0f});
    EXPECT_NE(manager.GetEntity(id), nullptr);

    // Its component would live on; its lifetime ends it, inside a delivery as in a frame.
    manager.EnterBusy();
    Step(effect, 0.25f);
    manager.LeaveBusy();
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    EXPECT_TRUE(Thrown().empty());
    std::vector<qzEntity*> left;
    manager.GetEntitiesOfType(left, qzTrailProbe::kTypeId);
    EXPECT_TRUE(left.empty());  // its components go with it
}

TEST_F(EffectEmitters, AThrownEffectEndsOnAGameReset) {
    qzEffectEmitter kind;
    kind.effectFiles.push_back(u"FX\\Burst.xml");
    kind.Emit(manager, {}, {}, {}, {});
    ASSERT_EQ(Thrown().size(), 1u);
    int32_t reset = 0;
    SendMessageTo(Thrown().front(), qzMessages::qzGameReset, &reset);
    EXPECT_TRUE(Thrown().empty());
}

// The demo's side ram, read from the demo data through the element table: it throws a few
// smoking scraps that fly up and out, fall back, trail smoke into the level's "Smoke" pool and
// are gone within a second and a half.
TEST_F(EffectEmitters, TheDemoSideRamThrowsSmokingScrapsThatArcAwayAndEnd) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(QZ_DATA_DIR);
    for (const char* name : {"FX/UniqueSideRamEffect.xml", "FX/SmokeTrail.xml"}) {
        fs::copy_file(demo / name, name, fs::copy_options::overwrite_existing);
    }
    RegisterParticleElements();
    std::ofstream("FX/Pools.xml") << "<G><ParticleContainer Name=\"Smoke\" "
                                     "MaxParticles=\"4000\"/></G>";
    manager.AddEntity(new qzEffectSystem(u"FX\\Pools.xml", 0));
    qzParticleContainer* smoke = nullptr;
    ASSERT_TRUE(FindInNameMap(ParticleContainerRegistry(), u"Smoke", smoke));

    LogCapture log;
    auto* ram = new qzEffectSystem(u"FX\\UniqueSideRamEffect.xml", 1);
    for (qzEffectComponent& component : ram->components) {
        if (auto* emitter = dynamic_cast<qzEntityEmitter*>(component.entity)) {
            emitter->SetLevel(&level);
        }
    }
    const qzVector3 car{400.0f, 0.0f, 300.0f};
    camera.SetPosition(car + qzVector3{0.0f, 40.0f, 130.0f});
    qzUpdateOrientationMsg where{MatrixFromTranslation(car), {}, {}};
    SendMessageTo(ram, qzMessages::qzUpdateOrientation, &where);
    manager.AddEntity(ram);
    EXPECT_EQ(log.Count(u"not found"), 0u);

    const float dt = 1.0f / 60.0f;
    size_t most = 0;
    float highest = 0.0f;
    float farthest = 0.0f;
    float seconds = 0.0f;
    int32_t smokeMost = 0;
    for (; seconds < 3.0f; seconds += dt) {
        float step = dt;
        manager.EnterBusy();
        std::vector<qzEntity*> targets;
        manager.CollectHandlers(targets, qzMessages::qzUpdate.Id());
        for (qzEntity* entity : targets) {
            SendMessageTo(entity, qzMessages::qzUpdate, &step);
        }
        manager.LeaveBusy();
        // The trails' emitters find the players through the level.
        std::vector<qzEntity*> trails;
        manager.GetEntitiesOfType(trails, qzParticleEmitter::kTypeId);
        for (qzEntity* trail : trails) {
            static_cast<qzParticleEmitter*>(trail)->SetLevel(&level);
        }
        const std::vector<qzEmitterEffect*> thrown = Thrown();
        most = std::max(most, thrown.size());
        for (qzEmitterEffect* scrap : thrown) {
            highest = std::max(highest, scrap->position.y - car.y);
            const qzVector3 apart = scrap->position - car;
            farthest = std::max(farthest, std::hypot(apart.x, apart.z));
        }
        smokeMost = std::max(smokeMost, smoke->LiveCount());
        if (seconds > 0.1f && thrown.empty()) {
            break;
        }
    }
    EXPECT_GE(most, 2u);  // two or three scraps
    EXPECT_LE(most, 4u);
    EXPECT_GT(highest, 30.0f);   // up over the car
    EXPECT_GT(farthest, 40.0f);  // and out from it
    EXPECT_LE(seconds, 1.4f);    // then gone
    EXPECT_GT(smokeMost, 20);    // trailing smoke all the way
}

}  // namespace
