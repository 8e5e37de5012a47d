/*
 * Sends race times to a web score service, fetches its best times and shows them as menu rows. A
 * click on the menu object saves the login fields, then either submits the last race's total time
 * or asks for the list. Replies reach the client as XML elements: an add reply starts a fresh
 * fetch, and a get reply fills bestTimes. The next items update matches the menu's rows to
 * bestTimes. Both sides share one client, created on first use and kept until
 * ReleaseWBNScoreClient.
 */
#include "frontend/score_web_client.h"

#include "foundation/base64.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "net/online/menus/login_fields.h"
#include "frontend/options/config_func.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"

#include <cmath>

namespace {

// Null until WBNScoreClient first needs it, and again after ReleaseWBNScoreClient.
qzWBNScoreClient* g_scoreClient = nullptr;

qzSharedString VariableOr(const char16_t* name, const char16_t* fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() ? variable.Text() : qzSharedString(fallback);
}

// Sets the text of the row's child `index` when it is a text element.
void SetChildText(qzGameMenuItem* row, size_t index, const qzSharedString& text) {
    if (row == nullptr || !row->IsKindOf(qzPanel::kTypeId)) {
        return;
    }
    auto& children = static_cast<qzPanel*>(row)->children;
    if (index < children.size() && children[index]->IsKindOf(qzTextButton::kTypeId)) {
        static_cast<qzTextButton*>(children[index])->SetText(text);
    }
}

}  // namespace

// WBN_HOST is read only when the client is created, so a later change to it takes effect here only
// after a release.
qzWBNScoreClient& WBNScoreClient() {
    if (g_scoreClient == nullptr) {
        g_scoreClient = new qzWBNScoreClient;
        g_scoreClient->SetBaseUrl(VariableOr(u"WBN_HOST", kDefaultScoreHost));
    }
    return *g_scoreClient;
}

// May return null. The row update uses it so that merely drawing the list doesn't create a client.
qzWBNScoreClient* ExistingWBNScoreClient() {
    return g_scoreClient;
}

// Resetting the pointer lets the next use build a new client; references obtained earlier are no
// longer valid.
void ReleaseWBNScoreClient() {
    delete g_scoreClient;
    g_scoreClient = nullptr;
}

void qzWBNScoreClient::SendFetch() {
    Request(VariableOr(u"WBN_GETSCORES", u"/tvl/WBN_GetScores.php"), qzSharedString(u""));
}

void qzWBNScoreClient::SendSubmit(const qzSharedString& name, const qzSharedString& email,
                                  float seconds) {
    const qzSharedString encodedName = Base64EncodeString(name);
    const qzSharedString encodedEmail = Base64EncodeString(email);
    RequestF(VariableOr(u"WBN_ADDSCORE", u"/tvl/WBN_AddScore.php"),
             "?Name=%ls&Email=%ls&TimeInMilliseconds=%d", encodedName.CStr(), encodedEmail.CStr(),
             static_cast<int>(seconds * 1000.0f));
}

void qzWBNScoreClient::OnElementStart(const qzSharedString& name, const char** attributes) {
    // The outermost element names the reply, and nested elements inherit it from the bottom of the
    // stack; a User inside OnGetScores is therefore handled as part of that reply. An unknown
    // outermost element isn't pushed, so its children are judged by their own names.
    const qzSharedString reply = elementStack.empty() ? name : elementStack.front().handlerName;
    if (WideEqualsAsciiNoCase(reply, "OnAddScore")) {
        elementStack.push_back({attributes, qzSharedString(u"OnAddScore"), name});
        // The old times are dropped and the list is fetched again, so that it can include the time
        // just added.
        bestTimes.clear();
        SendFetch();
    } else if (WideEqualsAsciiNoCase(reply, "OnGetScores")) {
        elementStack.push_back({attributes, qzSharedString(u"OnGetScores"), name});
        if (WideEqualsAsciiNoCase(name, "User")) {
            const qzSharedString user =
                Base64DecodeString(GetXmlAttribute(attributes, "Name", qzSharedString(u"")));
            const qzSharedString time =
                GetXmlAttribute(attributes, "TimeInMilliseconds", qzSharedString(u""));
            const float milliseconds = time.IsEmpty() ? 0.0f : time.ToFloat();
            // Adds 0.0001 s for each entry already held, so equal times get different keys in
            // order of arrival: 61130 ms as the third entry becomes 61.1302. Cutting to hundredths
            // for display brings it back to 61.13.
            const float key =
                milliseconds * 0.001f + static_cast<float>(bestTimes.size()) * 0.0001f;
            bestTimes.emplace(key, user);
        }
    }
}

void qzWBNScoreClient::OnElementEnd(const qzSharedString&) {
    // Elements of unknown replies were never pushed, so an end can arrive with the stack empty.
    if (!elementStack.empty()) {
        elementStack.pop_back();
    }
}

// A missing login field counts as empty text. The values are set before WriteConfig so that the
// file is written with them.
void qzWBNScores::OnClicked(qzMenuMessage* payload) {
    qzLoginName* nameField = LoginNameField();
    qzLoginPass* passField = LoginPassField();
    const qzSharedString name = nameField ? nameField->editBuffer.text : qzSharedString(u"");
    const qzSharedString email = passField ? passField->editBuffer.text : qzSharedString(u"");
    g_Variables.Set(u"TVL_LOGIN", name, true);
    g_Variables.Set(u"TVL_PASS", email, true);
    g_Variables.WriteConfig(u"Config.cfg");

    qzVariable& submit = payload ? payload->parameters.Get(u"Submit") : UndefinedVariable();
    qzWBNScoreClient& client = WBNScoreClient();
    if (submit.IsDefined() && submit.GetInt(0) != 0) {
        // bestTimes is left alone here; it is cleared when the add reply arrives, so the old list
        // stays visible until then.
        client.SendSubmit(name, email, LastRaceSummary().totalTime);
        return;
    }
    client.bestTimes.clear();
    client.SendFetch();
}

// Rows are reused between updates: surplus ones are deleted from the end, missing ones are
// appended, and then every row that has an entry gets its texts again.
void qzWBNScores::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const qzWBNScoreClient* client = ExistingWBNScoreClient();
    // Without a client the count is 0, so the loop below removes all rows before the early return.
    const size_t count = client ? client->bestTimes.size() : 0;
    while (rows.size() > count) {
        delete rows.back();
        rows.pop_back();
    }
    qzPropertyList& parameters = payload->parameters;
    const qzSharedString templateName = parameters.Get(u"Template").Text();
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY = parameters.Get(u"OffsetY").GetFloat(24.0f);
    while (rows.size() < count) {
        // Taken before the row is appended, so internal names start at 0 while the visible rank
        // starts at 1.
        const int index = static_cast<int>(rows.size());
        qzGameMenuItem* row = AppendTemplateRow(payload, templateName, offsetX, offsetY);
        if (row == nullptr) {
            break;  // the rows made so far stay
        }
        row->internalName = FormatString(u"%d", index);
    }
    if (client == nullptr) {
        return;
    }
    size_t i = 0;
    for (const auto& [key, user] : client->bestTimes) {
        // There can be fewer rows than entries when the template failed to load.
        if (i >= rows.size()) {
            break;
        }
        // Cut down to hundredths; the small lift keeps a float just below x.yz (61.13 is held
        // as 61.1299..) from losing a hundredth.
        const double cut = std::floor(static_cast<double>(key) * 100.0 + 0.001) / 100.0;
        const float hundredths = static_cast<float>(cut);
        SetChildText(rows[i], 0, FormatString(u"%d.", static_cast<int>(i + 1)));
        SetChildText(rows[i], 1, user);
        SetChildText(rows[i], 2, FormatRaceTime(hundredths, u"%d:%05.2f", false));
        ++i;
    }
}
