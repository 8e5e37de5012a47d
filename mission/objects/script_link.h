// The script link: `qzScriptLink` joins one mission script to another, named without folder and
// extension ("Bonus" for "Scripts\Bonus.qzScript"), in one of two ways:
//
// - "Clean old script" set (the default): a pulse asks the game to switch to the named script
//   at its next update, as LOADSCRIPT does (always "Scripts\<name>.qzScript");
// - clear: the named script is read into the running level when the level's objects are
//   precached ("Scripts\<name>.qzScript", else "<name>.qzScript" beside the level's own script)
//   and a pulse fires that script's root objects directly, with the sender of the pulse, so the
//   two scripts run side by side.
//
// A pulse is mirrored to the clients; a disabled link does nothing, and a link never fires its
// own targets. Record (own fields first, then the base's): the script name (string), the flag
// (byte, from data version 48; older: 1). The roots are not saved; precaching twice reads the
// script twice. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

class qzScriptLink : public qzTrigger {
    QZ_CLASS(qzScriptLink, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerPreCache(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);

    // Where precaching reads the linked script from.
    qzSharedString LinkedScriptPath() const;

    std::vector<int32_t> roots;
    qzSharedString scriptName;
    uint8_t cleanOldScript = 1;
};
