// The player's client of the online game service: login, requests, logout, and the dispatch
// of the service's elements to their handlers.
//
// The session keeps two clients, one per configured host (host indexes 0 and 1, connections
// TVL1 and TVL2, `ServiceClients`). Client j connects to the host in TVL_HOSTNAME<j> at the
// port in TVL_PORT<j> (`ConnectToConfiguredHost`). The login runs through the hosts in turn:
// client 0 logs in with an empty session id, and the service's "OnLogin" from client k makes
// client k+1 log in with the credentials kept in memory and the session id k got; the last
// host's "OnLogin" completes the login (session state 1, the player's own configuration file).
//
//     CreateRoomConfig(true);
//     for (qzServiceClient* client : ServiceClients()) client->ConnectToConfiguredHost();
//     ServiceClients()[0]->Login(u"Ann", u"secret", qzSharedString());
//
// Every request is one element (net/online/service_connection.h); a request that the session
// state does not allow (one is pending, or the race is running for "SetReady") is dropped.
//
// The login encrypts the user name and the password with the service's RSA public keys
// (PKCS#1 v1.5, net/online/rsa_encryption.h), given as XML "RSAKeyValue" texts in the settings
// TVL_PUBLICKEY_B (user name) and TVL_PUBLICKEY_A (password); the 18-character text that marks
// the genuine client is the setting TVL_MAGIC. They belong to the service's configuration and
// have no built-in values.
//
// Received elements: a reply's children are dispatched under the reply's own name; lists end
// with a closing call named "Execute". Handled here: "OnLogin", "OnError", "Logout" (from the
// service), "Ping" (answered with "OnPing"), and the acknowledgements "OnSendTextMessage" and
// "OnSaveRoomFilters". The other replies are recognised, and the first of each kind says once
// on the console that handling it is not available yet.
//
// Decisions:
// - Credentials live in memory only; the password is never logged (masked in the service log)
//   nor stored. A login whose keys are missing or unusable is reported and sends nothing.
// - The player's configuration file is "<TVL_LOGIN>.CFG" only when the name is a plain file
//   name (letters, digits, '-', '_', '.', not starting with '.'); another name keeps
//   "Config.cfg" and says so.
// - "OnLogin" of a client that is not in the service client list is reported and ignored.
// - The reader's own "Root" element is not a service message and is not reported as unknown.
// Main thread only.
#pragma once

#include "net/online/service_connection.h"

#include <cstdint>
#include <vector>

class qzServiceClient : public qzServiceConnection {
public:
    explicit qzServiceClient(int32_t hostIndex);
    ~qzServiceClient() override;

    void OnElementStart(const qzSharedString& name, const char** attributes) override;
    void OnElementEnd(const qzSharedString& name) override;
    // The connection was lost (true) or the menus log out (false).
    void OnDisconnected(bool reportLoss) override { Logout(reportLoss); }
    void Step(float frameTime) override { Update(frameTime); }

    // Receives, keeps the connection alive ("OnPing" every 600 s), steps the test-build timer.
    void Update(float frameTime);
    // Connects to TVL_HOSTNAME<index> (127.0.0.1 when unset) at TVL_PORT<index>.
    bool ConnectToConfiguredHost();

    void Login(const qzSharedString& userName, const qzSharedString& password,
               const qzSharedString& sessionId);
    void Logout(bool reportLoss);
    void RegisterSearchRooms();
    void UnRegisterSearchRooms();
    void EnterRoom(const qzSharedString& roomId, bool allowFull);
    void LeaveRoom(const qzSharedString& roomId);
    void SignIn();
    void SignOut();
    void SetReady();
    void Revenge();
    void GetRoomFilters(bool onlyDefaults);
    void SendTextMessage(const qzSharedString& text);
    void SearchUsers(const qzSharedString& userName);

    float pingTimer = 0.0f;
    int32_t hostIndex = 0;

private:
    void HandleReply(qzXmlElementEntry& entry);
    void OnLogin(qzXmlElementEntry& entry);
    void OnError(qzXmlElementEntry& entry);
    void CompleteLogin(const qzSharedString& sessionId, const qzSharedString& version);
};

// The clients of the configured hosts, in host order (owned by the session's creation).
std::vector<qzServiceClient*>& ServiceClients();
// Appends a line to the session's message list.
void AddServiceMessage(const qzSharedString& line);
// The file that holds the player's variables: "Config.cfg", the player's own while logged in.
qzSharedString& CurrentConfigFile();
// Set by the race start when a join to the game server is due; the test-build timer joins.
bool& RaceJoinPending();
