// The HUD: its menu list through the frame phases, HUDEnabled, the reset, PRINTHUDSTACK,
// HUDREFRESH and CREATEHUD; a HUD file that names an element or a function nobody knows; and the
// rear-view mirror's targets across a device reset.
#include "race/hud/hud.h"

#include "race/hud/functions/player_mirror.h"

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
#include "video/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// Render targets that only exist: the live ones are counted, so a test sees whether a picture
// was handed out from a target the device had already deleted.
class FakeTarget final : public qzTexture {
public:
    FakeTarget() { Live().push_back(this); }
    ~FakeTarget() override { std::erase(Live(), this); }
    uint32_t GetKind() const override { return kTextureKind2D; }
    uint32_t GetFormat() const override { return 0; }
    static std::vector<const qzTexture*>& Live() {
        static std::vector<const qzTexture*> live;
        return live;
    }
};

// A device that makes targets and can be lost and reset.
class TargetVideo : public ListeningVideo<StubVideo> {
public:
    qzTexture* CreateTexture(const qzTextureDesc&, uint32_t) override { return new FakeTarget; }
    qzTexture* CreateDepthStencil(qzSize, uint32_t, bool, qzTexture*, uint32_t, uint32_t) override {
        return new FakeTarget;
    }
};

qzMenuImageMsg MirrorImage(qzPlayerMirror& mirror, const char16_t* x, const char16_t* y) {
    qzMenuImageMsg image;
    image.parameters.Set(u"x", x);
    image.parameters.Set(u"y", y);
    SendMessageTo(&mirror, qzMessages::qzMenuImage, &image);
    return image;
}

TEST(HUDMirror, TargetsAreMadeAgainAfterADeviceResetAndNeverHandedOutDead) {
    TargetVideo video;
    g_Engine.Attach(&video, nullptr, nullptr);
    {
        qzPlayerMirror mirror;
        const qzMenuImageMsg first = MirrorImage(mirror, u"128", u"64");
        ASSERT_NE(first.texture, nullptr);
        // 128 by 64, turned left to right as a mirror shows it.
        EXPECT_EQ(std::vector<float>(first.rect, first.rect + 4),
                  (std::vector<float>{128.0f, 0.0f, 0.0f, 64.0f}));
        EXPECT_EQ(MirrorImage(mirror, u"128", u"64").texture, first.texture);
        EXPECT_EQ(mirror.TargetsMade(), 1);

        video.LoseAndReset();
        const qzMenuImageMsg after = MirrorImage(mirror, u"128", u"64");
        EXPECT_EQ(mirror.TargetsMade(), 2);
        ASSERT_NE(after.texture, nullptr);
        const std::vector<const qzTexture*>& live = FakeTarget::Live();
        EXPECT_NE(std::find(live.begin(), live.end(), after.texture), live.end());
        EXPECT_EQ(mirror.PicturesRendered(), 0);  // no level: the target without a picture
    }
    EXPECT_TRUE(FakeTarget::Live().empty());
    EXPECT_TRUE(video.listeners.empty());
    g_Engine.Attach(nullptr, nullptr, nullptr);
}

TEST(HUDMirror, ItsOpacityIsPlayerMirrorAndHiddenWithoutIt) {
    qzPlayerMirror mirror;
    qzMenuColorMsg colour;
    g_Variables.Set(u"PlayerMirror", u"0.75", true);
    SendMessageTo(&mirror, qzMessages::qzMenuColor, &colour);
    EXPECT_FLOAT_EQ(colour.colour.a, 0.75f);
    g_Variables.Set(u"PlayerMirror", u"0", true);
    colour.colour.a = 1.0f;
    SendMessageTo(&mirror, qzMessages::qzMenuColor, &colour);
    EXPECT_FLOAT_EQ(colour.colour.a, 0.0f);
}

}  // namespace
