// The car's engine, burnout, skid and crash sounds.
#include "app/engine.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The volume is a trapezoid over x. With limits 1000, 2000, 4000 and 5000, x = 1500 gives 0.5,
// 3000 gives 1, 4500 gives 0.5 and 5000 gives 0; a power of 0.5 then lifts 0.5 to about 0.71.
// Equal limits never divide by zero, as their ramp branch cannot be reached.
float EngineLayerVolume(const qzCarEngineSound& layer, float x, float soundPower, float throttle) {
    float c = 0.0f;
    if (x < layer.startRpm0) {
        c = 0.0f;
    } else if (x < layer.startRpm1) {
        c = (x - layer.startRpm0) / (layer.startRpm1 - layer.startRpm0);
    } else if (x <= layer.endRpm0) {
        c = 1.0f;
    } else if (x < layer.endRpm1) {
        c = 1.0f - (x - layer.endRpm0) / (layer.endRpm1 - layer.endRpm0);
    }
    c = std::pow(std::clamp(c, 0.0f, 1.0f), soundPower);
    const float k = layer.accelScale;
    // A positive scale quietens the layer off the throttle: 0.6 gives 0.4 at no throttle and 1 at
    // full. A negative one does the reverse: -0.6 gives 0.6 at no throttle and silence at full.
    // Zero ignores the throttle.
    const float u = k >= 0.0f ? (throttle - 1.0f) * std::clamp(k, 0.0f, 1.0f) + 1.0f
                              : (1.0f - throttle) * std::clamp(-k, 0.0f, 1.0f);
    return layer.volumeScale * u * c;
}

float EngineLayerPitch(const qzCarEngineSound& layer, float x) {
    const float span = layer.endRpm1 - layer.startRpm0;
    const float t = span != 0.0f ? std::clamp((x - layer.startRpm0) / span, 0.0f, 1.0f) : 0.0f;
    return layer.pitchStart + (layer.pitchEnd - layer.pitchStart) * t;
}

void qzCar::UpdateSounds(float dt, const qzVector3& position, const qzVector3& velocity) {
    // This comes before the early return, so the scale is kept up to date even without an audio
    // device or a type.
    timeScale.SetScale(crashTimer > 0.0f ? 0.0f : VariableFloat(qzCarVar::CarVolume, 1.0f));
    if (dynamic_cast<qzAudio*>(g_Engine.Audio()) == nullptr || type_ == nullptr) {
        return;
    }
    const float speed = Vector3Length(velocity);
    const float v = speed * 0.27f;
    const float soundPower = VariableFloat(qzCarVar::SoundPower, 0.5f);
    const float t = input.GetThrottle();
    for (size_t i = 0; i < engineSounds.size() && i < type_->engineSounds.size(); ++i) {
        const qzCarEngineSound& layer = type_->engineSounds[i];
        // A layer with a nonzero type follows the scaled road speed, so its limits are in that
        // unit rather than in engine speed.
        const float x = layer.type != 0 ? v : engineSpeed;
        qzSound* sound = engineSounds[i];
        sound->Set3DPosition(position, velocity);
        sound->SetVolume(EngineLayerVolume(layer, x, soundPower, t));
        sound->SetRate(EngineLayerPitch(layer, x));
    }
    for (qzSound* sound : {burnoutSound, skidSound, gearSound}) {
        if (sound != nullptr) {
            sound->Set3DPosition(position, velocity);
        }
    }
    if (health <= 0.0f) {
        if (skidSound != nullptr) {
            skidSound->SetVolume(0.0f);
        }
        return;
    }
    if (burnoutSound != nullptr) {
        const float span = type_->burnoutSpeed2 - type_->burnoutSpeed1;
        // With limits 10 and 30, a speed of 50 becomes 18 and gives a volume of 0.4.
        burnoutSound->SetVolume(
            span != 0.0f ? std::clamp((speed * 0.36f - type_->burnoutSpeed1) / span, 0.0f, 1.0f)
                         : 0.0f);
    }
    if (skidSound != nullptr) {
        const bool revDifference = std::fabs(engineSpeedToSend - engineSpeed) > 1000.0f;
        const bool slides = std::fabs(wheelAngleLeft) * (1.0f - grip) > 0.25f || revDifference ||
                            speed * brake > 100.0f || speed * slideAmount > 100.0f ||
                            std::fabs(driftAngle) * throttle > 0.5f;
        const float target = slides && IsOnGround() ? 1.0f : 0.0f;
        const float volume = skidSound->GetVolume();
        // A large gap in engine speed switches the skid at once. Otherwise the volume closes part
        // of the gap, 10% for a dt of 0.02, and the clamp keeps a long frame from overshooting.
        skidSound->SetVolume(revDifference
                                 ? target
                                 : volume + (target - volume) * std::clamp(5.0f * dt, 0.0f, 1.0f));
    }
}

// The limits are exclusive, so damage of 25 is level 1 and anything above it level 2. The result
// indexes crashSounds directly, which needs a list for each level from 0 to 5.
int32_t CrashSoundLevel(float damage) {
    if (damage > 100.0f) {
        return 5;
    }
    if (damage > 75.0f) {
        return 4;
    }
    if (damage > 50.0f) {
        return 3;
    }
    if (damage > 25.0f) {
        return 2;
    }
    if (damage > 10.0f) {
        return 1;
    }
    return 0;
}

// Gathered damage is judged at most once every 0.1 s, so several hits in that time make one sound
// at most. Damage of 5 or less is dropped silently, since the sum is cleared whether or not a
// sound played.
void qzCar::UpdateCrashSounds(float dt) {
    crashSoundTimer -= dt;
    if (crashSoundTimer > 0.0f) {
        return;
    }
    if (crashSoundDamage > 5.0f) {
        const auto& list = crashSounds[static_cast<size_t>(CrashSoundLevel(crashSoundDamage))];
        if (!list.empty()) {
            qzSound* sound = list[static_cast<size_t>(std::rand()) % list.size()];
            sound->Set3DPosition(GetPosition(), GetLinearVel());
            sound->Play(false);
        }
    }
    crashSoundTimer = 0.1f;
    crashSoundDamage = 0.0f;
}

bool qzCar::IsOnGround() const {
    if (health == 0.0f) {
        return false;
    }
    int32_t touching = 0;
    for (const auto& wheel : wheels_) {
        if (wheel->contactValue <= wheelContactThreshold) {
            ++touching;
        }
    }
    // Three touching wheels are enough, so a car with one wheel lifted still counts as grounded.
    return touching >= 3;
}
