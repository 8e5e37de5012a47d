/*
 * Enters the frame messages' names once, however many senders ask.
 */
#include "scene/frame_messages.h"

void RegisterFrameMessageNames() {
    // The static's initialiser runs on the first call only.
    static const bool registered = [] {
        using namespace qzMessages;
        RegisterMessageName(qzUserInput);
        RegisterMessageName(qzPreUpdate);
        RegisterMessageName(qzUpdate);
        RegisterMessageName(qzFinalUpdate);
        RegisterMessageName(qzPreRender);
        RegisterMessageName(qzGameReset);
        return true;
    }();
    (void)registered;
}
