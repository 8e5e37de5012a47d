// The option functions as the menus reach them: list rows and sliders named after variables,
// item tests against a device's capabilities, the watchers that apply values at once, the change
// tracker's clicks and the pending row of a multi-list.
#include "frontend/options/option_functions.h"
#include "frontend/options/config_func.h"

#include "app/core_commands.h"
#include "foundation/time_scale.h"
#include "menu/live_menu.h"
#include "menu/multi_list.h"
#include "menu/text_button.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A device with chosen capabilities that remembers what the watchers set.
class CapsVideo : public StubVideo {
public:
    void SetBrightness(float v) override { brightness = v; }
    void SetContrast(float v) override { contrast = v; }
    void SetGamma(float v) override { gamma = v; }
    void SetResourceLevel(int32_t level) override { resourceLevel = level; }
    int32_t Level() const { return resourceLevel; }

    float brightness = -1.0f;
    float contrast = -1.0f;
    float gamma = -1.0f;
};

// Remembers every text it is told.
class RecordingWatcher : public qzVariableListener {
public:
    bool OnChanged(const qzSharedString&, const qzSharedString& text) override {
        seen.emplace_back(text.View());
        return true;
    }
    // Attaching a listener already reports the current value, so a test clears this list before
    // the change it watches.
    std::vector<std::u16string> seen;
};

// Gives the option functions a capable device, a change tracker and the variables they use. A menu
// message reaches a function, the function writes the variable named by the element, and a watcher
// attached to that variable applies the value, so a test may enter the chain at either end.
// Variables, engine and tracker are global and are put back in TearDown.
class OptionFunctionsTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        RegisterCoreCommands();  // VAR, which a taken-back Config.cfg runs
        video_.pixelShaderVersion = 20;
        video_.maxTextureWidth = 4096;
        video_.caps = kCapsFloat16Targets;
        // The device goes in before a test attaches a watcher, because attaching applies the
        // current value to it at once.
        g_Engine.Attach(&video_, nullptr, nullptr);
        tracker_ = std::make_unique<qzConfigChanged>();
        SetConfigChangeTracker(tracker_.get());
        for (const char16_t* name : kVariables) {
            saved_.emplace_back(g_Variables.Get(name).IsDefined(), g_Variables.Get(name).Text());
        }
    }
    void TearDown() override {
        // Listeners come off before the variables are restored. The watchers are members of option
        // functions local to the test body, which are gone by now, and a Set on a variable they
        // still watch would call them.
        g_Variables.RemoveListenerEverywhere(&seenLog_);
        for (qzVariableListener* watcher : attached_) {
            g_Variables.RemoveListenerEverywhere(watcher);
        }
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            g_Variables.Set(kVariables[i], saved_[i].second, true);
        }
        SetConfigChangeTracker(nullptr);
        g_Engine.Attach(nullptr, nullptr, nullptr);
        ReleaseLanguageImages();
        MenuTest::TearDown();
    }
    // Watchers are attached through here so that TearDown knows them. The variable's present text
    // reaches the watcher during the call.
    void Attach(const char16_t* name, qzVariableListener* watcher) {
        attached_.push_back(watcher);
        g_Variables.AddListener(name, watcher, qzSharedString());
    }

    // A list named after a variable, with one row per value.
    static std::unique_ptr<qzMultiList> List(const char16_t* variable,
                                             std::initializer_list<const char16_t*> values) {
        auto list = std::make_unique<qzMultiList>();
        // The list's name is the variable to write and a row's name the value, so these two names
        // carry the whole choice.
        list->internalName = variable;
        for (const char16_t* value : values) {
            auto* row = new qzGameMenuItem();
            row->internalName = value;
            list->Rows().push_back(row);
        }
        return list;
    }
    // Ignores case and gives null for an unknown name, which Choose uses to announce a change
    // without a chosen row.
    static qzGameMenuItem* Row(qzMultiList& list, const char16_t* name) {
        for (qzGameMenuItem* row : list.Rows()) {
            if (row->internalName.EqualsNoCase(name)) {
                return row;
            }
        }
        return nullptr;
    }
    // The colour an option function gives a row drawn white.
    static qzColour Colour(qzEntity* function, qzGameMenuItem* row,
                           const qzPropertyList& parameters = qzPropertyList()) {
        qzMenuColorMsg colour;
        colour.parameters = parameters;
        colour.item = row;
        colour.colour = {1.0f, 1.0f, 1.0f, 1.0f};
        SendMessageTo(function, qzMessages::qzMenuColor, &colour, 0);
        return colour.colour;
    }
    static void Choose(qzEntity* function, qzMultiList& list, const char16_t* value,
                       const qzPropertyList& parameters = qzPropertyList(),
                       qzDialogStack* stack = nullptr) {
        qzMenuItemSelectionChangedMsg change;
        change.parameters = parameters;
        change.item = &list;
        change.row = Row(list, value);
        change.stack = stack;
        SendMessageTo(function, qzMessages::qzMenuItemSelectionChanged, &change, 0);
    }
    static void Click(qzEntity* function, const qzPropertyList& parameters,
                      qzDialogStack* stack = nullptr) {
        qzMenuClickedMsg click(stack);
        click.parameters = parameters;
        SendMessageTo(function, qzMessages::qzMenuClicked, &click, 0);
    }
    static qzPropertyList Parameters(
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs) {
        qzPropertyList list;
        for (const auto& [name, value] : pairs) {
            list.Set(name, value);
        }
        return list;
    }

    // Of the variables, TearDown restores just those named here, so one used by a new test has to
    // be added.
    static constexpr const char16_t* kVariables[] = {
        u"LightingQuality", u"ShadowQuality", u"VideoPreset", u"MusicVolume",
        u"FXVolume",        u"Brightness",    u"Contrast",    u"Gamma",
        u"TextureQuality",  u"Language",      u"TestPick",    u"WritePath"};
    CapsVideo video_;
    std::unique_ptr<qzConfigChanged> tracker_;
    RecordingWatcher seenLog_;
    std::vector<qzVariableListener*> attached_;
    std::vector<std::pair<bool, qzSharedString>> saved_;
};

TEST_F(OptionFunctionsTest, ItemTestsDimTheRowsThisMachineCannotShow) {
    qzShadowQuality shadows;
    qzCarLighting carLights;
    qzReflectionQuality reflections;
    qzMotionBlur motionBlur;
    qzLightingQuality lighting;
    qzPostFX postFX;
    qzFSAA fsaa;
    struct Case {
        qzConfigFunc* function;
        const char16_t* lightingQuality;  // null: undefined
        int32_t pixelShader;
        int32_t maxTextureWidth;
        bool floatTargets;
        const char16_t* row;
        bool enabled;
    };
    // Pairs of entries pin a limit. Shadow row 2 is refused at a texture width of 2048 and allowed
    // at 4096, while row 1 passes at 2048 as long as lighting is on. Row 0 of shadows and car
    // lighting stays open with lighting off, and a row name that is no number, Bright, is refused
    // like a higher level. Reflection row 3 passes at pixel shader 11 but not at 0, motion blur
    // row 1 at 14 but not at 11. Post effects refuse even row 0 at 11, and FSAA row 4 passes with
    // no capability at all.
    const Case cases[] = {
        {&shadows, u"1", 20, 2048, true, u"2", false},
        {&shadows, u"1", 20, 2048, true, u"1", true},
        {&shadows, nullptr, 20, 2048, true, u"1", false},
        {&shadows, u"1", 20, 4096, true, u"2", true},
        {&shadows, u"0", 20, 4096, true, u"0", true},
        {&carLights, u"0", 20, 4096, true, u"0", true},
        {&carLights, u"0", 20, 4096, true, u"1", false},
        {&carLights, u"0", 20, 4096, true, u"Bright", false},
        {&carLights, u"1", 20, 4096, true, u"2", true},
        {&reflections, u"1", 0, 4096, true, u"0", true},
        {&reflections, u"1", 0, 4096, true, u"3", false},
        {&reflections, u"1", 11, 4096, true, u"3", true},
        {&motionBlur, u"1", 11, 4096, true, u"1", false},
        {&motionBlur, u"1", 14, 4096, true, u"1", true},
        {&lighting, u"0", 20, 4096, false, u"1", false},
        {&lighting, u"0", 20, 4096, true, u"1", true},
        {&postFX, u"0", 11, 4096, true, u"0", false},
        {&postFX, u"0", 14, 4096, true, u"0", true},
        {&fsaa, u"0", 0, 0, false, u"4", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.lightingQuality) {
            g_Variables.Set(u"LightingQuality", c.lightingQuality, true);
        } else {
            // Empty text takes the part of an undefined variable; the assert confirms that it
            // reads as 0, lighting off.
            g_Variables.Set(u"LightingQuality", u"", true);
            ASSERT_EQ(g_Variables.Get(u"LightingQuality").GetInt(0), 0);
        }
        // The device is changed in place: the functions ask it at the time of the query, so one
        // attached device serves the whole table.
        video_.pixelShaderVersion = c.pixelShader;
        video_.maxTextureWidth = c.maxTextureWidth;
        video_.caps = c.floatTargets ? static_cast<uint32_t>(kCapsFloat16Targets) : 0u;
        qzGameMenuItem row;
        row.internalName = c.row;
        qzMenuEnabledMsg query;
        query.item = &row;
        SendMessageTo(c.function, qzMessages::qzMenuEnabled, &query, 0);
        EXPECT_EQ(query.enabled != 0, c.enabled) << i;
        // Every option class draws its disabled rows at half brightness, alpha kept.
        const qzColour colour = Colour(c.function, &row);
        EXPECT_EQ(colour.r, c.enabled ? 1.0f : 0.5f) << i;
        EXPECT_EQ(colour.b, c.enabled ? 1.0f : 0.5f) << i;
        EXPECT_EQ(colour.a, 1.0f) << i;
    }
}

TEST_F(OptionFunctionsTest, ListsAndSlidersReadAndWriteTheVariableTheirElementNames) {
    qzShadowQuality shadows;
    // Option classes share one base but have type ids of their own, so a sibling's id has to be
    // refused.
    EXPECT_TRUE(shadows.IsKindOf(qzConfigFunc::kTypeId));
    EXPECT_TRUE(shadows.IsKindOf(qzShadowQuality::kTypeId));
    EXPECT_FALSE(shadows.IsKindOf(qzMotionBlur::kTypeId));

    auto list = List(u"ShadowQuality", {u"0", u"1", u"2"});
    g_Variables.Set(u"ShadowQuality", u"1", true);
    qzMenuItemInitSelectionMsg init;
    init.item = list.get();
    SendMessageTo(&shadows, qzMessages::qzMenuItemInitSelection, &init, 0);
    EXPECT_EQ(init.selection.View(), u"1");

    // With "AffectPreset" the preset becomes "-1"; without it the preset is untouched.
    g_Variables.Set(u"VideoPreset", u"2", true);
    Choose(&shadows, *list, u"2");
    EXPECT_EQ(g_Variables.Get(u"ShadowQuality").Text().View(), u"2");
    EXPECT_EQ(g_Variables.Get(u"VideoPreset").Text().View(), u"2");
    // The variable holds 2 at this point, so 0 is a real edit; choosing the value already held
    // would leave the preset alone.
    Choose(&shadows, *list, u"0", Parameters({{u"AffectPreset", u"1"}}));
    EXPECT_EQ(g_Variables.Get(u"ShadowQuality").Text().View(), u"0");
    EXPECT_EQ(g_Variables.Get(u"VideoPreset").Text().View(), u"-1");
    // No row chosen: nothing written.
    Choose(&shadows, *list, u"7", Parameters({{u"AffectPreset", u"1"}}));
    EXPECT_EQ(g_Variables.Get(u"ShadowQuality").Text().View(), u"0");

    qzMusicVolume music;
    // With the watcher attached the slider's 0.5 goes into the variable as text and from there to
    // the music time scale.
    Attach(u"MusicVolume", &music.watcher);
    qzGameMenuItem slider;
    slider.internalName = u"MusicVolume";
    qzMenuItemValueChangedMsg moved;
    moved.item = &slider;
    moved.value = 0.5f;
    SendMessageTo(&music, qzMessages::qzMenuItemValueChanged, &moved, 0);
    EXPECT_EQ(g_Variables.Get(u"MusicVolume").Text().View(), u"0.500000");
    EXPECT_EQ(g_MusicTimeScale.OwnScale(), 0.5f);
    qzMenuValueMsg value;
    value.item = &slider;
    g_Variables.Set(u"MusicVolume", u"0.25");
    SendMessageTo(&music, qzMessages::qzMenuValue, &value, 0);
    EXPECT_EQ(value.value, 0.25f);
    // Empty text reads as 0, which replaces the 0.25 left in the reused message.
    g_Variables.Set(u"MusicVolume", u"", true);
    SendMessageTo(&music, qzMessages::qzMenuValue, &value, 0);
    EXPECT_EQ(value.value, 0.0f);
    // TearDown restores variables but not time scales, so a scale changed by a watcher has to be
    // reset by the test.
    g_MusicTimeScale.SetScale(1.0f);
}

TEST_F(OptionFunctionsTest, WatchersApplyValuesSetFromAnywhere) {
    qzBrightness brightness;
    qzContrast contrast;
    qzGamma gamma;
    qzTextureQuality textures;
    qzFXVolume effects;
    // Brightness and contrast reach the device divided by 5: 5 gives 1.0 and 2.5 gives 0.5. Gamma
    // 1.2 and texture level 2 arrive unchanged.
    g_Variables.Set(u"Brightness", u"5", true);
    Attach(u"Brightness", &brightness.watcher);  // told the current value at once
    EXPECT_FLOAT_EQ(video_.brightness, 1.0f);
    Attach(u"Contrast", &contrast.watcher);
    Attach(u"Gamma", &gamma.watcher);
    Attach(u"TextureQuality", &textures.watcher);
    Attach(u"FXVolume", &effects.watcher);
    g_Variables.Set(u"Contrast", u"2.5");
    g_Variables.Set(u"Gamma", u"1.2");
    g_Variables.Set(u"TextureQuality", u"2");
    g_Variables.Set(u"FXVolume", u"0.3");
    EXPECT_FLOAT_EQ(video_.contrast, 0.5f);
    EXPECT_FLOAT_EQ(video_.gamma, 1.2f);
    EXPECT_EQ(video_.Level(), 2);
    EXPECT_FLOAT_EQ(g_EffectSoundTimeScale.OwnScale(), 0.3f);
    EXPECT_FLOAT_EQ(EffectsVolume().OwnScale(), 0.3f);

    // Without a device the device watchers do nothing.
    g_Engine.Attach(nullptr, nullptr, nullptr);
    // With a device this would set 0.2; the kept 1.0 shows that the watcher did not reach the
    // detached one.
    g_Variables.Set(u"Brightness", u"1");
    EXPECT_FLOAT_EQ(video_.brightness, 1.0f);
    g_EffectSoundTimeScale.SetScale(1.0f);
    EffectsVolume().SetScale(1.0f);
}

TEST_F(OptionFunctionsTest, LightingGuardKeepsLightingOffWithoutFloatTargets) {
    qzLightingQuality lighting;
    video_.caps = 0;
    g_Variables.Set(u"LightingQuality", u"0", true);
    // The guard goes first because listeners hear a change in the order they were added. Swapped,
    // seenLog_ would be told the 1 before the guard could replace it.
    Attach(u"LightingQuality", &lighting.watcher);
    Attach(u"LightingQuality", &seenLog_);
    seenLog_.seen.clear();

    // From the console: the later watcher never sees the "1".
    g_Variables.Set(u"LightingQuality", u"1");
    EXPECT_EQ(g_Variables.Get(u"LightingQuality").Text().View(), u"0");
    EXPECT_EQ(seenLog_.seen, std::vector<std::u16string>{u"0"});
    // From a menu alike.
    auto list = List(u"LightingQuality", {u"0", u"1"});
    Choose(&lighting, *list, u"1");
    EXPECT_EQ(g_Variables.Get(u"LightingQuality").Text().View(), u"0");

    // A device with float targets takes it.
    video_.caps = kCapsFloat16Targets;
    Choose(&lighting, *list, u"1");
    EXPECT_EQ(g_Variables.Get(u"LightingQuality").Text().View(), u"1");
}

TEST_F(OptionFunctionsTest, ChangeTrackerMarksEditsOnlyWhileTrackingAndPushesTheUnsavedMenu) {
    WriteMenu("Unsaved.qzMenu", "<qzTestBox><Box w=\"10\" h=\"10\"/></qzTestBox>");
    WriteMenu("Back.qzMenu", "<qzTestBox><Box w=\"10\" h=\"10\"/></qzTestBox>");
    qzShadowQuality shadows;
    auto list = List(u"ShadowQuality", {u"0", u"1"});
    qzDialogStack stack;
    qzConfigChanged& tracker = *tracker_;

    // Tracking off: edits leave changed false and a leave click pushes nothing.
    Choose(&shadows, *list, u"1");
    EXPECT_FALSE(tracker.changed);
    Click(&tracker, Parameters({{u"Link", u"Unsaved.qzMenu"}}), &stack);
    EXPECT_TRUE(stack.empty());

    // Turns tracking on and hands over the menu for a leave click without Link. Nothing is pushed,
    // so no stack is needed.
    Click(&tracker, Parameters({{u"TRACKCHANGES", u"1"}, {u"Background", u"Back.qzMenu"}}));
    EXPECT_TRUE(tracker.tracking);
    qzGameMenuItem marker;
    // The marker is hidden through its alpha while nothing has changed, and Not turns that around:
    // 0 becomes 1.
    EXPECT_EQ(Colour(&tracker, &marker).a, 0.0f);
    EXPECT_EQ(Colour(&tracker, &marker, Parameters({{u"Not", u"1"}})).a, 1.0f);
    Choose(&shadows, *list, u"0");
    EXPECT_TRUE(tracker.changed);
    EXPECT_EQ(Colour(&tracker, &marker).a, 1.0f);
    qzMenuEnabledMsg enabled;
    SendMessageTo(&tracker, qzMessages::qzMenuEnabled, &enabled, 0);
    EXPECT_EQ(enabled.enabled, 1);

    // Leaving with "Link" pushes that menu; a leave click never clears changed.
    Click(&tracker, Parameters({{u"Link", u"Unsaved.qzMenu"}}), &stack);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_NE(MenuRootPath(stack.back()), nullptr);
    EXPECT_TRUE(tracker.changed);
    EXPECT_FALSE(tracker.tracking);
    // Without "Link" the background menu comes up.
    Click(&tracker, Parameters({{u"TRACKCHANGES", u"1"}, {u"Background", u"Back.qzMenu"}}));
    Click(&tracker, qzPropertyList(), &stack);
    EXPECT_EQ(stack.size(), 2u);

    // "SAVE" writes the variables and clears changed; tracking stays as it was.
    Click(&tracker, Parameters({{u"TRACKCHANGES", u"1"}}));
    Click(&tracker, Parameters({{u"SAVE", u"1"}}));
    EXPECT_FALSE(tracker.changed);
    EXPECT_TRUE(tracker.tracking);
    // The file holds the value of the last choice, 0, in the VAR form that LOAD runs again.
    const std::string saved = ReadHostFile(folder_ / "Config.cfg");
    EXPECT_NE(saved.find("VAR ShadowQuality 0\r\n"), std::string::npos);
    // A list announcing the value it shows, or a slider reporting an unmoved value, edits nothing.
    g_Variables.Set(u"VideoPreset", u"3", true);
    // The variable is already 0, so neither the tracker nor the preset may react, although
    // AffectPreset is given.
    Choose(&shadows, *list, u"0", Parameters({{u"AffectPreset", u"1"}}));
    qzGameMenuItem slider;
    slider.internalName = u"ShadowQuality";
    qzMenuItemValueChangedMsg same;
    same.item = &slider;
    // Compared as a number: a slider writes 0.000000, which as text would differ from the 0 held.
    same.value = 0.0f;
    g_Variables.Set(u"ShadowQuality", u"0", true);
    SendMessageTo(&shadows, qzMessages::qzMenuItemValueChanged, &same, 0);
    EXPECT_FALSE(tracker.changed);
    EXPECT_EQ(g_Variables.Get(u"VideoPreset").Text().View(), u"3");
}

TEST_F(OptionFunctionsTest, SaveAndTakeBackKeepChangesMarkedWhenTheyFail) {
    qzConfigChanged& tracker = *tracker_;
    tracker.tracking = true;
    LogCapture log;

    // The write folder lies below a plain file, so nothing can be written there.
    WriteHostFile(folder_ / "blocked", "x");
    g_Variables.Set(
        u"WritePath",
        qzSharedString::FromNarrow(((folder_ / "blocked").string() + "\\sub\\").c_str()), true);
    tracker.changed = true;
    Click(&tracker, Parameters({{u"SAVE", u"1"}}));
    // A failed write must keep the flag, since the edits have not reached the file.
    EXPECT_TRUE(tracker.changed);
    EXPECT_EQ(log.Count(u"^1qzPropertyList::WriteConfig: Config.cfg was not written"), 1u);

    // No saved file: nothing is taken back and the changes stay marked.
    g_Variables.Set(u"WritePath", u"", true);
    Click(&tracker, Parameters({{u"LOAD", u"1"}}));
    EXPECT_TRUE(tracker.changed);
    EXPECT_EQ(log.Count(u"^1The options were not taken back: Config.cfg is missing"), 1u);

    // A saved file sets every value again.
    WriteHostFile(folder_ / "Config.cfg", "VAR TestPick 3\r\n");
    g_Variables.Set(u"TestPick", u"1", true);
    Click(&tracker, Parameters({{u"LOAD", u"1"}}));
    EXPECT_FALSE(tracker.changed);
    EXPECT_EQ(g_Variables.Get(u"TestPick").Text().View(), u"3");

    // Before LOADOPTIONS there is no tracker and marking does nothing.
    SetConfigChangeTracker(nullptr);
    qzConfigFunc::MarkChanged();
    // Cleared before the tracker returns, so that the last check can tell a mark made while
    // tracking is off.
    tracker.changed = false;
    SetConfigChangeTracker(&tracker);
    tracker.tracking = false;
    qzConfigFunc::MarkChanged();
    EXPECT_FALSE(tracker.changed);
}

// Answers clicks by counting them.
class ClickCounter : public qzGameMenuItem {
    QZ_CLASS(ClickCounter, qzGameMenuItem, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) { ++clicks; }
    int clicks = 0;
};

TEST_F(OptionFunctionsTest, MultiListKeepsItsPendingRowUntilAClickConfirmsOrDropsIt) {
    auto list = std::make_unique<qzMultiList>();
    for (const char16_t* name : {u"1", u"2", u"3"}) {
        auto* row = new ClickCounter();
        row->internalName = name;
        list->Rows().push_back(row);
    }
    // Reads through list at the time of the call, so it must not be used once list is reset.
    auto counter = [&](size_t i) { return static_cast<ClickCounter*>(list->Rows()[i])->clicks; };
    qzMultiListSelectFunc select;
    // The text 2.0 has to find the row named 2, so the first selection goes by number and the
    // pending row is then kept by its name.
    g_Variables.Set(u"TestPick", u"2.0", true);
    qzMenuItemInitSelectionMsg init;
    init.parameters = Parameters({{u"Var", u"TestPick"}});
    init.item = list.get();
    SendMessageTo(&select, qzMessages::qzMenuItemInitSelection, &init, 0);
    EXPECT_EQ(init.selection.View(), u"2");
    // Later asks report the pending row whatever the variable says.
    g_Variables.Set(u"TestPick", u"3", true);
    SendMessageTo(&select, qzMessages::qzMenuItemInitSelection, &init, 0);
    EXPECT_EQ(init.selection.View(), u"2");

    // The pending row takes the selected colour; parts not given stay.
    const qzPropertyList colour = Parameters({{u"SelectedColor", u"1,0.5"}});
    qzGameMenuItem other;
    other.internalName = u"1";
    EXPECT_EQ(Colour(&select, list->Rows()[1], colour).g, 0.5f);
    EXPECT_EQ(Colour(&select, list->Rows()[1], colour).b, 1.0f);
    EXPECT_EQ(Colour(&select, &other, colour).g, 1.0f);

    // "Flush" 2 forwards the click as an absent "Flush" does; 1 drops the row.
    Click(&select, Parameters({{u"Flush", u"2"}}));
    EXPECT_EQ(counter(1), 1);
    Click(&select, qzPropertyList());  // nothing pending any more
    EXPECT_EQ(counter(1), 1);
    Choose(&select, *list, u"3");
    Click(&select, Parameters({{u"Flush", u"1"}}));
    EXPECT_EQ(counter(2), 0);
    // "ClickOnChange" clicks the chosen row at once.
    Choose(&select, *list, u"1", Parameters({{u"ClickOnChange", u"1"}}));
    EXPECT_EQ(counter(0), 1);

    // A list made anew finds the pending row by its name, never through the old row.
    auto again = std::make_unique<qzMultiList>();
    // The row named 1 sat at index 0 and now sits at index 1, so a remembered index would pick the
    // wrong one.
    for (const char16_t* name : {u"3", u"1"}) {
        auto* row = new ClickCounter();
        row->internalName = name;
        again->Rows().push_back(row);
    }
    // The old rows are gone from here on, and init still points at the old list until its item is
    // replaced.
    list.reset();
    init.item = again.get();
    SendMessageTo(&select, qzMessages::qzMenuItemInitSelection, &init, 0);
    // TestPick holds 3, which this list has as well; the answer 1 can come only from the pending
    // name.
    EXPECT_EQ(init.selection.View(), u"1");
    Click(&select, qzPropertyList());
    EXPECT_EQ(static_cast<ClickCounter*>(again->Rows()[1])->clicks, 1);
}

TEST_F(OptionFunctionsTest, LanguageListHoldsOneRowPerLanguageFile) {
    // Empty files are enough, as a row takes its name from the file name. English is written
    // first, yet Deutsch has to come first in the list.
    WriteHostFile(folder_ / "Misc" / "English.QZL", "");
    WriteHostFile(folder_ / "Misc" / "Deutsch.QZL", "");
    WriteMenu("LanguageRow.qzMenu",
              "<qzTestBox><Pos x=\"10\" y=\"40\"/><Box w=\"10\" h=\"10\"/></qzTestBox>");
    qzLanguageFunc language;
    qzMultiList list;
    const qzPropertyList parameters = Parameters({{u"Template", u"LanguageRow.qzMenu"}});
    // The first pass fills an empty list. The second tops the two language rows up to three, so
    // the update has to remove a surplus row and still end with two.
    for (size_t before : {0u, 3u}) {
        while (list.Rows().size() < before) {
            list.Rows().push_back(new qzGameMenuItem());
        }
        qzMenuItemUpdateItemsMsg update;
        update.parameters = parameters;
        update.item = &list;
        update.rows = &list.Rows();
        SendMessageTo(&language, qzMessages::qzMenuItemUpdateItems, &update, 0);
        ASSERT_EQ(list.Rows().size(), 2u) << before;
        EXPECT_EQ(list.Rows()[0]->internalName.View(), u"Deutsch");
        EXPECT_EQ(list.Rows()[1]->internalName.View(), u"English");
    }
    auto* first = static_cast<qzButton*>(list.Rows()[0]);
    auto* second = static_cast<qzButton*>(list.Rows()[1]);
    // The first row keeps the template's y of 40, the next stands 24 lower at 64, and x stays 10.
    EXPECT_EQ(first->y, 40.0f);
    EXPECT_EQ(second->y, 64.0f);
    EXPECT_EQ(second->x, 10.0f);
}

}  // namespace
