// What the car offers the world's placed objects: the pickups' gifts, the contact surfaces'
// wheels and values, the speed cameras' penalties, and the traffic flag and respawn of walls, the
// kill plane and action objects, and the answer to a light's reach test.
#include "vehicles/car/car.h"

#include "audio/audio.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/types/car_type.h"

#include <algorithm>

void qzCar::AddBoostFuel(float amount) {
    if (boost_ != nullptr) {
        boost_->AddFuel(amount);
    }
}

void qzCar::ForceBoost(float duration) {
    if (boost_ != nullptr) {
        boost_->Force(duration);
    }
}

void qzCar::AddHealth(float amount) {
    if (health != 0.0f) {
        health = std::min(health + amount, maxHealth);
    }
}

void qzCar::AddAmmo(int32_t slot, int32_t rounds) {
    if (slot < 0 || slot >= 3) {
        return;
    }
    ammo[slot] = std::min(ammo[slot] + rounds, setup.maxAmmo[slot]);
    if (slot < kWeaponSlots) {
        weaponCharges[slot] = 1.0f;
    }
}

void qzCar::AddSpecialCharge(int32_t count) {
    const int32_t maximum = type_ != nullptr ? type_->specialRequired : 0;
    if (specialCharge == maximum - 1 && !computerDriven) {
        if (qzAudio* audio = EngineAudio()) {
            audio->PlaySoundVolume(u"SpecialReady.WAV", 1.0f, nullptr);
        }
    }
    specialCharge = std::min(specialCharge + count, maximum);
    specialFlash = 1.0f;
}

void qzCar::Photographed(const qzSpeedCameraRecord& record) {
    speedCameraRecord = record;
    ++speedCameraFlashes;
}

void qzCar::KnockedDownPole(float displayTime) {
    ++knockedPoles;
    knockedPoleTime = displayTime;
}

int32_t qzCar::SurfaceWheelIndex(const qzGeometry* geometry) const {
    for (int32_t i = 0; i < kWheels; ++i) {
        if (wheels_[static_cast<size_t>(i)] != nullptr &&
            &wheels_[static_cast<size_t>(i)]->sphere == geometry) {
            return i;
        }
    }
    return -1;
}

void qzCar::SetSurfaceValues(const qzSurfaceValues& values) {
    velocityDamping = values.stickiness;
    steeringResponse = values.slipperiness;
    slideGain = values.slip;
    steeringTorqueFactor = values.steerScale;
    surfaceOverride = values.rumble;
}

void qzCar::OnLightTest(qzLightTest* test) {
    test->lit = LightReaches(*test, GetPosition(), boundingSphere_.GetRadius()) ? 1 : 0;
}
