// A registrar's set of menu functions: made once per free key and in the list's order, kept,
// and released without taking out entries of objects it does not hold.
#include "menu/menu_function_set.h"

#include "foundation/engine_class.h"
#include "menu/menu_function.h"

#include <gtest/gtest.h>

namespace {

// The two kinds differ only in their type id, which is what look-ups by type and `IsKindOf` tell
// apart.
class qzSetFuncA : public qzEntity {
    QZ_CLASS(qzSetFuncA, qzEntity)
};

class qzSetFuncB : public qzEntity {
    QZ_CLASS(qzSetFuncB, qzEntity)
};

// The first entry gives no name and is filed under its type id; the other three share one class
// and differ by name. With qzTaken already registered, the four entries make three new objects.
constexpr qzMenuFunctionEntry kList[] = {
    MenuFunctionEntry<qzSetFuncA>(), MenuFunctionEntry<qzSetFuncB>(u"qzSetFuncB0"),
    MenuFunctionEntry<qzSetFuncB>(u"qzSetFuncB1"), MenuFunctionEntry<qzSetFuncB>(u"qzTaken")};

TEST(MenuFunctionSet, MakesOneObjectPerFreeKeyOnceAndReleasesOnlyItsOwnEntries) {
    qzSetFuncA other;
    RegisterMenuFunctionByName(&other, u"qzTaken");
    qzMenuFunctionSet set;
    EXPECT_EQ(set.RegisterMissing(kList), 3);
    EXPECT_EQ(set.RegisterMissing(kList), 0);  // a second run registers nothing new
    EXPECT_EQ(set.Size(), 3u);
    EXPECT_TRUE(set.Holds(FindMenuFunction(qzSetFuncA::kTypeId)));
    qzEntity* b0 = FindMenuFunctionByName(u"qzSetFuncB0");
    ASSERT_NE(b0, nullptr);
    EXPECT_TRUE(b0->IsKindOf(qzSetFuncB::kTypeId));
    EXPECT_NE(FindMenuFunctionByName(u"qzSetFuncB1"), b0);
    EXPECT_EQ(FindMenuFunctionByName(u"qzTaken"), &other);
    EXPECT_EQ(set.Find<qzSetFuncB>(), b0);  // the first one made
    // The B objects were filed under names, so a look-up by type id finds none of them; the set's
    // own `Find` goes by class instead.
    EXPECT_EQ(FindMenuFunction(qzSetFuncB::kTypeId), nullptr);

    set.Release();
    EXPECT_EQ(set.Size(), 0u);
    for (const char16_t* name : {u"qzSetFuncA", u"qzSetFuncB0", u"qzSetFuncB1"}) {
        EXPECT_EQ(FindMenuFunctionByName(name), nullptr);
    }
    EXPECT_EQ(FindMenuFunctionByName(u"qzTaken"), &other);
    // The registry keeps a plain pointer to `other`, which is a local: the entry has to go before
    // the test returns.
    UnregisterMenuFunctionByName(u"qzTaken");
}

TEST(MenuFunctionSet, AddedObjectsAreKeptWhenTheirKeyIsTakenAndTheEarlierEntryStays) {
    qzMenuFunctionSet first;
    qzMenuFunctionSet second;
    qzSetFuncA* a = first.Add(new qzSetFuncA);
    // The type id is already filed for `a`, so this object gets no entry, yet `second` holds it
    // and counts it in its size of 2.
    second.Add(new qzSetFuncA);
    qzSetFuncB* named = second.Add(new qzSetFuncB, u"qzSetFuncNamed");
    EXPECT_EQ(FindMenuFunction(qzSetFuncA::kTypeId), a);
    EXPECT_EQ(FindMenuFunctionByName(u"qzSetFuncNamed"), named);
    EXPECT_EQ(second.Size(), 2u);

    second.Release();
    EXPECT_EQ(FindMenuFunction(qzSetFuncA::kTypeId), a);
    EXPECT_EQ(FindMenuFunctionByName(u"qzSetFuncNamed"), nullptr);
    first.Release();
    EXPECT_EQ(FindMenuFunction(qzSetFuncA::kTypeId), nullptr);
}

}  // namespace
