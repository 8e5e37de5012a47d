// The HUD: its menu list through the frame phases, HUDEnabled, the reset, PRINTHUDSTACK,
// HUDREFRESH and CREATEHUD; and a HUD file that names an element or a function nobody knows.
#include "race/hud/hud.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "menu/live_menu.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "scene/render_messages.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_fixture.h"
#include "tests/race/race_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A dialog with one text line.
std::vector<uint8_t> MenuFile(const std::string& body) {
    const std::string text = "<qzDialog><Size x=\"800\" y=\"600\"/>" + body + "</qzDialog>";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> TextMenu(const std::string& key, const std::string& extra = "") {
    return MenuFile("<qzTextButton><Pos x=\"10\" y=\"10\"/><Text Key=\"" + key + "\"" + extra +
                    "/></qzTextButton>");
}

qzTextButton* FirstText(const qzMenu& menu) {
    auto* dialog = dynamic_cast<qzPanel*>(menu.root);
    if (dialog == nullptr) {
        return nullptr;
    }
    for (qzGameMenuItem* child : dialog->children) {
        if (auto* text = dynamic_cast<qzTextButton*>(child)) {
            return text;
        }
    }
    return nullptr;
}

class HUDTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        RegisterMenuElementKinds();
        g_Engine.Attach(&video_, nullptr, nullptr);  // live menus load only with a device
        static bool registered = false;
        if (!registered) {
            RegisterHUDCommands(g_Engine);
            registered = true;
        }
        g_Variables.Set(u"HUDEnabled", u"", true);  // set to nothing counts as absent
        WriteFile("Menu\\HudA.qzMenu", TextMenu("A"));
        WriteFile("Menu\\HudB.qzMenu", TextMenu("B"));
        hud_ = std::make_unique<qzHUD>();
    }
    void TearDown() override {
        hud_.reset();
        g_Variables.Set(u"HUDEnabled", u"", true);
        ClearMenuCache();
        g_Engine.Attach(nullptr, nullptr, nullptr);
        RaceTest::TearDown();
    }
    static std::unique_ptr<qzMenu> Menu(const char16_t* name) {
        return std::make_unique<qzMenu>(name, false, qzPropertyList(), false);
    }
    void FinalUpdate() {
        float dt = 0.02f;
        SendMessageTo(hud_.get(), qzMessages::qzFinalUpdate, &dt);
    }

    StubVideo video_;
    std::unique_ptr<qzHUD> hud_;
};

TEST_F(HUDTest, ListsEachMenuOnceAndNamesItselfWhileItLives) {
    EXPECT_EQ(g_HUD, hud_.get());
    auto a = Menu(u"HudA.qzMenu");
    auto b = Menu(u"HudB.qzMenu");
    a->active = 0;
    EXPECT_EQ(hud_->AddMenu(a.get()), 0);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(hud_->AddMenu(b.get()), 1);
    EXPECT_EQ(hud_->AddMenu(a.get()), 0);  // listed once, not shown again
    ASSERT_EQ(hud_->Menus().size(), 2u);

    auto stranger = Menu(u"HudA.qzMenu");
    hud_->RemoveMenu(stranger.get());  // not listed: harmless
    hud_->RemoveMenu(a.get());
    EXPECT_EQ(hud_->Menus(), std::vector<qzMenu*>{b.get()});

    hud_.reset();
    EXPECT_EQ(g_HUD, nullptr);
}

TEST_F(HUDTest, UpdatesItsMenusOnlyWhileEnabledAndForgetsThemAtAReset) {
    auto a = Menu(u"HudA.qzMenu");
    hud_->AddMenu(a.get());
    ASSERT_NE(a->root, nullptr);

    FinalUpdate();  // HUDEnabled absent counts as on
    EXPECT_EQ(a->frameNumber, 1);
    g_Variables.Set(u"HUDEnabled", u"0");
    FinalUpdate();
    EXPECT_EQ(a->frameNumber, 1);
    g_Variables.Set(u"HUDEnabled", u"1");
    FinalUpdate();
    EXPECT_EQ(a->frameNumber, 2);

    int32_t unused = 0;
    SendMessageTo(hud_.get(), qzMessages::qzGameReset, &unused);
    EXPECT_TRUE(hud_->Menus().empty());
    EXPECT_NE(a->root, nullptr);  // still its owner's
    FinalUpdate();
    EXPECT_EQ(a->frameNumber, 2);
}

TEST_F(HUDTest, PrintHUDStackListsEveryMenuAndItsDialogs) {
    LogCapture log;
    RunCommand(&g_Engine, u"PRINTHUDSTACK", u"");
    EXPECT_TRUE(log.Lines().empty());  // an empty list prints nothing

    auto a = Menu(u"HudA.qzMenu");
    auto b = Menu(u"HudB.qzMenu");
    hud_->AddMenu(a.get());
    hud_->AddMenu(b.get());
    log.Clear();
    RunCommand(&g_Engine, u"PRINTHUDSTACK", u"");
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0], u"HUD 0 = HudA.qzMenu");
    EXPECT_EQ(log.Lines()[1], u"Menu\\HudA.qzMenu");
    EXPECT_EQ(log.Lines()[2], u"HUD 1 = HudB.qzMenu");
    EXPECT_EQ(log.Lines()[3], u"Menu\\HudB.qzMenu");
}

TEST_F(HUDTest, HUDRefreshShowsTheEditedFileAndLeavesTheOwnersMenuAlone) {
    auto a = Menu(u"HudA.qzMenu");
    hud_->AddMenu(a.get());
    WriteFile("Menu\\HudA.qzMenu", TextMenu("A2"));

    RunCommand(&g_Engine, u"HUDREFRESH", u"");
    ASSERT_EQ(hud_->Menus().size(), 1u);
    qzMenu* fresh = hud_->Menus()[0];
    ASSERT_NE(fresh, a.get());
    EXPECT_EQ(fresh->active, 1);
    ASSERT_NE(FirstText(*fresh), nullptr);
    EXPECT_EQ(std::u16string(FirstText(*fresh)->request.textKey.View()), u"A2");
    ASSERT_NE(FirstText(*a), nullptr);
    EXPECT_EQ(std::u16string(FirstText(*a)->request.textKey.View()), u"A");

    // The owner goes on speaking of its own menu: adding it again finds the fresh copy listed,
    // removing it takes the copy off (and the HUD deletes the copy).
    EXPECT_EQ(hud_->AddMenu(a.get()), 0);
    hud_->RemoveMenu(a.get());
    EXPECT_TRUE(hud_->Menus().empty());

    hud_.reset();
    RunCommand(&g_Engine, u"HUDREFRESH", u"");  // without a HUD: only the caches
}

TEST_F(HUDTest, CreateHUDSaysItIsNoLongerSupportedWhileAHUDRuns) {
    LogCapture log;
    RunCommand(&g_Engine, u"CREATEHUD", u"");
    EXPECT_EQ(log.Count(u"CreateHUD is no longer supported"), 1u);
    hud_.reset();
    log.Clear();
    RunCommand(&g_Engine, u"CREATEHUD", u"");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HUDTest, AnUnknownElementOrFunctionLeavesTheRestOfTheHUDWorking) {
    WriteFile("Menu\\HudBad.qzMenu",
              MenuFile("<qzSpeedometer><Pos x=\"700\" y=\"500\"/></qzSpeedometer>"
                       "<qzTextButton><Pos x=\"10\" y=\"20\"/><Text Key=\"Lap\" "
                       "Func=\"qzNoSuchFunction\"/></qzTextButton>"));
    // The loader passes through an element it does not know, as it does for wrappers.
    auto menu = Menu(u"HudBad.qzMenu");
    hud_->AddMenu(menu.get());
    FinalUpdate();
    qzTextButton* text = FirstText(*menu);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->x, 10.0f);
    EXPECT_EQ(text->y, 20.0f);
    text->UpdateText();  // no function answers: the element keeps its own text
    EXPECT_EQ(std::u16string(text->request.text.View()), u"Lap");
    EXPECT_EQ(menu->frameNumber, 1);
}

}  // namespace
