// Damage and removal: the damage record and its send operation, the target query, the hurt
// action and the destroy action.
#include "mission_actions/destroy_entity.h"
#include "mission_actions/hurt_entity.h"
#include "tests/mission_actions/action_fixture.h"

namespace actions_test {
namespace {

// Sends damage and target queries straight to entities and then through the hurt and destroy
// actions, and compares what the victims wrote down. Both actions work on what their linked
// objects stand for, so stands play the spawners and probes log whether the follow-up targets
// fired. The record's defaults come first, because the later tests count on them: the hurt action
// is expected to pass on an actionKind of -1 and an absorbed of 0.
TEST(DamageRecord, StartsWithTheSharedDefaults) {
    qzDamageMessageInfo damage;
    EXPECT_EQ(damage.attacker, 0);
    EXPECT_EQ(damage.geometry, nullptr);
    EXPECT_EQ(damage.forced, 0);
    EXPECT_EQ(damage.position.x, 0.0f);
    EXPECT_EQ(damage.position.z, 0.0f);
    EXPECT_EQ(damage.actionKind, -1);
    EXPECT_EQ(damage.absorbed, 0);
}

TEST_F(ActionTest, SendOperationsReachOnlyEntitiesThatExist) {
    Victim* victim = AddVictim();
    qzDamageMessageInfo damage;
    damage.amount = 3.0f;
    damage.kind = 2;
    EXPECT_EQ(SendDamageMessage(manager, victim->GetEntityId(), &damage, 0), 1);
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(victim->hits[0].amount, 3.0f);
    // An id of nobody and, below, a missing manager both give 0 without a delivery, so a caller
    // can tell from the result whether the entity was there.
    EXPECT_EQ(SendDamageMessage(manager, 0x7777, &damage, 0), 0);
    EXPECT_EQ(SendDamageMessage(nullptr, victim->GetEntityId(), &damage, 0), 0);

    // A target query to nobody, or to an entity that does not answer it, leaves the defaults:
    // dead (health 0) and no target (priority 0).
    qzTargetMessageInfo target;
    EXPECT_EQ(SendTargetMessage(manager, 0x7777, &target), 0);
    EXPECT_EQ(SendTargetMessage(manager, victim->GetEntityId(), &target), 0);
    EXPECT_EQ(target.health, 0.0f);
    EXPECT_EQ(target.priority, 0.0f);
    EXPECT_EQ(target.factor, 1.0f);
    EXPECT_EQ(target.rotation.w, 1.0f);
    EXPECT_EQ(target.geometry, nullptr);
}

class HurtTest : public ActionTest {
protected:
    // Subjects and attacker stay unset, so a test that adds none gets the fallback to the sender.
    // The probe shows whether the action fired its targets.
    qzHurtEntity* AddHurt(float amount, int32_t kind) {
        auto* hurt = Add<qzHurtEntity>();
        hurt->amount = amount;
        hurt->kind = kind;
        hurt->Targets() = {Add<Probe>("after")->GetEntityId()};
        return hurt;
    }
};

TEST_F(HurtTest, EveryEntityOfEverySubjectGetsTheSameForcedRecordFromTheLastAttacker) {
    Victim* a = AddVictim();
    Victim* b = AddVictim();
    Victim* c = AddVictim();
    Victim* d = AddVictim();
    qzHurtEntity* hurt = AddHurt(25.0f, 3);
    hurt->subjects = {
        AddStand({a->GetEntityId(), b->GetEntityId(), c->GetEntityId()})->GetEntityId(),
        AddStand({d->GetEntityId()})->GetEntityId()};
    // The attacker is looked up like a subject, and the last id of the answer counts: 0x501, not
    // 0x500. It is passed on as a number; no entity was added for it.
    hurt->attacker = AddStand({0x500, 0x501})->GetEntityId();
    // The sender must not matter here, since the subjects are linked.
    Pulse(hurt, 0x999);
    for (Victim* victim : {a, b, c, d}) {
        ASSERT_EQ(victim->hits.size(), 1u);
        const qzDamageMessageInfo& hit = victim->hits[0];
        EXPECT_EQ(hit.attacker, 0x501);
        EXPECT_EQ(hit.geometry, nullptr);
        EXPECT_EQ(hit.amount, 25.0f);
        EXPECT_EQ(hit.kind, 3);
        EXPECT_EQ(hit.forced, 1);
        EXPECT_EQ(hit.actionKind, -1);
        EXPECT_EQ(hit.absorbed, 0);  // what one receiver sets does not reach the next
    }
    // One pulse for the whole action, not one for each of the four victims.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"after pulse " + std::to_string(hurt->GetEntityId())}));
}

TEST_F(HurtTest, WithoutLinksTheSenderIsHurtBySourceZero) {
    Victim* victim = AddVictim();
    Stand* sender = AddStand({victim->GetEntityId()});
    qzHurtEntity* hurt = AddHurt(10.0f, 1);
    // With no subjects the sender is asked what it stands for, and without an attacker link the
    // record names 0.
    Pulse(hurt, sender->GetEntityId());
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(victim->hits[0].attacker, 0);
    EXPECT_EQ(victim->hits[0].kind, 1);
}

TEST_F(HurtTest, GoneEntitiesAreSkippedAndADisabledActionDoesNothing) {
    Victim* kept = AddVictim();
    Victim* gone = AddVictim();
    // Taken while the victim exists; the pointer is of no use after the removal below.
    const int32_t goneId = gone->GetEntityId();
    qzHurtEntity* hurt = AddHurt(10.0f, 2);
    // The gone entity comes before the living one, so skipping it must not end the walk. The
    // second subject is itself an id of nobody.
    hurt->subjects = {AddStand({goneId, kept->GetEntityId()})->GetEntityId(), 0x4242};
    manager->DestroyEntityById(goneId, 1);
    Pulse(hurt, 0);
    EXPECT_EQ(kept->hits.size(), 1u);
    EXPECT_EQ(Log().size(), 1u);

    Log().clear();
    // Disabled, this action neither hurts nor fires its targets, in contrast to the AI spawner
    // action, which acts regardless.
    hurt->Disable();
    Pulse(hurt, 0);
    EXPECT_EQ(kept->hits.size(), 1u);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionTest, DestroyRemovesWhatItsTargetsStandForOnceAndFiresNothing) {
    Victim* a = AddVictim();
    Victim* b = AddVictim();
    const int32_t aId = a->GetEntityId();
    const int32_t bId = b->GetEntityId();
    Victim* spared = AddVictim();
    auto* destroy = Add<qzDestroyEntity>();
    // Two objects answer the same entity; the shared record keeps the first answer as well.
    Stand* spawner = AddStand({aId, bId});
    Stand* other = AddStand({bId});
    // The second victim is answered twice and is already gone the second time, which must do no
    // harm. The last target does not exist.
    destroy->Targets() = {spawner->GetEntityId(), other->GetEntityId(), 0x4242};
    Pulse(destroy, 0);
    EXPECT_EQ(manager->GetEntity(aId), nullptr);
    EXPECT_EQ(manager->GetEntity(bId), nullptr);
    EXPECT_NE(manager->GetEntity(spared->GetEntityId()), nullptr);
    // The stand is only asked; what it names is removed and the stand itself remains.
    EXPECT_NE(manager->GetEntity(spawner->GetEntityId()), nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionTest, DestroyDisabledKeepsEverythingAndAHostMirrorsThePulse) {
    const int32_t victim = AddVictim()->GetEntityId();
    auto* destroy = Add<qzDestroyEntity>();
    destroy->Targets() = {AddStand({victim})->GetEntityId()};
    // Tested disabled first, with the host flag already on: a pulse that does nothing must not be
    // sent to the others either.
    destroy->Disable();
    game.server = true;
    Pulse(destroy, 0x31);
    EXPECT_NE(manager->GetEntity(victim), nullptr);
    EXPECT_TRUE(game.sent.empty());

    destroy->Enable();
    Pulse(destroy, 0x31);
    EXPECT_EQ(manager->GetEntity(victim), nullptr);
    ASSERT_EQ(game.sent.size(), 1u);
    EXPECT_EQ(game.sent[0].target, destroy->GetEntityId());
    EXPECT_EQ(game.sent[0].message, qzMessages::qzTriggerMessage.Id());
    // The mirrored message keeps the original sender, 0x31, and is addressed to the action itself.
    EXPECT_EQ(game.sent[0].sender, 0x31);
    EXPECT_EQ(game.sent[0].size, 4);
}

TEST_F(ActionTest, DestroyThatIsAskedForItselfOutlivesItsOwnWalk) {
    auto* destroy = Add<qzDestroyEntity>();
    const int32_t id = destroy->GetEntityId();
    const int32_t victim = AddVictim()->GetEntityId();
    // The action's own id comes first, so the victim behind it is reached only if the walk
    // survives the removal of the object that runs it.
    destroy->Targets() = {AddStand({id, victim})->GetEntityId()};
    Pulse(destroy, 0);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    EXPECT_EQ(manager->GetEntity(victim), nullptr);
}

}  // namespace
}  // namespace actions_test
