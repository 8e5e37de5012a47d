/*
 * Loads small menu files and checks how an element uses the bindings read from them: activation,
 * enabled queries and updates. The fixture's recorder is registered as "Record", so a Func
 * attribute of that name leads back to counters the tests can read. Menus are loaded with caching
 * on, and the fixture's tear-down frees the elements.
 */
#include "menu_fixture.h"

namespace {

class MenuItemTest : public MenuTest {};

TEST_F(MenuItemTest, ActivatingTwiceRunsTheBindingsOnceAndAttributesAfterFuncDoNotReachIt) {
    // Attributes are read from left to right and a binding takes its parameters at Func. Link
    // follows Func in the first element and is lost, but comes before it in the second and is
    // kept.
    WriteMenu("A.qzMenu",
              "<qzTestBox><Activate Sound=\"\" Func=\"Record\" Link=\"B\"/>"
              "<Activate Link=\"C\" Func=\"Record\"/></qzTestBox>");
    std::vector<qzGameMenuItem*> roots = Load(u"A.qzMenu");
    ASSERT_EQ(roots.size(), 1u);
    qzGameMenuItem* item = roots[0];
    ASSERT_EQ(item->activateBindings.size(), 2u);
    EXPECT_TRUE(item->activateBindings[0].parameters.Contains(u"Func"));
    EXPECT_FALSE(item->activateBindings[0].parameters.Contains(u"Link"));
    EXPECT_EQ(item->activateBindings[1].parameters.Get(u"Link").Text().View(), u"C");
    EXPECT_EQ(recorder_.inits, 2);  // each activate binding is told the element exists

    qzDialogStack stack;
    item->Activate(&stack);
    item->Activate(&stack);
    EXPECT_EQ(recorder_.activations, 2);  // two bindings, one activation
    EXPECT_TRUE(item->active);
}

TEST_F(MenuItemTest, EnabledBindingsStopAtTheFirstNoAndHonourNotOne) {
    const struct {
        const char* second;
        bool enabled;
    } kCases[] = {
        {"<Enabled Func=\"Record\" Not=\"1\"/>", false},
        {"<Enabled Func=\"Record\" Not=\"2\"/>", true},
        {"<Enabled Func=\"Missing\" Not=\"1\"/>", true},  // no function: neither way
    };
    // The recorder answers 1 throughout these cases, so the first binding says yes and the second
    // decides. Not="1" turns its yes into a no, while Not="2" leaves it alone. Each case gets its
    // own file name because loaded menus are cached.
    int n = 0;
    for (const auto& c : kCases) {
        std::string file = "E" + std::to_string(n++) + ".qzMenu";
        WriteMenu(file,
                  std::string("<qzTestBox><Enabled Func=\"Record\"/>") + c.second + "</qzTestBox>");
        std::vector<qzGameMenuItem*> roots = Load(qzSharedString::FromNarrow(file.c_str()).CStr());
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots[0]->IsEnabled(), c.enabled) << c.second;
    }
    recorder_.answer = 0;
    recorder_.enabledQueries = 0;
    EXPECT_FALSE(Load(u"E0.qzMenu")[0]->IsEnabled());
    EXPECT_EQ(recorder_.enabledQueries, 1);  // the second binding is never asked
}

TEST_F(MenuItemTest, TheLastTotalDecidesAndUpdateBindingsSeeTheirOwnList) {
    // The totals are read as 0, 1, 0 and the last one stands, even though the one before it
    // belongs to a binding with a function.
    WriteMenu("T.qzMenu",
              "<qzTestBox><Enabled Total=\"0\"/><Enabled Func=\"Record\" Total=\"1\"/>"
              "<Enabled Total=\"0\"/><Update Func=\"Record\"/></qzTestBox>");
    qzGameMenuItem* item = Load(u"T.qzMenu")[0];
    EXPECT_EQ(item->total, 0);
    qzDialogStack stack;
    qzGameMenuUpdateMsg update(&stack);
    SendMessageTo(item, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_EQ(recorder_.updates, 1);
    // The recorder writes Seen through the pointer in the message, which leads to the binding's
    // stored list; a click only gets a copy.
    EXPECT_TRUE(item->updateBindings[0].parameters.Contains(u"Seen"));
    EXPECT_EQ(update.item, nullptr);
}

}  // namespace
