// `qzKeyTrigger`: a mission object that waits for a player's key. A pulse arms it; while armed,
// once a frame (`qzUserInput`) it tests its key binding by name ("MenuKeys[0]", "ForwardKey[0]",
// any registered `qzKeyControl`) in its mode - 0 pressed this frame, 1 released this frame, any
// other value held - or, for the name "Any", whether any keyboard key or any button of the first
// pad went down this frame (mouse buttons do not count). When the test holds it fires its
// targets once and is idle again until the next pulse:
//
//     key trigger (key "Any", mode 0) armed by the fly-by's start -> a key skips the fly-by
//
// The firing goes through the message `qzKeyTriggerFire` (a float: the replay clock's time, 0
// when nothing records), which a hosting game sends on to every client and the replay recorder
// keeps, so that clients and a replay repeat the firing at that time. Keys are not asked while a
// replay plays or in a ghost race: only the recorded firings fire it then.
//
// A disabled trigger is not armed by a pulse; one already armed still fires. A reset disarms it.
//
// Record (own fields first, then the base's): the mode, then the key name (data version 66 and
// later; older records hold a list of key codes, read and dropped, and keep the default name).
//
// Decisions:
// - Bindings are looked up among the player key controls (menu/player_controls.h) first, then
//   among the named menu functions; a name that finds no key control never fires.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

#include <cstdint>

namespace qzMessages {
// The replay time of the firing.
inline constexpr qzMessageKind<float> qzKeyTriggerFire{"qzKeyTriggerFire"};
}  // namespace qzMessages

// Enters the key trigger's message into the message-name map once.
void RegisterKeyTriggerFireName();

class qzKeyTrigger : public qzTrigger {
    QZ_CLASS(qzKeyTrigger, qzTrigger, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzKeyTriggerFire, OnKeyTriggerFire))
public:
    static constexpr int32_t kPressed = 0;
    static constexpr int32_t kReleased = 1;
    static constexpr int32_t kHeld = 2;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnUserInput(float* frameTime);
    void OnReset(uint8_t* unused);
    void OnKeyTriggerFire(float* replayTime);
    void OnTriggerMessage(int32_t* sender);
    // Dispatches `qzKeyTriggerFire` with the time to this trigger.
    void SendFire(float replayTime);

    uint8_t armed = 0;
    qzSharedString keyName{u"MenuKeys[0]"};
    int32_t mode = kPressed;

private:
    bool KeyTestHolds() const;
    float ReplayTime() const;
};
