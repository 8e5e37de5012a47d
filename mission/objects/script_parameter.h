// `qzScriptParameter`: a named placeholder through which a mission script names a parameter.
// When pulsed (and enabled) it is mirrored to the clients of a network game and hands its target
// list to every parameter implementation registered under its name (case ignored); it fires
// none of its targets itself.
//
// Implementations are entities derived from `qzScriptParameterImplementation` that register
// their ids with `RegisterScriptParameterImplementation`; the walk drops ids that name no entity
// any more. No class of the game registers one yet, so a fired parameter has no further effect.
//
// Record: the name as a string, then the base fields. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

#include <vector>

class qzScriptParameterImplementation {
public:
    virtual ~qzScriptParameterImplementation() = default;
    virtual const qzSharedString& ParameterName() const = 0;
    virtual void ApplyParameter(const std::vector<int32_t>& targets) = 0;
};

// Adds the entity id of an implementation (an entity that is a qzScriptParameterImplementation).
void RegisterScriptParameterImplementation(int32_t entityId);
// The registered ids, in order.
const std::vector<int32_t>& ScriptParameterImplementations();

class qzScriptParameter : public qzTrigger {
    QZ_CLASS(qzScriptParameter, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    qzSharedString name;
};
