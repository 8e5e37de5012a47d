// The action trigger in a physics world of its own: its description (each "Type" attribute
// appends an action; XML takes a name once per element, so the tests spell them in other
// letter cases), the sphere that joins the world with the trigger and follows the effect, the
// actions sent to what it touches (and not to its owner), the owner told of each hit, the
// bodies held back by the trigger delay, the effect spawned on a player's car, and the
// trigger's end.
#include "effects/actions/action_trigger.h"

#include "app/engine.h"
#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
#include "mission/actions/car_spawner.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/key_trigger.h"
#include "model/physics/body.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "scene/effect_maker.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "tests/temp_folder.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/car/car_side_ram.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class TestManager : public qzEntityManager {
public:
    TestManager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// Something in the world a trigger can touch: a box (on a body or not) whose owner records the
// actions and hits it is sent.
class Touchable : public qzEntity {
    QZ_CLASS(Touchable, qzEntity, QZ_ON(qzMessages::qzActionMessage, OnAction),
             QZ_ON(qzMessages::qzActionHitMessage, OnActionHit))
public:
    Touchable(qzPhysicsWorld* world, const qzVector3& at, bool withBody) {
        box.owner = this;
        box.SetCategoryBits(0x204);
        box.SetCollideBits(7);
        if (withBody) {
            body.Create(world);
            body.SetGeometry(&box);
            body.SetMass(1.0f);
            body.SetPosition(at);
            body.Enable();
        } else {
            box.SetPosition(at);
        }
        box.AddToWorld(world);
    }
    void OnAction(qzActionMessageInfo* action) {
        actions.push_back({action->kind, action->source});
    }
    void OnActionHit(int32_t* id) { hits.push_back(*id); }

    qzBoxGeometry box{{5.0f, 5.0f, 5.0f}};
    qzBody body;
    std::vector<std::pair<int32_t, int32_t>> actions;  // {type, owner id}
    std::vector<int32_t> hits;
};

// A component of spawned effects that keeps the variables it hears.
class VariableProbe : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(VariableProbe, qzEntity, QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar))
public:
    void OnDescriptionElement(qzDescriptionStack& stack, const char*, const char**) override {
        stack.Push(this);
    }
    void OnEffectVar(qzUpdateEffectVarMsg* message) {
        heard.push_back(std::u16string(message->name) + u"=" + message->value);
    }
    std::vector<std::u16string> heard;
};

class ActionTriggerTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        level.physicsWorld = world.get();
        RegisterActionTrigger();
        RegisterEffectElement(u"Sound", qzEffectElementKind::kComponent,
                              [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                                  auto* probe = new VariableProbe;
                                  return {probe, probe};
                              });
    }
    void TearDown() override {
        manager->Release();
        world.reset();
        ClearEffectElements();
        ShutdownPhysics();
        TempFolderTest::TearDown();
    }

    // A trigger read from an "ActionTrigger" element, in this level, placed at `at`, owned by
    // the entity of `ownerId` (none for 0) and added to the manager.
    qzActionTrigger* AddTrigger(const std::string& element, const qzVector3& at,
                                int32_t ownerId = 0) {
        const std::string text = "<E>" + element + "</E>";
        WriteHostFile("FX/Trigger.xml", text);
        qzEffectSystem effect(u"FX\\Trigger.xml", 1);
        EXPECT_EQ(effect.components.size(), 1u);
        if (effect.components.empty()) {
            return nullptr;
        }
        auto* trigger = static_cast<qzActionTrigger*>(effect.components[0].entity);
        effect.components.clear();  // the test owns it now
        trigger->SetLevel(&level);
        if (ownerId != 0) {
            const qzSharedString id = FormatString(u"%d", ownerId);
            qzUpdateEffectVarMsg owner{u"OwnerID", id.CStr()};
            SendMessageTo(trigger, qzMessages::qzUpdateEffectVar, &owner);
        }
        manager->AddEntity(trigger);
        qzUpdateOrientationMsg where{MatrixFromTranslation(at), {}, {}};
        SendMessageTo(trigger, qzMessages::qzUpdateOrientation, &where);
        return trigger;
    }

    Touchable* AddTouchable(const qzVector3& at, bool withBody = true) {
        auto* touchable = new Touchable(world.get(), at, withBody);
        manager->AddEntity(touchable);
        return touchable;
    }

    void Update(qzEntity* entity, float seconds) {
        manager->EnterBusy();
        SendMessageTo(entity, qzMessages::qzUpdate, &seconds);
        manager->LeaveBusy();
    }

    std::unique_ptr<qzPhysicsWorld> world;
    TestManager* manager = new TestManager;  // Release deletes it
    qzLevelMLP level;
};

TEST_F(ActionTriggerTest, ReadsItsElementsInDocumentOrder) {
    const std::string description =
        "<ActionTrigger TTL='2.5' Radius='7' type='hit' Type='360 Spin' TYPE='Jump'"
        " AutoDestroy='0.25' TriggerDelay='1.5'>"
        "  <PosOffset x='1' y='-2' z='3'/>"
        "  <Action Type='SpawnEffect' Filename='FX\\Dizzy.xml'/>"
        "  <action type='randomsteer'/>"
        "</ActionTrigger>";
    qzActionTrigger* trigger = AddTrigger(description, {});
    ASSERT_NE(trigger, nullptr);
    EXPECT_FLOAT_EQ(trigger->lifetime, 2.5f);
    EXPECT_FLOAT_EQ(trigger->sphere.GetRadius(), 7.0f);
    EXPECT_FLOAT_EQ(trigger->autoDestroyTime, 0.25f);
    EXPECT_FLOAT_EQ(trigger->triggerDelay, 1.5f);
    EXPECT_EQ(trigger->positionOffset, (qzVector3{1.0f, -2.0f, 3.0f}));
    ASSERT_EQ(trigger->actions.size(), 5u);
    const int32_t types[] = {qzActionTrigger::kHit, qzActionTrigger::kSpin,
                             qzActionTrigger::kNothing, qzActionTrigger::kSpawnEffect,
                             qzActionTrigger::kRandomSteer};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(trigger->actions[i].type, types[i]) << i;
    }
    EXPECT_EQ(std::u16string(trigger->actions[3].fileName.View()), u"FX\\Dizzy.xml");
    EXPECT_TRUE(trigger->actions[4].fileName.IsEmpty());

    struct Case {
        const char* text;
        int32_t type;
    } cases[] = {{"360 Spin", 0},    {"DELAY", 1},        {"forcesteer", 2}, {"Hit", 3},
                 {"RandomSteer", 4}, {"SpawnEffect", -2}, {"360Spin", -1},   {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(qzActionTrigger::ActionType(c.text), c.type) << c.text;
    }
}

TEST_F(ActionTriggerTest, TheSphereJoinsTheWorldWithTheTriggerAndFollowsTheEffect) {
    qzActionTrigger* trigger =
        AddTrigger("<ActionTrigger Radius='4'><PosOffset x='10' y='0' z='0'/></ActionTrigger>", {});
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(world->IsInSpace(&trigger->sphere));
    EXPECT_EQ(trigger->sphere.GetCategoryBits(), 16u);
    EXPECT_EQ(trigger->sphere.GetCollideBits(), 0x204u);
    EXPECT_NE(trigger->sphere.flags & qzGeometry::Active, 0u);

    // The offset goes along the placement's own axes: turned a quarter about y, +x becomes -z.
    qzUpdateOrientationMsg where{
        MatrixFromAxisAnglePosition({0.0f, 1.0f, 0.0f}, 1.5707964f, {100.0f, 5.0f, 0.0f}), {}, {}};
    SendMessageTo(trigger, qzMessages::qzUpdateOrientation, &where);
    const qzVector3 expected = where.placement.TransformPoint({10.0f, 0.0f, 0.0f});
    EXPECT_LT(Vector3Length(trigger->sphere.GetPosition() - expected), 1e-3f);
    EXPECT_NEAR(std::fabs(expected.z), 10.0f, 1e-3f);

    qzActionTrigger* removed =
        static_cast<qzActionTrigger*>(manager->RemoveEntityById(trigger->GetEntityId(), 1));
    ASSERT_EQ(removed, trigger);
    EXPECT_FALSE(world->IsInSpace(&trigger->sphere));
    delete removed;
}

TEST_F(ActionTriggerTest, ATouchedObjectGetsEveryActionAndTheOwnerHearsOfTheHit) {
    Touchable* owner = AddTouchable({500.0f, 0.0f, 0.0f});
    Touchable* victim = AddTouchable({0.0f, 0.0f, 0.0f});
    qzActionTrigger* trigger = AddTrigger(
        "<ActionTrigger Radius='6' Type='Hit' type='Bogus' TYPE='ForceSteer'"
        " AutoDestroy='0.5'/>",
        {3.0f, 0.0f, 0.0f}, owner->GetEntityId());
    ASSERT_NE(trigger, nullptr);
    world->Collide();
    const int32_t ownerId = owner->GetEntityId();
    EXPECT_EQ(victim->actions,
              (std::vector<std::pair<int32_t, int32_t>>{{3, ownerId}, {2, ownerId}}));
    EXPECT_EQ(owner->hits, std::vector<int32_t>{victim->GetEntityId()});
    EXPECT_TRUE(owner->actions.empty());
    // The sphere never pushes: the overlap made no contact joint.
    EXPECT_EQ(world->GetJointsInUse(), 0);
    // The first hit leaves the trigger its auto-destroy time.
    EXPECT_FLOAT_EQ(trigger->lifetime, 0.5f);
}

TEST_F(ActionTriggerTest, TheOwnerIsNeverHitAndAnOwnerlessTriggerSkipsOnlyIdZero) {
    Touchable* owner = AddTouchable({0.0f, 0.0f, 0.0f});
    qzActionTrigger* trigger =
        AddTrigger("<ActionTrigger Radius='6' Type='360 Spin'/>", {}, owner->GetEntityId());
    ASSERT_NE(trigger, nullptr);
    world->Collide();
    EXPECT_TRUE(owner->actions.empty());
    EXPECT_TRUE(owner->hits.empty());
    EXPECT_FLOAT_EQ(trigger->lifetime, 1e9f);  // no hit, no cut

    // Without "OwnerID" the owner id is 0: an object outside any manager (id 0) is skipped,
    // one in the manager is hit, and no owner hears of it.
    manager->DestroyEntity(trigger, 1);
    ASSERT_NE(AddTrigger("<ActionTrigger Radius='6' Type='360 Spin'/>", {}), nullptr);
    Touchable outside(world.get(), {2.0f, 0.0f, 0.0f}, true);
    world->Collide();
    EXPECT_EQ(owner->actions, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_TRUE(outside.actions.empty());
    EXPECT_TRUE(owner->hits.empty());
}

TEST_F(ActionTriggerTest, TheTriggerDelayHoldsBackBodiesOnly) {
    struct Case {
        const char* delay;
        bool withBody;
        int expectedHits;  // over 90 frames of 1/60 s: 1.5 s inside
    } cases[] = {{"0", true, 90}, {"1", true, 2}, {"1", false, 90}};
    for (const Case& c : cases) {
        Touchable* victim = AddTouchable({0.0f, 0.0f, 0.0f}, c.withBody);
        qzActionTrigger* trigger = AddTrigger(
            std::string("<ActionTrigger Radius='6' Type='Delay' TriggerDelay='") + c.delay + "'/>",
            {});
        ASSERT_NE(trigger, nullptr);
        std::vector<int> frames;
        for (int frame = 0; frame < 90; ++frame) {
            const size_t before = victim->actions.size();
            world->Collide();
            if (victim->actions.size() > before) {
                frames.push_back(frame);
            }
            Update(trigger, 1.0f / 60.0f);
        }
        EXPECT_EQ(static_cast<int>(frames.size()), c.expectedHits) << c.delay << c.withBody;
        if (c.expectedHits == 2) {
            // Held back for a second: again about sixty frames after the first.
            EXPECT_NEAR(frames[1] - frames[0], 61, 1);
            EXPECT_TRUE(trigger->recentHits.size() <= 1u);
        } else {
            EXPECT_TRUE(trigger->recentHits.empty());
        }
        manager->DestroyEntity(trigger, 1);
        manager->DestroyEntity(victim, 1);
    }
}

TEST_F(ActionTriggerTest, ItEndsWithItsLifetimeOrAtTheUpdateAfterItsFirstHitWithAutoDestroyZero) {
    qzActionTrigger* timed = AddTrigger("<ActionTrigger TTL='0.5' Type='Hit'/>", {});
    ASSERT_NE(timed, nullptr);
    const int32_t timedId = timed->GetEntityId();
    Update(timed, 0.3f);
    EXPECT_NE(manager->GetEntity(timedId), nullptr);
    Update(timed, 0.3f);
    EXPECT_EQ(manager->GetEntity(timedId), nullptr);

    Touchable* victim = AddTouchable({0.0f, 0.0f, 0.0f});
    qzActionTrigger* trigger =
        AddTrigger("<ActionTrigger Radius='6' Type='Hit' AutoDestroy='0'/>", {});
    ASSERT_NE(trigger, nullptr);
    const int32_t id = trigger->GetEntityId();
    Update(trigger, 1.0f / 60.0f);
    EXPECT_NE(manager->GetEntity(id), nullptr);  // nothing hit yet
    world->Collide();
    EXPECT_EQ(victim->actions.size(), 1u);
    EXPECT_NE(manager->GetEntity(id), nullptr);
    Update(trigger, 1.0f / 60.0f);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
}

TEST_F(ActionTriggerTest, SpawnEffectStartsAnEffectOnAHitPlayerOnly) {
    WriteHostFile("FX/Dizzy.xml", "<Dizzy><Sound/></Dizzy>");
    Touchable* owner = AddTouchable({500.0f, 0.0f, 0.0f});
    Touchable* player = AddTouchable({0.0f, 0.0f, 0.0f});
    Touchable* computer = AddTouchable({0.0f, 0.0f, 300.0f});
    level.players = {{nullptr, player->GetEntityId()}};
    const std::string description =
        "<ActionTrigger Radius='6'><Action Type='SpawnEffect' Filename='FX\\Dizzy.xml'/>"
        "<Action Type='Hit'/></ActionTrigger>";
    ASSERT_NE(AddTrigger(description, {2.0f, 0.0f, 0.0f}, owner->GetEntityId()), nullptr);
    ASSERT_NE(AddTrigger(description, {0.0f, 0.0f, 302.0f}, owner->GetEntityId()), nullptr);
    world->Collide();

    // Both were hit; only the player's car got an effect, at the sphere, knowing both ids.
    EXPECT_EQ(player->actions.size(), 1u);
    EXPECT_EQ(computer->actions.size(), 1u);
    std::vector<qzEntity*> effects;
    manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
    ASSERT_EQ(effects.size(), 1u);
    auto* effect = static_cast<qzEffectSystem*>(effects[0]);
    EXPECT_EQ(std::u16string(effect->name.View()), u"FX\\Dizzy.xml");
    EXPECT_EQ(effect->autoDelete, 1);
    EXPECT_EQ(effect->ownerId, owner->GetEntityId());
    EXPECT_LT(Vector3Length(MatrixTranslation(effect->placement) - qzVector3{2.0f, 0.0f, 0.0f}),
              1e-4f);
    ASSERT_EQ(effect->components.size(), 1u);
    auto* probe = dynamic_cast<VariableProbe*>(manager->GetEntity(effect->components[0].id));
    ASSERT_NE(probe, nullptr);
    const std::u16string ownerText =
        u"OwnerID=" + std::u16string(FormatString(u"%d", owner->GetEntityId()).View());
    const std::u16string hitText =
        u"HitID=" + std::u16string(FormatString(u"%d", player->GetEntityId()).View());
    EXPECT_EQ(probe->heard, (std::vector<std::u16string>{ownerText, hitText}));
}

TEST_F(ActionTriggerTest, SpawnEffectWithAMissingFileStillMakesTheEffectWhichSaysSo) {
    Touchable* player = AddTouchable({0.0f, 0.0f, 0.0f});
    level.players = {{nullptr, player->GetEntityId()}};
    LogCapture log;
    ASSERT_NE(
        AddTrigger("<ActionTrigger Radius='6'><Action Type='SpawnEffect'/></ActionTrigger>", {}),
        nullptr);
    world->Collide();
    std::vector<qzEntity*> effects;
    manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(log.Count(u" not found"), 1u);
    // With no components it ends at its first update.
    float step = 1.0f / 60.0f;
    manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &step, sizeof(step), 0);
    manager->FlushDeletes();
    effects.clear();
    manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
    EXPECT_TRUE(effects.empty());
}

// The demo race, headless: the player's car rams sideways with the demo's side-ram effect, and
// the computer car beside it spins while the rammer does not.
class SideRamTriggerTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        std::filesystem::create_directories("FX");
        std::filesystem::copy_file(
            std::filesystem::path(QZ_DATA_DIR) / "FX" / "UniqueSideRamEffect.xml",
            "FX/UniqueSideRamEffect.xml");
        RegisterRaceCommands(g_Engine);
        RegisterEffectSystem();
        RegisterActionTrigger();
        LoadCarTypes();
    }
    void TearDown() override {
        ClearEffectElements();
        SetEffectMaker(nullptr);
        RaceTest::TearDown();
    }

    // The race loaded, its fly-by skipped by a key as a player would.
    qzLevelRuntime* StartDemoRace() {
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        qzLevelRuntime* level = g_LevelRuntime;
        if (level == nullptr) {
            return nullptr;
        }
        if (auto* skip = static_cast<qzKeyTrigger*>(
                level->entityManager->FindEntityOfType(qzKeyTrigger::kTypeId))) {
            skip->SendFire(0.0f);
        }
        level->Update(1.0f / 60.0f);
        return level;
    }

    // A Runner made by a car spawner of the level (the race's own computer cars come with the
    // race rules, which this test leaves alone).
    static qzCar* SpawnCar(qzLevelRuntime* level, const qzVector3& at,
                           const qzQuaternion& heading) {
        auto* spawner = new qzCreateCar;
        spawner->SetOwner(level);
        spawner->carTypeName = u"Runner";
        spawner->position = at;
        spawner->rotation = heading;
        level->entityManager->AddEntity(spawner);
        int32_t sender = 0;
        SendMessageTo(spawner, qzMessages::qzTriggerMessage, &sender);
        qzGetTriggerTarget made;
        SendMessageTo(spawner, qzMessages::qzGetTriggerTarget, &made);
        if (made.ids.size() != 1) {
            return nullptr;
        }
        auto* car = dynamic_cast<qzCar*>(level->entityManager->GetEntity(made.ids[0]));
        if (car != nullptr) {
            car->PlaceBody(at, heading);
        }
        return car;
    }

    static qzEntity* SideRamEffect(qzLevelRuntime* level) {
        std::vector<qzEntity*> effects;
        level->entityManager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
        for (qzEntity* effect : effects) {
            if (static_cast<qzEffectSystem*>(effect)->name.EqualsNoCase(
                    u"FX\\UniqueSideRamEffect.xml")) {
                return effect;
            }
        }
        return nullptr;
    }
};

TEST_F(SideRamTriggerTest, ACarCaughtByTheRamSpinsAndTheRammerDoesNot) {
    qzLevelRuntime* level = StartDemoRace();
    ASSERT_NE(level, nullptr);
    auto* rammer = dynamic_cast<qzCar*>(level->GetPlayerEntity(0));
    ASSERT_NE(rammer, nullptr);
    ASSERT_NE(rammer->sideRam, nullptr);

    // A computer car stands a car's width to the rammer's left (its +x), another far ahead.
    const qzQuaternion heading = rammer->GetQuaternion();
    const qzMatrix turn = QuaternionToMatrix(heading);
    const qzVector3 at = rammer->GetPosition();
    qzCar* beside = SpawnCar(level, at + Vector3Rotate({36.0f, 0.0f, 0.0f}, turn), heading);
    qzCar* far = SpawnCar(level, at + Vector3Rotate({0.0f, 0.0f, -400.0f}, turn), heading);
    ASSERT_TRUE(beside != nullptr && far != nullptr);

    rammer->Body().SetLinearVel(Vector3Rotate({0.0f, 0.0f, -300.0f}, turn));
    rammer->sideRam->TryStart(false, rammer->Type()->ramForce);  // to the left
    rammer->Body().SetLinearVel(kZeroVector3);
    ASSERT_EQ(rammer->sideRam->active, 1);
    qzEntity* effect = SideRamEffect(level);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(static_cast<qzEffectSystem*>(effect)->ownerId, rammer->GetEntityId());

    // A headless car has no model for its attached effect to follow: the test carries the
    // effect along with the car's body as the model would.
    const int32_t effectId = effect->GetEntityId();
    for (int frame = 0; frame < 30; ++frame) {
        if (qzEntity* running = level->entityManager->GetEntity(effectId)) {
            qzUpdateOrientationMsg where{rammer->GetBodyMatrix(true, true, false), {}, {}};
            SendMessageTo(running, qzMessages::qzUpdateOrientation, &where);
        }
        level->Update(1.0f / 60.0f);
    }
    EXPECT_GT(beside->spinValue, 0.0f);
    EXPECT_LT(beside->spinValue, 1.0f);  // running down: the turn is under way
    EXPECT_LE(rammer->spinValue, 0.0f);
    EXPECT_LE(far->spinValue, 0.0f);
    const int32_t* hits = rammer->actionHitIds;
    EXPECT_NE(std::find(hits, hits + 3, beside->GetEntityId()), hits + 3);

    // The spinning car is drawn turned about its up axis by the spin so far; its body is not.
    qzMatrix drawn = beside->GetBodyMatrix(true, false, false);
    const qzMatrix body = QuaternionToMatrix(beside->GetQuaternion());
    const qzVector3 drawnForward = Vector3Rotate({0.0f, 0.0f, -1.0f}, drawn);
    const qzVector3 bodyForward = Vector3Rotate({0.0f, 0.0f, -1.0f}, body);
    const float cosine = Vector3Dot(drawnForward, bodyForward) /
                         (Vector3Length(drawnForward) * Vector3Length(bodyForward));
    EXPECT_NEAR(cosine, std::cos(beside->spinValue * 6.2831855f), 0.05f);
}

}  // namespace
