// The loading screen without a video device (TESTBUILD), driven frame by frame: the progress it
// reports, the level it makes current, and the way back to the front menu twice over.
#include "race/session/load_screen.h"
#include "app/engine.h"
#include "foundation/property_list.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "scene/effect_maker.h"
#include "tests/race/race_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr char kLoadingMenu[] =
    "<?xml version=\"1.0\"?>\n<qzDialog><Size x=\"800\" y=\"600\"/>\n"
    "<qzSlider><Range Min=\"0\" Max=\"1\"/><Ref Func=\"qzLoadScreen\"/></qzSlider>\n"
    "</qzDialog>\n";

// Stands in for the front menu's process.
class FrontProcess : public qzMLP {};

class LoadScreenTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoData();
        WriteFile("Menu\\Loading.qzMenu",
                  std::vector<uint8_t>(kLoadingMenu, kLoadingMenu + sizeof(kLoadingMenu) - 1));
        RegisterRaceCommands(g_Engine);
        g_Variables.Set(u"TESTBUILD", u"1", true);
        g_Engine.SetFrameTimeSource([] { return 0.1f; });
        g_Engine.SetCurrentMLP(&front, false);
    }
    void TearDown() override {
        ReleaseRaceGame();
        g_Engine.RemoveMLP(&front);
        g_Engine.SetFrameTimeSource(nullptr);
        g_Variables.Set(u"TESTBUILD", u"0", true);
        RaceTest::TearDown();
    }

    // Frames of the loading screen until it has made the level current; the progress of each.
    std::vector<float> LoadFrames(qzLoadScreen* screen) {
        std::vector<float> progress;
        for (int frame = 0; frame < 400 && !screen->Done(); ++frame) {
            g_Engine.UpdateFrameTime();
            screen->Update(0.1f);
            progress.push_back(screen->Progress());
        }
        return progress;
    }

    FrontProcess front;
};

TEST_F(LoadScreenTest, TheBarMovesFromNothingToFullThenTheLevelIsCurrentAndEscapeComesBack) {
    for (int race = 0; race < 2; ++race) {
        SCOPED_TRACE(race);
        StartFrontMenuRace(u"Scripts\\Demo.qzScript");
        auto* screen = dynamic_cast<qzLoadScreen*>(g_Engine.CurrentMLP());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->MenuName().View(), u"Menu\\Loading.qzMenu");
        qzGameRoot* root = CurrentGameRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->IsLoading());
        // A second start while it loads waits.
        EXPECT_FALSE(root->StartScript(u"Scripts\\Demo.qzScript", true, true, true));
        // So does the front menu's race started again: the screen keeps its game.
        StartFrontMenuRace(u"Scripts\\Demo.qzScript");
        EXPECT_EQ(CurrentGameRoot(), root);
        EXPECT_EQ(g_Engine.CurrentMLP(), screen);

        const std::vector<float> progress = LoadFrames(screen);
        ASSERT_TRUE(screen->Done());
        ASSERT_GE(progress.size(), 20u);
        for (size_t i = 1; i < progress.size(); ++i) {
            EXPECT_GE(progress[i], progress[i - 1]) << "frame " << i;
        }
        // Nothing while it fades in, then the three phases: 0.01 .. 0.1, the level's own steps
        // in 0.1 .. 0.9, then 0.91 .. 1.
        EXPECT_EQ(progress.front(), 0.0f);
        const auto within = [&progress](float low, float high) {
            return std::count_if(progress.begin(), progress.end(),
                                 [&](float p) { return p > low && p < high; });
        };
        EXPECT_GE(within(0.0f, 0.1001f), 10);
        EXPECT_GE(within(0.1001f, 0.9f), 1);
        EXPECT_GE(within(0.9f, 1.0f), 9);
        EXPECT_EQ(progress.back(), 1.0f);
        qzLevelRuntime* level = root->Level();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(g_Engine.CurrentMLP(), level);
        EXPECT_FALSE(root->IsLoading());
        // The mission was read and started once the level had loaded.
        EXPECT_NE(level->entityManager->GetEntity(0x10000), nullptr);
        ASSERT_EQ(level->Players().size(), 1u);

        // The stacked loading screen is finished once the level shows.
        g_Engine.RemoveMLP(screen);
        screen->Finish();
        // Escape: the stored way back runs; the front process is current and the game is gone.
        ASSERT_TRUE(static_cast<bool>(level->onLeave));
        std::function<void()> leave = level->onLeave;
        leave();
        EXPECT_EQ(g_Engine.CurrentMLP(), &front);
        EXPECT_EQ(CurrentGameRoot(), nullptr);
    }
}

// The loading menu's lap text follows the race: the game's lap override (a test race's, a
// replay's), else the menu's own count; one lap has a text of its own.
TEST_F(LoadScreenTest, TheLapTextFollowsTheRacesLapCount) {
    StartFrontMenuRace(u"Scripts\\Demo.qzScript");
    auto* screen = dynamic_cast<qzLoadScreen*>(g_Engine.CurrentMLP());
    ASSERT_NE(screen, nullptr);
    qzGameRoot* root = CurrentGameRoot();
    ASSERT_NE(root, nullptr);
    const auto text = [screen](bool asksForLaps) {
        qzMenuTextMsg request;
        request.textKey = u"%d laps";
        request.text = u"unchanged";
        if (asksForLaps) {
            request.parameters.Set(u"Laps", u"3");
            request.parameters.Set(u"OneLap", u"one lap");
        }
        SendMessageTo(screen, qzMessages::qzMenuText, &request);
        return std::string(request.text.NewNarrow().get());
    };
    const std::pair<int32_t, const char*> cases[] = {{-1, "3 laps"}, {1, "one lap"}, {5, "5 laps"}};
    for (const auto& [laps, expected] : cases) {
        root->lapOverride = laps;
        EXPECT_EQ(text(true), expected) << laps;
    }
    EXPECT_EQ(text(false), "unchanged");

    LoadFrames(screen);
    ASSERT_TRUE(screen->Done());
    g_Engine.RemoveMLP(screen);
    screen->Finish();
    std::function<void()> leave = root->Level()->onLeave;
    leave();
}

// Stands in for the effect system: records which effects the loading screen asks for.
class LevelEffect : public qzEntity {
    QZ_CLASS(LevelEffect, qzEntity)
public:
    explicit LevelEffect(const qzSharedString& file) : file(file) {}
    qzSharedString file;
};

class RecordingEffectMaker final : public qzEffectMaker {
public:
    qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) override {
        made.push_back(fileName);
        flags.push_back(autoDelete);
        return new LevelEffect(fileName);
    }
    std::vector<qzSharedString> made;
    std::vector<uint8_t> flags;
};

// The level's global effect: the world's own description when there is one, else the shared
// one; a level effect stays through game resets, and the preloaded descriptions are forgotten.
TEST_F(LoadScreenTest, TheLevelStartsItsGlobalEffect) {
    RecordingEffectMaker maker;
    SetEffectMaker(&maker);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own);
        if (own) {
            WriteFile("Misc\\Maps\\Demo.xml", {'<', 'E', '/', '>'});
        }
        g_EffectDescriptions.effects[u"FX\\Old.xml"] = nullptr;
        g_EffectDescriptions.loadAll = 1;
        StartFrontMenuRace(u"Scripts\\Demo.qzScript");
        auto* screen = dynamic_cast<qzLoadScreen*>(g_Engine.CurrentMLP());
        ASSERT_NE(screen, nullptr);
        qzGameRoot* root = CurrentGameRoot();
        LoadFrames(screen);
        ASSERT_TRUE(screen->Done());
        EXPECT_TRUE(g_EffectDescriptions.effects.empty());
        EXPECT_EQ(g_EffectDescriptions.loadAll, 0);
        ASSERT_EQ(maker.made.size(), 1u);
        EXPECT_EQ(maker.made[0].View(), own ? u"Misc\\Maps\\Demo.xml" : u"Misc\\GlobalFX.xml");
        EXPECT_EQ(maker.flags[0], 0);
        std::vector<qzEntity*> effects;
        root->Level()->entityManager->GetEntitiesOfType(effects, LevelEffect::kTypeId);
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(static_cast<LevelEffect*>(effects[0])->file.View(), maker.made[0].View());
        maker.made.clear();
        maker.flags.clear();
        g_Engine.RemoveMLP(screen);
        screen->Finish();
        std::function<void()> leave = root->Level()->onLeave;
        leave();
    }
    SetEffectMaker(nullptr);
}

}  // namespace
