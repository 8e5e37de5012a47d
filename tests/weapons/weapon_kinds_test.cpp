/*
 * Checks the table that maps a weapon kind's name to the function that makes it. A test registers
 * MakeStandIn, which notes the setup it receives in g_setup and returns whatever g_made holds, so
 * both pointers can be compared by address on the way in and out. Registrations outlive a test, so
 * the fixture clears them after each one.
 */
#include "weapons/weapon_kinds.h"

#include "tests/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Stands for a weapon: the registry only hands the pointer on.
class qzStandInWeapon : public qzEntity {
public:
    const qzSharedString* GetTypeName() const override { return nullptr; }
    int32_t GetTypeId() const override { return 0; }
    bool IsKindOf(int32_t) const override { return false; }
    bool HandlesMessage(int32_t) const override { return false; }
    int32_t Dispatch(int32_t, void*, int32_t, int32_t) override { return 0; }
};

qzEntity* g_made = nullptr;
const qzWeaponSetup* g_setup = nullptr;

qzEntity* MakeStandIn(const qzWeaponSetup& setup) {
    g_setup = &setup;
    return g_made;
}

class WeaponKinds : public ::testing::Test {
protected:
    void TearDown() override { ClearWeaponKinds(); }
};

TEST_F(WeaponKinds, OnlyTheSixKindsRegisterAndAnyLetterCaseFindsThem) {
    EXPECT_FALSE(RegisterWeaponKind(u"Chaingun", MakeStandIn));
    ASSERT_TRUE(RegisterWeaponKind(u"qzChaingun", MakeStandIn));
    qzStandInWeapon marker;
    g_made = &marker;
    qzWeaponSetup setup;
    for (const char16_t* value : {u"qzChaingun", u"QZCHAINGUN", u"qzchaingun"}) {
        // Reset each round, or a lookup that never reached MakeStandIn would pass on the previous
        // round's pointer.
        g_setup = nullptr;
        EXPECT_EQ(CreateWeapon(value, setup), &marker);
        EXPECT_EQ(g_setup, &setup);
    }
    // The marker is a local, so the global must drop its address before the test returns.
    g_made = nullptr;
}

TEST_F(WeaponKinds, NoneUnknownAndUnbuiltKindsGiveNoWeapon) {
    qzWeaponSetup setup;
    LogCapture log;
    EXPECT_EQ(CreateWeapon(u"None", setup), nullptr);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(CreateWeapon(u"Chaingun", setup), nullptr);
    EXPECT_EQ(log.Count(u"Invalid weapon Chaingun"), 1u);
    EXPECT_EQ(CreateWeapon(u"qzMineLauncher", setup), nullptr);
    EXPECT_EQ(CreateWeapon(u"QZMINELAUNCHER", setup), nullptr);
    // Two requests that differ in letter case are expected to leave one line with this spelling.
    EXPECT_EQ(log.Count(u"The weapon qzMineLauncher is not available yet"), 1u);
}

}  // namespace
