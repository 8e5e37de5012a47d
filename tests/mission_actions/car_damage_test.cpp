// The actions on a real demo car: the hurt action's forced damage reaches it even while it
// ignores other damage, it answers the target query, and the kill event fires once per death.
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/hurt_entity.h"
#include "tests/mission_actions/demo_car_fixture.h"

namespace {

using mission_test::Log;
using mission_test::Probe;

class ActionsOnACar : public DemoCarActionsTest {};

TEST_F(ActionsOnACar, ForcedDamageHurtsAnInvulnerableCarAndEachDeathIsToldOnce) {
    qzCar* car = SpawnAtStart(u"Runner");
    const int32_t carId = car->GetEntityId();
    car->invulnerable = true;
    const float full = car->maxHealth;
    ASSERT_GT(full, 0.0f);

    qzTargetMessageInfo target;
    ASSERT_NE(SendTargetMessage(context.manager, carId, &target), 0);
    EXPECT_EQ(target.health, full);
    EXPECT_GT(target.priority, 0.0f);

    auto* wrecked = Add<qzEntityKilledEvent>();
    auto* told = Add<Probe>();
    told->name = "wrecked";
    wrecked->Targets() = {told->GetEntityId()};
    Pulse(wrecked, carId);  // the car takes the listener itself
    EXPECT_EQ(wrecked->watched, (std::vector<int32_t>{carId}));

    auto* hurt = Add<qzHurtEntity>();
    hurt->kind = kDamageKindHit;
    hurt->amount = full * 0.4f;
    // Without subjects the sender is asked what it stands for: a car answers nothing.
    Pulse(hurt, carId);
    EXPECT_EQ(car->health, full);

    auto* spawner = Add<actions_test::Stand>();
    spawner->ids = {carId};
    hurt->subjects = {spawner->GetEntityId()};
    Pulse(hurt, 0);
    EXPECT_FLOAT_EQ(car->health, full * 0.6f);
    Pulse(hurt, 0);
    EXPECT_TRUE(Log().empty());
    Pulse(hurt, 0);  // the third blow wrecks it
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_TRUE(wrecked->watched.empty());
    Pulse(hurt, 0);  // dead again, but the event was not armed again
    EXPECT_EQ(Log().size(), 1u);

    Pulse(wrecked, carId);
    Pulse(hurt, 0);
    EXPECT_EQ(Log().size(), 2u);
}

}  // namespace
