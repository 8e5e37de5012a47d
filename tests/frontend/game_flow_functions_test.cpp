/*
 * Checks menu functions on their own, without a loaded menu: a test pairs a function object with a
 * property list, sends that pair one menu message and reads the answer from the message, the
 * command queue or the captured log. Several functions lean on process-wide state, namely the
 * delay counter, the menu clock, the name registry and g_CommandQueue. The tests therefore set
 * that state before sending and put back what a later test could trip over.
 */
#include "frontend/game_flow_functions.h"
#include "frontend/system_functions.h"

#include "app/command_queue.h"
#include "menu/menu_function.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The binding gets the caller's pointer, and callers pass locals or the content of a unique_ptr,
// so the function has to stay alive until the message has been handled.
qzMenuFunctionBinding Bind(
    qzEntity* function, std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
    qzPropertyList parameters;
    for (const auto& [name, value] : values) {
        parameters.Set(name, value);
    }
    return qzMenuFunctionBinding(function, parameters);
}

TEST(DelayCheckFunction, StaysDisabledForTheFirstSixtyQueriesOfAnyElement) {
    qzDelayCheckFunc first;
    qzDelayCheckFunc second;
    // The count belongs to the class and another test queries it too, so it starts from 0 here.
    qzDelayCheckFunc::Counter() = 0;
    for (int query = 1; query <= 61; ++query) {
        qzMenuEnabledMsg enabled;
        // Odd queries go to first and even ones to second. Query 61 is just the 31st that first
        // receives, so an enabled answer there shows that both elements advance one count.
        SendToBinding(Bind(query % 2 ? &first : &second, {}), qzMessages::qzMenuEnabled, &enabled);
        EXPECT_EQ(enabled.enabled, query > 60 ? 1 : 0) << "query " << query;
    }
}

TEST(PulseEffect, MovesTheColourTowardsThePulseAndClampsIt) {
    qzPulseEffect pulse;
    SetMenuClock([] { return 0.0f; });  // sin 0: h = 0.5 whatever the speed
    struct Case {
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> parameters;
        uint8_t selected;
        qzColour before;
        // With h = 0.5 a component moves half the way to its pulse value: blue 0.5 with pulse 1
        // gives 0.75, red 1 with pulse 0 gives 0.5. Red 1.5 would give 1.25 and is cut to 1.
        qzColour after;
    } cases[] = {
        // Missing pulse components count as 1.
        {{{u"PulseR", u"0"}}, 0, {1.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.75f, 1.0f}},
        {{{u"FadeSpeed", u"0"}}, 0, {1.5f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.5f, 0.5f}},
        {{}, 1, {0.2f, 0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f, 0.2f}},  // selected: left alone
    };
    for (const Case& c : cases) {
        qzMenuColorMsg message;
        message.active = c.selected;
        message.colour = c.before;
        SendToBinding(Bind(&pulse, c.parameters), qzMessages::qzMenuColor, &message);
        EXPECT_FLOAT_EQ(message.colour.r, c.after.r);
        EXPECT_FLOAT_EQ(message.colour.g, c.after.g);
        EXPECT_FLOAT_EQ(message.colour.b, c.after.b);
        EXPECT_FLOAT_EQ(message.colour.a, c.after.a);
    }

    // "Enabled" asks the named function: a disabled answer stops the pulse, an unknown name
    // counts as enabled.
    qzWiiRemoteCheckFunc alwaysOn;
    qzDelayCheckFunc::Counter() = 0;
    qzDelayCheckFunc notYet;
    RegisterMenuFunctionByName(&notYet, u"NotYet");
    for (const auto& [name, moves] : {std::pair{u"NotYet", false}, std::pair{u"Nobody", true}}) {
        qzMenuColorMsg message;
        message.colour = {0.0f, 0.0f, 0.0f, 0.0f};
        SendToBinding(Bind(&pulse, {{u"Enabled", name}}), qzMessages::qzMenuColor, &message);
        EXPECT_EQ(message.colour.r, moves ? 0.5f : 0.0f);
    }
    // notYet is a local, so its name has to leave the registry before the test returns.
    UnregisterMenuFunctionByName(u"NotYet");
    SetMenuClock({});
}

TEST(SignalFunction, AClickReleasesOneHoldOfTheCommandQueue) {
    qzSignalFunc signal;
    g_CommandQueue.Clear();
    qzMenuMessage click{};
    ASSERT_TRUE(SendClickToBinding(Bind(&signal, {{u"Link", u"Next.qzMenu"}}), &click));
    EXPECT_EQ(g_CommandQueue.HoldCount(), 1);  // a later BLOCK does not stop the queue
    g_CommandQueue.Clear();
}

TEST(MovieFunction, SaysSoWhenTheProgramPlaysNoMovies) {
    LogCapture log;
    qzMovieFunc movie;
    qzMenuMessage click{};
    ASSERT_TRUE(SendClickToBinding(Bind(&movie, {{u"FileName", u"Movies\\Intro.ogv"}}), &click));
    EXPECT_EQ(log.Lines(),
              std::vector<std::u16string>{u"qzMovieFunc: this program plays no movies"});
}

// With "ForceMenu" and no main menu, the push-link base says so on a click: the functions that
// keep the base's click say it, those that replace it stay silent.
TEST(ConsoleSystemFunctions, ReplaceExactlyTheirOneReaction) {
    struct Case {
        std::unique_ptr<qzEntity> function;
        bool clickReachesBase;
    };
    std::vector<Case> cases;
    // The order matters: the checks after the loop pick entries 0, 7 and 8 by index.
    cases.push_back({std::make_unique<qzNANDMakeSavegame>(), false});
    cases.push_back({std::make_unique<qzNANDDeleteSavegame>(), false});
    cases.push_back({std::make_unique<qzNANDDontUseSavegame>(), false});
    cases.push_back({std::make_unique<qzWiiExitToDataManager>(), false});
    cases.push_back({std::make_unique<qzSetWiiRemoteCountFunc>(), false});
    cases.push_back({std::make_unique<qzWiiLockSystem>(), true});
    cases.push_back({std::make_unique<qzWiiCheckNunchuk>(), true});
    cases.push_back({std::make_unique<qzWiiRemoteColorFunc>(), true});
    cases.push_back({std::make_unique<qzWiiRemoteCheckFunc>(), true});
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A new capture per case keeps the count to the lines of this one click.
        LogCapture log;
        qzMenuMessage click{};
        ASSERT_TRUE(SendClickToBinding(
            Bind(c.function.get(), {{u"ForceMenu", u"1"}, {u"Link", u"Save.qzMenu"}}), &click));
        EXPECT_EQ(log.Lines().size(), c.clickReachesBase ? 1u : 0u) << "case " << i;
    }

    qzMenuEnabledMsg enabled;
    // Starts at 0 so that the 1 can come only from the function's answer.
    enabled.enabled = 0;
    SendToBinding(Bind(cases[8].function.get(), {}), qzMessages::qzMenuEnabled, &enabled);
    EXPECT_EQ(enabled.enabled, 1);
    qzMenuColorMsg colour;
    colour.colour = {0.3f, 0.3f, 0.3f, 0.3f};
    SendToBinding(Bind(cases[7].function.get(), {}), qzMessages::qzMenuColor, &colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.3f);
    EXPECT_TRUE(cases[0].function->IsKindOf(qzPushLinkFunc::kTypeId));
}

}  // namespace
