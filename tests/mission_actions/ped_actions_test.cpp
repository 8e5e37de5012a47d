// The pedestrian actions (the pedestrian change and the editor's character actions), the
// pedestrian spawn region and the shown model: what they send and to whom, their records and
// data-version gates, and the marker mesh's life in the entity manager.
#include "foundation/math/matrix.h"
#include "mission_actions/modify_ped.h"
#include "mission_actions/show_model.h"
#include "mission_actions/spawn_pedestrians.h"
#include "model/mesh/advanced_mesh.h"
#include "pedestrians/ped_spawner.h"
#include "pedestrians/ped_type.h"
#include "pedestrians/pedestrian.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"
#include "tests/pedestrians/ped_fixture.h"

#include <cmath>
#include <memory>

namespace actions_test {
namespace {

// A scripted pedestrian without a type that writes down every command it is given, then obeys.
class RecordingPed : public qzScriptPed {
    // The script message is bound to OnScript here, so a command reaches the recorder first and
    // gets to the pedestrian's own handling only because OnScript passes it on.
    QZ_CLASS_NAMED(RecordingPed, qzScriptPed, "qzTestRecordingPed",
                   QZ_ON(qzMessages::qzPedScript, OnScript))
public:
    explicit RecordingPed(qzLevelMLP* level) : qzScriptPed(level, nullptr) {}
    // The command is copied before it is forwarded, so the list holds it as it was sent. Without
    // the call to OnPedScript the health, priority and target of the pedestrian would stay
    // unchanged, and the tests check those as well as the message. The animation in the copy is a
    // bare pointer, not a share in its ownership.
    void OnScript(qzPedScriptInfo* script) {
        scripts.push_back(*script);
        OnPedScript(script);
    }
    std::vector<qzPedScriptInfo> scripts;
};

// Answers a target query with a placement and health, as a car or a helicopter does.
class Target : public qzEntity {
    QZ_CLASS_NAMED(Target, qzEntity, "qzTestTarget",
                   QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage))
public:
    // Health goes out together with its maximum, which lets the asker tell a wreck (0 of 100) from
    // a live object. The defaults describe a live one.
    void OnTargetMessage(qzTargetMessageInfo* info) {
        info->position = position;
        info->rotation = rotation;
        info->health = health;
        info->maxHealth = maxHealth;
    }
    qzVector3 position;
    qzQuaternion rotation;
    float health = 100.0f;
    float maxHealth = 100.0f;
};

// Tells only where it stands.
class Placed : public qzEntity {
    QZ_CLASS_NAMED(Placed, qzEntity, "qzTestPlaced",
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation))
public:
    // No health is offered through this query, so whoever asks has only a position and a rotation
    // to go by.
    void OnOrientation(qzCarPlacement* placement) {
        placement->position = position;
        placement->rotation = rotation;
    }
    qzVector3 position;
    qzQuaternion rotation;
};

// The tests compare two of these counts with each other and never rely on the absolute number,
// since the fixture's own entities may be among them.
size_t EntityCount(qzEntityManager* manager) {
    std::vector<qzEntity*> all;
    manager->CollectHandlers(all, 0);
    return all.size();
}

// Each axis is compared on its own with a strict limit of 0.001. A NaN in either vector makes the
// comparison false, so a broken position cannot pass as near.
bool Near(const qzVector3& a, const qzVector3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f &&
           std::fabs(a.z - b.z) < 1e-3f;
}

class PedActionTest : public ActionTest {
protected:
    // The base set-up has to come first, because the manager handed to the game belongs to the
    // fixture. The pedestrians are built on &game, so the game must know the same manager in which
    // the tests look up ids.
    void SetUp() override {
        ActionTest::SetUp();
        game.entityManager = manager;
    }

    // The pedestrian gets the level and a place at the origin. There is no AddEntity call here, in
    // contrast to the Target and Placed objects, which the tests add to the manager themselves.
    RecordingPed* AddPed() {
        auto* ped = new RecordingPed(&game);
        ped->Place({0.0f, 0.0f, 0.0f}, qzQuaternion());
        return ped;
    }

    // Dumps a single entity as a file of the given data version and reads it into the second
    // manager, which is how the tests reach the version gates (11 for the priority, 15 for the
    // single linked object). The caller can ask through whole if the read was complete; otherwise
    // that result is dropped.
    template <class Real>
    Real* ReadBack(qzEntity* written, int32_t dataVersion, bool* whole = nullptr) {
        const Bytes bytes = DumpRoots(manager, {written->GetEntityId()}, false, dataVersion);
        bool read = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &read);
        if (whole != nullptr) {
            *whole = read;
        }
        // The size check guards the index, and the cast turns an entity of another class into
        // null. A caller therefore has to test the pointer before using it.
        return roots.size() == 1 ? dynamic_cast<Real*>(copies->GetEntity(roots[0])) : nullptr;
    }
};

// ---- the pedestrian change

TEST_F(PedActionTest, ModifyPedSendsTheSetFieldsToEveryLivingPedestrianOfEveryLinkedObject) {
    // The two cases are complements of each other, so each of the four flags is seen once set and
    // once clear without running all sixteen combinations.
    struct Case {
        uint8_t setMode, setHealth, setMaxHealth, setPriority;
    };
    for (const Case& c : {Case{0, 1, 0, 1}, Case{1, 0, 1, 0}}) {
        // The log outlives a round, so without this the second round would also find the first
        // round's pulse and the exact comparison below would fail.
        Log().clear();
        RecordingPed* a = AddPed();
        RecordingPed* b = AddPed();
        RecordingPed* c2 = AddPed();
        RecordingPed* dead = AddPed();
        dead->health = 0.0f;
        Victim* car = AddVictim();  // not a pedestrian: passed over
        const float maxBefore = a->maxHealth;
        // The two stands mix what should be changed with what should be skipped: a car, a
        // pedestrian at health 0 and the id 0x7777, which the test gives to no entity. What
        // remains, in link order, is a, b, c2.
        auto* first = AddStand({a->GetEntityId(), car->GetEntityId(), b->GetEntityId()});
        auto* second = AddStand({c2->GetEntityId(), dead->GetEntityId(), 0x7777});
        // Two ids are offered so that the choice between them shows: the command must carry the
        // second, 0x456. Neither has to belong to a real entity, as only the number is compared.
        auto* watched = AddStand({0x111, 0x456});
        auto* action = Add<qzModifyPed>();
        // The values are filled in whether or not their flag is set. The checks below can then
        // show that a value travels in the command regardless, and that the flag alone decides if
        // the pedestrian takes it.
        action->setMode = c.setMode;
        action->mode = 3;
        action->setHealth = c.setHealth;
        action->health = 5.0f;
        action->setMaxHealth = c.setMaxHealth;
        action->maxHealth = 77.0f;
        action->setPriority = c.setPriority;
        action->priority = 0.9f;
        action->target = watched->GetEntityId();
        action->targetList = {first->GetEntityId(), second->GetEntityId()};
        action->Targets() = {Add<Probe>("after")->GetEntityId()};
        // Sender 99 plays no part here, because the linked objects do yield pedestrians. It must
        // not turn up in the log either: the probe is pulsed with the action's own id.
        Pulse(action, 99);

        EXPECT_TRUE(dead->scripts.empty());
        for (RecordingPed* ped : {a, b, c2}) {
            ASSERT_EQ(ped->scripts.size(), 1u);
            const qzPedScriptInfo& sent = ped->scripts[0];
            EXPECT_EQ(sent.setMode, c.setMode);
            EXPECT_EQ(sent.mode, 3);
            // setAnimation was left clear, so the command has neither the flag nor an animation.
            EXPECT_EQ(sent.animationFlag, 0);
            EXPECT_EQ(sent.animation, nullptr);
            EXPECT_EQ(sent.setHealth, c.setHealth);
            EXPECT_EQ(sent.health, 5.0f);
            EXPECT_EQ(sent.setMaxHealth, c.setMaxHealth);
            EXPECT_EQ(sent.maxHealth, 77.0f);
            EXPECT_EQ(sent.targetId, 0x456);  // the last entity of the target link
            EXPECT_EQ(ped->targetId, 0x456);
            // With the flag clear the pedestrian keeps 0.1, the priority it has when built without
            // a type; with the flag set it takes 0.9.
            EXPECT_FLOAT_EQ(ped->priority, c.setPriority != 0 ? 0.9f : 0.1f);
            EXPECT_EQ(ped->maxHealth, c.setMaxHealth != 0 ? 77.0f : maxBefore);
            // Mode 3 leads to the kDead animation state even though this case leaves the health
            // alone. In the other case the same 3 is sent with its flag clear, and the pedestrian
            // stays idle.
            EXPECT_EQ(ped->animationState, c.setMode != 0 ? qzSmartPed::kDead : qzSmartPed::kIdle);
        }
        if (c.setHealth != 0) {
            EXPECT_EQ(a->health, 5.0f);
        }
        EXPECT_EQ(Log(), (std::vector<std::string>{"after pulse " +
                                                   std::to_string(action->GetEntityId())}));
        // The action answers a target query with the pedestrians it changed, in the order it
        // reached them; the car, the dead one and the unknown id are absent.
        const std::vector<int32_t> once = {a->GetEntityId(), b->GetEntityId(), c2->GetEntityId()};
        EXPECT_EQ(TargetsOf(action), once);
    }
}

// The list of changed pedestrians grows with each pulse and is not cleared or freed of duplicates,
// so two pulses on a and b give a, b, a, b. Entities that have gone are left out when the list is
// asked for.
TEST_F(PedActionTest, ModifyPedListsWhatItChangedEachTimeAndForgetsThoseThatAreGone) {
    RecordingPed* a = AddPed();
    RecordingPed* b = AddPed();
    auto* stand = AddStand({a->GetEntityId(), b->GetEntityId()});
    auto* action = Add<qzModifyPed>();
    action->targetList = {stand->GetEntityId()};
    Pulse(action, 0);
    Pulse(action, 0);
    // Both ids are taken now, since b must not be touched once its entity has been destroyed.
    const int32_t ia = a->GetEntityId();
    const int32_t ib = b->GetEntityId();
    EXPECT_EQ(TargetsOf(action), (std::vector<int32_t>{ia, ib, ia, ib}));
    manager->DestroyEntityById(ib, 1);
    // The answer replaces the asker's list.
    qzGetTriggerTarget query;
    // The query starts with ids of its own, so an answer that merely appended would show up as 1,
    // 2, 3 followed by the pedestrians.
    query.ids = {1, 2, 3};
    SendMessageTo(action, qzMessages::qzGetTriggerTarget, &query);
    // Both entries of b are dropped, while the double entry of a is kept.
    EXPECT_EQ(query.ids, (std::vector<int32_t>{ia, ia}));
}

TEST_F(PedActionTest, ModifyPedFallsBackOnTheSenderAndDoesNothingWhileDisabled) {
    // This one is linked to nothing and does not belong to the sender, so a command reaching it
    // would mean the action picks pedestrians by some other route.
    RecordingPed* own = AddPed();
    RecordingPed* senders = AddPed();
    auto* sender = AddStand({senders->GetEntityId()});
    auto* carsOnly = AddStand({AddVictim()->GetEntityId()});
    auto* action = Add<qzModifyPed>();
    action->Targets() = {Add<Probe>("after")->GetEntityId()};
    // An empty list, then a list whose objects stand for no pedestrian: the sender's are changed.
    Pulse(action, sender->GetEntityId());
    EXPECT_EQ(senders->scripts.size(), 1u);
    action->targetList = {carsOnly->GetEntityId()};
    Pulse(action, sender->GetEntityId());
    EXPECT_EQ(senders->scripts.size(), 2u);
    EXPECT_TRUE(own->scripts.empty());
    // The action's own targets fire in both fallback cases, one log entry for each pulse.
    EXPECT_EQ(Log().size(), 2u);

    // Disabling stops both effects: neither the commands nor the log count moves past 2.
    action->Disable();
    Pulse(action, sender->GetEntityId());
    EXPECT_EQ(senders->scripts.size(), 2u);
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(PedActionTest, TheAnimationIsLoadedOnceFromTheFirstTypeBoundOnceAndOutlivesTheAction) {
    ped_test::DataFolder data;
    data.WriteWalker("Walker");
    // The types are released before registering so that types left from an earlier test do not
    // stand in for the Walker just written to the data folder. They are released again at the end
    // for the same reason.
    ReleasePedTypes();
    RegisterPedestrians();
    auto* spawner = Add<qzCreatePed>();
    spawner->typeName = u"Walker";
    uint8_t unused = 0;
    // The precache message goes out before the first pulse, as the spawner has a type name to
    // resolve. Each pulse then yields one pedestrian, which makes two in its answer to the target
    // query.
    SendMessageTo(spawner, qzMessages::qzTriggerPreCache, &unused);
    Pulse(spawner, 0);
    Pulse(spawner, 0);
    const std::vector<int32_t> peds = TargetsOf(spawner);
    ASSERT_EQ(peds.size(), 2u);

    auto* action = Add<qzModifyPed>();
    action->setAnimation = 1;
    action->animationName = u"Wave.QZA";
    action->targetList = {spawner->GetEntityId()};
    Pulse(action, 0);
    // The bare pointer is kept only for comparing identity: the same address after the second
    // pulse means that the animation was not loaded again.
    const qzAnimation* first = action->animation.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TrackCount(), 2u);  // the wave moves both arms
    Pulse(action, 0);
    EXPECT_EQ(action->animation.get(), first);
    // A weak pointer watches the animation without keeping it alive, so it expires exactly when
    // the last real owner lets go.
    std::weak_ptr<qzAnimation> watch = action->animation;
    for (int32_t id : peds) {
        auto* ped = dynamic_cast<qzScriptPed*>(manager->GetEntity(id));
        ASSERT_NE(ped, nullptr);
        EXPECT_EQ(ped->scriptAnimation, first);
        EXPECT_EQ(ped->scriptAnimationFlag, 1);
        EXPECT_EQ(ped->heldAnimations.size(), 1u);  // held and bound once for two commands
        EXPECT_FLOAT_EQ(ped->priority, 0.35f);      // the spawner's: no priority was set
    }
    // The action gives up its share here, which leaves the pedestrians as owners. Destroying the
    // spawner afterwards ends the last of those shares, as the expired pointer shows.
    action->Destroy();
    EXPECT_FALSE(watch.expired());  // the pedestrians still play it
    spawner->Destroy();
    EXPECT_TRUE(watch.expired());
    ReleasePedTypes();
}

// First the current record is read back with a distinct value in the numeric fields, then the same
// action is dumped as version 11. That older record has no priority, so the reader must leave it
// at its default and still find the fields behind it.
TEST_F(PedActionTest, ModifyPedRecordRoundTripsAndAFileBeforeVersionTwelveSetsNoPriority) {
    auto* action = Add<qzModifyPed>();
    action->setMode = 1;
    action->mode = 3;
    action->setAnimation = 1;
    action->animationName = u"Wave.QZA";
    action->setHealth = 1;
    action->health = 4.0f;
    action->setMaxHealth = 1;
    action->maxHealth = 8.0f;
    action->setPriority = 1;
    action->priority = 0.7f;
    action->target = Add<Probe>()->GetEntityId();
    action->targetList = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    action->Targets() = {Add<Probe>()->GetEntityId()};
    action->modified = {0x123};  // not saved
    auto* copy = RoundTrip(action);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->setMode, 1);
    EXPECT_EQ(copy->mode, 3);
    EXPECT_EQ(copy->setAnimation, 1);
    EXPECT_EQ(copy->animationName.View(), u"Wave.QZA");
    EXPECT_EQ(copy->setHealth, 1);
    EXPECT_EQ(copy->health, 4.0f);
    EXPECT_EQ(copy->setMaxHealth, 1);
    EXPECT_EQ(copy->maxHealth, 8.0f);
    EXPECT_EQ(copy->setPriority, 1);
    EXPECT_EQ(copy->priority, 0.7f);
    // Only a non-zero id is asked for, because the copy lives in another manager and its link need
    // not have the number of the original.
    EXPECT_NE(copy->target, 0);
    EXPECT_EQ(copy->targetList.size(), 2u);
    EXPECT_EQ(copy->Targets().size(), 1u);
    EXPECT_TRUE(copy->modified.empty());

    // The second read starts with an empty manager, so entities of the first copy cannot be
    // mistaken for it. The fixture's pointer is replaced as well, since ReadBack reads into
    // copies.
    copies->Release();
    copies = new Manager;
    bool whole = false;
    auto* older = ReadBack<qzModifyPed>(action, 11, &whole);
    EXPECT_TRUE(whole);
    ASSERT_NE(older, nullptr);
    // The action was saved with flag 1 and priority 0.7. Getting 0 and 0.35 back shows that these
    // are a fresh action's values and that the old record did not carry the saved ones.
    EXPECT_EQ(older->setPriority, 0);
    EXPECT_EQ(older->priority, 0.35f);
    EXPECT_EQ(older->maxHealth, 8.0f);
    EXPECT_EQ(older->Targets().size(), 1u);  // the base fields follow the list directly
}

TEST_F(PedActionTest, TheCharacterActionsHaveNoFieldsDoNothingAndTheGameCannotReadThem) {
    for (bool modify : {false, true}) {
        // The two classes are unrelated pointer types to the conditional operator, so both sides
        // are cast to their common base.
        qzTrigger* action = modify ? static_cast<qzTrigger*>(Add<qzModifyCharacter>())
                                   : static_cast<qzTrigger*>(Add<qzCreateCharacterAI>());
        action->Targets() = {Add<Probe>()->GetEntityId()};
        Log().clear();
        Pulse(action, 5);
        // Even the linked probe stays silent: a pulse does not pass through these actions to their
        // targets.
        EXPECT_TRUE(Log().empty());

        // With their own creators the record is the base part alone.
        const Bytes bytes = DumpRoots(manager, {action->GetEntityId()}, false);
        // The creators, the manager and the owner are all set before the dump is read, because the
        // reader needs a creator to build an entity and a manager to put it in.
        qzSerializeLoad reader;
        RegisterTestCreators(reader);
        reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzModifyCharacter>>());
        reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzCreateCharacterAI>>());
        reader.SetEntityManager(copies);
        reader.SetOwner(&game);
        qzMemoryInputStream in(bytes, u"Test.qzScript");
        std::vector<int32_t> roots;
        EXPECT_TRUE(reader.ReadDumpFrom(in, roots, true));
        ASSERT_EQ(roots.size(), 1u);
        auto* copy = dynamic_cast<qzTrigger*>(copies->GetEntity(roots[0]));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetTypeId(), action->GetTypeId());
        EXPECT_EQ(copy->Targets().size(), 1u);

        // The game's reader has no creator for them.
        LogCapture log;
        // A manager of its own keeps this read apart from the copy made above, which has the same
        // type and would otherwise be found by the search. It is not the fixture's, so the test
        // releases it itself at the end of the round.
        auto* gameCopies = new Manager;
        ReadWithFactory(gameCopies, bytes, &game);
        std::vector<qzEntity*> read;
        gameCopies->GetEntitiesOfType(read, action->GetTypeId());
        EXPECT_TRUE(read.empty());
        bool said = false;
        for (const std::u16string& line : log.Lines()) {
            // One matching line among those captured is enough; other messages of the read do not
            // matter.
            said = said || line.find(u"Unknown ClassID") != std::u16string::npos;
        }
        EXPECT_TRUE(said);
        gameCopies->Release();
    }
}

// ---- the pedestrian spawn region

TEST_F(PedActionTest, SpawnPedestriansPulsedBecomesActiveBuildsItsRegionAndFires) {
    auto* crowd = Add<qzSpawnPedestrians>();
    crowd->Targets() = {Add<Probe>("after")->GetEntityId()};
    crowd->Disable();  // a pulse does not look at the enabled state
    Pulse(crowd, 3);
    EXPECT_EQ(crowd->active, 1);
    ASSERT_EQ(crowd->regions.size(), 1u);
    EXPECT_TRUE(Near(crowd->regions[0].centre, {0.0f, 0.0f, 0.0f}));
    // The region stores squared distances, here 9,000,000 and 1,000,000, taken from a fresh
    // action's defaults because the test sets neither. Note that the field called inner holds the
    // larger of the two.
    EXPECT_EQ(crowd->regions[0].innerSquared, 3000.0f * 3000.0f);
    EXPECT_EQ(crowd->regions[0].outerSquared, 1000.0f * 1000.0f);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"after pulse " + std::to_string(crowd->GetEntityId())}));

    // Without "Full Start" the regions stay as they were; with linked objects there is none.
    crowd->fullStart = 0;
    // The distance is changed only to expose a rebuild: as long as the region still shows 3000
    // squared, the pulse has left it alone.
    crowd->spawnIn = 10.0f;
    Pulse(crowd, 3);
    ASSERT_EQ(crowd->regions.size(), 1u);
    EXPECT_EQ(crowd->regions[0].innerSquared, 3000.0f * 3000.0f);
    crowd->fullStart = 1;
    crowd->linkedIds = {Add<Probe>()->GetEntityId()};
    Pulse(crowd, 3);
    EXPECT_TRUE(crowd->regions.empty());
    // The log was not cleared in between, so three entries mean that each of the three pulses
    // fired the target, whatever happened to the regions.
    EXPECT_EQ(Log().size(), 3u);

    // It stands for nothing, and its probe makes no contact.
    qzGetTriggerTarget query;
    // The ids put in beforehand come back untouched, unlike the pedestrian change, which replaces
    // the asker's list.
    query.ids = {1, 2};
    SendMessageTo(crowd, qzMessages::qzGetTriggerTarget, &query);
    EXPECT_EQ(query.ids, (std::vector<int32_t>{1, 2}));
    qzCollisionInfo cull;
    SendMessageTo(crowd, qzMessages::qzCollisionCull, &cull);
    EXPECT_EQ(cull.keep, 0);
    // Both bits of 0x22 must be set; masking first lets the probe carry further flags without
    // failing the test.
    EXPECT_EQ(crowd->probe.flags & 0x22u, 0x22u);
    EXPECT_EQ(crowd->probe.GetCollideBits(), 0x1000u);
    EXPECT_EQ(crowd->probe.GetCategoryBits(), 0u);
}

// The numbers 1 to 5 differ from field to field, so two fields swapped between saving and loading
// would be noticed.
TEST_F(PedActionTest, SpawnPedestriansRecordRoundTripsWithoutItsRegions) {
    auto* crowd = Add<qzSpawnPedestrians>();
    crowd->linkedIds = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    crowd->spawnIn = 1.0f;
    crowd->spawnOut = 2.0f;
    crowd->remove = 3.0f;
    crowd->count = 4;
    crowd->type = 5;
    crowd->fullStart = 0;
    crowd->instantEmpty = 0;
    crowd->Targets() = {Add<Probe>()->GetEntityId()};
    // The pulse makes the original active before it is saved. The copy's active being 0 therefore
    // shows that this state is not part of the record.
    Pulse(crowd, 0);
    auto* copy = RoundTrip(crowd);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->linkedIds.size(), 2u);
    EXPECT_EQ(copy->spawnIn, 1.0f);
    EXPECT_EQ(copy->spawnOut, 2.0f);
    EXPECT_EQ(copy->remove, 3.0f);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(copy->type, 5);
    EXPECT_EQ(copy->fullStart, 0);
    EXPECT_EQ(copy->instantEmpty, 0);
    EXPECT_EQ(copy->Targets().size(), 1u);
    EXPECT_EQ(copy->active, 0);
    EXPECT_TRUE(copy->regions.empty());
}

// ---- the shown model

class ShowModelTest : public PedActionTest {
protected:
    // The precache message is what creates the mesh, so a marker from this helper is ready to be
    // pulsed. The mesh is still held by the marker and not by the manager.
    qzShowModel* Marker() {
        auto* marker = Add<qzShowModel>();
        marker->model = u"Models\\Missing.QZM";  // drawn by nothing here: the placing counts
        uint8_t unused = 0;
        SendMessageTo(marker, qzMessages::qzTriggerPreCache, &unused);
        return marker;
    }
    // The mesh is moved during the update, not when a field of the marker changes, so one update
    // has to run before the position is read. Within the tests of this class the function's name
    // hides the entity class Placed, which is why that one is written with its full namespace.
    static qzVector3 Placed(qzShowModel* marker) {
        float dt = 0.016f;
        SendMessageTo(marker, qzMessages::qzUpdate, &dt);
        return marker->Mesh()->GetWorldPosition();
    }

    LogCapture log_;  // the missing model's line
};

TEST_F(ShowModelTest, APulseShowsTheMeshInTheManagerAndAResetTakesItBack) {
    qzShowModel* marker = Marker();
    ASSERT_NE(marker->mesh, nullptr);
    EXPECT_EQ(marker->meshId, 0);
    marker->Targets() = {Add<Probe>("after")->GetEntityId()};
    // Counted after the probe was added, so that the mesh alone accounts for the differences
    // below.
    const size_t before = EntityCount(manager);
    for (int round = 0; round < 2; ++round) {
        Pulse(marker, 77);
        EXPECT_EQ(marker->visible, 1);
        // A pulse hands the mesh over to the manager, and the marker keeps only its id. The reset
        // reverses this, so either mesh or meshId is set at a time. The second round shows that
        // the returned mesh can be shown again.
        EXPECT_EQ(marker->mesh, nullptr);
        ASSERT_NE(marker->meshId, 0);
        EXPECT_NE(dynamic_cast<qzAdvancedMesh*>(manager->GetEntity(marker->meshId)), nullptr);
        EXPECT_EQ(EntityCount(manager), before + 1);
        uint8_t unused = 0;
        SendMessageTo(marker, qzMessages::qzTriggerReset, &unused);
        EXPECT_EQ(marker->visible, 0);
        EXPECT_EQ(marker->meshId, 0);
        EXPECT_NE(marker->mesh, nullptr);
        EXPECT_EQ(EntityCount(manager), before);
    }
    // The targets fired for the sender, once a pulse.
    EXPECT_EQ(Log(), (std::vector<std::string>(2, "after pulse 77")));
    // Disabled, it shows nothing.
    marker->Disable();
    Pulse(marker, 77);
    EXPECT_EQ(marker->meshId, 0);
    // Destroyed while shown, it takes its mesh with it.
    marker->Enable();
    Pulse(marker, 77);
    marker->Destroy();
    // The count of before included the marker but not its mesh. Shown, there are before + 1
    // entities, and losing both the marker and the mesh leaves before - 1.
    EXPECT_EQ(EntityCount(manager), before - 1);
}

TEST_F(ShowModelTest, TheMeshStandsOnTheFirstLiveEntityOfTheFirstLinkedObject) {
    qzShowModel* marker = Marker();
    // Without links this is a place in the world; with a linked entity the same vector becomes an
    // offset from it.
    marker->position = {10.0f, 40.0f, 0.0f};
    Pulse(marker, 0);
    // Without links: the own placement.
    EXPECT_TRUE(Near(Placed(marker), {10.0f, 40.0f, 0.0f}));

    auto* wreck = new Target;
    wreck->health = 0.0f;
    manager->AddEntity(wreck);
    auto* car = new Target;
    car->position = {100.0f, 0.0f, 50.0f};
    // Half a turn about the vertical takes the offset (10, 40, 0) to (-10, 40, 0). Added to the
    // car at (100, 0, 50) this gives the (90, 40, 50) expected below.
    car->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f);
    manager->AddEntity(car);
    auto* post = new ::actions_test::Placed;
    // This entity is not turned, so the offset is simply added: -5 + 10 and 2 + 40 give (5, 42,
    // 0).
    post->position = {-5.0f, 2.0f, 0.0f};
    manager->AddEntity(post);
    auto* mute = Add<Probe>();  // tells nothing of itself

    struct Case {
        std::vector<int32_t> entities;
        qzVector3 expected;
    };
    // In the last three cases the first linked object offers no usable entity. The mesh then goes
    // to the world's origin, without the offset and not back to the marker's own placement at (10,
    // 40, 0).
    const Case cases[] = {
        // The wreck (health 0 of 100) is passed over; the offset turns with the car.
        {{wreck->GetEntityId(), car->GetEntityId()}, {90.0f, 40.0f, 50.0f}},
        {{post->GetEntityId()}, {5.0f, 42.0f, 0.0f}},
        {{mute->GetEntityId()}, {0.0f, 0.0f, 0.0f}},
        {{wreck->GetEntityId()}, {0.0f, 0.0f, 0.0f}},
        {{}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The second linked object always offers the post. If the marker moved on to it when the
        // first yields nothing, the mesh would stand at (5, 42, 0) instead of the origin.
        marker->targets = {AddStand(c.entities)->GetEntityId(),
                           AddStand({post->GetEntityId()})->GetEntityId()};
        EXPECT_TRUE(Near(Placed(marker), c.expected)) << c.expected.x;
    }
}

TEST_F(ShowModelTest, ItAnswersItsPlacementAndAnOrientationMessageMovesIt) {
    qzShowModel* marker = Marker();
    marker->position = {1.0f, 2.0f, 3.0f};
    // The message moves the marker by an amount instead of placing it: (1, 2, 3) plus (0, 1, 0)
    // gives (1, 3, 3). The turn is not applied to the position, or x and z would change too.
    qzOrientation move;
    move.position = {0.0f, 1.0f, 0.0f};
    move.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    SendMessageTo(marker, qzMessages::qzOrientationMessage, &move);
    qzTriggerOrientation where;
    SendMessageTo(marker, qzMessages::qzTriggerOrientation, &where);
    EXPECT_TRUE(Near(where.position, {1.0f, 3.0f, 3.0f}));
    // A quaternion holds the sine of half the angle, hence 0.25 for a turn of 0.5.
    EXPECT_NEAR(where.rotation.y, std::sin(0.25f), 1e-5f);
}

// Writes a shown model's record as files before data version 16 hold it: one reference.
class OldShowModelWriter : public qzTrigger {
    // Registered under the real class's name, so the record is written with that class's id and
    // the reader builds a qzShowModel from it.
    QZ_CLASS_NAMED(OldShowModelWriter, qzTrigger, "qzShowModel")
public:
    // The order of these writes is the old layout itself: model, collision byte, one reference,
    // position, rotation, then the base fields. It does not look at the data version, so it only
    // fits a dump made for a version below 16.
    void Save(qzSerializeSave* writer) override {
        writer->WriteString(qzSharedString(u"Models\\Old.QZM"));
        writer->WriteByte(1);
        writer->WriteReference(linked);
        writer->WriteVec3({1.0f, 2.0f, 3.0f});
        writer->WriteQuaternion(qzQuaternion());
        qzTrigger::Save(writer);
    }
    // Zero stands for no linked object.
    int32_t linked = 0;
};

TEST_F(ShowModelTest, TheRecordRoundTripsAndAnOlderFileHoldsOneLinkedObjectOrNone) {
    auto* marker = Add<qzShowModel>();
    marker->model = u"Models\\Marker.QZM";
    marker->collision = 1;
    marker->targets = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    marker->position = {4.0f, 5.0f, 6.0f};
    marker->rotation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 0.3f);
    marker->Targets() = {Add<Probe>()->GetEntityId()};
    auto* copy = RoundTrip(marker);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->model.View(), u"Models\\Marker.QZM");
    EXPECT_EQ(copy->collision, 1);
    EXPECT_EQ(copy->targets.size(), 2u);
    EXPECT_TRUE(Near(copy->position, {4.0f, 5.0f, 6.0f}));
    // The copy's rotation is compared through x, the component that a turn about the X axis fills.
    EXPECT_NEAR(copy->rotation.x, marker->rotation.x, 1e-6f);
    EXPECT_EQ(copy->Targets().size(), 1u);
    EXPECT_EQ(copy->visible, 0);

    for (bool withLink : {true, false}) {
        auto* old = Add<OldShowModelWriter>();
        old->linked = withLink ? Add<Probe>()->GetEntityId() : 0;
        old->Targets() = {Add<Probe>()->GetEntityId()};
        bool whole = false;
        // Version 15 is the last one before the gate, so the reader must expect a single reference
        // where newer files have a list.
        auto* read = ReadBack<qzShowModel>(old, 15, &whole);
        EXPECT_TRUE(whole);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->model.View(), u"Models\\Old.QZM");
        // A zero reference must give an empty list and not a list holding the id 0, which would
        // count as a link and take the marker off its own placement.
        EXPECT_EQ(read->targets.size(), withLink ? 1u : 0u);
        EXPECT_TRUE(Near(read->position, {1.0f, 2.0f, 3.0f}));
        // The base fields come last in the record, so finding the target there shows that the
        // reader consumed exactly what the old layout holds before them.
        EXPECT_EQ(read->Targets().size(), 1u);
    }
}

}  // namespace
}  // namespace actions_test
