// Cars in water: a car whose body meets the demo track's pond (the contact its surface hands
// the water) is sent back to the road a tenth of a second later and is out of the water again; a
// traffic car is left alone; another damageable body touching the water drowns.
#include "tests/vehicles/drive_fixture.h"
#include "tools/demo_environment.h"
#include "vehicles/car/car.h"
#include "world/environment/water.h"
#include "world/load/world.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CarInWater : public DemoTrackDrive {
protected:
    // The test drive places no objects: the pond's water is made here and claims the pond's
    // surface, the run of collision triangles lying flat at its height inside its shore.
    void SetUp() override {
        DemoTrackDrive::SetUp();
        RegisterCarWaterContact();
        qzWorldGeometry* geometry = drive->World().Geometry();
        ASSERT_NE(geometry, nullptr);
        const std::vector<qzVector3>& corners = geometry->GetVertices();
        const auto& triangles = geometry->GetIndices();
        int32_t first = -1;
        int32_t count = 0;
        for (size_t t = 0; t < triangles.size(); ++t) {
            bool surface = true;
            for (uint32_t corner : triangles[t]) {
                const qzVector3 p = corners[corner] - kDemoPondCentre;
                surface = surface && std::fabs(p.y) < 0.01f && std::fabs(p.x) <= 521.0f &&
                          std::fabs(p.z) <= 321.0f;
            }
            if (surface && first < 0) {
                first = static_cast<int32_t>(t);
            }
            if (surface) {
                ++count;
            }
        }
        ASSERT_EQ(count, 24);
        pond = new qzOcean(&drive->Level());
        drive->Level().entityManager->AddEntity(pond);
        ASSERT_TRUE(geometry->ClaimTriangles(pond, first, count, u"Pond"));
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
    qzOcean* pond = nullptr;
};

// What the pond's surface hands the water when a car's body crosses it.
qzTriangleContactInfo BodyContact(qzOcean* pond, qzCar* car) {
    qzTriangleContactInfo contact;
    contact.handler = pond;
    contact.otherGeometry = &car->ChassisBox();
    contact.otherHandler = car;
    return contact;
}

TEST_F(CarInWater, ACarWhoseBodyMeetsThePondIsSentBackToTheRoad) {
    ScopedVariable respawn(u"AllowRespawn", u"1");
    qzCar* car =
        drive->AddCar(u"Runner", kDemoPondCentre + qzVector3{0.0f, 40.0f, 0.0f}, startRotation);
    ASSERT_NE(car, nullptr);
    drive->Step();
    qzTriangleContactInfo contact = BodyContact(pond, car);
    SendMessageTo(pond, qzMessages::qzTriangleContact, &contact);
    EXPECT_EQ(contact.keep, 0);  // the water holds nothing up
    EXPECT_TRUE(car->inWater);
    EXPECT_FLOAT_EQ(car->respawnCountdown, 0.1f);
    // Still in the water a step later: no new countdown (and no second splash).
    drive->Step();
    const float left = car->respawnCountdown;
    EXPECT_LT(left, 0.1f);
    contact = BodyContact(pond, car);
    SendMessageTo(pond, qzMessages::qzTriangleContact, &contact);
    EXPECT_EQ(car->respawnCountdown, left);
    EXPECT_TRUE(car->inWater);
    // A tenth of a second later it is back on the road, out of the water.
    ASSERT_TRUE(StepUntil([&] { return !car->inWater; }));
    EXPECT_GT(Vector3Length(car->GetPosition() - kDemoPondCentre), 600.0f) << "still by the pond";
}

TEST_F(CarInWater, ATrafficCarIsLeftAlone) {
    ScopedVariable respawn(u"AllowRespawn", u"1");
    qzCar* car =
        drive->AddCar(u"Runner", kDemoPondCentre + qzVector3{0.0f, 40.0f, 0.0f}, startRotation);
    ASSERT_NE(car, nullptr);
    car->trafficCar = true;
    qzTriangleContactInfo contact = BodyContact(pond, car);
    SendMessageTo(pond, qzMessages::qzTriangleContact, &contact);
    EXPECT_EQ(contact.keep, 0);
    EXPECT_FALSE(car->inWater);
    EXPECT_EQ(car->respawnCountdown, 0.0f);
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
