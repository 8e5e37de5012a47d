// The presentation actions that pass the trigger on (the text message, the cut-scene bars) and
// the game's end: records and version gate, who the targets hear from, the end-game menu on the
// HUD with its pause and no-pause flags, the main menu without a level, the disabled end, and a
// hosted game's end.
#include "mission_actions/end_game.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "mission_actions/text_message.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"

using namespace actions_test;

namespace {

// The HUD as the action sees it: the menus it is given, in order.
class ListingHUD final : public qzHUDDisplay {
public:
    int32_t AddMenu(qzMenu* menu) override {
        menus.push_back(menu);
        return static_cast<int32_t>(menus.size()) - 1;
    }
    void RemoveMenu(qzMenu* menu) override { std::erase(menus, menu); }
    int32_t MenuCount() const override { return static_cast<int32_t>(menus.size()); }

    std::vector<qzMenu*> menus;
};

class EndGameTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        previousAccess_ = g_Variables.Get(u"MenuAccess").Text();
        g_Variables.Set(u"MenuAccess", u"0", true);
    }
    void TearDown() override {
        ReleaseEndGameMenu();
        g_HUD = nullptr;
        g_Variables.Set(u"MenuAccess", previousAccess_, true);
        ActionTest::TearDown();
    }

    qzEndGame* End(uint8_t success, uint8_t silent) {
        auto* end = Add<qzEndGame>();
        end->success = success;
        end->silent = silent;
        end->menu = u"Menu\\Mission_End.qzMenu";
        auto* probe = Add<Probe>("after");
        end->Targets() = {probe->GetEntityId()};
        return end;
    }

    ListingHUD hud;

private:
    qzSharedString previousAccess_;
};

TEST_F(EndGameTest, TheRecordsKeepTheirFieldsAndVersion48LacksTheMenuName) {
    auto* end = End(1, 1);
    end->menu = u"M";
    qzEndGame* copy = RoundTrip(end);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->success, 1);
    EXPECT_EQ(copy->silent, 1);
    EXPECT_EQ(copy->menu.View(), u"M");
    Bytes old = DumpRoots(manager, {end->GetEntityId()}, false, 48);
    const auto name = old.begin() + static_cast<std::ptrdiff_t>(kOwnRecordStart + 2);
    old.erase(name, name + 5);  // its count and its one character
    Manager* fresh = nullptr;
    auto* read = ReadRoot<qzEndGame>(old, &game, fresh);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->success, 1);
    EXPECT_EQ(read->silent, 1);
    EXPECT_TRUE(read->menu.IsEmpty());
    EXPECT_EQ(read->Targets().size(), 1u);
    fresh->Release();

    auto* text = Add<qzCreateTextMessage>();
    text->iconName = u"Flag";
    text->key = 12;
    text->absolute = 0;
    qzCreateTextMessage* textCopy = RoundTrip(text);
    ASSERT_NE(textCopy, nullptr);
    EXPECT_EQ(textCopy->iconName.View(), u"Flag");
    EXPECT_EQ(textCopy->key, 12);
    EXPECT_EQ(textCopy->absolute, 0);
    EXPECT_EQ(qzCreateTextMessage().absolute, 1);

    auto* bars = Add<qzCutSceneBars>();
    Pulse(bars, 0);
    qzCutSceneBars* barsCopy = RoundTrip(bars);
    ASSERT_NE(barsCopy, nullptr);
    EXPECT_EQ(barsCopy->shown, 0);  // never saved
    // The bars' record is the trigger's part alone: the count of targets follows the rectangle.
    const Bytes bytes = DumpRoots(manager, {bars->GetEntityId()}, false);
    EXPECT_EQ(bytes.size(), kOwnRecordStart + 16 + 4);
}

TEST_F(EndGameTest, TheTextPassesTheSendersPulseOnAndTheBarsTheirOwn) {
    auto* text = Add<qzCreateTextMessage>();
    auto* bars = Add<qzCutSceneBars>();
    auto* probe = Add<Probe>("next");
    text->Targets() = {probe->GetEntityId()};
    bars->Targets() = {probe->GetEntityId()};
    Pulse(text, 41);
    Pulse(bars, 41);
    EXPECT_EQ(bars->shown, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "next pulse 41", "next pulse " + std::to_string(bars->GetEntityId())}));
    uint8_t unused = 0;
    SendMessageTo(bars, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(bars->shown, 0);
    // Disabled, neither does anything; on a host both mirror their pulse to the clients.
    text->Disable();
    bars->Disable();
    Pulse(text, 1);
    Pulse(bars, 1);
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_EQ(bars->shown, 0);
    text->Enable();
    bars->Enable();
    game.server = true;
    Pulse(text, 5);
    Pulse(bars, 6);
    ASSERT_EQ(game.sent.size(), 2u);
    EXPECT_EQ(game.sent[0].target, text->GetEntityId());
    EXPECT_EQ(game.sent[0].sender, 5);
    EXPECT_EQ(game.sent[1].target, bars->GetEntityId());
    EXPECT_EQ(game.sent[1].sender, 6);
}

TEST_F(EndGameTest, EvenDisabledTheEndShowsItsMenuOverTheLevelAndOpensTheMenus) {
    g_HUD = &hud;
    auto* end = End(1, 0);
    end->Disable();
    game.noPause = 1;
    Pulse(end, 17);
    ASSERT_EQ(hud.menus.size(), 1u);
    EXPECT_EQ(hud.menus[0], EndGameMenu());
    EXPECT_EQ(hud.menus[0]->name.View(), u"Menu\\Mission_End.qzMenu");
    EXPECT_EQ(hud.pauseRequest, 1);  // a success holds the game still...
    EXPECT_EQ(game.noPause, 0);      // ...since it is not silent
    EXPECT_EQ(g_Variables.Get(u"MenuAccess").Text().View(), u"1");
    EXPECT_EQ(Log(), (std::vector<std::string>{"after pulse 17"}));
    // A silent end shows its menu over a running game; the earlier menu makes way for it.
    auto* silent = End(0, 1);
    Pulse(silent, 2);
    ASSERT_EQ(hud.menus.size(), 1u);
    EXPECT_EQ(hud.menus[0], EndGameMenu());
    EXPECT_EQ(hud.pauseRequest, 0);
    EXPECT_EQ(game.noPause, 1);
    ReleaseEndGameMenu();
    EXPECT_TRUE(hud.menus.empty());
    EXPECT_EQ(EndGameMenu(), nullptr);
}

TEST_F(EndGameTest, WithoutALevelTheEndGoesToTheMainMenu) {
    ASSERT_EQ(g_RootMenu, nullptr);
    auto* end = End(1, 1);
    Pulse(end, 0);
    ASSERT_NE(g_RootMenu, nullptr);  // none existed: the end's menu becomes the main menu
    EXPECT_EQ(g_RootMenu->name.View(), u"Menu\\Mission_End.qzMenu");
    EXPECT_EQ(game.noPause, 1);
    EXPECT_EQ(EndGameMenu(), nullptr);
    delete g_RootMenu;
    EXPECT_EQ(g_RootMenu, nullptr);
}

TEST_F(EndGameTest, AHostedGamesEndSaysOnceThatItCannotDropTheClients) {
    g_HUD = &hud;
    game.server = true;
    auto* end = End(1, 0);
    LogCapture log;
    Pulse(end, 3);
    Pulse(end, 3);
    int said = 0;
    for (const std::u16string& line : log.Lines()) {
        said += line.find(u"no network game server") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_LE(said, 1);
    // The pulse is mirrored to the clients and the game still ends here.
    ASSERT_GE(game.sent.size(), 1u);
    EXPECT_EQ(game.sent[0].target, end->GetEntityId());
    EXPECT_EQ(hud.menus.size(), 1u);
    EXPECT_EQ(Log().size(), 2u);
}

}  // namespace
