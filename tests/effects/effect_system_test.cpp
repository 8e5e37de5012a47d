// The effect system on a real entity manager over a temporary data folder (the current one):
// reading the table of elements (nested content, timings, destroy patterns, elements not built
// yet), the seeded start delays, components starting, finishing and hearing placements and
// variables, the destroy effect with its owner and placement, game resets, reloading, and the model
// attachment.
#include "effects/system/effect_system.h"

#include "app/engine.h"
#include "effects/system/effect_elements.h"
#include "foundation/file_system.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_services.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "scene/effect_maker.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/race/race_fixture.h"
#include "tests/temp_folder.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// NewId is answered from the inherited counter, which the constructor sets to 0x20000 before an
// entity is added.
class TestManager : public qzEntityManager {
public:
    TestManager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// A component or container that records what reaches it; `alive` counts the living ones.
class qzEffectProbe : public qzEntity, public qzDescriptionHandler {
    // The class registers four messages. Each handler below only stores what it was told, so a
    // test can read the result from the fields afterwards.
    QZ_CLASS(qzEffectProbe, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdateOrientation, OnOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar))
public:
    qzEffectProbe() { ++alive; }
    ~qzEffectProbe() override { --alive; }

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        // Pushing itself makes the probe the receiver of nested elements too, so <Sound
        // Start="2"><Inner B="2"/></Sound> leaves two entries in `read`: "Sound Start=2" and
        // "Inner B=2". The element's own line comes first, with the name spelled as in the file.
        stack.Push(this);
        std::string line = name;
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            line += std::string(" ") + key + "=" + value;
        });
        read.push_back(line);
    }
    void OnSceneAdd(uint8_t*) { ++sceneAdds; }
    void OnSceneDel(uint8_t* quiet) { lastQuiet = *quiet; }
    void OnOrientation(qzUpdateOrientationMsg* message) { placement = message->placement; }
    void OnEffectVar(qzUpdateEffectVarMsg* message) {
        variables.push_back(std::u16string(message->name) + u"=" + message->value);
    }

    // Shared by the probes of every test in the process, hence the reset in SetUp. TearDown
    // expects 0, so a component or container that an effect fails to delete makes the test fail.
    static inline int alive = 0;
    std::vector<std::string> read;
    int sceneAdds = 0;
    // Stays -1 until a scene removal is heard, which keeps "not removed" apart from the flag
    // values 0 and 1.
    int lastQuiet = -1;
    qzMatrix placement = kIdentityMatrix;
    std::vector<std::u16string> variables;
};

// The same object is returned twice, once as the entity and once as the receiver of description
// elements, because the probe derives from both bases.
qzEffectElementObject MakeProbe(qzEffectSystem&, const char*) {
    auto* probe = new qzEffectProbe;
    return {probe, probe};
}

// An unchecked cast: the entity must really be a probe. Null stays null, so callers can pass a
// GetEntity result straight in and test the pointer afterwards.
qzEffectProbe* Probe(qzEntity* entity) {
    return static_cast<qzEffectProbe*>(entity);
}

class EffectSystemTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The element names must be registered before a test builds an effect, because the
        // constructor reads the table at once. Both names make the same probe; only the kind
        // decides whether it lands in `containers` or `components`.
        RegisterEffectElement(u"SoundContainer", qzEffectElementKind::kContainer, MakeProbe);
        RegisterEffectElement(u"Sound", qzEffectElementKind::kComponent, MakeProbe);
        qzEffectProbe::alive = 0;
    }
    void TearDown() override {
        // Release has to come before the count, since entities still in the manager keep their
        // probes alive until then.
        manager->Release();
        EXPECT_EQ(qzEffectProbe::alive, 0);
        ClearEffectElements();
        TempFolderTest::TearDown();
    }

    // Writes a file under its engine path (backslashes become folders).
    static void Write(const std::string& enginePath, const std::string& text) {
        std::string path = enginePath;
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        // A bare file name has an empty parent path, and there is no folder to create for it.
        if (!parent.empty()) {
            std::filesystem::create_directories(parent);
        }
        // Binary mode writes the text byte for byte. The stream is a temporary, so the file is
        // closed at the end of this statement and can be read straight away.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs one time step by hand. The receivers are gathered before the first message goes out, so
    // an entity added during the step, such as a destroy effect, gets its first update in the next
    // one. An effect that ended is no longer found by GetEntity once this returns.
    void Update(float seconds) {
        manager->EnterBusy();
        std::vector<qzEntity*> targets;
        manager->CollectHandlers(targets, qzMessages::qzUpdate.Id());
        for (qzEntity* entity : targets) {
            SendMessageTo(entity, qzMessages::qzUpdate, &seconds);
        }
        manager->LeaveBusy();
    }

    // The manager filters by type id, which is what makes the downcast below valid. Effects held
    // on the stack or not yet added are not in the result.
    std::vector<qzEffectSystem*> Effects() const {
        std::vector<qzEntity*> found;
        manager->GetEntitiesOfType(found, qzEffectSystem::kTypeId);
        std::vector<qzEffectSystem*> effects;
        for (qzEntity* entity : found) {
            effects.push_back(static_cast<qzEffectSystem*>(entity));
        }
        return effects;
    }

    // Sends a pure translation with the two remaining message fields zero. It goes straight to the
    // entity, so it also works on an effect that has not been added to the manager.
    static void Place(qzEntity* effect, const qzVector3& position) {
        qzUpdateOrientationMsg where{MatrixFromTranslation(position), {}, {}};
        SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    }

    TestManager* manager = new TestManager;  // Release deletes it
};

TEST_F(EffectSystemTest, ReadsTheTableWithTimingsNestingAndDestroyPatterns) {
    // The pattern Boom*.xml is matched against files on disk while the table is read, so both
    // files must exist before the effect is built.
    Write("FX\\BoomA.xml", "<E/>");
    Write("FX\\BoomB.xml", "<E/>");
    // Group is no known element, yet the SOUND inside it is still read, and its upper case matches
    // the registered "Sound". Of the elements after it, Null and the last Sound count as
    // components, while the Null and Sound inside ParticleEmitter do not.
    Write("FX\\Test.xml",
          "<Effect>"
          "<DestroyEffect FileName=\"FX\\Boom*.xml\"/>"
          "<SoundContainer Name=\"Pool\"><Deep A=\"1\"/></SoundContainer>"
          "<Group><SOUND Start0=\"1\" Start=\"3\" TTL=\"2\" Start1=\"4\"/></Group>"
          "<DestroyEffect FileName=\"FX\\BoomB.xml\"/><DestroyEffect FileName=\"FX\\None*.xml\"/>"
          "<Null Start=\"1.5\" TTL=\"0.5\"/>"
          "<ParticleEmitter Start=\"9\"><Null/><Sound/></ParticleEmitter>"
          "<particleemitter/>"
          "<Sound Start=\"2\" Start0=\"0.5\"><Inner B=\"2\"/></Sound>"
          "</Effect>");
    LogCapture log;
    // Never added to the manager, so nothing starts and the components still hold their entities
    // for the checks below.
    qzEffectSystem effect(u"FX\\Test.xml", 1);

    ASSERT_EQ(effect.containers.size(), 1u);
    const std::vector<std::string> containerRead{"SoundContainer Name=Pool", "Deep A=1"};
    EXPECT_EQ(Probe(effect.containers[0].entity)->read, containerRead);

    // Two sounds and the Null; the ParticleEmitter's content never reached the effect.
    ASSERT_EQ(effect.components.size(), 3u);
    const qzEffectComponent& first = effect.components[0];
    // Start sets both ends of the delay range. Read in order, Start0=1 gives 1, Start=3 makes it 3
    // to 3, and Start1=4 widens it to 3 to 4.
    EXPECT_FLOAT_EQ(first.start0, 3.0f);  // a later attribute overrides
    EXPECT_FLOAT_EQ(first.start1, 4.0f);
    EXPECT_FLOAT_EQ(first.ttl, 2.0f);
    const std::vector<std::string> firstRead{"SOUND Start0=1 Start=3 TTL=2 Start1=4"};
    EXPECT_EQ(Probe(first.entity)->read, firstRead);
    const qzEffectComponent& null = effect.components[1];
    // Null makes a component that has only timings; code walking the components must expect both
    // pointers to be null.
    EXPECT_EQ(null.entity, nullptr);
    EXPECT_EQ(null.handler, nullptr);
    EXPECT_FLOAT_EQ(null.start0, 1.5f);
    EXPECT_FLOAT_EQ(null.start1, 1.5f);
    EXPECT_FLOAT_EQ(null.ttl, 0.5f);
    const qzEffectComponent& last = effect.components[2];
    // Start=2 sets both ends to 2, then Start0=0.5 lowers only the first.
    EXPECT_FLOAT_EQ(last.start0, 0.5f);
    EXPECT_FLOAT_EQ(last.start1, 2.0f);
    // The value kept when no TTL is given, large enough that the component does not run out in
    // practice.
    EXPECT_FLOAT_EQ(last.ttl, 1e14f);
    EXPECT_EQ(Probe(last.entity)->read.size(), 2u);

    // Folder kept; repeated elements append again; a pattern matching nothing adds nothing.
    ASSERT_EQ(effect.destroyEffects.size(), 3u);
    EXPECT_TRUE(effect.destroyEffects[2].EqualsNoCase(u"FX\\BoomB.xml"));
    EXPECT_TRUE(effect.destroyEffects[0].EndsWithNoCase(u".xml"));
    EXPECT_EQ(effect.destroyEffects[0].View().substr(0, 3), u"FX\\");

    // The table holds this element twice, the second time in lower case, but the message is
    // expected only once.
    EXPECT_EQ(log.Count(u"ParticleEmitter is not available yet: this version has no "
                        u"qzParticleEmitter"),
              1u);
    EXPECT_FALSE(effect.name.IsEmpty());
    EXPECT_EQ(MatrixTranslation(effect.placement), (qzVector3{}));
    EXPECT_EQ(effect.autoDelete, 1);
}

TEST_F(EffectSystemTest, EmitterNamesFallBackAfterTheNamedEmitters) {
    std::vector<std::string> made;
    // The lambda refers to the local `made`, so no effect may be read through this fallback after
    // the test body has ended.
    RegisterEffectEmitterFallback([&](qzEffectSystem& effect, const char* name) {
        made.push_back(name);
        return MakeProbe(effect, name);
    });
    Write("FX\\Emitters.xml",
          "<E><MeshEmitter/><ScreenParticleEmitter/><SparkEmitter/><Emitter/></E>");
    LogCapture log;
    qzEffectSystem effect(u"FX\\Emitters.xml", 0);
    // ScreenParticleEmitter is missing here because it is a known name that reports itself as
    // unavailable instead of reaching the fallback. Four elements therefore give three components.
    const std::vector<std::string> expected{"MeshEmitter", "SparkEmitter", "Emitter"};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(effect.components.size(), 3u);
    EXPECT_EQ(log.Count(u"ScreenParticleEmitter is not available yet: this version has no "
                        u"qzScreenParticleEmitter"),
              1u);
}

TEST_F(EffectSystemTest, MissingAndMalformedFilesSayWhichEffect) {
    // The text breaks off inside the third element, after two complete ones.
    Write("FX\\Broken.xml", "<Effect><Sound/><Null Start=\"1\"/><Sound");
    LogCapture log;
    // The constructor logs and still yields a usable effect with empty lists, so the log capture
    // has to exist before it runs.
    qzEffectSystem missing(u"FX\\Gone.xml", 1);
    EXPECT_EQ(log.Count(u"FX\\Gone.xml not found"), 1u);
    EXPECT_TRUE(missing.components.empty());
    qzEffectSystem broken(u"FX\\Broken.xml", 1);
    EXPECT_EQ(log.Count(u"Effect reading error FX\\Broken.xml"), 1u);
    EXPECT_EQ(broken.components.size(), 2u);  // what was read before the fault stays

    // An empty effect ends on its first update.
    auto* empty = new qzEffectSystem(u"FX\\Gone.xml", 1);
    // The id is kept because the effect is deleted when it ends, after which `empty` must not be
    // used.
    const int32_t id = manager->AddEntity(empty);
    Update(0.1f);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
}

TEST_F(EffectSystemTest, StartDelaysAreSeededByThePosition) {
    Write("FX\\Delays.xml", "<E><Sound Start0=\"1\" Start1=\"3\"/><Sound Start1=\"2\"/></E>");
    // The placement is sent after construction and before AddEntity, so the position is set by the
    // time the delays are read. The effects stay in the manager until TearDown.
    auto delays = [&](const qzVector3& position) {
        auto* effect = new qzEffectSystem(u"FX\\Delays.xml", 1);
        Place(effect, position);
        manager->AddEntity(effect);
        return std::vector<float>{effect->components[0].startTimer,
                                  effect->components[1].startTimer};
    };
    // Repeats the expected arithmetic: the seed is the squared distance from the origin, each draw
    // advances it modulo 2^32, and dividing by 2^32 gives a fraction in [0, 1). The delay is
    // Start0 + (Start1 - Start0) * fraction. At the origin the first fraction is about 0.2361, so
    // the range 1 to 3 gives about 1.472.
    uint32_t seed = 0;
    seed = seed * 1664525u + 1013904223u;
    const float first = 1.0f + 2.0f * static_cast<float>(seed / 4294967296.0);
    // The second component continues the same sequence instead of seeding anew, so the order of
    // components in the table affects their delays. Its Start0 is absent and counts as 0.
    seed = seed * 1664525u + 1013904223u;
    const float second = 2.0f * static_cast<float>(seed / 4294967296.0);
    const std::vector<float> atOrigin = delays({0, 0, 0});
    EXPECT_FLOAT_EQ(atOrigin[0], first);
    EXPECT_FLOAT_EQ(atOrigin[1], second);

    // |p|² = 25.9 truncates to 25.
    seed = 25u * 1664525u + 1013904223u;
    const std::vector<float> placed = delays({3.0f, 4.0f, std::sqrt(0.9f)});
    EXPECT_FLOAT_EQ(placed[0], 1.0f + 2.0f * static_cast<float>(seed / 4294967296.0));
    // A second effect at the same place must draw equal delays, so the seed may not depend on the
    // entity id or on earlier draws.
    EXPECT_EQ(delays({3.0f, 4.0f, std::sqrt(0.9f)}), placed);
}

TEST_F(EffectSystemTest, AComponentStartsAfterItsDelayAndItsTTLCountsFromThen) {
    // Start gives a range of 2 to 2, so the delay is exactly 2 s whatever the seed.
    Write("FX\\Later.xml", "<E><Sound Start=\"2\" TTL=\"1\"/></E>");
    auto* effect = new qzEffectSystem(u"FX\\Later.xml", 1);
    const int32_t id = manager->AddEntity(effect);
    // Taken before the start, while the effect still holds the entity. The later tests look
    // started components up by their id.
    qzEffectProbe* probe = Probe(effect->components[0].entity);
    for (int i = 0; i < 3; ++i) {
        Update(0.5f);
    }
    EXPECT_EQ(probe->sceneAdds, 0);  // 0.5 s still to wait
    Update(0.5f);
    EXPECT_EQ(probe->sceneAdds, 1);
    EXPECT_NE(effect->components[0].id, 0);
    // The update that starts the component must not also use up its TTL.
    EXPECT_FLOAT_EQ(effect->components[0].ttl, 1.0f);
    // Two steps of 0.5 s bring the TTL from 1 to 0, and the effect is still there; the step after
    // that removes it.
    Update(0.5f);
    Update(0.5f);
    EXPECT_NE(manager->GetEntity(id), nullptr);  // the TTL just ran out
    Update(0.5f);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    // Leaving the scene took the started component out with it (not quietly) and deleted it.
    EXPECT_EQ(manager->EntityCount(), 0u);
}

TEST_F(EffectSystemTest, NullEndsTheEffectAndItsDestroyEffectInheritsOwnerAndPlacement) {
    Write("FX\\Short.xml",
          "<E><Null Start=\"1.5\"/><DestroyEffect FileName=\"FX\\Next.xml\"/></E>");
    Write("FX\\Next.xml", "<E><Sound/></E>");
    // Owner 42 must be passed on to the next effect and its component. Owner 0 stands for no
    // owner, and then no OwnerID variable is sent.
    for (const int32_t owner : {42, 0}) {
        auto* effect = new qzEffectSystem(u"FX\\Short.xml", 0);
        effect->offset = {0, 1, 0};
        const qzMatrix turned = MatrixFromQuaternionPosition(
            QuaternionFromAxisAngle({0, 0, 1}, 1.5707964f), {10, 0, 0});
        qzUpdateOrientationMsg where{turned, {1, 2, 3}, {}};
        SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
        // The message holds only a pointer to these characters, so the string must outlive the
        // send.
        const qzSharedString text = FormatString(u"%d", owner);
        // The lower-case name still sets ownerId, while the component is later told "OwnerID".
        qzUpdateEffectVarMsg variable{u"ownerid", text.CStr()};
        SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &variable);
        EXPECT_EQ(effect->ownerId, owner);
        const int32_t id = manager->AddEntity(effect);
        int updates = 0;
        // The limit of 100 steps turns an effect that never ends into a failed check instead of an
        // endless loop.
        while (manager->GetEntity(id) != nullptr && updates < 100) {
            Update(0.1f);
            ++updates;
        }
        // 1.5 s in steps of 0.1 s is 15 updates; the upper bound leaves room for float rounding
        // and a closing step.
        EXPECT_GE(updates, 15);
        EXPECT_LE(updates, 17);
        const std::vector<qzEffectSystem*> next = Effects();
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0]->name.View(), u"FX\\Next.xml");
        // The first effect was made with 0, so this value is not inherited from it.
        EXPECT_EQ(next[0]->autoDelete, 1);
        EXPECT_EQ(next[0]->ownerId, owner);
        // The offset (0, 1, 0) in the turned axes moved the placement along -x.
        const qzVector3 at = MatrixTranslation(next[0]->placement);
        // A quarter turn about z takes the offset (0, 1, 0) to (-1, 0, 0), and added to (10, 0, 0)
        // that gives (9, 0, 0).
        EXPECT_NEAR(at.x, 9.0f, 1e-5f);
        EXPECT_NEAR(at.y, 0.0f, 1e-5f);
        EXPECT_EQ(next[0]->linearVelocity, (qzVector3{1, 2, 3}));
        qzEffectProbe* probe = Probe(manager->GetEntity(next[0]->components[0].id));
        ASSERT_NE(probe, nullptr);
        const std::vector<std::u16string> told =
            owner != 0 ? std::vector<std::u16string>{u"OwnerID=42"} : std::vector<std::u16string>{};
        EXPECT_EQ(probe->variables, told);
        EXPECT_NEAR(MatrixTranslation(probe->placement).x, 9.0f, 1e-5f);
        // The next effect has a Sound without a TTL and would not end by itself. It must be gone
        // before the second pass, which again expects exactly one effect.
        next[0]->Destroy(1);
    }
}

TEST_F(EffectSystemTest, ContainersAloneNeverEndAndComponentsHearThePlacement) {
    Write("FX\\Pools.xml", "<E><SoundContainer/><SoundContainer/></E>");
    Write("FX\\Moving.xml", "<E><SoundContainer/><Sound/><Sound Start=\"5\"/></E>");
    auto* pools = new qzEffectSystem(u"FX\\Pools.xml", 0);
    const int32_t poolsId = manager->AddEntity(pools);
    // The effect and its two containers: containers enter the scene together with the effect.
    EXPECT_EQ(manager->EntityCount(), 3u);
    auto* moving = new qzEffectSystem(u"FX\\Moving.xml", 0);
    moving->offset = {1, 0, 0};
    manager->AddEntity(moving);
    // 50 s is well past the 5 s delay of the second Sound, and neither Sound has a TTL that could
    // run out.
    for (int i = 0; i < 50; ++i) {
        Update(1.0f);
    }
    EXPECT_NE(manager->GetEntity(poolsId), nullptr);
    // A component destroyed from outside counts as finished; the effect ends without it.
    manager->GetEntity(moving->components[0].id)->Destroy(1);
    // This step gives the effect the chance to notice the loss; it must go on because its other
    // component is still running.
    Update(0.1f);
    EXPECT_EQ(Effects().size(), 2u);  // the delayed one started at 5 s and runs
    Place(moving, {0, 0, 7});
    qzEffectProbe* late = Probe(manager->GetEntity(moving->components[1].id));
    ASSERT_NE(late, nullptr);
    // The offset (1, 0, 0) plus the new position (0, 0, 7). The component started long before
    // this, so the effect has to pass the move on to it.
    EXPECT_EQ(MatrixTranslation(late->placement), (qzVector3{1, 0, 7}));
}

TEST_F(EffectSystemTest, AGameResetForgetsDestroyEffectsAndRemovesAutoDeleteEffects) {
    // The effect names itself as its destroy effect, so an entry that survived the reset would
    // show up as a new entity in the final count.
    Write("FX\\Long.xml", "<E><Null Start=\"100\"/><DestroyEffect FileName=\"FX\\Long.xml\"/></E>");
    auto* level = new qzEffectSystem(u"FX\\Long.xml", 0);
    auto* passing = new qzEffectSystem(u"FX\\Long.xml", 1);
    const int32_t levelId = manager->AddEntity(level);
    const int32_t passingId = manager->AddEntity(passing);
    int32_t reset = 0;
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_EQ(manager->GetEntity(passingId), nullptr);
    // Only the autoDelete flag differs between the two effects, and the one made with 0 stays.
    ASSERT_EQ(manager->GetEntity(levelId), level);
    EXPECT_TRUE(level->destroyEffects.empty());
    level->Destroy(0);
    EXPECT_EQ(manager->EntityCount(), 0u);  // no destroy effect started
}

TEST_F(EffectSystemTest, ReloadStopsRunningComponentsAndHoldsTheNewOnes) {
    Write("FX\\Live.xml",
          "<E><SoundContainer/><Sound/><DestroyEffect FileName=\"FX\\Live.xml\"/></E>");
    auto* effect = new qzEffectSystem(u"FX\\Live.xml", 1);
    manager->AddEntity(effect);
    // The id is saved now because Reload replaces the component list.
    const int32_t running = effect->components[0].id;
    ASSERT_NE(manager->GetEntity(running), nullptr);
    Place(effect, {5, 0, 0});
    effect->Reload();
    EXPECT_EQ(manager->GetEntity(running), nullptr);
    ASSERT_EQ(effect->components.size(), 1u);
    EXPECT_NE(effect->components[0].entity, nullptr);  // held until the next scene add
    EXPECT_EQ(effect->components[0].id, 0);
    // Reload empties only the components. The one container and the one destroy effect stay and
    // are appended again by the second reading, giving two of each.
    EXPECT_EQ(effect->containers.size(), 2u);  // kept, and read again
    EXPECT_EQ(effect->destroyEffects.size(), 2u);
    EXPECT_EQ(MatrixTranslation(effect->placement), (qzVector3{}));
    // Components start when the effect enters the scene, so it is taken out and put back. Removal
    // leaves the effect object alive, although it was made with autoDelete 1.
    manager->RemoveEntity(effect, 1);
    manager->AddEntity(effect);
    EXPECT_NE(effect->components[0].id, 0);
}

TEST_F(EffectSystemTest, TheMakerAndTheModelAttachmentBuildEffects) {
    RegisterEffectSystem();
    Write("FX\\X.xml", "<E><Sound/></E>");
    qzEntity* made = MakeEffect(u"FX\\X.xml", 1);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(qzEffectSystem::kTypeId));
    EXPECT_EQ(static_cast<qzEffectSystem*>(made)->autoDelete, 1);
    // Never given to the manager, so the test has to delete it itself.
    delete made;

    std::filesystem::create_directories("Models");
    MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0);
    // Two nodes carry an effect in their property text. The second spells the entity type in lower
    // case and takes its offset from the centre of its box instead of from numbers.
    w.nodes = {{"Lamp",
                {2, 0, 0},
                {0, 0, 0, 1},
                {},
                "ENTITY EffectSystem\r\nFileName FX\\X.xml\r\nOffsetY 3\r\n",
                0},
               {"Box",
                {0, 0, 0},
                {0, 0, 0, 1},
                {},
                "ENTITY effectsystem\r\nFileName FX\\X.xml\r\nPosOffset boxcenter\r\n",
                0}};
    const std::vector<uint8_t> bytes = w.Bytes();
    std::ofstream("Models/Lamp.QZM", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The folder list is global to the process, so it is saved here and put back near the end.
    const std::vector<qzSharedString> folders = g_MeshFactory.folders;
    g_MeshFactory.folders = {u"Models"};
    auto* mesh = new qzAdvancedMesh(nullptr, u"Lamp.QZM", u"");
    ASSERT_EQ(mesh->nodeEntities.size(), 2u);
    auto* effect = static_cast<qzEffectSystem*>(mesh->nodeEntities[0].entity);
    ASSERT_TRUE(effect->IsKindOf(qzEffectSystem::kTypeId));
    EXPECT_EQ(effect->name.View(), u"FX\\X.xml");
    // Effects attached to a model are made with 0, unlike the one from the maker above.
    EXPECT_EQ(effect->autoDelete, 0);
    EXPECT_EQ(effect->offset, (qzVector3{0, 3, 0}));
    EXPECT_EQ(mesh->nodeEntities[0].submesh, &mesh->mesh->submeshes[0]);
    auto* boxed = static_cast<qzEffectSystem*>(mesh->nodeEntities[1].entity);
    EXPECT_EQ(boxed->offset, mesh->mesh->submeshes[1].box.centre);

    manager->AddEntity(mesh);
    const qzMatrix world = MatrixFromTranslation({0, 0, 10});
    mesh->SetWorldMatrices(&world, 1, {}, {});
    // Node position (2, 0, 0), effect offset (0, 3, 0) and world position (0, 0, 10) add up to (2,
    // 3, 10).
    EXPECT_EQ(MatrixTranslation(effect->placement), (qzVector3{2, 3, 10}));
    // The variable travels from the mesh to its effects and from there to their running
    // components.
    mesh->SendEffectVar(u"TireSmoke", u"1");
    qzEffectProbe* probe = Probe(manager->GetEntity(effect->components[0].id));
    ASSERT_NE(probe, nullptr);
    const std::vector<std::u16string> told{u"TireSmoke=1"};
    EXPECT_EQ(probe->variables, told);
    g_MeshFactory.folders = folders;
    // Releasing here deletes the mesh, so the last check can show that no rigid mesh stays loaded.
    // TearDown releases `manager` again and therefore needs a fresh one.
    manager->Release();
    manager = new TestManager;
    // The attachment factories and the effect maker are global, so they are removed before another
    // test runs.
    ClearMeshAttachmentFactories();
    SetEffectMaker(nullptr);
    EXPECT_TRUE(RigidMeshFactory().loaded.empty());
}

// A container that keeps a peak count for "EffectSystemStats".
class qzStatsProbe : public qzEffectProbe, public qzEffectStatsSource {
    QZ_CLASS(qzStatsProbe, qzEffectProbe)
public:
    qzSharedString StatsName() const override { return u"Sparks"; }
    int32_t StatsPeak() const override { return 7; }
};

// The demo race's level, whose player list and entity manager the effects and their commands
// read.
class EffectSystemLevelTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // The data must be on disk before the car types are loaded and the game is created.
        // Creating the game is what sets g_LevelRuntime.
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        LoadCarTypes();
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        level = g_LevelRuntime;
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use `level` unchecked.
        ASSERT_NE(level, nullptr);
        // Only Sound is registered, so ParticleContainer is still unavailable when the last test
        // begins.
        RegisterEffectElement(u"Sound", qzEffectElementKind::kComponent, MakeProbe);
    }
    void TearDown() override {
        ClearEffectElements();
        RaceTest::TearDown();
    }

    static void WriteText(const std::string& enginePath, const std::string& text) {
        WriteFile(enginePath, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Borrowed from g_LevelRuntime; this fixture does not delete it.
    qzLevelRuntime* level = nullptr;
};

TEST_F(EffectSystemLevelTest, MoreThanFourPlayersReadTheMultiplayerDescription) {
    // The two descriptions differ in their number of Null elements, so the component count tells
    // which file was read: one for FX, two for MP_FX.
    WriteText("FX\\Explosion.xml", "<E><Null/></E>");
    WriteText("MP_FX\\Explosion.xml", "<E><Null/><Null/></E>");
    const size_t players = level->Players().size();
    level->Players().resize(5);
    EXPECT_EQ(qzEffectSystem(u"FX\\Explosion.xml", 1).components.size(), 2u);
    // With five players there is no falling back to the ordinary file, which still exists. The log
    // names the path that was asked for, without the MP_ prefix.
    std::filesystem::remove("MP_FX/Explosion.xml");
    {
        LogCapture log;
        EXPECT_TRUE(qzEffectSystem(u"FX\\Explosion.xml", 1).components.empty());
        EXPECT_EQ(log.Count(u"FX\\Explosion.xml not found"), 1u);
    }
    // Four players is the largest number that still reads the ordinary description.
    level->Players().resize(4);
    EXPECT_EQ(qzEffectSystem(u"FX\\Explosion.xml", 1).components.size(), 1u);
    level->Players().resize(players);
}

TEST_F(EffectSystemLevelTest, ReloadFXAndEffectSystemStatsWorkOnTheLevelsEffects) {
    WriteText("FX\\Live.xml", "<E><Sound/><ParticleContainer/></E>");
    auto* effect = new qzEffectSystem(u"FX\\Live.xml", 1);
    level->entityManager->AddEntity(effect);
    const int32_t running = effect->components[0].id;
    ASSERT_NE(level->entityManager->GetEntity(running), nullptr);
    EXPECT_TRUE(RunCommand(&g_Engine, u"ReloadFX", u""));
    EXPECT_EQ(level->entityManager->GetEntity(running), nullptr);
    ASSERT_EQ(effect->components.size(), 1u);
    EXPECT_NE(effect->components[0].entity, nullptr);

    LogCapture log;
    EXPECT_TRUE(RunCommand(&g_Engine, u"EffectSystemStats", u""));
    // No container type has been registered with a type id yet, so the command has nothing to look
    // for and says so.
    EXPECT_EQ(log.Count(u"EffectSystemStats is not available yet: this version has no particle "
                        u"containers"),
              1u);
    // The type id passed last lets the command find these containers among the entities.
    RegisterEffectElement(
        u"ParticleContainer", qzEffectElementKind::kContainer,
        [](qzEffectSystem&, const char*) -> qzEffectElementObject {
            auto* probe = new qzStatsProbe;
            return {probe, probe};
        },
        qzStatsProbe::kTypeId);
    // The first effect read its table before the container was registered, so a new one is needed
    // to bring a container into the level.
    level->entityManager->AddEntity(new qzEffectSystem(u"FX\\Live.xml", 1));
    // Drops the lines of the first run, so that the count below covers only the second.
    log.Clear();
    EXPECT_TRUE(RunCommand(&g_Engine, u"EffectSystemStats", u""));
    EXPECT_EQ(log.Count(u"Sparks: 7"), 1u);
}

}  // namespace
