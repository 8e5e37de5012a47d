// The car configuration variables: what unset variables read as, how setters write and mark the
// configuration changed, and the online car set-up that ApplyCarConfig fills.
#include "net/online/car_config.h"
#include "foundation/property_list.h"

#include <gtest/gtest.h>

namespace {

class CountingMarker final : public qzCarConfigChangeMarker {
public:
    void MarkChanged() override { ++marks; }
    int marks = 0;
};

class CarConfig : public ::testing::Test {
protected:
    // The variables are cleared before the marker is installed, so each test starts with marks at
    // 0.
    void SetUp() override {
        Clear();
        SetCarConfigChangeMarker(&marker_);
    }
    void TearDown() override {
        // The marker is a member of this fixture, so it is taken out before the fixture is
        // destroyed; otherwise the configuration would keep a pointer to a dead object.
        SetCarConfigChangeMarker(nullptr);
        Clear();
    }
    static void Clear() {
        // The variables outlive a test. One that sets another name, such as a second part slot,
        // needs that name in this list, or its value reaches later tests.
        for (const char16_t* name : {u"CAR", u"SKIN", u"Decal", u"LicensePlate", u"PART3"}) {
            g_Variables.Set(name, u"", true);
        }
    }

    CountingMarker marker_;
};

TEST_F(CarConfig, UnsetOrEmptyVariablesReadAsZeroAndEmpty) {
    EXPECT_EQ(qzCarConfig::GetSkin(), 0);
    EXPECT_EQ(qzCarConfig::GetDecal(), 0);
    EXPECT_EQ(qzCarConfig::GetPart(3), 0);
    EXPECT_EQ(qzCarConfig::GetPart(31999), 0);  // never set
    EXPECT_TRUE(qzCarConfig::GetCar().IsEmpty());
    EXPECT_TRUE(qzCarConfig::GetLicensePlate().IsEmpty());
    EXPECT_EQ(marker_.marks, 0);
}

TEST_F(CarConfig, SettersWriteDecimalTextAndMarkTheConfigurationChanged) {
    qzCarConfig::SetPart(3, 12);
    EXPECT_EQ(g_Variables.Get(u"PART3").Text().View(), u"12");
    EXPECT_EQ(qzCarConfig::GetPart(3), 12);
    qzCarConfig::SetSkin(2);
    EXPECT_EQ(g_Variables.Get(u"SKIN").Text().View(), u"2");
    qzCarConfig::SetDecal(-1);
    EXPECT_EQ(qzCarConfig::GetDecal(), -1);
    // One mark for each of the three setters above.
    EXPECT_EQ(marker_.marks, 3);
    // A slot below 0 names no variable: refused, nothing marked.
    qzCarConfig::SetPart(-1, 4);
    EXPECT_EQ(qzCarConfig::GetPart(-1), 0);
    EXPECT_EQ(marker_.marks, 3);
}

TEST_F(CarConfig, ACarNameInOtherCapitalsKeepsTheStoredTextButStillMarks) {
    qzCarConfig::SetCar(u"Runner");
    // The mark follows the call, not a change: the second call leaves the text as it was and still
    // counts.
    qzCarConfig::SetCar(u"RUNNER");
    EXPECT_EQ(qzCarConfig::GetCar().View(), u"Runner");
    EXPECT_EQ(marker_.marks, 2);
}

TEST_F(CarConfig, ApplyCarConfigFillsTheOnlineCarSetup) {
    qzCarConfig::SetCar(u"Hauler");
    qzCarConfig::SetSkin(1);
    qzCarConfig::SetDecal(3);
    ApplyCarConfig();
    EXPECT_EQ(OnlineCarSetup().car.View(), u"Hauler");
    EXPECT_EQ(OnlineCarSetup().setup.skinIndex, 1);
    // The single decal value lands in the first variant.
    EXPECT_EQ(OnlineCarSetup().setup.decalVariants[0], 3);
}

}  // namespace
