// The HUD's element functions on the demo race: each function's answer for the player's car and
// a race rules object with a racer table of our own; the registration command; and the answers
// that keep the element's own payload when there is nothing to read.
#include "mission_actions/registration.h"
#include "race/hud/functions/element_transforms.h"
#include "race/hud/functions/hud_function.h"
#include "race/hud/functions/player_status_functions.h"
#include "race/hud/functions/race_standing_functions.h"

#include "app/engine.h"
#include "menu/menu_function.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "traffic/spawn_traffic.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Narrow(const qzSharedString& text) {
    return std::string(text.NewNarrow().get());
}

qzPropertyList Attributes(std::initializer_list<std::pair<const char16_t*, const char16_t*>> list) {
    qzPropertyList parameters;
    for (const auto& [name, value] : list) {
        parameters.Set(name, value);
    }
    return parameters;
}

// The function's text answer for an element with that key and those attributes.
std::string TextOf(qzEntity* function, const char16_t* key, const qzPropertyList& parameters = {}) {
    qzMenuTextMsg text;
    text.parameters = parameters;
    text.textKey = key;
    text.text = u"(own)";
    SendMessageTo(function, qzMessages::qzMenuText, &text);
    return Narrow(text.text);
}

std::vector<float> Rgba(const qzColour& c) {
    return {c.r, c.g, c.b, c.a};
}

qzColour ColourOf(qzEntity* function, const qzPropertyList& parameters,
                  qzColour start = {1.0f, 1.0f, 1.0f, 1.0f}) {
    qzMenuColorMsg colour;
    colour.parameters = parameters;
    colour.colour = start;
    SendMessageTo(function, qzMessages::qzMenuColor, &colour);
    return colour.colour;
}

class HUDFunctionsTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        RegisterRaceRules();       // as the program does: the demo race's own finish is made
        RegisterMissionActions();  // the demo race's hazard and wreck watch
        RegisterTraffic();         // the demo race's traffic
        RegisterPedestrians();     // the demo race's onlookers
        LoadCarTypes();
        ASSERT_GE(CarTypeCount(), 2);
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        level = g_LevelRuntime;
        ASSERT_NE(level, nullptr);
        car = dynamic_cast<qzCar*>(level->GetPlayerEntity(0));
        ASSERT_NE(car, nullptr);
        // The HUD reads the level's one finish: use the race's own, made by the demo mission.
        finish = static_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
        ASSERT_NE(finish, nullptr);
        finish->lapCount = 3;
    }

    // Four racers: the player's car in second place, then three stand-ins without cars.
    void FillRacers() {
        finish->racers.resize(4);
        const int32_t places[] = {1, 0, 2, 3};
        for (int32_t i = 0; i < 4; ++i) {
            finish->racers[i].carId = i == 0 ? car->GetEntityId() : 900000 + i;
            finish->racers[i].place = places[i];
            finish->racers[i].catchUpGap = static_cast<float>(places[i]) * 1.5f;
        }
    }

    qzLevelRuntime* level = nullptr;
    qzCar* car = nullptr;
    qzFinish* finish = nullptr;
};

TEST_F(HUDFunctionsTest, PlayerStatusAnswersFromThePlayersCar) {
    qzPlayerSpeed speed;
    qzPlayerRPM rpm;
    qzPlayerGear gear;
    qzPlayerHealth health;
    qzPlayerAmmo ammo;

    car->Body().SetLinearVel({0.0f, 0.0f, 0.0f});  // settling on its wheels after the start
    EXPECT_EQ(TextOf(&speed, u""), "0");           // at rest
    car->Body().SetLinearVel({0.0f, 0.0f, 100.0f});
    EXPECT_EQ(TextOf(&speed, u""), "27");

    car->engineSpeed = 9500.0f;
    EXPECT_EQ(TextOf(&rpm, u""), "8000");
    car->engineSpeed = 3456.4f;
    EXPECT_EQ(TextOf(&rpm, u""), "3456");

    // Gear names from the language table (numbers 80011 + gear); neutral is always white.
    car->gear = 0;
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(Rgba(ColourOf(&gear, {}, {0.2f, 0.2f, 0.2f, 0.5f})), Rgba(white));
    EXPECT_EQ(TextOf(&gear, u""), Narrow(g_Engine.Language().GetText(80011)));
    car->gear = 3;
    EXPECT_EQ(TextOf(&gear, u""), Narrow(g_Engine.Language().GetText(80014)));

    car->maxHealth = 200.0f;
    car->health = 200.0f;
    EXPECT_EQ(TextOf(&health, u""), "1");

    car->ammo[1] = 7;
    EXPECT_EQ(TextOf(&ammo, u"", Attributes({{u"Index", u"1"}})), "7");
    EXPECT_EQ(TextOf(&ammo, u"", Attributes({{u"Index", u"3"}})), "---");
    car->ammo[0] = 0;
    const qzColour grey = ColourOf(&ammo, Attributes({{u"DisabledColor", u"0.5,0.5,0.5,1"}}));
    EXPECT_EQ(Rgba(grey), Rgba({0.5f, 0.5f, 0.5f, 1.0f}));
    car->lockedTargetId = 0;
    EXPECT_EQ(ColourOf(&ammo, Attributes({{u"Index", u"1"}, {u"CheckTarget", u"1"}})).a, 0.0f);
}

TEST_F(HUDFunctionsTest, WithoutACarTheElementKeepsWhatItHas) {
    qzPlayerSpeed speed;
    qzPlayerHealth health;
    qzPlayerAmmo ammo;
    qzPlayerGear gear;
    const qzPropertyList nobody = Attributes({{u"PlayerIndex", u"5"}});
    EXPECT_EQ(TextOf(&speed, u"", nobody), "0");
    EXPECT_EQ(TextOf(&ammo, u"", nobody), "---");
    qzMenuValueMsg value;
    value.parameters = nobody;
    SendMessageTo(&health, qzMessages::qzMenuValue, &value);
    EXPECT_EQ(value.value, 0.5f);
    const qzColour own{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(Rgba(ColourOf(&gear, nobody, own)), Rgba(own));
}

TEST_F(HUDFunctionsTest, RaceStandingTextsUseTheElementsFormat) {
    qzPlayerRacePos place;
    qzPlayerRaceLap lap;
    qzRaceTime clock;
    qzLapTime lapTime;
    qzRaceNextPlayer ahead;
    qzRacePrevPlayer behind;
    // Without racers (the player has none) every element keeps its text.
    EXPECT_EQ(TextOf(&place, u"%d/%d"), "(own)");

    FillRacers();
    finish->raceClock = 83.25f;
    struct Case {
        qzEntity* function;
        const char16_t* key;
        const char* text;
    };
    finish->racers[0].laps = 1;
    finish->racers[0].stamps = {61.0f};
    const Case cases[] = {
        {&place, u"%d/%d", "2/4"},
        {&lap, u"Lap %d of %d", "Lap 2 of 3"},
        {&clock, u"%d:%05.2f", "1:23.00"},    // whole seconds by default
        {&lapTime, u"%d:%05.2f", "0:22.00"},  // since the last stamp
        {&lap, u"%s", ""},                    // a format asking for text gets none
        {&place, u"%d%d%d", "24"},            // nor more numbers than it has
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(c.function, c.key), c.text) << Narrow(qzSharedString(c.key));
    }
    EXPECT_EQ(TextOf(&clock, u"%d:%05.2f", Attributes({{u"Roundoff", u"0"}})), "1:23.25");

    // Three laps done: still 3 of 3.
    finish->racers[0].laps = 3;
    EXPECT_EQ(TextOf(&lap, u"%d/%d"), "3/3");

    // The racer just ahead by its gap, the one behind by name; the count-down keeps the text.
    EXPECT_EQ(TextOf(&ahead, u"%d:%05.2f", Attributes({{u"Time", u"1"}})), "0:01.00");
    EXPECT_EQ(TextOf(&behind, u"").substr(0, 3), "3. ");
    finish->raceClock = -2.0f;
    EXPECT_EQ(TextOf(&ahead, u""), "(own)");
    finish->raceClock = 10.0f;
    finish->racers[0].place = 0;  // the leader has nobody ahead
    finish->racers[1].place = 1;
    EXPECT_EQ(TextOf(&ahead, u""), "(own)");
}

TEST_F(HUDFunctionsTest, PauseButtonTogglesWithoutAPauseAttribute) {
    qzPauseFunc pause;
    qzMenuMessage click;
    ASSERT_EQ(level->pause, 0);
    SendMessageTo(&pause, qzMessages::qzMenuClicked, &click);
    EXPECT_EQ(level->pause, 1);
    SendMessageTo(&pause, qzMessages::qzMenuClicked, &click);
    EXPECT_EQ(level->pause, 0);
    click.parameters = Attributes({{u"Pause", u"1"}});
    SendMessageTo(&pause, qzMessages::qzMenuClicked, &click);
    SendMessageTo(&pause, qzMessages::qzMenuClicked, &click);
    EXPECT_EQ(level->pause, 1);
    qzMenuEnabledMsg enabled;
    enabled.enabled = 0;
    SendMessageTo(&pause, qzMessages::qzMenuEnabled, &enabled);
    EXPECT_EQ(enabled.enabled, 1);  // a local game
    level->pause = 0;
}

TEST_F(HUDFunctionsTest, PositionsFromKeysTheAimAndTheLockOnMarker) {
    LoadRacingHUDFunctions();
    qzMenuPosition keyed;
    qzTargetData marker;
    auto position = [](qzEntity* function, const qzPropertyList& parameters) {
        qzMenuPosMsg pos;
        pos.parameters = parameters;
        pos.x = pos.y = -1.0f;
        SendMessageTo(function, qzMessages::qzMenuPos, &pos);
        return std::vector<float>{pos.x, pos.y};
    };
    const qzPropertyList keys = Attributes({{u"Pos", u"2.7"}, {u"x2", u"30"}, {u"y2", u"40"}});
    EXPECT_EQ(position(&keyed, keys), (std::vector<float>{30.0f, 40.0f}));
    // A position function's value picks the key: the gear, here.
    car->gear = 1;
    const qzPropertyList byGear = Attributes({{u"PosFunc", u"qzPlayerGear"}, {u"x1", u"5"}});
    EXPECT_EQ(position(&keyed, byGear), (std::vector<float>{5.0f, 0.0f}));
    // Without a lock the marker sits at the middle of the virtual screen, hidden.
    car->lockedTargetId = 0;
    EXPECT_EQ(position(&marker, {}), (std::vector<float>{400.0f, 300.0f}));
    EXPECT_EQ(ColourOf(&marker, {}).a, 0.0f);
    EXPECT_EQ(TextOf(&marker, u""), "0.00");
}

TEST(HUDFunctionRegistry, LoadingTwiceRegistersEachClassOnce) {
    LoadRacingHUDFunctions();
    qzEntity* speed = FindMenuFunction(qzPlayerSpeed::kTypeId);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(LoadRacingHUDFunctions(), 0);
    EXPECT_EQ(FindMenuFunction(qzPlayerSpeed::kTypeId), speed);
    EXPECT_NE(FindMenuFunctionByName(u"qzHUDMessage"), nullptr);
    EXPECT_NE(FindMenuFunctionByName(u"qzPlayerMap"), nullptr);
    EXPECT_NE(FindMenuFunctionByName(u"qzPlayerMirror"), nullptr);
}

TEST(HUDElementText, FormatsOnlyWhatTheArgumentsCover) {
    struct Case {
        const char16_t* format;
        const char* text;
    };
    const Case cases[] = {
        {u"%d of %d", "2 of 3"}, {u"%5.1f%%", "  2.0%"}, {u"%ls", ""},        {u"%d %d %d", "2 3 "},
        {u"%n%d", ""},           {u"%*d", ""},           {u"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(FormatElementText(c.format, {2, 3})), c.text)
            << Narrow(qzSharedString(c.format));
    }
}

}  // namespace
