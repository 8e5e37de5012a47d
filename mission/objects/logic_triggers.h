// The logic triggers: six small mission objects that shape how pulses flow through a mission
// without acting on the world.
//
// - `qzCountTrigger` passes a pulse on when its count, before it is counted up, compares true
//   with its limit ("==", "!=", "<", ">", "<=", ">=", "%": count modulo limit is 0); a reset
//   puts the count back to its initial value, and the HUD asks it for the count, the count
//   left, or both ("%d", "%d", "%d/%d").
// - `qzDelayTrigger` answers the delivery probe, so it runs after every other target of the
//   list that fires it, then passes the pulse on.
// - `qzEnableTrigger` and `qzDisableTrigger` switch their targets directly (no firing, so also
//   on a network client).
// - `qzDummyTrigger` passes pulses and resets on.
// - `qzRandomTrigger` sends the pulse straight to `count` distinct enabled targets chosen at
//   random, and passes a `qzGetTriggerTarget` query to `count` distinct targets.
//
// Decisions:
// - Random choices draw from the run-time generator (qz::platform::Rand), whose sequence is the
//   same on every machine and in every replay.
// - Random triggers that pass the query to one another in a circle stop after
//   `kMaxFiringDepth` nested queries instead of exhausting the stack. Their direct pulses and
//   the dummy's resets share the delivery depth (`qzFiringDepthScope`), so a random trigger or
//   a dummy that reaches itself stops the same way.
// - "%" with a limit of 0 never fires (no division by zero); a count that would overflow wraps
//   around rather than being undefined.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

class qzCountTrigger : public qzTrigger {
    QZ_CLASS(qzCountTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzTriggerText, OnTriggerText),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    enum Operator { kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual, kModulo };

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerText(qzTriggerTextRequest* request);

    // The operator whose text equals `text` (case ignored); 0 for any other text.
    static int32_t ParseOperator(const qzSharedString& text);
    // The text of codes 1 to 6; "==" for every other code.
    static const char16_t* OperatorText(int32_t code);
    // Whether `count` compares true with `limit` under the operator.
    static bool Compare(int32_t op, int32_t count, int32_t limit);

    int32_t initialCount = 0;
    int32_t limit = 0;
    int32_t count = 0;
    int32_t op = kLess;
};

class qzDelayTrigger : public qzTrigger {
    QZ_CLASS(qzDelayTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzTriggerDelay, OnTriggerDelay))
public:
    void OnTriggerMessage(int32_t* sender);
    void OnTriggerDelay(uint8_t*) {}
};

class qzDisableTrigger : public qzTrigger {
    QZ_CLASS(qzDisableTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage))
public:
    void OnTriggerMessage(int32_t* sender);
};

class qzEnableTrigger : public qzTrigger {
    QZ_CLASS(qzEnableTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage))
public:
    void OnTriggerMessage(int32_t* sender);
};

class qzDummyTrigger : public qzTrigger {
    QZ_CLASS(qzDummyTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage))
public:
    void OnReset(uint8_t* payload);
    void OnTriggerMessage(int32_t* sender);
};

class qzRandomTrigger : public qzTrigger {
    QZ_CLASS(qzRandomTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);

    int32_t count = 1;
};
