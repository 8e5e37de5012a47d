// Two mission objects that pass a pulse on and otherwise only carry what the mission editor
// shows: `qzScriptClean` (the "Clean World" flag and a second flag) and `qzTextNote` (a comment
// on the graph, the text shown on its editor node).
//
//     auto* note = new qzTextNote;
//     note->text = u"Traffic joins once the cars are released";
//     note->Targets() = {trafficId};      // fired on behalf of whoever triggered the note
//
// While enabled, both mirror a pulse to the clients of a hosted game and fire their targets:
// the clean with its own id as sender, the note with the id of the object that triggered it.
// The clean's flags change nothing while the game runs.
//
// Records (own fields first, then the base's): the clean writes "Clean World" (byte) and its
// second flag (byte), the note its text (string); no version gates. The clean's id list is
// neither filled nor saved.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

#include <cstdint>
#include <vector>

class qzScriptClean : public qzTrigger {
    QZ_CLASS(qzScriptClean, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTrigger(int32_t* sender);

    std::vector<int32_t> unused;
    uint8_t cleanWorld = 1;
    uint8_t secondFlag = 1;
};

class qzTextNote : public qzTrigger {
    QZ_CLASS(qzTextNote, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTrigger(int32_t* sender);

    qzSharedString text{u"Text"};
};
