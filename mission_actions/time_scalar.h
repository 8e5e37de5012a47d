// `qzTimeScalar`: slow motion (or fast motion) for a while. Triggered, it ramps the level's game
// speed (`qzLevelMLP::gameSpeed`, the factor on the frame time of the level's phases) from 1 to
// its scalar over the fade-in, holds it for the wait, fires its targets as the hold ends, and
// ramps back to 1 over the fade-out:
//
//     auto* slow = new qzTimeScalar;        // scalar 0.3, fade-in 0.3 s, hold 1.5 s...
//     slow->scalar = 0.3f; slow->fadeIn = 0.3f; slow->wait = 1.5f; slow->fadeOut = 0.5f;
//     finish->Targets().push_back(slow->GetEntityId());
//
// The ramp runs in real time: each update's frame time arrives already multiplied by the game
// speed, so the action divides it by the speed it set. A later trigger restarts the ramp; a reset
// during the ramp jumps to the fade-out; a finished ramp leaves the speed alone (two scalars at
// once: the one updated last in the frame decides).
//
// Record: scalar, fade-in, wait, fade-out (floats), then the trigger's part; no field is gated.
//
// Decisions:
// - A scalar at or near 0 would stop the game's clock, and with it the ramp measured through
//   it: the speed set is never below `kSmallestSpeed`, so the ramp always ends.
// - Destroying the action mid-ramp puts the speed back to 1, so the game is never left slowed.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

class qzTimeScalar : public qzTrigger {
    QZ_CLASS(qzTimeScalar, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr float kSmallestSpeed = 0.01f;

    ~qzTimeScalar() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnReset(uint8_t* payload);
    virtual void OnTrigger(int32_t* sender);
    virtual void OnUpdate(float* frameTime);

    float Total() const { return fadeIn + wait + fadeOut; }
    bool Running() const { return clock < Total(); }

    // Seconds of real time since the last trigger; at the total the ramp is finished.
    float clock = 11.0f;
    float scalar = 1.0f;
    float fadeIn = 0.5f;
    float wait = 10.0f;
    float fadeOut = 0.5f;

private:
    void SetSpeed(float speed);
    float Speed() const;
};
