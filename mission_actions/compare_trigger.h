// `qzCompareTrigger`: a mission test that compares the entities of two groups of linked objects
// and fires one of two lists.
//
// Group A is what the objects of its target list stand for (`qzGetTriggerTarget`, each asked in
// turn); with no entity at all there, what the object that pulsed it stands for. Group B is what
// the objects of its subject list stand for. "==" (operator 0) is true when some entity of A is
// also in B, "!=" (operator 1) when none is. A true result fires the normal targets, a false one
// the alternate list (as ordinary pulses, sent as itself). An empty A decides at once: "=="
// fires the alternate list, "!=" the normal targets.
//
//     auto* isLeader = new qzCompareTrigger;
//     isLeader->targetList = {playerSpawner};     // A: the player's car
//     isLeader->subjectList = {leaderCache};      // B: the cars the cache holds
//     isLeader->alternateList = {otherwise};      // fired when the player's car is not there
//
// The comparison runs only in a local game: in a network game (host or client) it fires nothing,
// since the machines would not see the same entities. A disabled test does nothing. Another
// operator value is kept as stored and fires nothing.
//
// Record (own fields first, then the base fields): operator (int32), subject list, target list,
// alternate list (from data version 6; older files have none). Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

class qzCompareTrigger : public qzTrigger {
    QZ_CLASS(qzCompareTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    enum Operator { kEqual = 0, kNotEqual = 1 };
    // Files older than this have no alternate list.
    static constexpr int32_t kAlternateListVersion = 6;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    // Nothing to reset: no state is kept between pulses.
    void OnReset(uint8_t*) {}
    void OnTriggerMessage(int32_t* sender);

    std::vector<int32_t> targetList;     // group A
    std::vector<int32_t> subjectList;    // group B
    std::vector<int32_t> alternateList;  // fired on a false result
    int32_t op = kEqual;
};

// The editor's text of an operator: "!=" for 1, "==" for every other value.
const char16_t* CompareOperatorText(int32_t op);
// The operator of a text: 1 for "!=", 0 for "==" and anything else.
int32_t ParseCompareOperator(const qzSharedString& text);
