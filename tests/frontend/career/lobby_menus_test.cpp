// The lobby's menu functions against real multiplayer sessions on 127.0.0.1: the process's
// session (the one the functions use) hosts or joins, a second session in the test plays the
// other side. Ports are the system's choice.
#include "frontend/career/lobby_menus.h"

#include "foundation/property_list.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "net/session/racing_tvl.h"
#include "net/session/session_career.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "tests/local_http_server.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "video/font.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives the sessions fixed answers about the player and the race. The setters drop what they are
// given, and StartRace only notes the mode, so no race is really started.
class FakeCareer : public qzSessionCareer {
public:
    qzSharedString CurrentRaceName() override { return u"Harbour"; }
    void SetCurrentRaceName(const qzSharedString&) override {}
    int32_t RaceOption() override { return 0; }
    void SetRaceOption(int32_t) override {}
    qzSharedString PlayerName() override { return player; }
    float MultiplayerCarValue() override { return 0.0f; }
    void SetMultiplayerCarValue(float) override {}
    qzSharedString SelectedCarName() override { return u"Vette"; }
    void SelectCarByName(const qzSharedString&) override {}
    qzCarSetup& CurrentCarSetup() override { return setup; }
    void ShowSelectedCar() override {}
    qzSharedString TrackName(const qzSharedString& race) override {
        // Built from the race name, so a row showing "Track of Harbour" proves that the name was
        // passed through here.
        return qzSharedString(u"Track of ").Concat(race);
    }
    void StartRace(int32_t mode) override { started.push_back(mode); }

    qzSharedString player = u"Alex";
    qzCarSetup setup{0};
    std::vector<int32_t> started;
};

// Every character 10 pixels wide.
class FixedFont final : public qzFont {
public:
    FixedFont() : qzFont(10) {}
    // Gives every character asked for the same advance, so a text's width is its length times 10:
    // "Alex" is 40 pixels wide.
    void CreateGlyphs(const qzCharArray& characters) override {
        for (uint32_t i = 0; i < characters.count; ++i) {
            qzGlyph glyph;
            glyph.advance = 10.0f;
            InsertGlyph(characters[i], glyph);
        }
    }
};

std::u16string Text(qzGameMenuItem* element) {
    return std::u16string(static_cast<qzTextButton*>(element)->request.text.View());
}

// For failure messages only. Each UTF-16 unit is cut to one char, which is right for the ASCII
// texts used here.
std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// The row must be a panel made from Row.qzMenu, so index runs from 0 to 2.
std::u16string ChildText(qzGameMenuItem* row, size_t index) {
    return Text(static_cast<qzPanel*>(row)->children[index]);
}

// Sets up the process's session on the loopback address with a fake career, a local lobby server
// and small menu files. The lobby functions find the session and the selected ids through globals,
// so these are reset before each test.
class LobbyMenus : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The loader can only build elements whose kinds are registered, so this comes before any
        // template is loaded.
        RegisterMenuElementKinds();
        // A row is 30 high and has three text buttons for the functions to fill in; the second row
        // is therefore expected at y = 30.
        WriteHostFile(folder_ / "Menu" / "Row.qzMenu",
                      "<qzPanel><Size x=\"300\" y=\"30\"/><qzTextButton/><qzTextButton/>"
                      "<qzTextButton/></qzPanel>");
        WriteHostFile(folder_ / "Menu" / "Line.qzMenu", "<qzTextButton/>");
        // Where a click leads: "Link" names the first menu and "Failed" the second, and pushing
        // either makes the stack grow by one.
        WriteHostFile(folder_ / "Menu" / "Game.qzMenu", "<qzDialog/>");
        WriteHostFile(folder_ / "Menu" / "Failed.qzMenu", "<qzDialog/>");
        // Points the lobby at the server inside this test, which answers the update question with
        // "not required", so no request leaves the machine.
        g_Variables.Set(u"MPLobbyHost", qzSharedString::FromNarrow(lobby_.BaseUrl().c_str()));
        lobby_.Answer("/tvl/VLD_AutoUpdate.php", "<OnAutoUpdate RequireUpdate=\"0\"/>");
        // The career is set before the session is made and taken away only after it is destroyed,
        // so the session never runs without one.
        SetSessionCareer(&career_);
        session_ = CreateRacingSession();
        // Port 0 lets the system pick a free port; the real one has to be asked for once the
        // socket is open.
        session_->ownEntry.port = 0;
        session_->ownEntry.address = u"127.0.0.1";
        g_SelectedServerId = -1;
        g_SelectedPlayerId = 0;
        g_ConnectAddress = u"";
    }
    void TearDown() override {
        // The functions put new elements into these vectors, and the test owns them, so they are
        // deleted here.
        for (auto* rows : {&serverRows_, &playerRows_, &chatRows_, &settingRows_}) {
            for (qzGameMenuItem* row : *rows) {
                delete row;
            }
        }
        // The stack only points at cached menus, so it is emptied before the cache and the
        // remaining menu roots are deleted.
        ClearStack();
        ClearMenuCache();
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
        DestroyRacingSession();
        SetSessionCareer(nullptr);
        // The variables are process-wide and would otherwise carry a limit or a fixed car into the
        // next test.
        for (const char16_t* name :
             {u"MPLobbyHost", u"FixedCar", u"FixedTuning", u"MPMaxPlayers", u"MPLapCount"}) {
            g_Variables.Set(name, u"");
        }
        TempFolderTest::TearDown();
    }

    // Drives all the given sessions from this one thread until the condition holds, checking it
    // after each round. The limit is 500 rounds of at least 5 ms, so about 2.5 seconds of real
    // time, in which each session is told that 5 seconds passed. False means the condition never
    // came true.
    bool PumpUntil(const std::vector<qzRacingTVL*>& sessions, const std::function<bool()>& done) {
        for (int i = 0; i < 500; ++i) {
            for (qzRacingTVL* s : sessions) {
                s->Update(0.01f);
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A click with the lobby's usual parameters, on the test's dialog stack.
    qzMenuMessage Click(std::initializer_list<std::pair<const char16_t*, const char16_t*>> more) {
        // The extra parameters are set last, so a test can replace a default, as with its own
        // "Link".
        qzMenuMessage click(&stack_);
        click.parameters.Set(u"Link", u"Game.qzMenu");
        click.parameters.Set(u"Failed", u"Failed.qzMenu");
        for (const auto& [name, value] : more) {
            click.parameters.Set(name, value);
        }
        return click;
    }
    size_t StackSize() const { return stack_.size(); }
    // The pushed menus are the loader's cached roots: the stack only points at them.
    void ClearStack() { stack_.clear(); }

    // Asks a function for its list rows as a list element would. The rows vector is passed in
    // again on a second call, so the function sees the rows it made before.
    template <typename Function>
    void Items(Function& function, std::vector<qzGameMenuItem*>& rows,
               const char16_t* templateName) {
        qzMenuItemUpdateItemsMsg items;
        items.rows = &rows;
        items.parameters.Set(u"Template", templateName);
        function.OnItems(&items);
    }

    LocalHttpServer lobby_;
    FakeCareer career_;
    // Not owned through this pointer: CreateRacingSession makes it and DestroyRacingSession ends
    // it.
    qzRacingTVL* session_ = nullptr;
    qzDialogStack stack_;
    std::vector<qzGameMenuItem*> serverRows_;
    std::vector<qzGameMenuItem*> playerRows_;
    std::vector<qzGameMenuItem*> chatRows_;
    std::vector<qzGameMenuItem*> settingRows_;
};

TEST_F(LobbyMenus, APlayerFindsAGameOnTheLanJoinsItChatsAndConnectsByAddress) {
    LogCapture log;
    qzRacingTVL host;
    // The search listens on a port the system picks. The host is told that port below, so a game
    // on the real network port can't get into the list.
    session_->lanPort = 0;
    qzMPFindServers find;
    qzMenuMessage local = Click({{u"Local", u"1"}});
    find.OnClicked(&local);
    ASSERT_TRUE(session_->socketClient && session_->socketClient->InDiscovery());
    host.ownEntry.port = 0;
    host.ownEntry.address = u"127.0.0.1";
    // The port the discovery socket really got; the host announces to it, so the search must have
    // started first.
    host.lanPort = session_->socketClient->DiscoveryPort();
    ASSERT_TRUE(host.Host(false));
    host.socketServer->SetBroadcastAddress(0x7F000001u);
    // "^1" is a colour code in drawn text, so this name shows whether the list escapes what a
    // player typed.
    host.gameRecord.hostName = u"Alex's ^1game";
    // An announcement made once the host's own player is in.
    ASSERT_TRUE(PumpUntil({&host, session_}, [&] {
        return !session_->serverList.empty() && session_->serverList[0].curPlayers == 1;
    }));

    // The list: one row per game, named after its id; the track only in qzMPTrack's rows.
    qzMPServers servers;
    qzMPTrack tracks;
    Items(servers, serverRows_, u"Row.qzMenu");
    ASSERT_EQ(serverRows_.size(), 1u);
    const int32_t id = session_->serverList[0].serverId;
    // The row's name is the game's id as text; the selection below turns it back into the number.
    EXPECT_EQ(serverRows_[0]->internalName.ToInt(0), id);
    EXPECT_EQ(ChildText(serverRows_[0], 0), u"Alex's ^^1game");  // drawn as typed, not coloured
    EXPECT_EQ(ChildText(serverRows_[0], 1), u"");
    EXPECT_EQ(ChildText(serverRows_[0], 2), u"1/4");
    // Kept apart from the fixture's vectors, so these rows have to be deleted here.
    std::vector<qzGameMenuItem*> trackRows;
    Items(tracks, trackRows, u"Row.qzMenu");
    ASSERT_EQ(trackRows.size(), 1u);
    EXPECT_EQ(ChildText(trackRows[0], 1), u"Track of Harbour");
    for (qzGameMenuItem* row : trackRows) {
        delete row;
    }

    // Nothing selected: the join button is disabled and greyed, and a click fails.
    qzMPJoinServer join;
    qzMenuEnabledMsg enabled;
    join.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);
    qzMenuColorMsg grey;
    grey.parameters.Set(u"DisabledColor", u"0.5,0.5,0.5");
    join.OnColor(&grey);
    EXPECT_FLOAT_EQ(grey.colour.r, 0.5f);
    qzMenuMessage joinClick = Click({});
    join.OnClicked(&joinClick);
    // A click that fails also pushes a menu, the "Failed" one, so the size is 1 here just as after
    // a join that works.
    ASSERT_EQ(StackSize(), 1u);
    ClearStack();

    qzMenuItemSelectionChangedMsg choose;
    choose.row = serverRows_[0];
    // Choosing a row only stores its id in g_SelectedServerId; the join button and the row colours
    // read it from there.
    servers.OnSelectionChanged(&choose);
    EXPECT_EQ(g_SelectedServerId, id);
    qzMenuColorMsg lit;
    // The row's name matches the selected id, so it takes "SelectedColor", whose green part is
    // 0.8.
    lit.item = serverRows_[0];
    lit.parameters.Set(u"SelectedColor", u"1,0.8,0.25");
    servers.OnColor(&lit);
    EXPECT_FLOAT_EQ(lit.colour.g, 0.8f);
    join.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 1);
    join.OnClicked(&joinClick);
    EXPECT_EQ(StackSize(), 1u);  // the game screen
    ClearStack();
    // Waits for the record as the joining side sees it: the host's own player and this one.
    ASSERT_TRUE(
        PumpUntil({&host, session_}, [&] { return session_->gameRecord.playerCount == 2; }));

    // The host's settings show on the joined player: its name read-only, its limits selected.
    host.gameRecord.maxPlayers = 6;
    host.gameRecord.lapCount = 3;
    host.gameRecord.hostName = u"Harbour night";
    // The fields above were changed directly in the record, so the host has to be told to send it
    // out.
    host.ScheduleGameUpdate();
    // The limit, the laps and the name travel in the same record, so once the limit has arrived
    // the checks below can read the other two.
    ASSERT_TRUE(PumpUntil({&host, session_}, [&] { return session_->gameRecord.maxPlayers == 6; }));
    qzMPHostName hostName;
    qzMenuTextMsg nameText;
    hostName.FillText(&nameText);
    EXPECT_EQ(nameText.text.View(), u"Harbour night");
    qzMPMaxPlayers maxPlayers;
    qzMPLapCount laps;
    qzMenuItemInitSelectionMsg initial;
    maxPlayers.OnInitSelection(&initial);
    EXPECT_EQ(initial.selection.View(), u"6");
    laps.OnInitSelection(&initial);
    EXPECT_EQ(initial.selection.View(), u"3");

    // The players, by id; the kick button is not this player's.
    qzMPPlayers players;
    Items(players, playerRows_, u"Row.qzMenu");
    ASSERT_EQ(playerRows_.size(), 2u);
    // The host comes first and the player who joined second, and each row is named after the
    // player's id.
    EXPECT_EQ(playerRows_[0]->internalName.ToInt(0), host.gameRecord.players[0].playerId);
    EXPECT_EQ(playerRows_[1]->internalName.ToInt(0), session_->connectionId);
    EXPECT_EQ(ChildText(playerRows_[1], 0), u"Alex");
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(playerRows_[1])->y, 30.0f);
    qzMPKick kick;
    // Even with a valid player selected the button stays off, because this session does not host.
    g_SelectedPlayerId = session_->connectionId;
    kick.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);
    qzMPServer server;
    qzMenuColorMsg role;
    // "Not" turns the test round: this session is not the server, which would give the red
    // "DisabledColor", so with "Not" it gets the green "EnabledColor".
    role.parameters.Set(u"Not", u"1");
    role.parameters.Set(u"EnabledColor", u"0,1,0");
    role.parameters.Set(u"DisabledColor", u"1,0,0");
    server.OnColor(&role);
    EXPECT_FLOAT_EQ(role.colour.g, 1.0f);
    EXPECT_FLOAT_EQ(role.colour.r, 0.0f);

    // Chat: blanks send nothing; a line goes to the host and comes back with the name.
    qzMPChatField chat;
    qzTextChangedMsg blank;
    blank.text = u"   ";
    // The typed text is both in the message and in the field's own buffer; the buffer has to be
    // emptied even when nothing is sent.
    chat.editBuffer.text = u"   ";
    chat.OnTextChanged(&blank);
    EXPECT_TRUE(chat.editBuffer.text.IsEmpty());
    EXPECT_EQ(log.Count(u"Sending chat"), 0u);
    qzTextChangedMsg line;
    // The blanks at both ends are cut off and the line break becomes a space: "hello there".
    line.text = u"  hello\nthere  ";
    chat.OnTextChanged(&line);
    EXPECT_EQ(log.Count(u"Sending chat"), 1u);
    // The line appears on the sender's side only after the host has sent it back, so it has to be
    // waited for.
    ASSERT_TRUE(PumpUntil({&host, session_}, [&] { return session_->chatLines.size() == 1; }));
    qzMPChatWindow window;
    Items(window, chatRows_, u"Line.qzMenu");
    ASSERT_EQ(chatRows_.size(), 1u);
    EXPECT_EQ(Text(chatRows_[0]), u"Alex: hello there");  // shown as one line of text

    // Ending the game, then joining the same game by its typed address.
    qzMPDestroyServer leave;
    qzMenuMessage leaveClick = Click({});
    leave.OnClicked(&leaveClick);
    EXPECT_FALSE(session_->HasClient());
    // Leaving a game pushes no menu: the stack was empty before the click and still is.
    EXPECT_EQ(StackSize(), 0u);
    qzMPConnectField field;
    qzTextChangedMsg typed;
    // The host asked for port 0, so the typed address has to use the port it really listens on.
    typed.text = FormatString(u"127.0.0.1:%d", static_cast<int>(host.socketServer->ListenPort()));
    // The field only stores the address; connecting happens on the click of qzMPConnect.
    field.OnTextChanged(&typed);
    qzMPConnect connect;
    qzMenuMessage connectClick = Click({});
    connect.OnClicked(&connectClick);
    EXPECT_EQ(StackSize(), 1u);
    ASSERT_TRUE(PumpUntil({&host, session_}, [&] { return host.gameRecord.playerCount == 2; }));
    session_->Leave();
    host.Leave();
}

TEST_F(LobbyMenus, TheHostSetsItsGameMirrorsMenusAndKicksAPlayer) {
    LogCapture log;
    // The game is announced to a listener of the test's, not to the network.
    qzSocketClient listener;
    listener.OpenUdp(0);
    session_->lanPort = listener.DiscoveryPort();
    qzMPCreateServer create;
    qzMenuMessage hostClick = Click({{u"Live", u"0"}});
    create.OnClicked(&hostClick);
    ASSERT_TRUE(session_->IsHosting());
    // The address belongs to the socket server, which exists only once the click has started
    // hosting.
    session_->socketServer->SetBroadcastAddress(0x7F000001u);
    EXPECT_EQ(StackSize(), 1u);
    ClearStack();
    qzRacingTVL guest;
    // The guest connects straight to the port and needs no announcement.
    ASSERT_TRUE(guest.Connect(u"127.0.0.1", session_->socketServer->ListenPort()));
    // Both sides must have the full record, since the checks below read the host's copy and the
    // guest's.
    ASSERT_TRUE(PumpUntil({session_, &guest}, [&] {
        return session_->gameRecord.playerCount == 2 && guest.gameRecord.playerCount == 2;
    }));

    // The player limit: rows 1 to 10 twenty units apart; choosing 6 reaches the variable, the
    // record and, within the game timer, the guest.
    qzMPMaxPlayers maxPlayers;
    Items(maxPlayers, settingRows_, u"Line.qzMenu");
    ASSERT_EQ(settingRows_.size(), 10u);
    // The rows start at 1, so the row at index 5 stands for 6, and the last one lies at 9 * 20 =
    // 180.
    EXPECT_EQ(settingRows_[5]->internalName.View(), u"6");
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(settingRows_[9])->y, 180.0f);
    Items(maxPlayers, settingRows_, u"Line.qzMenu");
    EXPECT_EQ(settingRows_.size(), 10u);  // built once
    // The list is named like the variable that the choice is checked in below.
    qzPanel list;
    list.internalName = u"MPMaxPlayers";
    qzMenuItemSelectionChangedMsg six;
    six.item = &list;
    six.row = settingRows_[5];
    maxPlayers.OnSelectionChanged(&six);
    EXPECT_EQ(g_Variables.Get(u"MPMaxPlayers").Text().View(), u"6");
    EXPECT_EQ(session_->gameRecord.maxPlayers, 6);
    ASSERT_TRUE(PumpUntil({session_, &guest}, [&] { return guest.gameRecord.maxPlayers == 6; }));
    // This message has no row, as when a selection is cleared; the limit must stay at 6 and not
    // fall to zero.
    qzMenuItemSelectionChangedMsg none;
    none.item = &list;
    maxPlayers.OnSelectionChanged(&none);
    EXPECT_EQ(session_->gameRecord.maxPlayers, 6);

    // The game's name: trimmed, whole in the session's name and entry, 63 characters in the
    // record; blanks keep the old one.
    qzMPHostName hostName;
    qzTextChangedMsg name;
    // 82 characters in all: the two blanks are trimmed and 80 remain. Only the record's copy is
    // cut to 63.
    name.text = qzSharedString(std::u16string(80, u'n').c_str()).Concat(u"  ");
    hostName.OnTextChanged(&name);
    EXPECT_EQ(SessionHostName().Length(), 80);
    EXPECT_EQ(session_->ownEntry.name.Length(), 80);
    EXPECT_EQ(session_->gameRecord.hostName.Length(), 63);
    qzTextChangedMsg blanks;
    blanks.text = u"   ";
    hostName.OnTextChanged(&blanks);
    EXPECT_EQ(SessionHostName().Length(), 80);

    // Fixed car: "Disabled" text while unset, one click sets it; the host may always change it.
    qzMPFixedCar fixedCar;
    qzMenuEnabledMsg enabled;
    fixedCar.OnClicked(&hostClick);
    EXPECT_EQ(g_Variables.Get(u"FixedCar").Text().View(), u"1");
    fixedCar.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 1);

    // Menu moves reach every player's session, the host's own through its loopback connection.
    qzMPPushLinkFunc push;
    qzMenuMessage pushClick = Click({{u"Link", u"Race.qzMenu"}});
    push.OnClicked(&pushClick);
    ASSERT_TRUE(PumpUntil({session_, &guest}, [&] {
        // Both sessions run in this process and write to the same log, so one line from each makes
        // two. Without a main menu the message is all that happens, which is enough to show that
        // the move arrived.
        return log.Count(u"Race.qzMenu cannot be shown: there is no main menu") == 2;
    }));

    // The kick: never the host's own row; another player's row is kicked and told first.
    qzMPPlayers players;
    Items(players, playerRows_, u"Row.qzMenu");
    ASSERT_EQ(playerRows_.size(), 2u);
    qzMenuItemSelectionChangedMsg own;
    // Row 0 is the host's own player, so the selection is valid but must not allow a kick.
    own.row = playerRows_[0];
    players.OnSelectionChanged(&own);
    qzMPKick kick;
    kick.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);
    qzMenuMessage kickClick = Click({});
    kick.OnClicked(&kickClick);
    // Two connections, the host's own over loopback and the guest's: the click on the disabled
    // button dropped neither.
    EXPECT_EQ(session_->socketServer->Connections().size(), 2u);
    qzMenuItemSelectionChangedMsg other;
    other.row = playerRows_[1];
    players.OnSelectionChanged(&other);
    EXPECT_EQ(g_SelectedPlayerId, guest.connectionId);
    kick.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 1);
    kick.OnClicked(&kickClick);
    // Waits for both effects, because the player leaving the record and the guest's "Kicked" menu
    // may come in different rounds.
    ASSERT_TRUE(PumpUntil({session_, &guest}, [&] {
        return session_->gameRecord.playerCount == 1 &&
               log.Count(u"Kicked.qzMenu cannot be shown: there is no main menu") == 1;
    }));
    // Unlike the limit's rows, which are built once, the player rows follow the record: two become
    // one.
    Items(players, playerRows_, u"Row.qzMenu");
    EXPECT_EQ(playerRows_.size(), 1u);
    // The selected player is no longer in the game, so the button switches itself off without a
    // new selection.
    kick.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);

    // Stop announcing, then end the game.
    qzMPBroadcast broadcast;
    qzMenuMessage stop = Click({{u"Stop", u"1"}});
    // Only the announcements stop; the game goes on until the next click ends it.
    broadcast.OnClicked(&stop);
    EXPECT_FALSE(session_->socketServer->IsBroadcasting());
    qzMPDestroyServer leave;
    leave.OnClicked(&stop);
    EXPECT_FALSE(session_->IsHosting());
    guest.Leave();
}

// ParseConnectAddress splits host from port and gives a reason when it refuses. The cases cover
// both ends of the port range, a number far too big, and hosts with characters that do not belong
// there.
TEST_F(LobbyMenus, TypedAddressesAreCheckedBeforeAnythingConnects) {
    // Without a port the address gets 5600, and anything after a second colon is ignored, so
    // "host:6000:7" means port 6000. For a refused address only the error text is checked; its
    // address and port here are not compared.
    const struct {
        const char16_t* typed;
        bool valid;
        const char16_t* address;
        int32_t port;
    } cases[] = {
        {u"example.org", true, u"example.org", 5600},
        {u"10.0.0.2:6000", true, u"10.0.0.2", 6000},
        {u"host:6000:7", true, u"host", 6000},
        {u"host:65535", true, u"host", 65535},
        {u"", false, u"", 0},
        {u":6000", false, u"", 0},
        {u"host:", false, u"host", 0},
        {u"host:x1", false, u"host", 0},
        {u"host:0", false, u"host", 0},
        {u"host:65536", false, u"host", 0},
        {u"host:99999999999999", false, u"host", 0},
        {u"two words", false, u"two words", 0},
        {u"host/../x:80", false, u"host/../x", 0},
    };
    for (const auto& c : cases) {
        // New for each case, so an error text left from an earlier one can't make a later check
        // pass.
        qzConnectTarget target;
        EXPECT_EQ(ParseConnectAddress(c.typed, target), c.valid) << Narrow(c.typed);
        if (c.valid) {
            EXPECT_EQ(target.address.View(), c.address);
            EXPECT_EQ(target.port, c.port);
        } else {
            EXPECT_FALSE(target.error.IsEmpty());
        }
    }

    // A bad address fails like a refused connection: the "Failed" menu and a console line.
    LogCapture log;
    // Set directly instead of through the field; 70000 is above 65535, so the parser refuses it.
    g_ConnectAddress = u"host:70000";
    qzMPConnect connect;
    qzMenuMessage click = Click({});
    connect.OnClicked(&click);
    EXPECT_EQ(StackSize(), 1u);
    EXPECT_EQ(log.Count(u"^1Connecting failed: \"70000\" is not a port from 1 to 65535"), 1u);
    // The address is checked before a client is made, so there is nothing to clean up after a
    // refusal.
    EXPECT_FALSE(session_->HasClient());
}

// The field measures the line as it will be shown after the host relays it, with the player's name
// and a separator in front, and shortens the typed text until the whole fits maximumWidth.
TEST_F(LobbyMenus, ALineBeingTypedIsCutSoThatTheRelayedLineFitsTheField) {
    FixedFont font;
    // With 10 pixels per character the long name alone is 20 * 10 = 200 pixels, more than the
    // field, so nothing of the typed text can stay.
    const struct {
        const char16_t* name;
        const char16_t* typed;
        const char16_t* shown;
    } cases[] = {
        {u"Alex", u"abcdefgh", u"abcd"},  // 40 + 20 + 40 = the 100 pixels of the field
        {u"Alex", u"ab", u"ab"},          // a line that fits is never shortened
        {u"A much too long name", u"abc", u""},
    };
    for (const auto& c : cases) {
        // The width of the name in front comes from the session's own player, so each case changes
        // it there.
        session_->localPlayer.playerName = c.name;
        qzMPChatField chat;
        chat.maximumWidth = 100.0f;
        // The cut only concerns a line being edited; the idle field at the end of this test takes
        // the other path.
        chat.editing = true;
        chat.editBuffer.text = c.typed;
        chat.editBuffer.cursor = chat.editBuffer.text.Length();
        qzMenuTextMsg query;
        query.font = &font;
        chat.FillText(&query);
        EXPECT_EQ(chat.editBuffer.text.View(), c.shown) << Narrow(c.typed);
        // The cursor started at the end of the typed text, at 8 for "abcdefgh", and must move back
        // to 4 with the cut or it would point past the text.
        EXPECT_EQ(chat.editBuffer.cursor, chat.editBuffer.text.Length());
        chat.editing = false;
    }
    // Not being edited, the field shows the element's own text, not the last line typed.
    qzMPChatField idle;
    qzMenuTextMsg own;
    // textKey holds the element's own text, while text still has the last line typed; FillText
    // must put the first over the second and leave the edit buffer out of it.
    own.textKey = u"Type here";
    own.text = u"the line typed before";
    idle.editBuffer.text = u"typed";
    idle.FillText(&own);
    EXPECT_EQ(own.text.View(), u"Type here");
}

}  // namespace
