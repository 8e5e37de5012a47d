// Two presentation actions that keep their settings and pass the trigger on: `qzCreateTextMessage`
// (a message's icon name, text key and whether it is placed absolutely) and `qzCutSceneBars`
// (whether the cut-scene bars are wanted). Neither draws anything: what shows a text or the bars
// reads them.
//
//     auto* text = new qzCreateTextMessage;
//     text->iconName = u"Flag"; text->key = 3;
//     text->Targets() = {next};        // fired on behalf of whoever triggered the text
//
// Both mirror their pulses to the clients of a hosted game. The text message fires its targets
// with the sender that triggered it, the bars with their own id.
//
// Records: the text message writes its icon name (string), key (int32) and absolute flag (byte)
// before the trigger's part; the bars write only the trigger's part (their shown flag starts at
// 0 after every load). Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

class qzCreateTextMessage : public qzTrigger {
    QZ_CLASS(qzCreateTextMessage, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnTrigger(int32_t* sender);

    qzSharedString iconName;
    int32_t key = 0;
    uint8_t absolute = 1;
};

class qzCutSceneBars : public qzTrigger {
    QZ_CLASS(qzCutSceneBars, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger))
public:
    virtual void OnReset(uint8_t* payload);
    virtual void OnTrigger(int32_t* sender);

    uint8_t shown = 0;
};
