// The video options as the menus and the window reach them: mode texts, the mode list built
// from the device's display modes, a mode applied only on confirmation, presets run from their
// files, the device list that lets nothing be chosen, and the window-resize hook.
#include "frontend/options/video_options.h"

#include "app/core_commands.h"
#include "app/window.h"
#include "frontend/menu_console_commands.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu/text_button.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Remembers every size the options ask for.
class ModeVideo : public StubVideo {
public:
    // Every request is checked for format code 1 here, so each test that reaches the device also
    // checks the code without asserting it itself.
    void SetVideoMode(qzWindow* window, qzSize size, int32_t formatCode) override {
        sizes.push_back(size);
        windows.push_back(window);
        EXPECT_EQ(formatCode, 1);
    }
    // The two vectors grow together: entry i of each belongs to the same request. Tests read the
    // count as the number of requests and the index as their order.
    std::vector<qzSize> sizes;
    std::vector<qzWindow*> windows;
};

// The function under test is a plain member that gets its messages directly, without going through
// the menu registry. The variables, the engine and the change tracker are shared by the whole
// program, so whatever a test changes in them has to be put back in TearDown.
class VideoOptionsTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        RegisterMenuElementKinds();  // the template rows are text buttons
        RegisterCoreCommands();      // VAR, which preset files run
        savedMode_ = g_Variables.Get(u"VideoMode").Text();
        savedPreset_ = g_Variables.Get(u"VideoPreset").Text();
        savedShadows_ = g_Variables.Get(u"ShadowQuality").Text();
        g_Engine.Attach(&video_, nullptr, nullptr);
        // With tracking on, a test can read tracker_.changed to see whether a choice counted as an
        // option change.
        tracker_.tracking = true;
        SetConfigChangeTracker(&tracker_);
    }
    // The watcher comes off first, since putting the old VideoMode back would otherwise reach it
    // and ask video_ for one more size. The tracker and the engine are then cleared because both
    // point at members of this fixture, which are destroyed after this method.
    void TearDown() override {
        g_Variables.RemoveListenerEverywhere(&mode_.watcher);
        g_Variables.Set(u"VideoMode", savedMode_, true);
        g_Variables.Set(u"VideoPreset", savedPreset_, true);
        g_Variables.Set(u"ShadowQuality", savedShadows_, true);
        SetConfigChangeTracker(nullptr);
        g_Engine.AttachWindow(nullptr);
        g_Engine.Attach(nullptr, nullptr, nullptr);
        MenuTest::TearDown();
    }
    // A list whose rows the mode function builds from a one-row template.
    std::unique_ptr<qzMultiList> ModeList(qzPropertyList parameters = qzPropertyList()) {
        // The template has to be on disk before the message is sent, as the parameter passes only
        // its file name.
        WriteMenu("ModeRow.qzMenu",
                  "<qzTextButton><Pos x=\"5\" y=\"7\"/><Size x=\"100\" y=\"20\"/></qzTextButton>");
        parameters.Set(u"Template", u"ModeRow.qzMenu");
        auto list = std::make_unique<qzMultiList>();
        list->internalName = u"VideoMode";
        qzMenuItemUpdateItemsMsg update;
        update.parameters = parameters;
        update.item = list.get();
        // The function fills the list's own row vector through this pointer, so the finished rows
        // are in the returned list.
        update.rows = &list->Rows();
        SendMessageTo(&mode_, qzMessages::qzMenuItemUpdateItems, &update, 0);
        return list;
    }
    // Copies the names into strings of their own, which lets a whole list be compared with one
    // expected vector, order included.
    std::vector<std::u16string> Names(qzMultiList& list) {
        std::vector<std::u16string> names;
        for (qzGameMenuItem* row : list.Rows()) {
            names.emplace_back(row->internalName.View());
        }
        return names;
    }
    // Sends only the change of selection and no click, so whatever happens afterwards is the
    // effect of selecting alone.
    void Choose(qzEntity* function, qzMultiList& list, qzGameMenuItem* row) {
        qzMenuItemSelectionChangedMsg change;
        change.item = &list;
        change.row = row;
        SendMessageTo(function, qzMessages::qzMenuItemSelectionChanged, &change, 0);
    }
    // The row is a throwaway that carries nothing but its name. The answer comes back in the
    // message itself, where anything but 0 counts as enabled.
    bool Enabled(qzEntity* function, const char16_t* rowName) {
        qzGameMenuItem row;
        row.internalName = rowName;
        qzMenuEnabledMsg query;
        query.item = &row;
        SendMessageTo(function, qzMessages::qzMenuEnabled, &query, 0);
        return query.enabled != 0;
    }

    ModeVideo video_;
    qzVideoMode mode_;
    qzConfigChanged tracker_;
    qzSharedString savedMode_, savedPreset_, savedShadows_;
};

// Each number ends at its first non-digit, so "640x480@16bit" still gives 16 bits. A part without
// digits is 0 and does not stop the rest: "x600@32" gives width 0, height 600 and 32 bits.
TEST_F(VideoOptionsTest, ModeTextsGiveTheirNumbersAsFarAsTheirDigitsGo) {
    struct Case {
        const char16_t* text;
        int32_t width, height, bits;
    };
    const Case cases[] = {
        {u"1024x768@32", 1024, 768, 32},  {u"1024x768", 1024, 768, 0},
        {u"640x480@16bit", 640, 480, 16}, {u"", 0, 0, 0},
        {u"x600@32", 0, 600, 32},         {u"wide", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const qzVideoModeNumbers mode = ParseVideoMode(c.text);
        // On failure the length of the text is printed, and it tells the cases apart: 11, 8, 13,
        // 0, 7 and 4 in the order of the table.
        EXPECT_EQ(mode.width, c.width) << std::u16string(c.text).size();
        EXPECT_EQ(mode.height, c.height);
        EXPECT_EQ(mode.bits, c.bits);
    }
}

TEST_F(VideoOptionsTest, TheModeListHoldsEachUsableModeOnceInAscendingOrder) {
    // Seven sizes reported twice make 14 device modes, of which five rows remain: the repeats go,
    // and so do 1024x576 and 512x384. Rows are ordered by width and then by height, so 800x480
    // comes before 800x600.
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (qzSize size :
             {qzSize{1280, 1024}, qzSize{640, 480}, qzSize{800, 480}, qzSize{800, 600},
              qzSize{1024, 576}, qzSize{1024, 768}, qzSize{512, 384}}) {
            video_.modes.push_back({size.width, size.height, 32});
        }
    }
    auto list = ModeList();
    EXPECT_EQ(Names(*list),
              (std::vector<std::u16string>{u"640x480@32", u"800x480@32", u"800x600@32",
                                           u"1024x768@32", u"1280x1024@32"}));
    // Row i keeps the template's x and moves down by i template heights, so the fifth row is at 7
    // + 4 * 20 = 87. The cast holds because the template's one element is a qzTextButton.
    for (size_t i = 0; i < list->Rows().size(); ++i) {
        auto* row = static_cast<qzTextButton*>(list->Rows()[i]);
        EXPECT_FLOAT_EQ(row->x, 5.0f);
        EXPECT_FLOAT_EQ(row->y, 7.0f + 20.0f * static_cast<float>(i));
        EXPECT_EQ(row->request.text.View(), list->Rows()[i]->internalName.View());
    }
    // Built once per list element.
    qzMenuItemUpdateItemsMsg again;
    again.item = list.get();
    again.rows = &list->Rows();
    // This second message names no template, and the row count must stay at five instead of
    // doubling.
    SendMessageTo(&mode_, qzMessages::qzMenuItemUpdateItems, &again, 0);
    EXPECT_EQ(list->Rows().size(), 5u);
}

TEST_F(VideoOptionsTest, AChosenModeIsAppliedAndStoredOnlyByTheClick) {
    video_.modes = {{1024, 768, 32}, {1280, 1024, 32}};
    g_Variables.Set(u"VideoMode", u"1024x768@32", true);
    // Attaching already causes one request, so every later count in this test starts from 1.
    g_Variables.AddListener(u"VideoMode", &mode_.watcher, qzSharedString());
    ASSERT_EQ(video_.sizes.size(), 1u);  // told the current value when attached
    auto list = ModeList();
    qzMenuItemInitSelectionMsg init;
    init.item = list.get();
    SendMessageTo(&mode_, qzMessages::qzMenuItemInitSelection, &init, 0);
    EXPECT_EQ(init.selection.View(), u"1024x768@32");

    // The choice is held by the function alone: the variable and the device keep the old mode,
    // while the next question about the initial selection is answered with the new one.
    Choose(&mode_, *list, list->Rows()[1]);
    EXPECT_EQ(g_Variables.Get(u"VideoMode").Text().View(), u"1024x768@32");
    EXPECT_EQ(video_.sizes.size(), 1u);
    SendMessageTo(&mode_, qzMessages::qzMenuItemInitSelection, &init, 0);
    EXPECT_EQ(init.selection.View(), u"1280x1024@32");

    qzMenuClickedMsg click(nullptr);
    SendMessageTo(&mode_, qzMessages::qzMenuClicked, &click, 0);
    EXPECT_EQ(g_Variables.Get(u"VideoMode").Text().View(), u"1280x1024@32");
    // Applied by the click, and again by the watcher as the stored text changed.
    ASSERT_EQ(video_.sizes.size(), 3u);
    // Entry 1 is the click's own request and entry 2 the watcher's. Both are for 1280x1024; one is
    // checked by its width and the other by its height.
    EXPECT_EQ(video_.sizes[1].width, 1280);
    EXPECT_EQ(video_.sizes[2].height, 1024);
    EXPECT_FALSE(tracker_.changed);  // a mode is no option to save

    // Set from the console: applied at once.
    g_Variables.Set(u"VideoMode", u"640x480@32");
    // Only one request is added this time, because no click takes part and the watcher acts alone.
    ASSERT_EQ(video_.sizes.size(), 4u);
    EXPECT_EQ(video_.sizes[3].width, 640);
}

TEST_F(VideoOptionsTest, ModeRowsAreEnabledOnlyInAFullScreenWindow) {
    auto windowed = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
    g_Engine.AttachWindow(windowed.get());
    EXPECT_FALSE(Enabled(&mode_, u"800x600@32"));
    qzGameMenuItem row;
    row.internalName = u"800x600@32";
    qzMenuColorMsg colour;
    colour.item = &row;
    // The colour follows the same rule as the enabled state: in a window the row is drawn at half
    // brightness.
    SendMessageTo(&mode_, qzMessages::qzMenuColor, &colour, 0);
    EXPECT_EQ(colour.colour.r, 0.5f);
    auto fullScreen = qzWindow::CreateHeadless({0, 0, 800, 600}, true);
    g_Engine.AttachWindow(fullScreen.get());
    EXPECT_TRUE(Enabled(&mode_, u"800x600@32"));
    // Both windows are locals that are destroyed when this body ends, before TearDown runs, so the
    // engine must let go of them here.
    g_Engine.AttachWindow(nullptr);
}

TEST_F(VideoOptionsTest, ConfiguredAndWindowedSizesReachTheDevice) {
    // An empty or malformed mode never reaches the device.
    LogCapture log;
    ApplyVideoModeText(u"");
    // This text has both separators but no digits, so width and height come out as 0 and the mode
    // is refused with a log line.
    ApplyVideoModeText(u"x@");
    EXPECT_TRUE(video_.sizes.empty());
    EXPECT_EQ(log.Count(u"^1\"x@\" is no video mode (width x height @ bits): kept"), 1u);

    // No watcher listens to VideoMode in this test, so the single request comes from the call
    // itself, which also stores the text with 32 bits.
    SetWindowedVideoSize(1000, 700);
    EXPECT_EQ(g_Variables.Get(u"VideoMode").Text().View(), u"1000x700@32");
    ASSERT_EQ(video_.sizes.size(), 1u);
    EXPECT_EQ(video_.sizes[0].width, 1000);
    EXPECT_EQ(video_.sizes[0].height, 700);
    ApplyConfiguredVideoMode();
    EXPECT_EQ(video_.sizes.back().width, 1000);
    // Unset (empty, as a watcher's attach leaves it): 800 x 600.
    g_Variables.Set(u"VideoMode", u"", true);
    // Here an empty variable falls back to a default size, whereas the same empty text given to
    // ApplyVideoModeText above asked for nothing.
    ApplyConfiguredVideoMode();
    EXPECT_EQ(video_.sizes.back().width, 800);
    EXPECT_EQ(video_.sizes.back().height, 600);
}

TEST_F(VideoOptionsTest, APresetRunsItsFileBeforeThePresetIsChosen) {
    qzVideoPreset preset;
    // The file sets VideoPreset to "Seen" to make the order visible. The choice has to write "2"
    // after the file has run; if it wrote first, "Seen" would be left in the variable.
    WriteHostFile(folder_ / "Misc" / "VideoPreset2.cfg",
                  "VAR ShadowQuality 2\nVAR VideoPreset Seen\n");
    auto list = std::make_unique<qzMultiList>();
    list->internalName = u"VideoPreset";
    // A row's name is the preset's number and picks the file: row "2" runs Misc\VideoPreset2.cfg.
    // Row "-1" is there to be disabled.
    for (const char16_t* name : {u"-1", u"1", u"2"}) {
        auto* row = new qzGameMenuItem();
        row->internalName = name;
        list->Rows().push_back(row);
    }
    EXPECT_FALSE(Enabled(&preset, u"-1"));
    EXPECT_TRUE(Enabled(&preset, u"2"));
    g_Variables.Set(u"VideoPreset", u"0", true);
    Choose(&preset, *list, list->Rows()[2]);
    EXPECT_EQ(g_Variables.Get(u"ShadowQuality").Text().View(), u"2");
    EXPECT_EQ(g_Variables.Get(u"VideoPreset").Text().View(), u"2");
    EXPECT_TRUE(tracker_.changed);

    // A preset without its file changes nothing and says so.
    tracker_.changed = false;
    LogCapture log;
    // Row "1" has no file on disk, so the variable must keep the "2" of the earlier choice.
    Choose(&preset, *list, list->Rows()[1]);
    EXPECT_EQ(g_Variables.Get(u"VideoPreset").Text().View(), u"2");
    EXPECT_FALSE(tracker_.changed);
    EXPECT_EQ(log.Count(u"^1The video preset Misc\\VideoPreset1.cfg is missing: nothing was "
                        u"changed"),
              1u);
}

TEST_F(VideoOptionsTest, TheDeviceListLetsNothingBeChosen) {
    qzVideoDevice device;
    auto list = std::make_unique<qzMultiList>();
    list->internalName = u"VideoDevice";
    auto* row = new qzGameMenuItem();
    row->internalName = u"1";
    list->Rows().push_back(row);
    g_Variables.Set(u"VideoDevice", u"0", true);
    // Even the row that matches the current value is disabled, and the selection sent below for
    // row "1" must leave the variable at "0".
    EXPECT_FALSE(Enabled(&device, u"0"));
    Choose(&device, *list, row);
    EXPECT_EQ(g_Variables.Get(u"VideoDevice").Text().View(), u"0");
    qzMenuItemUpdateItemsMsg update;
    update.item = list.get();
    update.rows = &list->Rows();
    // The update must neither add rows nor remove the one already there.
    SendMessageTo(&device, qzMessages::qzMenuItemUpdateItems, &update, 0);
    EXPECT_EQ(list->Rows().size(), 1u);
}

TEST_F(VideoOptionsTest, AResizedWindowSetsTheWindowedModeAtLeastSixteenPixelsWide) {
    qzWindowResizeHook hook;
    ASSERT_EQ(hook.messageIds, std::vector<uint32_t>{5u});
    // The rectangle is left, top, right, bottom, so the window is 110 - 100 = 10 wide and 350 - 50
    // = 300 high. The log shows the real 10, while the mode gets the minimum width of 16.
    auto windowed = qzWindow::CreateHeadless({100, 50, 110, 350}, false);
    LogCapture log;
    // Message 5 is WM_SIZE. Both of its parameters are 0 here, so the size has to come from the
    // window and not from the message.
    EXPECT_EQ(hook.Handle(windowed.get(), 5, 0, 0), 0);
    EXPECT_EQ(log.Count(u"Received WM_SIZE"), 1u);
    EXPECT_EQ(log.Count(u"WindowSize = 10, 300"), 1u);
    EXPECT_EQ(g_Variables.Get(u"VideoMode").Text().View(), u"16x300@32");
    ASSERT_FALSE(video_.sizes.empty());
    EXPECT_EQ(video_.sizes.back().width, 16);

    // Full screen: both lines, nothing changed.
    auto fullScreen = qzWindow::CreateHeadless({0, 0, 640, 480}, true);
    const size_t applied = video_.sizes.size();
    hook.Handle(fullScreen.get(), 5, 0, 0);
    EXPECT_EQ(log.Count(u"WindowSize = 640, 480"), 1u);
    EXPECT_EQ(video_.sizes.size(), applied);
    EXPECT_EQ(g_Variables.Get(u"VideoMode").Text().View(), u"16x300@32");
}

}  // namespace
