// The driver, control, item and speed actions on real demo cars on the demo track: boost and
// horn switching, boost gifts, the speed watch's edge and hold, drivers given and taken away,
// and the road-following driver of the combat driver action's follow-path choice (how that
// driver drives is the traffic tests').
#include "mission/objects/create_ai_driver.h"
#include "mission_actions/car_speed_trigger.h"
#include "mission_actions/driver_actions.h"
#include "mission_actions/vehicle_items.h"
#include "tests/mission_actions/demo_car_fixture.h"
#include "traffic/traffic_driver.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_special.h"
#include "vehicles/drivers/ai_driver.h"
#include "vehicles/drivers/human_driver.h"
#include "world/roads/car_net.h"

#include <cmath>

namespace {

using mission_test::Log;
using mission_test::Probe;

// Pulses the actions by hand against cars spawned on the demo track and reads the result from the
// cars' boost, special, driver and priority. Stands play the spawners: an action asks one for ids,
// either because a list names it or because it sent the pulse, and then acts on the cars behind
// those ids. Probes play the follow-up targets and write each pulse into the shared log. Where an
// action watches over time, the test sends the updates itself, so the number of steps is exact.
class CarActionsTest : public DemoCarActionsTest {
protected:
    // The answer is the given list as it stands, so a test can also stand for nobody (an empty
    // list) or for an id that has no entity.
    actions_test::Stand* StandFor(std::vector<int32_t> ids) {
        auto* stand = Add<actions_test::Stand>();
        stand->ids = std::move(ids);
        return stand;
    }
    // Replaces the action's whole target list, so a second call on the same action silences the
    // probe of the first.
    Probe* Told(qzTrigger* action) {
        auto* probe = Add<Probe>();
        action->Targets() = {probe->GetEntityId()};
        return probe;
    }
    // A car a little along the road from the start, moving at `velocity`.
    qzCar* CarAt(float along, const qzVector3& velocity = kZeroVector3) {
        // The velocity is independent of the heading: the car faces along the road at its own
        // point, whatever direction it is moving in.
        qzCarSetup setup;
        auto* car = new qzCar(&level, Type(u"Runner"), setup);
        const TrackPoint point = DemoTrackPoint(along);
        qzCar::Spawn(car, point.position, Heading(point.forward), velocity, 0);
        return car;
    }
    static void Update(qzEntity* object) {
        // The message takes a pointer to the elapsed time, so the value needs a variable of its
        // own.
        float elapsed = 0.02f;
        SendMessageTo(object, qzMessages::qzUpdate, &elapsed);
    }
    // Gives null once the entity is gone, which is how the removal tests tell.
    qzEntity* Entity(int32_t id) { return context.manager->GetEntity(id); }
};

TEST_F(CarActionsTest, ControlSwitchesBoostAndHornOfEveryCarOrOnlyTheLast) {
    qzCar* first = CarAt(0.0f);
    qzCar* last = CarAt(200.0f);
    ASSERT_NE(first->GetBoost(), nullptr);
    ASSERT_NE(first->GetSpecial(), nullptr);
    // The missing id stands between the two cars, so a walk that stopped there would leave the
    // last car without boost.
    auto* spawner = StandFor({first->GetEntityId(), 0x7777 /* gone */, last->GetEntityId()});
    auto* control = Add<qzControlItem>();
    control->control = qzControlItem::kBoost;
    control->state = qzControlItem::kStop;
    control->targetList = {spawner->GetEntityId()};
    Pulse(control, 0);  // Stop on idle boosts changes nothing
    EXPECT_FALSE(first->GetBoost()->running);
    control->state = qzControlItem::kStart;
    Pulse(control, 0);
    EXPECT_TRUE(first->GetBoost()->running);
    EXPECT_TRUE(last->GetBoost()->running);
    control->state = qzControlItem::kStop;
    // Only the last id of the answer is taken: the first car keeps the boost started by the pulse
    // before, the last one loses it.
    control->lastOnly = 1;
    Pulse(control, 0);
    EXPECT_TRUE(first->GetBoost()->running);
    EXPECT_FALSE(last->GetBoost()->running);

    auto* special = static_cast<qzCarSpecialImpl*>(last->GetSpecial());
    // lastOnly is still 1 here, so the horn sounds on the last car and the first stays silent.
    control->control = qzControlItem::kHorn;
    control->state = qzControlItem::kStart;
    Pulse(control, 0);
    EXPECT_TRUE(special->on);
    EXPECT_FALSE(static_cast<qzCarSpecialImpl*>(first->GetSpecial())->on);
    // "Special" and "Weapon" have no operation, but the targets still fire.
    for (const int32_t nothing : {qzControlItem::kSpecial, qzControlItem::kWeapon}) {
        control->control = nothing;
        // Stop is the telling state: if either kind acted on the special, the horn that is now on
        // would go off.
        control->state = qzControlItem::kStop;
        // The new probe replaces the one of the first pass, so each pass logs one line. That line
        // carries 5, the id of the sender, and not the control's own id.
        Told(control)->name = "told";
        Pulse(control, 5);
        EXPECT_TRUE(special->on);
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"told pulse 5", "told pulse 5"}));

    // An empty target list asks the sender.
    control->targetList.clear();
    control->control = qzControlItem::kHorn;
    // State is still stop and lastOnly still 1, so the spawner's last car, the one with the
    // sounding horn, falls silent.
    Pulse(control, spawner->GetEntityId());
    EXPECT_FALSE(special->on);
}

TEST_F(CarActionsTest, BoostGiftsAddFuelWithoutLimitAndOtherItemsLeaveTheCar) {
    qzCar* car = CarAt(0.0f);
    // Close enough to 1 that two gifts of 0.05 pass it: 0.98 + 0.05 + 0.05 = 1.08. A cap at 1
    // would show.
    car->GetBoost()->fuel = 0.98f;
    auto* give = Add<qzGiveItem>();
    give->item = qzGiveItem::kBoost;
    auto* spawner = StandFor({car->GetEntityId()});
    Pulse(give, spawner->GetEntityId());
    Pulse(give, spawner->GetEntityId());
    EXPECT_FLOAT_EQ(car->GetBoost()->fuel, 1.08f);
    // Kept as a pointer, so that a replaced special would be noticed even if it were of the same
    // kind.
    qzCarSpecial* horn = car->GetSpecial();
    for (const int32_t item :
         {qzGiveItem::kNothing, qzGiveItem::kNoSpecial, qzGiveItem::kMinigun}) {
        give->item = item;
        Pulse(give, spawner->GetEntityId());
    }
    EXPECT_EQ(car->GetSpecial(), horn);  // the car's own special stays
    EXPECT_FLOAT_EQ(car->GetBoost()->fuel, 1.08f);
}

TEST_F(CarActionsTest, SpeedWatchFiresOnceAboveTheSpeedAndNotAtIt) {
    const qzVector3 forward = DemoTrackPoint(0.0f).forward;
    qzCar* slow = CarAt(0.0f);
    qzCar* fast = CarAt(300.0f, forward * 500.0f);
    const float fastSpeed = Vector3Length(fast->GetLinearVel());
    // Makes sure that the spawn kept the velocity, since the threshold below is derived from it.
    ASSERT_GT(fastSpeed, 400.0f);
    auto* spawner = StandFor({slow->GetEntityId(), fast->GetEntityId()});
    auto* watch = Add<qzPlayerCarTrigger>();
    Told(watch)->name = "fast";
    // A threshold of exactly the car's speed does not fire.
    float speed = fastSpeed / qzPlayerCarTrigger::kSpeedScale;
    // Dividing by the scale and multiplying again can miss the car's speed by a rounding step. The
    // loop moves to the neighbouring float, up or down, until the product is exactly equal; the
    // assertion after it stops the test if eight steps do not get there.
    for (int i = 0; i < 8 && speed * qzPlayerCarTrigger::kSpeedScale != fastSpeed; ++i) {
        speed = std::nextafter(speed,
                               speed * qzPlayerCarTrigger::kSpeedScale < fastSpeed ? 1.0e9f : 0.0f);
    }
    ASSERT_EQ(speed * qzPlayerCarTrigger::kSpeedScale, fastSpeed);
    watch->speed = speed;
    Pulse(watch, spawner->GetEntityId());
    Update(watch);
    EXPECT_TRUE(Log().empty());

    // Just below: fires once, and not again while the car keeps its speed.
    watch->speed = std::nextafter(speed, 0.0f);
    Update(watch);
    Update(watch);
    const std::string told = "fast pulse " + std::to_string(watch->GetEntityId());
    EXPECT_EQ(Log(), std::vector<std::string>{told});
    // Firing uses the watch up, which is why the second update stayed silent.
    EXPECT_TRUE(watch->watched.empty());

    // Watched twice: it fires in two successive updates. Disabled later, the watches run on.
    Log().clear();
    // Two pulses leave two watches, and one update settles one of them: the log grows to 1, then
    // 2, then stays at 2.
    Pulse(watch, spawner->GetEntityId());
    Pulse(watch, spawner->GetEntityId());
    watch->Disable();
    Update(watch);
    EXPECT_EQ(Log().size(), 1u);
    Update(watch);
    EXPECT_EQ(Log().size(), 2u);
    Update(watch);
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(CarActionsTest, DriverRemovalTakesDriversAndCarsUnlessTheCarsAreKept) {
    for (const uint8_t keep : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(keep);
        qzCar* car = CarAt(0.0f);
        const int32_t carId = car->GetEntityId();
        auto* driver = new qzAIDriver(&level);
        // Set before the spawn, which seats the driver in the car of this id.
        driver->carId = carId;
        ASSERT_TRUE(driver->Spawn(0));
        // Both ids are taken before the pulse, because the pointers may no longer be used after
        // it.
        const int32_t driverId = driver->GetEntityId();
        ASSERT_EQ(car->GetDriver(), driver);
        // Two objects name the car: it is handled once.
        auto* removal = Add<qzDestroyAIDriver>();
        removal->keepCar = keep;
        removal->Targets() = {StandFor({carId})->GetEntityId(), 0x7777,
                              StandFor({carId})->GetEntityId()};
        Pulse(removal, 0);
        EXPECT_EQ(Entity(driverId), nullptr);
        EXPECT_EQ(Entity(carId) != nullptr, keep == 1);
        EXPECT_TRUE(Log().empty());
    }
}

TEST_F(CarActionsTest, HumanDriverGoesToTheFirstSourceWithACarAndResetRemovesIt) {
    qzCar* car = CarAt(0.0f);
    qzCar* other = CarAt(200.0f);
    level.players.resize(1);
    auto* human = Add<qzCreateHumanDriver>();
    // The sources are tried in order: the first stands for nobody, the second for a missing
    // entity, the third for two cars, of which the last gets the driver. The fourth would seat a
    // driver in the other car, so that car staying empty shows that the search ended at the third.
    human->targetList = {StandFor({})->GetEntityId(), StandFor({0x7777})->GetEntityId(),
                         StandFor({other->GetEntityId(), car->GetEntityId()})->GetEntityId(),
                         StandFor({other->GetEntityId()})->GetEntityId()};
    Pulse(human, 0);
    // The cast gives null for an empty seat as well as for a driver of another kind.
    auto* driver = dynamic_cast<qzHumanDriver*>(car->GetDriver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetEntityId(), human->createdDriver);
    EXPECT_EQ(driver->enabled, 1);
    EXPECT_EQ(other->GetDriver(), nullptr);
    // Asked what it stands for, the action names the car and not the driver it created.
    qzGetTriggerTarget player;
    SendMessageTo(human, qzMessages::qzGetTriggerTarget, &player);
    EXPECT_EQ(player.ids, std::vector<int32_t>{car->GetEntityId()});

    uint8_t unused = 0;
    SendMessageTo(human, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(Entity(human->createdDriver), nullptr);
}

TEST_F(CarActionsTest, FollowPathGivesTheCarARoadFollowingDriverBesideItsOwn) {
    // The driver's nodes come from the road network, so the test means nothing without one.
    ASSERT_NE(level.roadNetworks[0], nullptr);
    qzCar* car = CarAt(400.0f);
    const int32_t carId = car->GetEntityId();
    auto* action = Add<qzCreateAIDriver>();
    action->followPath = 1;
    action->hornOn = 1;
    action->priority = 0.75f;
    Pulse(action, StandFor({carId})->GetEntityId());
    qzTrafficDriver* driver = nullptr;
    // The car does not point to this driver, so it is looked for among the nine ids after the
    // car's. This relies on new entities getting rising ids; the action and the stand take some of
    // them too.
    for (int32_t id = carId + 1; id < carId + 10 && driver == nullptr; ++id) {
        driver = dynamic_cast<qzTrafficDriver*>(Entity(id));
    }
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->carId, carId);
    EXPECT_EQ(driver->seed, 0);
    ASSERT_NE(driver->previousNode, nullptr);
    // Checked first, since front() on an empty list is undefined.
    ASSERT_FALSE(driver->previousNode->links.empty());
    EXPECT_EQ(driver->nextNode, driver->previousNode->links.front());
    EXPECT_EQ(car->driverId, 0);  // the car's own driver, special and lights stay
    // The action asked for the horn, yet on this path it stays off.
    EXPECT_FALSE(static_cast<qzCarSpecialImpl*>(car->GetSpecial())->on);
    EXPECT_EQ(car->priority, 0.75f);
}

}  // namespace
