/*
 * Checks the registry that files menu function objects by type id or by name, and the bindings
 * that reach them. A binding names its function, looks it up when resolved and hands a click on
 * together with its own parameters. The registry outlives a single test and points at the tests'
 * local objects, so tests that register something take it out again before they end. The last test
 * needs no registry: it covers colour blending and text comparison.
 */
#include "menu/menu_function.h"

#include "foundation/engine_class.h"

#include <gtest/gtest.h>

namespace {

class qzCountingFunc : public qzEntity {
    QZ_CLASS(qzCountingFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    // Writes into the message's list, so a test can tell whether the write also reached the
    // binding's list.
    void OnClicked(qzMenuMessage* message) {
        ++clicks;
        message->parameters.Set(u"Written", u"1");
    }
    int clicks = 0;
};

TEST(MenuFunctionRegistry, FirstRegistrationStaysAndUnregisteringRemovesWhateverIsFiled) {
    qzCountingFunc first;
    qzCountingFunc second;
    RegisterMenuFunction(&first);
    RegisterMenuFunction(&second);
    EXPECT_EQ(FindMenuFunction(qzCountingFunc::kTypeId), &first);
    // Removal goes by the type id and not by the object: passing `second`, which was never filed,
    // takes out the entry of `first`.
    UnregisterMenuFunctionObject(&second);
    EXPECT_EQ(FindMenuFunction(qzCountingFunc::kTypeId), nullptr);
    UnregisterMenuFunctionObject(&second);  // absent: nothing happens
}

TEST(MenuFunctionRegistry, NameLookUpAndBindingShareTheCaseSensitiveId) {
    qzCountingFunc function;
    RegisterMenuFunctionByName(&function, u"qzQuitFunc");
    EXPECT_EQ(FindMenuFunctionByName(u"qzQuitFunc"), &function);
    EXPECT_EQ(FindMenuFunctionByName(u"qzquitfunc"), nullptr);
    qzMenuFunctionBinding binding;
    binding.SetFunctionName("qzQuitFunc");
    EXPECT_EQ(binding.Resolve(), &function);
    UnregisterMenuFunctionByName(u"qzQuitFunc");
    // The binding found the function a moment ago but keeps no pointer to it; each resolve asks
    // the registry again.
    EXPECT_EQ(binding.Resolve(), nullptr);
}

TEST(MenuFunctionBinding, ReachesAFunctionRegisteredLaterAndNeverWritesBackItsParameters) {
    qzPropertyList parameters;
    parameters.Set(u"Link", u"Options.qzMenu");
    qzMenuFunctionBinding binding(u"qzLateFunc", parameters);
    qzMenuClickedMsg click(nullptr);
    EXPECT_FALSE(SendClickToBinding(binding, &click));

    qzCountingFunc function;
    RegisterMenuFunctionByName(&function, u"qzLateFunc");
    ASSERT_TRUE(SendClickToBinding(binding, &click));
    EXPECT_EQ(function.clicks, 1);
    EXPECT_EQ(click.parameters.Get(u"Link").Text().View(), u"Options.qzMenu");
    EXPECT_TRUE(click.parameters.Contains(u"Written"));
    EXPECT_FALSE(binding.parameters.Contains(u"Written"));  // copy on write
    UnregisterMenuFunctionByName(u"qzLateFunc");
}

TEST(MenuHelpers, LerpColorClampsItsFactor) {
    qzColour a{0, 0, 0, 0};
    qzColour b{1, 2, 3, 4};
    // Halfway for green is 0 + (2 - 0) * 0.5 = 1. Factor 7 counts as 1 and gives b's alpha of 4,
    // and -1 counts as 0 and gives a's red.
    qzColour half = LerpColor(a, b, 0.5f);
    EXPECT_FLOAT_EQ(half.g, 1.0f);
    EXPECT_FLOAT_EQ(LerpColor(a, b, 7.0f).a, 4.0f);
    EXPECT_FLOAT_EQ(LerpColor(a, b, -1.0f).r, 0.0f);
    EXPECT_TRUE(WideEqualsAsciiNoCase(u"CLICKED", "Clicked"));
    // The lengths must match too; a matching start is not enough.
    EXPECT_FALSE(WideEqualsAsciiNoCase(u"Clicked2", "Clicked"));
}

}  // namespace
