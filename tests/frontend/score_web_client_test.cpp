// The score service's best-times table: the requests a click sends, the replies that fill the
// table, its rows, and the login texts saved with the configuration (the password never).
#include "frontend/score_web_client.h"
#include "foundation/base64.h"
#include "frontend/car_customisation_registrar.h"
#include "net/online/menus/login_fields.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "tests/local_http_server.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Casts each UTF-16 unit to a single char, so the result is faithful only for plain ASCII such as
// base64 text. A Cyrillic letter would lose its upper byte, which is why names are encoded before
// they come through here.
std::string Narrow(const qzSharedString& text) {
    std::string out;
    for (char16_t ch : text.View()) {
        out.push_back(static_cast<char>(ch));
    }
    return out;
}

// Both casts are unchecked: the row must be a panel and the child a text button, as in the
// Row.qzMenu that SetUp writes. Its three buttons allow indices 0 to 2.
std::u16string ChildText(qzGameMenuItem* row, size_t index) {
    auto* child = static_cast<qzTextButton*>(static_cast<qzPanel*>(row)->children[index]);
    return std::u16string(child->request.text.View());
}

// Each test has its own server, function object and row vector, but the client, the variables and
// the login fields are global. They are therefore reset around each test, and a new test that
// touches other global state must reset it too.
class ScoreClient : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterMenuElementKinds();
        RegisterCarCustomisationFunctions();
        // Drops a client left by an earlier test, so that a test starts without one and its first
        // click works with the host set on the next line.
        ReleaseWBNScoreClient();
        g_Variables.Set(u"WBN_HOST", qzSharedString::FromNarrow(server_.BaseUrl().c_str()), true);
        WriteHostFile(folder_ / "Menu" / "Row.qzMenu",
                      "<qzPanel><Size x=\"200\" y=\"24\"/><qzTextButton/><qzTextButton/>"
                      "<qzTextButton/></qzPanel>");
    }
    void TearDown() override {
        // The client goes first, while server_ still exists: the fixture's members are destroyed
        // only after TearDown has returned.
        ReleaseWBNScoreClient();
        for (const char16_t* name : {u"WBN_HOST", u"TVL_LOGIN", u"TVL_PASS"}) {
            g_Variables.Set(name, u"", true);
        }
        LoginNameField()->editBuffer.text = u"";
        LoginPassField()->editBuffer.text = u"";
        // OnUpdateItems fills rows_ with raw pointers, and whatever is left there at the end
        // belongs to the fixture.
        for (qzGameMenuItem* row : rows_) {
            delete row;
        }
        TempFolderTest::TearDown();
    }
    void Click(bool submit) {
        qzMenuMessage click;
        if (submit) {
            click.parameters.Set(u"Submit", u"1");
        }
        function_.OnClicked(&click);
    }
    // Waiting alone is not enough: the finished replies are handed over by TakeResponses. The
    // ASSERT leaves only this helper, so after a timeout the test is marked as failed but its next
    // lines still run.
    void Settle() {
        ASSERT_TRUE(WBNScoreClient().WaitForRequests(5000));
        WBNScoreClient().TakeResponses(0.0f);
    }
    // Passes the same vector on each call, so the function meets the rows of the previous update
    // and has to drop those it no longer needs.
    void UpdateRows() {
        qzMenuItemUpdateItemsMsg items;
        items.rows = &rows_;
        items.parameters.Set(u"Template", u"Row.qzMenu");
        function_.OnUpdateItems(&items);
    }

    LocalHttpServer server_;
    qzWBNScores function_;
    std::vector<qzGameMenuItem*> rows_;
};

TEST_F(ScoreClient, AFetchFillsTheTableInKeyOrderAndTheRowsShowPlaceNameAndTime) {
    // Three times 60000, 59000, 60000 ms: keys 60.0, 59.0001, 60.0002; the second name is
    // Cyrillic, sent as base64 of its UTF-16 bytes.
    const std::string cyrillic = Narrow(Base64EncodeString(u"\u0416\u0435"));
    server_.Answer("/tvl/WBN_GetScores.php",
                   "<OnGetScores><User Name=\"QQBuAG4A\" TimeInMilliseconds=\"60000\"/>"
                   "<User Name=\"" +
                       cyrillic +
                       "\" TimeInMilliseconds=\"59000\"/>"
                       "<User Name=\"QwA=\" TimeInMilliseconds=\"60000\"/><User/></OnGetScores>");
    UpdateRows();
    EXPECT_TRUE(rows_.empty());  // no client yet: no rows
    // Asking for rows must not create the client; the first click does that.
    EXPECT_EQ(ExistingWBNScoreClient(), nullptr);
    Click(false);
    Settle();
    EXPECT_EQ(server_.Targets(), std::vector<std::string>{"/tvl/WBN_GetScores.php"});
    UpdateRows();
    ASSERT_EQ(rows_.size(), 4u);  // the element without a name and time is an entry at 0
    const std::vector<std::vector<std::u16string>> expected = {{u"1.", u"", u"0:00.00"},
                                                               {u"2.", u"\u0416\u0435", u"0:59.00"},
                                                               {u"3.", u"Ann", u"1:00.00"},
                                                               {u"4.", u"C", u"1:00.00"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The internal name counts from 0 and the shown place from 1: the row named "0" reads
        // "1.".
        EXPECT_EQ(rows_[i]->internalName.View(), FormatString(u"%d", int(i)).View());
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(ChildText(rows_[i], c), expected[i][c]);
        }
    }
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows_[3])->y, 72.0f);  // "OffsetY" 24 by default
    // A new fetch empties the table before the reply; surplus rows go.
    server_.Answer("/tvl/WBN_GetScores.php", "<OnGetScores/>");
    // There is deliberately no Settle before the update: the rows must vanish because of the click
    // itself, not because the empty reply arrived.
    Click(false);
    UpdateRows();
    EXPECT_TRUE(rows_.empty());
}

TEST_F(ScoreClient, ASubmitSendsEncodedTextsAndTheAddReplyFetchesOncePerElement) {
    server_.Answer("/tvl/WBN_AddScore.php", "<OnAddScore><A/><B/></OnAddScore>");
    server_.Answer("/tvl/WBN_GetScores.php", "<OnGetScores/>");
    LoginNameField()->editBuffer.text = u"A";
    LoginPassField()->editBuffer.text = u"me@example.org";
    Click(true);
    Settle();
    ASSERT_GE(server_.Targets().size(), 1u);
    // The base64 padding goes out as a bare "=", not percent-escaped. Nothing in this test sets a
    // race time, so 0 is sent.
    EXPECT_EQ(server_.Targets()[0], "/tvl/WBN_AddScore.php?Name=QQA=&Email=" +
                                        Narrow(Base64EncodeString(u"me@example.org")) +
                                        "&TimeInMilliseconds=0");
    // The reply element and the two inside it each send a fetch.
    ASSERT_TRUE(server_.WaitForTargets(4));
    // One add and three fetches make 4 requests. Once the fetch replies are taken too, the count
    // must still be 4, so a fetch reply sends nothing further.
    Settle();
    EXPECT_EQ(server_.Targets().size(), 4u);
}

TEST_F(ScoreClient, AClickSavesTheLoginNameButKeepsThePasswordOutOfTheFile) {
    server_.Answer("/tvl/WBN_GetScores.php", "<OnGetScores/>");
    LoginNameField()->editBuffer.text = u"Ann";
    LoginPassField()->editBuffer.text = u"secret-mail";
    LogCapture log;
    Click(false);
    Settle();
    EXPECT_EQ(g_Variables.Get(u"TVL_LOGIN").Text().View(), u"Ann");
    // The password does reach its variable, so its absence below is down to what gets written to
    // the file, not to an empty value.
    EXPECT_EQ(g_Variables.Get(u"TVL_PASS").Text().View(), u"secret-mail");
    const std::string config = ReadHostFile(folder_ / "Config.cfg");
    EXPECT_NE(config.find("VAR TVL_LOGIN Ann\r\n"), std::string::npos);
    EXPECT_EQ(config.find("TVL_PASS"), std::string::npos);
    EXPECT_EQ(config.find("secret-mail"), std::string::npos);
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"secret"), std::u16string::npos);
    }
}

TEST_F(ScoreClient, TheRegistrarRegistersTheScoresAndTheLoginFields) {
    EXPECT_NE(FindMenuFunction(qzWBNScores::kTypeId), nullptr);
    // The accessor and the registry must give the same object; otherwise text typed in the menu
    // would not be the text a click sends.
    EXPECT_EQ(FindMenuFunction(qzLoginName::kTypeId), LoginNameField());
    EXPECT_EQ(FindMenuFunction(qzLoginPass::kTypeId), LoginPassField());
    // The login fields show their text only once it holds a character.
    qzMenuTextMsg text;
    text.text = u"Caption";
    LoginNameField()->FillText(&text);
    EXPECT_EQ(text.text.View(), u"Caption");
    LoginNameField()->editBuffer.text = u"Bo";
    LoginNameField()->FillText(&text);
    EXPECT_EQ(text.text.View(), u"Bo");
}

}  // namespace
