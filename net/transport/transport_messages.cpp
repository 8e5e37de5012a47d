/*
 * Enters the transport's message kinds in the message table, one call for each.
 */
#include "net/transport/transport_messages.h"

void RegisterTransportMessages() {
    // A local static's initializer runs only once, so later calls of this function register
    // nothing again.
    static const bool registered = [] {
        namespace m = qzMessages;
        RegisterMessageName(m::qzServerMessage);
        RegisterMessageName(m::qzFilterConnection);
        RegisterMessageName(m::qzConnectMessage);
        RegisterMessageName(m::qzDisconnectMessage);
        RegisterMessageName(m::qzMPLogout);
        RegisterMessageName(m::qzBogusMessage);
        RegisterMessageName(m::qzUDPConnect);
        RegisterMessageName(m::qzMPLogin);
        RegisterMessageName(m::qzPingMessage);
        return true;
    }();
    (void)registered;
}
