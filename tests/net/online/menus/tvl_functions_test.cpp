// The online menu-function family: its registration order and message tables, the entry
// screens' enabled and colour answers, the login against fake service hosts, the functions of
// screens still to come, and the update download's arithmetic, file names and batch file.
#include "net/online/menus/tvl_functions.h"
#include "menu/menu_function.h"
#include "net/online/menus/login_fields.h"
#include "net/online/menus/login_functions.h"
#include "net/online/menus/pending_functions.h"
#include "net/online/menus/update_download.h"
#include "net/online/room_config.h"
#include "net/online/service_client.h"
#include "tests/log_capture.h"
#include "tests/net/online/service_test_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::u16string Str(const qzSharedString& text) {
    return std::u16string(text.View());
}

using service_test::AttributeOf;
using service_test::FakeService;
using service_test::KeyPair;

// Stands in for the front end's colour pulse, under its registered name.
class qzTestPulse : public qzEntity {
    // The registered name fills the last place in the function table, qzPulseEffect, so lookups
    // and the name check find this class there.
    QZ_CLASS_NAMED(qzTestPulse, qzEntity, "qzPulseEffect")
};

class TestPulseMaker final : public qzOnlinePulseEffectMaker {
public:
    qzEntity* MakePulseEffect() override { return new qzTestPulse; }
};

// Loads the whole function family for each test and undoes it afterwards. Messages go through
// bindings by function name, so the lookup and the message tables are exercised along with the
// handlers.
class TVLFunctionsTest : public service_test::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // These variables outlive a test and derived fixtures overwrite some of them, so their
        // texts are kept for TearDown to put back.
        for (const char16_t* name :
             {u"TVL_PUBLICKEY_A", u"TVL_PUBLICKEY_B", u"TVL_MAGIC", u"TVL_HOSTNAME0",
              u"TVL_HOSTNAME1", u"TVL_PORT0", u"TVL_PORT1", u"TVL_LOGIN", u"TVL_PASS"}) {
            saved_.emplace_back(name, g_Variables.Get(name).Text());
        }
        // The maker must be in place before the load, which creates the qzPulseEffect entry
        // through it.
        SetOnlinePulseEffectMaker(&maker_);
        LoadTVLFunctions();
        // The fields are looked up only after the load. Text left in them would change what the
        // login button answers.
        LoginNameField()->editBuffer.text = u"";
        LoginPassField()->editBuffer.text = u"";
    }
    void TearDown() override {
        // The functions are released while the maker is still installed. The update list and its
        // progress are shared by the whole process and would otherwise show in later tests.
        ReleaseTVLFunctions();
        SetOnlinePulseEffectMaker(nullptr);
        ClearUpdateList();
        UpdateState().progress = 0.0f;
        for (const auto& [name, value] : saved_) {
            g_Variables.Set(name, value, true);
        }
        OnlineTest::TearDown();
    }

    template <typename Payload>
    static void Send(const char16_t* function, const qzMessageKind<Payload>& kind, Payload* payload,
                     const qzPropertyList& parameters = qzPropertyList()) {
        // A failed assertion leaves only this helper; the calling test goes on with the payload as
        // it was.
        ASSERT_TRUE(SendToBinding(qzMenuFunctionBinding(qzSharedString(function), parameters), kind,
                                  payload));
    }
    static bool Enabled(const char16_t* function,
                        const qzPropertyList& parameters = qzPropertyList()) {
        qzMenuEnabledMsg query;
        Send(function, qzMessages::qzMenuEnabled, &query, parameters);
        return query.enabled != 0;
    }
    static qzColour Colour(const char16_t* function) {
        qzMenuColorMsg query;
        // A distinctive colour goes in, so a handler that leaves it alone can be told from one
        // that writes grey or hidden.
        query.colour = {0.1f, 0.2f, 0.3f, 0.4f};
        Send(function, qzMessages::qzMenuColor, &query);
        return query.colour;
    }
    static void ExpectColour(const qzColour& colour, const qzColour& expected) {
        // Exact comparison holds because the colours are copied constants, not computed values.
        EXPECT_EQ(colour.r, expected.r);
        EXPECT_EQ(colour.g, expected.g);
        EXPECT_EQ(colour.b, expected.b);
        EXPECT_EQ(colour.a, expected.a);
    }

    TestPulseMaker maker_;
    std::vector<std::pair<const char16_t*, qzSharedString>> saved_;
};

// Must equal the colour that Colour sends in.
constexpr qzColour kUnchanged{0.1f, 0.2f, 0.3f, 0.4f};

TEST_F(TVLFunctionsTest, RegistersTheFiftyThreeNamesInOrderOnceAndKeepsTheFirstObjects) {
    // Position matters: name i is checked against entry i of the function table.
    const char* const kNames[] = {"qzTVLPushLink",
                                  "qzTVLUpdates",
                                  "qzTVLCancelUpdate",
                                  "qzTVLStatus",
                                  "qzLoginName",
                                  "qzLoginPass",
                                  "qzTVLLogin",
                                  "qzTVLCancelLogin",
                                  "qzTVLLogout",
                                  "qzTVLMessages",
                                  "qzSPFreeRide",
                                  "qzSPGhostRide",
                                  "qzMPTraining",
                                  "qzMPRacing",
                                  "qzFindPlayer",
                                  "qzFindPlayerField",
                                  "qzTVLSelectedRace",
                                  "qzTVLTrackName",
                                  "qzTVLTrackImage",
                                  "qzTVLTrackLongName",
                                  "qzTVLTrackDescription",
                                  "qzTVLPlayerCount",
                                  "qzTVLRace",
                                  "qzTVLEnterRoom",
                                  "qzTVLLeaveRoom",
                                  "qzTVLRoomSignIn",
                                  "qzTVLRoomReady",
                                  "qzTVLChatField",
                                  "qzTVLChatWindow",
                                  "qzTVLPlayerList",
                                  "qzTVLProfileCar",
                                  "qzTVLCarSpeed",
                                  "qzTVLCarAccel0",
                                  "qzTVLCarAccel1",
                                  "qzTVLCarAccel2",
                                  "qzTVLCarGear",
                                  "qzTVLCarSuspension",
                                  "qzTVLCarAutoGear",
                                  "qzTVLLoadProfile",
                                  "qzTVLSaveProfile",
                                  "qzTVLAbortGame",
                                  "qzTVLRestartGame",
                                  "qzTVLRevenge",
                                  "qzTVLRoomCountdown",
                                  "qzTVLRoomInfo",
                                  "qzTVLRaceResults",
                                  "qzTVLRefreshRooms",
                                  "qzTVLSetPlayers",
                                  "qzTVLRoomFilters",
                                  "qzTVLRoomFilterValues",
                                  "qzTVLLeaveLobby",
                                  "qzTVLSelectedButton",
                                  "qzPulseEffect"};
    // A changed count fails at compile time, before an index could run past the names.
    static_assert(std::size(kNames) == kTVLFunctionCount);
    const std::span<const qzMenuFunctionEntry> entries = TVLFunctionEntries();
    ASSERT_EQ(entries.size(), kTVLFunctionCount);
    std::vector<qzEntity*> first;
    for (size_t i = 0; i < entries.size(); ++i) {
        qzEntity* function = FindMenuFunction(entries[i].classId);
        ASSERT_NE(function, nullptr) << kNames[i];
        EXPECT_EQ(Str(*function->GetTypeName()), Str(qzSharedString::FromNarrow(kNames[i])))
            << kNames[i];
        // The type id must be the one derived from the registered name, so that lookup by name and
        // by class id agree.
        EXPECT_EQ(function->GetTypeId(), MenuFunctionId(qzSharedString::FromNarrow(kNames[i])));
        first.push_back(function);
    }
    qzRoomConfig* session = RoomConfig();
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->online, 0);

    // A second load returns 0 and replaces nothing: the same configuration and the same function
    // objects stay, so pointers taken after the first load remain good.
    EXPECT_EQ(LoadTVLFunctions(), 0);
    EXPECT_EQ(RoomConfig(), session);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(FindMenuFunction(entries[i].classId), first[i]) << kNames[i];
    }
    EXPECT_EQ(SelectedButtonFunction()->index, -1);
    EXPECT_EQ(RaceFunction()->joinPending, 0);
}

TEST_F(TVLFunctionsTest, TablesFallBackToTheirBaseOnlyForTheDerivedClasses) {
    qzEntity* name = LoginNameField();
    qzEntity* push = FindMenuFunctionByName(u"qzTVLPushLink");
    qzEntity* login = FindMenuFunctionByName(u"qzTVLLogin");
    qzEntity* chat = ChatField();
    EXPECT_TRUE(name->HandlesMessage(qzMessages::qzGameMenuInput.Id()));
    EXPECT_TRUE(push->HandlesMessage(qzMessages::qzMenuItemInit.Id()));
    EXPECT_TRUE(push->HandlesMessage(qzMessages::qzMenuText.Id()));
    // The login button has no text-field base, so a message absent from its own table stays
    // unhandled.
    EXPECT_FALSE(login->HandlesMessage(qzMessages::qzMenuText.Id()));
    EXPECT_FALSE(login->HandlesMessage(qzMessages::qzGameMenuInput.Id()));
    // The kind check accepts a class's own type and its base but not a neighbour: qzTVLLogin is
    // not a qzTVLLogout.
    EXPECT_TRUE(chat->IsKindOf(qzTVLChatField::kTypeId));
    EXPECT_TRUE(chat->IsKindOf(qzTextField::kTypeId));
    EXPECT_TRUE(push->IsKindOf(qzPushLinkFunc::kTypeId));
    EXPECT_TRUE(login->IsKindOf(qzTVLLogin::kTypeId));
    EXPECT_FALSE(login->IsKindOf(qzTextField::kTypeId));
    EXPECT_FALSE(login->IsKindOf(qzTVLLogout::kTypeId));

    // The login field's own text handler runs: an empty idle field keeps the caption.
    qzMenuTextMsg text;
    text.text = u"type your name";
    Send(u"qzLoginName", qzMessages::qzMenuText, &text);
    EXPECT_EQ(Str(text.text), u"type your name");
}

TEST_F(TVLFunctionsTest, LoginButtonFollowsReadinessUpdatesAndTheTypedFields) {
    struct Case {
        bool ready;
        bool updates;
        bool registerButton;
        const char16_t* name;
        const char16_t* password;
        bool enabled;
    };
    // Login needs readiness, no pending updates, a name and at least six password characters;
    // "secret" has exactly six. The register form works with both fields empty but still needs
    // readiness.
    const Case cases[] = {
        {true, false, false, u"Ann", u"secret", true},
        {true, false, false, u"Ann", u"12345", false},  // five characters are too few
        {true, false, false, u"", u"secret", false},
        {false, false, false, u"Ann", u"secret", false},
        {true, true, false, u"Ann", u"secret", false},
        {true, false, true, u"", u"", true},  // "Register" only while no name is typed
        {true, false, true, u"Ann", u"", false},
        {false, false, true, u"", u"", false},
    };
    for (const Case& c : cases) {
        // The rule is called with plain values, so the loaded fields and the room configuration
        // have no part in this table.
        EXPECT_EQ(LoginButtonEnabled(c.ready, c.updates, c.registerButton, c.name, c.password),
                  c.enabled)
            << std::string(qzSharedString(c.name).NewNarrow().get()) << c.ready << c.updates
            << c.registerButton;
    }

    // Through the messages: five characters leave it disabled with its normal colour.
    LoginNameField()->editBuffer.text = u"Ann";
    LoginPassField()->editBuffer.text = u"12345";
    EXPECT_FALSE(Enabled(u"qzTVLLogin"));
    ExpectColour(Colour(u"qzTVLLogin"), kUnchanged);
    LoginPassField()->editBuffer.text = u"123456";
    EXPECT_TRUE(Enabled(u"qzTVLLogin"));
    // Colour follows other rules than the enabled answer: a password that was too short left it
    // unchanged, while a missing name turns it grey.
    LoginNameField()->editBuffer.text = u"";
    ExpectColour(Colour(u"qzTVLLogin"), kOnlineGrey);
    // The name is typed again on the next line and the password has six characters, so only the
    // offline session is left to cause the grey.
    RoomConfig()->online = 0;
    LoginNameField()->editBuffer.text = u"Ann";
    ExpectColour(Colour(u"qzTVLLogin"), kOnlineGrey);
    EXPECT_FALSE(Enabled(u"qzTVLStatus"));
    ExpectColour(Colour(u"qzTVLStatus"), kOnlineGrey);
}

TEST_F(TVLFunctionsTest, StatusAndUpdatesFollowTheUpdateList) {
    // No list: the light shows normally, the updates element is hidden and disabled.
    EXPECT_TRUE(Enabled(u"qzTVLStatus"));
    ExpectColour(Colour(u"qzTVLStatus"), kUnchanged);
    EXPECT_FALSE(Enabled(u"qzTVLUpdates"));
    ExpectColour(Colour(u"qzTVLUpdates"), kOnlineHidden);
    // An empty list counts as no list.
    SetUpdateList({});
    EXPECT_FALSE(Enabled(u"qzTVLUpdates"));

    // One entry swaps the two elements: the status light hides and the updates element appears.
    // The list alone does this; no download is started here.
    SetUpdateList({u"http://127.0.0.1:1/Patch.pak"});
    EXPECT_FALSE(Enabled(u"qzTVLStatus"));
    ExpectColour(Colour(u"qzTVLStatus"), kOnlineHidden);
    EXPECT_TRUE(Enabled(u"qzTVLUpdates"));
    ExpectColour(Colour(u"qzTVLUpdates"), kUnchanged);
}

TEST_F(TVLFunctionsTest, PushLinkAnswersByTheLoggedInFlag) {
    qzPropertyList not_;
    // Not reverses the answer, so the same function serves a link for logged-in players and one
    // for logged-out players. The four checks cover both flags with and without it.
    not_.Set(u"Not", u"1");
    EXPECT_TRUE(Enabled(u"qzTVLPushLink", not_));
    EXPECT_FALSE(Enabled(u"qzTVLPushLink"));
    RoomConfig()->loggedIn = 1;
    EXPECT_FALSE(Enabled(u"qzTVLPushLink", not_));
    EXPECT_TRUE(Enabled(u"qzTVLPushLink"));
}

TEST_F(TVLFunctionsTest, PasswordFieldShowsOnlyMaskCharactersWhenAsked) {
    LoginPassField()->editBuffer.text = u"hunter22";
    qzPropertyList masked;
    // The eight typed characters give eight asterisks. The buffer itself keeps the typed text, as
    // the query without a mask shows.
    masked.Set(u"Mask", u"*");
    qzMenuTextMsg text;
    Send(u"qzLoginPass", qzMessages::qzMenuText, &text, masked);
    EXPECT_EQ(Str(text.text), u"********");
    Send(u"qzLoginPass", qzMessages::qzMenuText, &text);
    EXPECT_EQ(Str(text.text), u"hunter22");
}

TEST_F(TVLFunctionsTest, FunctionsOfScreensToComeSayOnceAndAnswerDisabled) {
    LogCapture log;
    qzMenuMessage click;
    // Three messages to this function give one log line, so the notice is kept per function and
    // not per message.
    Send(u"qzTVLRevenge", qzMessages::qzMenuClicked, &click);
    Send(u"qzTVLRevenge", qzMessages::qzMenuClicked, &click);
    qzMenuTextMsg text;
    Send(u"qzTVLRevenge", qzMessages::qzMenuText, &text);
    // A query for the enabled state gives the notice too, and is answered with disabled.
    EXPECT_FALSE(Enabled(u"qzSPFreeRide"));
    EXPECT_EQ(log.Lines(),
              (std::vector<std::u16string>{
                  u"qzTVLRevenge is not available yet: this version has no online room screen",
                  u"qzSPFreeRide is not available yet: this version has no online lobby"}));

    RoomConfig()->countdownElapsed = 1.0f;
    // The cast is unchecked and relies on this name being registered for qzTVLRoomCountdown.
    qzOnlineStep* countdown =
        static_cast<qzTVLRoomCountdown*>(FindMenuFunctionByName(u"qzTVLRoomCountdown"));
    // 1.0 + 0.5 = 1.5: the step adds the given time to the room's elapsed countdown.
    countdown->Step(0.5f);
    EXPECT_FLOAT_EQ(RoomConfig()->countdownElapsed, 1.5f);
}

class TVLLoginTest : public TVLFunctionsTest {
protected:
    // The base set-up comes first: it saves the variables that are overwritten here and loads the
    // fields that are filled.
    void SetUp() override {
        TVLFunctionsTest::SetUp();
        // Only the public halves go into the variables. Key A serves the password and key B the
        // name; the tests use the private halves to decrypt what was sent.
        g_Variables.Set(u"TVL_PUBLICKEY_A", passwordKey_.PublicXml(), true);
        g_Variables.Set(u"TVL_PUBLICKEY_B", nameKey_.PublicXml(), true);
        g_Variables.Set(u"TVL_MAGIC", u"DemoClientMagic-18", true);
        // The password field takes this value after a login, so an empty text makes the
        // replacement of the typed password visible.
        g_Variables.Set(u"TVL_PASS", u"", true);
        LoginNameField()->editBuffer.text = u"Ann";
        LoginPassField()->editBuffer.text = u"secret-pass";
    }
    // The fixture saves the variables of hosts 0 and 1 only, so a setting for another number would
    // outlive the test.
    void SetHost(int j, uint16_t port) {
        g_Variables.Set(FormatString(u"TVL_HOSTNAME%d", j), u"127.0.0.1", true);
        g_Variables.Set(FormatString(u"TVL_PORT%d", j), FormatString(u"%d", static_cast<int>(port)),
                        true);
    }
    void Click() {
        qzMenuMessage click;
        Send(u"qzTVLLogin", qzMessages::qzMenuClicked, &click);
    }

    KeyPair nameKey_;
    KeyPair passwordKey_;
    FakeService service_;
};

TEST_F(TVLLoginTest, AnUnreachableFirstHostIsDroppedAndTheSecondLogsIn) {
    SetHost(0, 1);  // nothing listens on port 1
    SetHost(1, service_.port);
    LogCapture log;
    Click();
    ASSERT_TRUE(service_.Accept());
    // Only the connected host is left in the list. Its hostIndex keeps the configured number 1
    // although it now sits at position 0.
    ASSERT_EQ(ServiceClients().size(), 1u);
    EXPECT_EQ(ServiceClients()[0]->hostIndex, 1);
    const std::vector<std::string> frames = service_.ReadFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find("<Login "), std::string::npos);
    // Name and password are encrypted under different keys, so each is decrypted with its own
    // pair. SessionId is still empty in this first frame.
    EXPECT_EQ(nameKey_.Decrypt(AttributeOf(frames[0], "Username")), "Ann");
    EXPECT_EQ(passwordKey_.Decrypt(AttributeOf(frames[0], "Password")), "secret-pass");
    EXPECT_EQ(AttributeOf(frames[0], "SessionId"), "");
    // 10 is the state once the login has gone out; the next test checks that a failed connection
    // does not reach it.
    EXPECT_EQ(RoomConfig()->sessionState, 10);
    // The password field now holds TVL_PASS, and the password reached no console line.
    EXPECT_TRUE(LoginPassField()->editBuffer.text.IsEmpty());
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"secret-pass"), std::u16string::npos);
    }
}

TEST_F(TVLLoginTest, AnUnreachableLastHostShowsTheErrorAndSendsNoLogin) {
    // The reverse of the case above: the first host connects and the last one does not.
    SetHost(0, service_.port);
    SetHost(1, 1);
    LogCapture log;
    Click();
    ASSERT_TRUE(service_.Accept());
    // The connection was opened but stays silent, because the failure at the last host keeps the
    // login from being sent.
    EXPECT_TRUE(service_.ReadFrames(100).empty());
    EXPECT_EQ(log.Count(u"Failed connecting to 127.0.0.1:1"), 1u);
    // Without a main menu the error dialog cannot open, and says so.
    EXPECT_EQ(log.Count(u"No main menu is open: Error.qzMenu is not shown"), 1u);
    EXPECT_NE(RoomConfig()->sessionState, 10);
}

// --- The update download ---------------------------------------------------------------------

TEST(UpdateDownload, ProgressIsTheFileShareOfThePercentAboveTheBaseCappedAtOne) {
    // This state is shared by the process and a plain TEST has no fixture to reset it, so the test
    // sets what it uses and clears cancel and progress at the end.
    qzUpdateState& state = UpdateState();
    state.perFileShare = 1.0f / 3.0f;
    state.progressBase = 1.0f / 3.0f;
    state.cancel = false;
    qzTVLDownloadProgress receiver;
    // 1/3 + 50% of 1/3 = 1/2. The false result lets the download go on.
    EXPECT_FALSE(receiver.PercentDone(50));
    EXPECT_FLOAT_EQ(state.progress, 0.5f);
    // 0.9 + 1/3 would be about 1.23, so the cap applies.
    state.progressBase = 0.9f;
    EXPECT_FALSE(receiver.PercentDone(100));
    EXPECT_EQ(state.progress, 1.0f);
    // Once cancel is set both callbacks return true, which asks for a stop.
    state.cancel = true;
    EXPECT_TRUE(receiver.AbortCheck());
    EXPECT_TRUE(receiver.PercentDone(10));
    state.cancel = false;
    state.progress = 0.0f;
}

TEST(UpdateDownload, OnlyPlainFileNamesOfTheAddressReachTheWriteFolder) {
    struct Case {
        const char16_t* url;
        const char16_t* name;
        bool plain;
    };
    // The name is the text after the last slash, with no knowledge of queries: x?to=/etc gives
    // etc, while a?b=c stays whole and is refused. Backslashes do not split a name; they make it
    // not plain. An address without a slash is taken whole. An empty name, a leading dot and a
    // space are refused too.
    const Case cases[] = {
        {u"http://updates.example/files/Patch-1.2_a.pak", u"Patch-1.2_a.pak", true},
        {u"Setup.exe", u"Setup.exe", true},
        {u"http://updates.example/", u"", false},
        {u"http://updates.example/a/..", u"..", false},
        {u"http://updates.example/.hidden", u".hidden", false},
        {u"http://updates.example/x?to=/etc", u"etc", true},
        {u"http://updates.example/a?b=c", u"a?b=c", false},
        {u"http://updates.example/..\\..\\evil.exe", u"..\\..\\evil.exe", false},
        {u"http://updates.example/a b.exe", u"a b.exe", false},
    };
    for (const Case& c : cases) {
        const qzSharedString name = FileNameOfUrl(c.url);
        EXPECT_EQ(Str(name), c.name);
        EXPECT_EQ(IsPlainUpdateFileName(name), c.plain) << std::string(name.NewNarrow().get());
    }
}

class UpdateFilesTest : public service_test::OnlineTest {
protected:
    void TearDown() override {
        ClearUpdateList();
        UpdateState().progress = 0.0f;
        OnlineTest::TearDown();
    }
    std::string ReadWritten(const char* name) {
        // Binary mode keeps the carriage returns for the comparison. A file that is not there
        // reads as an empty string.
        std::ifstream file(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
};

TEST_F(UpdateFilesTest, TheUpdaterBatchListsTheFilesWithCarriageReturnsAndRunsNothing) {
    // The second address has a folder, which must not appear in the batch.
    SetUpdateList({u"http://updates.example/a.exe", u"http://updates.example/dir/b.exe"});
    LogCapture log;
    ASSERT_TRUE(WriteUpdaterBatch());
    // Both programs run before either is deleted, in list order.
    EXPECT_EQ(ReadWritten("Updater.bat"),
              "@echo off\r\ncls\r\na.exe -y\r\nb.exe -y\r\ndel a.exe\r\ndel b.exe\r\n");
    // Each character is cut to its low byte: U+0141 becomes 0x41. A carriage return and a line
    // feed, 13 and 10, end the line.
    EXPECT_EQ(BatchLineBytes(u"\u0141x"), (std::vector<uint8_t>{0x41, 'x', 13, 10}));

    // One bad name stops the whole batch, even though the first is good. The escape is not
    // decoded, so %2F stays in the name and in the message.
    SetUpdateList({u"http://updates.example/a.exe", u"http://updates.example/x/..%2Fy"});
    EXPECT_FALSE(WriteUpdaterBatch());
    EXPECT_EQ(log.Count(u"Update file ..%2Fy is not a plain file name: Updater.bat is not written"),
              1u);
}

TEST_F(UpdateFilesTest, AFailedFileEndsTheDownloadAtMinusOneAndTheUpdatesElementResetsIt) {
    SetUpdateList({u"http://127.0.0.1:1/Patch.pak"});
    LogCapture log;
    // Starting succeeds even though the file cannot be fetched. The failure shows in the shared
    // progress, which is read after the download has ended.
    ASSERT_TRUE(StartUpdateDownload());
    ASSERT_TRUE(WaitForUpdateDownload(20000));
    EXPECT_EQ(UpdateState().progress, -1.0f);
    EXPECT_EQ(log.Count(u"Network failure while downloading Patch.pak"), 1u);

    // This object is made directly and not looked up; it works on the same shared update state as
    // the registered one.
    qzTVLUpdates updates;
    qzMenuValueMsg value;
    // The first query finds -1, reports the failure and sets progress back to 0. The second finds
    // 0, so the report is not repeated.
    updates.OnMenuValue(&value);
    EXPECT_EQ(value.value, 0.0f);
    EXPECT_EQ(UpdateState().progress, 0.0f);
    EXPECT_EQ(log.Count(u"No main menu is open: Updates_Failed.qzMenu is not shown"), 1u);
    updates.OnMenuValue(&value);
    EXPECT_EQ(log.Count(u"No main menu is open: Updates_Failed.qzMenu is not shown"), 1u);

    // A name that is no plain file name fails its file without a request.
    SetUpdateList({u"http://127.0.0.1:1/"});
    ASSERT_TRUE(StartUpdateDownload());
    ASSERT_TRUE(WaitForUpdateDownload(20000));
    EXPECT_EQ(UpdateState().progress, -1.0f);
    EXPECT_EQ(log.Count(u"Update file  is not a plain file name: it is not downloaded"), 1u);
}

TEST(UpdateDownload, ProgressTextFillsOnlyItsNumberConversion) {
    struct Case {
        const char16_t* format;
        double value;
        const char16_t* text;
    };
    // The first number conversion takes the value and a second one ends the text, so "%f and %f"
    // stops after "and ". %ls yields nothing, %d cuts 66.7 to 66, %5.1f pads 33.3 to five
    // characters, and a star width gives an empty result.
    const Case cases[] = {
        {u"Downloading %.0f%%", 50.0, u"Downloading 50%"},
        {u"%5.1f done", 33.333, u" 33.3 done"},
        {u"%ls then %d%%", 66.7, u" then 66%"},
        {u"%f and %f", 1.0, u"1.000000 and "},
        {u"no number", 10.0, u"no number"},
        {u"%*d", 1.0, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(FormatProgressText(c.format, c.value)), c.text)
            << std::string(qzSharedString(c.format).NewNarrow().get());
    }
}

// --- Small records and helpers ---------------------------------------------------------------

TEST(TVLRecords, JoinRequestStartsZeroAndRaceHelpersCompareWithoutCase) {
    const qzJoinGameMessage join;
    EXPECT_EQ(sizeof(join.bytes), 664u);
    for (uint8_t byte : join.bytes) {
        // Stops at the first non-zero byte rather than reporting a failure for each one.
        ASSERT_EQ(byte, 0);
    }

    qzRaceRecord race;
    race.playerCount = 3;
    race.players.resize(5);
    // The larger of the stored count and the list size wins: 3 against 5 gives 5, and below 6
    // against 2 gives 6.
    EXPECT_EQ(GetRacePlayerCount(race), 5);
    race.playerCount = 6;
    race.players.resize(2);
    EXPECT_EQ(GetRacePlayerCount(race), 6);
}

TEST_F(UpdateFilesTest, SelectedRaceIsListedOnlyByANameOfTheList) {
    // This fixture does not load the function family, so the room configuration is created here.
    ASSERT_TRUE(CreateRoomConfig(false));
    qzRoomConfig& room = *RoomConfig();
    qzRaceRecord listed;
    // This entry is in the list, yet selecting it must still count as no listed race.
    listed.name = u"---";
    room.races.push_back(listed);
    listed.name = u"Harbour";
    room.races.push_back(listed);
    struct Case {
        const char16_t* selected;
        bool listed;
    };
    // Names are compared whole and without regard to case: hARBOUR matches Harbour, while
    // Harbourside does not, although it starts the same.
    for (const Case& c : {Case{u"", false}, Case{u"---", false}, Case{u"hARBOUR", true},
                          Case{u"Harbourside", false}}) {
        room.selectedRaceName = c.selected;
        EXPECT_EQ(IsSelectedRaceListed(room), c.listed)
            << std::string(qzSharedString(c.selected).NewNarrow().get());
    }
}

}  // namespace
