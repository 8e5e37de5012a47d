// Cars in water: a car dropped into the demo track's pond falls through the surface, is sent
// back to the road a tenth of a second later and is out of the water again; a traffic car is
// left alone; another damageable body touching the water drowns.
#include "tests/vehicles/drive_fixture.h"
#include "tools/demo_environment.h"
#include "vehicles/car/car.h"
#include "world/environment/water.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

namespace {

class CarInWater : public DemoTrackDrive {
protected:
    void SetUp() override {
        DemoTrackDrive::SetUp();
        RegisterCarWaterContact();
    }
    void TearDown() override {
        SetWaterContactHandler(nullptr);
        DemoTrackDrive::TearDown();
    }
    // Steps the world until `done` or five seconds have passed; false when they have.
    template <typename Done>
    bool StepUntil(Done done) {
        for (int32_t i = 0; i < 300; ++i) {
            if (done()) {
                return true;
            }
            drive->Step();
        }
        return done();
    }
};

TEST_F(CarInWater, ACarThatFallsIntoThePondIsSentBackToTheRoad) {
    ScopedVariable respawn(u"AllowRespawn", u"1");
    const qzVector3 above = kDemoPondCentre + qzVector3{0.0f, 40.0f, 0.0f};
    qzCar* car = drive->AddCar(u"Runner", above, startRotation);
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(StepUntil([&] { return car->inWater; }));
    // Asked to respawn in a tenth of a second, and no sooner again while it is in the water.
    EXPECT_GT(car->respawnCountdown, 0.0f);
    EXPECT_LE(car->respawnCountdown, 0.1f);
    // The water holds nothing up: the car sinks through the surface until it is taken out.
    ASSERT_TRUE(StepUntil([&] { return !car->inWater; }));
    const qzVector3 back = car->GetPosition();
    EXPECT_GT(Vector3Length(back - kDemoPondCentre), 600.0f) << "still by the pond";
}

TEST_F(CarInWater, ATrafficCarIsLeftAlone) {
    ScopedVariable respawn(u"AllowRespawn", u"1");
    qzCar* car =
        drive->AddCar(u"Runner", kDemoPondCentre + qzVector3{0.0f, 40.0f, 0.0f}, startRotation);
    ASSERT_NE(car, nullptr);
    car->trafficCar = true;
    for (int32_t i = 0; i < 120; ++i) {
        drive->Step();
    }
    EXPECT_FALSE(car->inWater);
    EXPECT_LT(Vector3Length(car->GetPosition() - kDemoPondCentre), 600.0f);
}

// A damageable body that records the damage it receives.
class Crate : public qzEntity {
    QZ_CLASS(Crate, qzEntity, QZ_ON(qzMessages::qzDamageMessage, OnDamage))
public:
    void OnDamage(qzDamageMessageInfo* damage) { received.push_back(*damage); }
    std::vector<qzDamageMessageInfo> received;
};

TEST_F(CarInWater, AnotherDamageableBodyDrownsAndTheWaterKeepsNoContact) {
    qzOcean ocean(nullptr);
    Crate crate;
    qzBoxGeometry box({1.0f, 1.0f, 1.0f});
    box.owner = &crate;
    box.SetCategoryBits(0x400);
    qzTriangleContactInfo contact;
    contact.otherGeometry = &box;
    contact.otherHandler = &crate;
    contact.keep = 1;
    SendMessageTo(&ocean, qzMessages::qzTriangleContact, &contact);
    EXPECT_EQ(contact.keep, 0);
    ASSERT_EQ(crate.received.size(), 1u);
    const qzDamageMessageInfo& damage = crate.received[0];
    EXPECT_EQ(damage.attacker, crate.GetEntityId());
    EXPECT_EQ(damage.geometry, nullptr);
    EXPECT_EQ(damage.amount, 1e16f);
    EXPECT_EQ(damage.kind, 5);
    EXPECT_EQ(damage.forced, 1);
}

}  // namespace
