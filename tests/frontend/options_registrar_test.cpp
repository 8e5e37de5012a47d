// LOADOPTIONS as a configuration runs it: the option functions under their names, the change
// tracker, the watchers told the current values, the key controls under their names and the
// resize hook in the window's hooks.
#include "frontend/options_registrar.h"

#include "app/engine.h"
#include "app/window.h"
#include "foundation/time_scale.h"
#include "frontend/menu_console_commands.h"
#include "frontend/options/config_func.h"
#include "frontend/options/input_options.h"
#include "frontend/options/option_functions.h"
#include "frontend/options/video_options.h"
#include "menu/menu_function.h"
#include "menu/menu_messages.h"
#include "menu/player_controls.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Loading the options changes program-wide state: the function registry, the window hooks, the
// change tracker and the volume scales. Each test therefore ends with a release and a reset of the
// scales.
class OptionsRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOptionCommands(g_Engine);
        CreatePlayerControls();
        for (const char16_t* name : {u"FXVolume", u"MusicVolume"}) {
            saved_.emplace_back(name, g_Variables.Get(name).Text());
        }
    }
    // The functions are released first, so that their watchers no longer follow the volumes being
    // put back. The scales are then set to 1 by hand. A test may already have released the
    // functions itself, so a second release has to be harmless.
    void TearDown() override {
        ReleaseOptionFunctions();
        for (const auto& [name, text] : saved_) {
            g_Variables.Set(name, text, true);
        }
        g_EffectSoundTimeScale.SetScale(1.0f);
        EffectsVolume().SetScale(1.0f);
        g_MusicTimeScale.SetScale(1.0f);
    }
    // Keeping bare name pointers is fine because they point at string literals, which live as long
    // as the program.
    std::vector<std::pair<const char16_t*, qzSharedString>> saved_;
};

TEST_F(OptionsRegistrarTest, RegistersEveryOptionFunction) {
    LogCapture log;
    // Set before the command runs, so the scale of 0.5 checked further down can only come from the
    // watcher being told the value that was already there.
    g_Variables.Set(u"MusicVolume", u"0.5", true);
    // The hook list is global and may hold other entries, so the test compares with this count and
    // does not expect a fixed size.
    const size_t hooks = g_WindowHooks.size();
    RunCommand(&g_Engine, u"LOADOPTIONS", u"");
    const char16_t* const names[] = {u"qzVideoDevice",
                                     u"qzVideoPreset",
                                     u"qzVideoMode",
                                     u"qzMultiListSelectFunc",
                                     u"qzAspectRatio",
                                     u"qzLocalShadowQuality",
                                     u"qzShadowQuality",
                                     u"qzTextureQuality",
                                     u"qzReflectionQuality",
                                     u"qzMotionBlur",
                                     u"qzLightingQuality",
                                     u"qzCarLighting",
                                     u"qzFSAA",
                                     u"qzRefFSAA",
                                     u"qzPixelDoubling",
                                     u"qzBrightness",
                                     u"qzContrast",
                                     u"qzGamma",
                                     u"qzPostFX",
                                     u"qzSpecialFX",
                                     u"qzCarDecals",
                                     u"qzSavePhoto",
                                     u"qzConfigChanged",
                                     u"qzFXVolume",
                                     u"qzMusicVolume",
                                     u"qzMusicPreference",
                                     u"qzLanguageFunc",
                                     u"qzInputType",
                                     u"qzFFLevel",
                                     u"qzDefaultInput",
                                     u"qzInputDevice0",
                                     u"qzInputDevice2",
                                     u"qzInputDevice3",
                                     u"ForwardKey[3]",
                                     u"MenuKeys[11]",
                                     u"GearKeys[5][0]",
                                     u"FireKeys[2][3]",
                                     u"qzMovieFunc",
                                     u"qzSignalFunc",
                                     u"qzPulseEffect",
                                     u"qzNANDMakeSavegame",
                                     u"qzWiiRemoteCheckFunc",
                                     u"qzDelayCheckFunc"};
    for (const char16_t* name : names) {
        // A failure prints the length of the name that was not found, which narrows down the
        // entry.
        EXPECT_NE(FindMenuFunctionByName(name), nullptr) << std::u16string(name).size();
    }
    EXPECT_TRUE(FindMenuFunctionByName(u"qzAspectRatio")->IsKindOf(qzConfigFunc::kTypeId));
    // The function found by name and the active tracker are one object, which holds as long as
    // only one set has been loaded.
    EXPECT_EQ(FindMenuFunctionByName(u"qzConfigChanged"), ConfigChangeTracker());
    // Every family is complete: no registrar says something is not available.
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"not available"), std::u16string::npos);
    }
    EXPECT_NE(FindMenuFunctionByName(u"qzWBNScores"), nullptr);
    // The registry holds the key control itself and not a copy, so both lookups must give the same
    // pointer.
    EXPECT_EQ(FindMenuFunctionByName(u"ForwardKey[3]"), FindKeyControlByName(u"ForwardKey[3]"));
    // Player 0's input type option goes by the plain name without an index, while the option
    // fetched for index 3 carries 3 as its player.
    EXPECT_EQ(FindMenuFunctionByName(u"qzInputType"), PlayerInputTypeOption(0));
    EXPECT_EQ(PlayerFFLevelOption(3)->player, 3);
    // These two fix the upper ends of the key arrays: MenuKeys[11] and GearKeys[5][0] were found
    // above, and the next index of each must not exist.
    EXPECT_EQ(FindMenuFunctionByName(u"MenuKeys[12]"), nullptr);
    EXPECT_EQ(FindMenuFunctionByName(u"GearKeys[6][0]"), nullptr);
    // Exactly one hook is added, and it goes to the back of the list, which is where the cast
    // looks for it.
    ASSERT_EQ(g_WindowHooks.size(), hooks + 1);
    EXPECT_NE(dynamic_cast<qzWindowResizeHook*>(g_WindowHooks.back()), nullptr);

    // The watchers were told the current values and follow later changes.
    EXPECT_FLOAT_EQ(g_MusicTimeScale.OwnScale(), 0.5f);
    g_Variables.Set(u"FXVolume", u"0.25");
    EXPECT_FLOAT_EQ(EffectsVolume().OwnScale(), 0.25f);

    ReleaseOptionFunctions();
    EXPECT_EQ(FindMenuFunctionByName(u"qzShadowQuality"), nullptr);
    EXPECT_EQ(FindMenuFunctionByName(u"ForwardKey[3]"), nullptr);
    EXPECT_EQ(g_WindowHooks.size(), hooks);
    EXPECT_EQ(ConfigChangeTracker(), nullptr);
    // After the release a change of the variable must no longer reach the scale, which stays at
    // the 0.25 set before.
    g_Variables.Set(u"FXVolume", u"0.5");
    EXPECT_FLOAT_EQ(EffectsVolume().OwnScale(), 0.25f);
}

// The variable ends up defined but with no text, and that counts as volume 0 and not as full
// volume. Both effect scales have to follow, the one for the effect sounds' time and the one
// behind EffectsVolume().
TEST_F(OptionsRegistrarTest, AnUndefinedVolumeSilencesTheEffects) {
    g_Variables.Set(u"FXVolume", u"", true);
    LoadOptions();
    EXPECT_TRUE(g_Variables.Get(u"FXVolume").IsDefined());
    EXPECT_EQ(g_Variables.Get(u"FXVolume").Text().Length(), 0);
    EXPECT_EQ(g_EffectSoundTimeScale.OwnScale(), 0.0f);
    EXPECT_EQ(EffectsVolume().OwnScale(), 0.0f);
}

// Two sets exist side by side after the second run. A lookup by name still finds the first set's
// object, but the tracker in use belongs to the second, so the two pointers that are equal after a
// single run differ here.
TEST_F(OptionsRegistrarTest, ASecondRunKeepsTheFirstSetRegisteredAndTracksWithTheSecond) {
    LoadOptions();
    qzEntity* first = FindMenuFunctionByName(u"qzConfigChanged");
    LoadOptions();
    EXPECT_EQ(OptionFunctionSets(), 2u);
    EXPECT_EQ(FindMenuFunctionByName(u"qzConfigChanged"), first);
    EXPECT_NE(ConfigChangeTracker(), first);
    ASSERT_NE(ConfigChangeTracker(), nullptr);
}

}  // namespace
