// The best-times table of the score web service: `qzWBNScores` sends the player's time with a
// name and an e-mail address, fetches the list of best times and shows it as list rows.
//
//     <Text Key="Fetch"><Clicked Func="qzWBNScores"/></Text>
//     <Text Key="Submit"><Clicked Func="qzWBNScores" Submit="1"/></Text>
//     <qzMultiList><Update Func="qzWBNScores" Template="Scores_Row.qzMenu" OffsetY="24"/>
//
// A click first copies the texts of the login fields (net/online/menus/login_fields.h) into "TVL_LOGIN"
// and "TVL_PASS" and writes "Config.cfg"; then it submits (with "Submit" non-zero) or empties
// the table and fetches it. The one client, `qzWBNScoreClient`, is made on the first click with
// the base address "WBN_HOST" and lives to the end of the program; the paths are "WBN_ADDSCORE"
// ("/tvl/WBN_AddScore.php") and "WBN_GETSCORES" ("/tvl/WBN_GetScores.php"). Names and e-mail
// addresses travel as base64 of their UTF-16 bytes:
//
//     submit  WBN_ADDSCORE "?Name=<b64>&Email=<b64>&TimeInMilliseconds=<int>"
//     fetch   WBN_GETSCORES (no query)
//     reply   <OnGetScores><User Name="<b64>" TimeInMilliseconds="59000"/>...</OnGetScores>
//     reply   <OnAddScore/>  -> the table is emptied and fetched again
//
// The table is ordered by key = time in seconds + 0.0001 x (entries held when it arrived), a
// float; an entry whose key is already there is dropped. Row i shows "i+1.", the name and the
// key as "m:ss.hh" (seconds cut down to hundredths).
//
// Decisions:
// - "WBN_HOST" defaults to "http://127.0.0.1:8087": no score server ships with the system, and
//   an unset address must never reach a real host by accident.
// - The submitted time is the total time of the last race the race rules summed up
//   (`LastRaceSummary`), 0 before any race.
// - "TVL_PASS" is a password variable: it is kept for the run but never written to a
//   configuration file (foundation/property_list.h) and never logged.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "net/web_service_client.h"

#include <map>

class qzWBNScoreClient : public qzWebServiceClient {
public:
    void OnElementStart(const qzSharedString& name, const char** attributes) override;
    void OnElementEnd(const qzSharedString& name) override;

    void SendFetch();
    void SendSubmit(const qzSharedString& name, const qzSharedString& email, float seconds);

    std::map<float, qzSharedString> bestTimes;
};

class qzWBNScores : public qzEntity {
    QZ_CLASS(qzWBNScores, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
};

// The default of "WBN_HOST".
inline constexpr const char16_t* kDefaultScoreHost = u"http://127.0.0.1:8087";

// The program's client, made with the base address "WBN_HOST" on the first call.
qzWBNScoreClient& WBNScoreClient();
// The client when one was made, else null.
qzWBNScoreClient* ExistingWBNScoreClient();
// Destroys the client (waiting for its requests); tests start afresh with it.
void ReleaseWBNScoreClient();
