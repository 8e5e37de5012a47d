// The driver base and the remote driver: the enabled flag from "DefaultDriverState", the car
// looked up by id on every use, and the game reset that removes every driver.
#include "vehicles/drivers/driver.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "scene/level.h"

#include <gtest/gtest.h>

namespace {

// Ids come from the base class's TakeNextId, so AddEntity can number whatever the tests hand it.
class DriverTestManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class Stand : public qzEntity {
    QZ_CLASS(Stand, qzEntity)
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is global to the process, so its text is kept here and put back in
        // TearDown. Setting it to an empty text makes the tests start with it undefined.
        previous_ = g_Variables.Get(u"DefaultDriverState").Text();
        g_Variables.Set(u"DefaultDriverState", u"", true);
        level.entityManager = manager;
    }
    void TearDown() override {
        manager->Release();
        g_Variables.Set(u"DefaultDriverState", previous_, true);
    }

    DriverTestManager* manager = new DriverTestManager;
    qzLevelMLP level;

private:
    qzSharedString previous_;
};

TEST_F(DriverTest, TheDefaultStateVariableDecidesWhetherANewDriverActs) {
    struct Row {
        const char16_t* value;  // empty: undefined
        uint8_t enabled;
    };
    // Undefined counts as enabled, and "5" gives 1 rather than 5, so the flag is a yes or no and
    // not a copy of the number.
    for (const Row& row : {Row{u"", 1}, Row{u"0", 0}, Row{u"1", 1}, Row{u"5", 1}}) {
        if (row.value[0] == 0) {
            g_Variables.Set(u"DefaultDriverState", u"", true);
        } else {
            g_Variables.Set(u"DefaultDriverState", row.value, true);
        }
        // Both drivers are built after the variable is set, because the flag is taken from it at
        // construction.
        qzDriver plain;
        qzRemoteDriver remote(&level);
        // The character is printed as a number, so a failing "0" row shows 48.
        EXPECT_EQ(plain.enabled, row.enabled) << static_cast<int>(row.value[0]);
        EXPECT_EQ(remote.enabled, row.enabled);
        plain.Enable();
        remote.Disable();
        EXPECT_EQ(plain.enabled, 1);
        EXPECT_EQ(remote.enabled, 0);
    }
}

TEST_F(DriverTest, TheCarIsLookedUpByIdAndIsGoneOnceDeleted) {
    auto* driver = new qzRemoteDriver(&level);
    EXPECT_EQ(driver->GetCar(), nullptr);  // no manager, no id
    ASSERT_TRUE(driver->Spawn(0));
    EXPECT_EQ(driver->GetManager(), manager);
    EXPECT_EQ(driver->GetCar(), nullptr);  // car id 0

    auto* car = new Stand;
    const int32_t carId = manager->AddEntity(car);
    // The driver stores an id and not a pointer. After Destroy the id is still in carId, but the
    // lookup returns null, so callers must check GetCar on each use.
    driver->carId = carId;
    EXPECT_EQ(driver->GetCar(), car);
    car->Destroy(1);
    EXPECT_EQ(driver->GetCar(), nullptr);
}

TEST_F(DriverTest, AGameResetRemovesEveryDriverAndNothingElseIsAnswered) {
    auto* remote = new qzRemoteDriver(&level);
    ASSERT_TRUE(remote->Spawn(77));
    EXPECT_EQ(remote->GetEntityId(), 77);
    auto* plain = new qzDriver;
    const int32_t plainId = manager->AddEntity(plain);
    auto* other = new Stand;
    const int32_t otherId = manager->AddEntity(other);

    for (qzDriver* driver : {static_cast<qzDriver*>(remote), plain}) {
        EXPECT_TRUE(driver->HandlesMessage(qzMessages::qzGameReset.Id()));
        EXPECT_FALSE(driver->HandlesMessage(qzMessages::qzUpdate.Id()));
        float dt = 0.1f;
        // An unhandled message makes Dispatch return 0.
        EXPECT_EQ(driver->Dispatch(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0), 0);
        EXPECT_TRUE(driver->IsKindOf(qzDriver::kTypeId));
    }
    EXPECT_TRUE(remote->IsKindOf(qzRemoteDriver::kTypeId));
    EXPECT_FALSE(plain->IsKindOf(qzRemoteDriver::kTypeId));

    int32_t reset = 0;
    // The Stand gets the same broadcast and stays, so the removal is the drivers' own answer to
    // the reset. Both driver pointers are dead after this line, which is why the checks go by id.
    manager->BroadcastMessage(qzMessages::qzGameReset.Id(), &reset, sizeof(reset), 0);
    EXPECT_EQ(manager->GetEntity(77), nullptr);
    EXPECT_EQ(manager->GetEntity(plainId), nullptr);
    EXPECT_EQ(manager->GetEntity(otherId), other);
}

TEST_F(DriverTest, ALevelWithoutAManagerTakesNoRemoteDriver) {
    qzLevelMLP bare;
    // The driver can live on the stack because the failed Spawn leaves it without a manager.
    qzRemoteDriver driver(&bare);
    EXPECT_FALSE(driver.Spawn(0));
    EXPECT_EQ(driver.GetManager(), nullptr);
}

}  // namespace
