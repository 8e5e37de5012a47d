/*
 * Turns a clock of real seconds into the level's game speed. A trigger sets the clock to 0,
 * updates advance it and derive the speed from it, and once it reaches the total they leave the
 * speed alone. The level's speed is also an input, read back to undo the scaling of the frame
 * time.
 */
#include "mission_actions/time_scalar.h"

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"

#include <algorithm>

qzTimeScalar::~qzTimeScalar() {
    if (Running()) {
        SetSpeed(1.0f);
    }
}

void qzTimeScalar::Save(qzSerializeSave* writer) {
    writer->WriteFloat(scalar);
    writer->WriteFloat(fadeIn);
    writer->WriteFloat(wait);
    writer->WriteFloat(fadeOut);
    qzTrigger::Save(writer);
}

void qzTimeScalar::Load(qzSerializeLoad* reader) {
    scalar = reader->ReadFloat();
    fadeIn = reader->ReadFloat();
    wait = reader->ReadFloat();
    fadeOut = reader->ReadFloat();
    // Puts the clock at the end, so a freshly loaded action is idle whatever durations it read.
    clock = Total();
    qzTrigger::Load(reader);
}

void qzTimeScalar::OnReset(uint8_t*) {
    if (!Running()) {
        return;
    }
    SetSpeed(1.0f);
    // With the clock already at the end of the hold, the updates that follow do not fire the
    // targets.
    clock = fadeIn + wait;
}

void qzTimeScalar::OnTrigger(int32_t*) {
    if (IsEnabledFlag()) {
        clock = 0.0f;
    }
}

void qzTimeScalar::OnUpdate(float* frameTime) {
    if (!Running() || frameTime == nullptr) {
        return;
    }
    const float speed = Speed();
    // At speed 0.5 a frame time of 0.01 counts as 0.02 real seconds.
    const float real = speed > 0.0f ? *frameTime / speed : *frameTime;
    const float holdEnd = fadeIn + wait;
    if (clock < holdEnd) {
        clock += real;
        if (clock >= holdEnd) {
            FireTargets(0);
        }
    } else {
        clock += real;
    }
    const float t = clock;
    float blend = 0.0f;
    if (t < fadeIn) {
        blend = t / fadeIn;
    } else if (t - fadeIn < wait) {
        blend = 1.0f;
    } else if (t - fadeIn - wait < fadeOut) {
        blend = 1.0f - (t - fadeIn - wait) / fadeOut;
    }
    blend = std::clamp(blend, 0.0f, 1.0f);
    // With scalar 0.3, halfway through a fade, blend 0.5 gives -0.7 * 0.5 + 1 = 0.65. The update
    // that passes the total has blend 0 and so sets exactly 1.
    float next = (scalar - 1.0f) * blend + 1.0f;
    if (blend > 0.0f) {
        next = std::max(next, kSmallestSpeed);
    }
    SetSpeed(next);
}

void qzTimeScalar::SetSpeed(float speed) {
    if (qzLevelMLP* level = GetOwner()) {
        level->gameSpeed = speed;
    }
}

float qzTimeScalar::Speed() const {
    const qzLevelMLP* level = GetOwner();
    return level != nullptr ? level->gameSpeed : 1.0f;
}
