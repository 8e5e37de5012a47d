// The car's input: the record a local player's keys make (`OnHumanInput`, asked by the human
// driver every frame) and the record every driver, the network and the replay hand the car
// (`OnCarInput`).
//
// A human player's car reads the key controls of its own player index (menu/player_controls.h)
// and builds a fresh `qzCarInput` from them; it delivers the record to itself only when it
// differs from the last one, so an unchanged key state costs nothing further. Every record the
// car applies goes on to its driver (the human driver records ghost laps from it) unless the car
// is computer-driven or replays a ghost.
//
// The second and third guns fire through the car's turrets (groups 2 and 8). A network client sends
// each new record of its player's car to the host, which drives the car with it. While the game
// records a replay, every record a car not driven by the computer applies is recorded for that
// car, and a host sends it to every client with its recording time.
#include "app/engine.h"
#include "audio/sound.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "menu/player_controls.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/car_special.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079632679f;
// The debug teleport key (I) and the turret aim keys (1 .. 6).
constexpr int32_t kTeleportKey = 23;
constexpr int32_t kAimKeys[6] = {2, 3, 4, 5, 6, 7};
constexpr int32_t kAimValues[6] = {1, 2, 4, 8, 16, 0};

// The speed along the car's forward axis (-z).
float ForwardSpeed(const qzVector3& velocity, const qzQuaternion& rotation) {
    return -Vector3Dot(velocity, MatrixAxisZ(QuaternionToMatrix(rotation)));
}

float Sign(float x) {
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

// The word bits of the record (bytes 4-7).
constexpr uint32_t kSideRamRightBit = 1u << 20;
constexpr uint32_t kSideRamLeftBit = 1u << 21;
constexpr uint32_t kJumpBit = 1u << 22;
constexpr uint32_t kUniqueSpecialBit = 1u << 23;
constexpr uint32_t kFireBit = 1u << 24;

}  // namespace

bool qzCar::IsPlayerCar() const {
    if (level_ == nullptr) {
        return false;
    }
    return std::any_of(level_->players.begin(), level_->players.end(),
                       [this](const qzLevelMLP::Player& p) { return p.entityId == GetEntityId(); });
}

void qzCar::OnHumanInput(qzHumanInputInfo* info) {
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    if (info == nullptr || info->enabled == 0 ||
        (context != nullptr && context->IsReplayPlaying())) {
        return;
    }
    const int32_t player = playerIndex;
    auto key = [player](qzKeyAction action, int32_t index = 0) -> const qzKeyControl& {
        return PlayerKeyControl(player, action, index);
    };

    // 1. A fresh record with the locked target and the steering kind.
    qzCarInput record;
    uint32_t word = static_cast<uint32_t>(lockedTargetId) & 0xFFFFFu;
    record.bytes[3] =
        static_cast<uint8_t>((record.bytes[3] & ~0x08u) | ((PlayerInputType(player) * 8) & 0x08));

    // 2. Gear, brake and throttle.
    float throttleValue = 0.0f;
    float brakeValue = 0.0f;
    const float forward = key(qzKeyAction::Forward).GetValue();
    const float reverse = key(qzKeyAction::Reverse).GetValue();
    int32_t wantedGear = gear;
    if (setup.manualGear == 0) {
        const float speed = ForwardSpeed(GetLinearVel(), GetQuaternion());
        if (key(qzKeyAction::Forward).IsActive()) {
            const bool onGroundNow = IsOnGround();
            if ((onGroundNow && speed > -5.0f && forward > reverse) ||
                (!onGroundNow && gear != -1)) {
                wantedGear = SelectGear(0.0f);
                throttleValue = forward;
            } else {
                brakeValue = forward;
            }
        }
        if (key(qzKeyAction::Reverse).IsActive()) {
            if (speed < 5.0f && reverse > forward) {
                wantedGear = -1;
                throttleValue = reverse;
            } else {
                wantedGear = SelectGear(0.0f);
                brakeValue = reverse;
            }
        }
    } else {
        throttleValue = forward - key(qzKeyAction::Clutch).GetValue();
        brakeValue = reverse;
        wantedGear = gear;
        bool gearKeysBound = false;
        for (int32_t k = 0; k < kGearKeyCount; ++k) {
            gearKeysBound = gearKeysBound || key(qzKeyAction::Gear, k).IsBound();
        }
        if (gearKeysBound) {
            // The six gear keys choose 1 .. 6; none held is neutral. A change needs the clutch.
            int32_t held = 0;
            for (int32_t k = 0; k < kGearKeyCount; ++k) {
                if (key(qzKeyAction::Gear, k).IsActive()) {
                    held = k + 1;
                }
            }
            gear = held;
            if (held != 0 && held != wantedGear && key(qzKeyAction::Clutch).GetValue() < 0.5f) {
                gear = wantedGear;
            }
            wantedGear = gear;
        } else {
            if (key(qzKeyAction::ShiftUp).WasPressed()) {
                ++wantedGear;
            }
            if (key(qzKeyAction::ShiftDown).WasPressed()) {
                --wantedGear;
            }
            const int32_t top = type_ != nullptr ? type_->forwardGearCount : 6;
            wantedGear = std::clamp(wantedGear, -1, std::max(top, -1));
        }
    }
    record.SetGear(wantedGear);
    record.SetThrottle(std::max(throttleValue, 0.0f));
    record.SetBrake(brakeValue);

    // 3. Steering: the keys, or the tilt of the player's device.
    float steer = 0.0f;
    qzInput* devices = EngineInput();
    if (VariableInt(qzCarVar::InputHandler, 0) != 0 && devices != nullptr) {
        qzVector3 motion = devices->GetRemoteData(player, 0);
        const float length = Vector3Length(motion);
        const float z = length > 0.0f ? motion.z / length : 1.0f;
        const float a = std::fabs(std::acos(std::clamp(z, -1.0f, 1.0f)));
        const float e = std::clamp((a / kHalfPi - 1.0f) * 2.0f, -1.6f, 1.6f) * 0.625f;
        steer = Sign(e) * std::pow(std::fabs(e), VariableFloat(qzCarVar::SteeringPower, 1.0f));
    } else {
        steer = key(qzKeyAction::Right).GetValue() - key(qzKeyAction::Left).GetValue();
    }
    record.SetSteering(steer * VariableFloat(qzCarVar::SteeringSensitivity, 1.0f));

    // 4. Handbrake and the bits of the other keys.
    record.SetAuxBrake(key(qzKeyAction::HandBrake).GetValue());
    if (key(qzKeyAction::CarUnique).WasPressed()) {
        word |= kUniqueSpecialBit;
    }
    if (key(qzKeyAction::CarWeapon).WasPressed()) {
        word |= kFireBit;
    }
    if (key(qzKeyAction::CarJump).IsActive()) {
        word |= kJumpBit;
    }
    if (key(qzKeyAction::RamLeft).WasPressed()) {
        word |= kSideRamLeftBit;
    }
    if (key(qzKeyAction::RamRight).WasPressed()) {
        word |= kSideRamRightBit;
    }
    if (key(qzKeyAction::Horn).IsActive()) {
        record.bytes[0] |= 0x80;
    }
    if (key(qzKeyAction::Horn).WasPressed()) {
        record.bytes[0] |= 0x40;
    }
    if (key(qzKeyAction::Respawn).WasPressed()) {
        record.bytes[3] |= 0x10;
    }
    if (key(qzKeyAction::Boost).IsActive()) {
        record.bytes[1] |= 0x40;
    }
    if (key(qzKeyAction::ToggleLights).WasPressed()) {
        record.bytes[1] |= 0x80;
    }

    // 5. The debug teleport to the first checkpoint.
    if (g_Debug && devices != nullptr && devices->WasPressed(kTeleportKey) &&
        !checkpoints_.empty()) {
        qzEntityManager* manager = Manager();
        qzEntity* checkpoint = manager != nullptr ? manager->GetEntity(checkpoints_[0]) : nullptr;
        qzCarPlacement placement;
        QuaternionIdentity(placement.rotation);
        if (checkpoint != nullptr &&
            SendMessageTo(checkpoint, qzMessages::qzOrientationQuery, &placement) != 0) {
            const qzVector3 back = MatrixAxisZ(QuaternionToMatrix(placement.rotation)) * 30.0f;
            qzRespawnMessageInfo respawn =
                MakeRespawnRequest(placement.position - back, placement.rotation, kZeroVector3);
            OnRespawnMessage(&respawn);
        }
    }

    // 6. The fire keys.
    if (key(qzKeyAction::Fire, 0).IsActive()) {
        record.bytes[3] |= 0x20;
    }
    if (key(qzKeyAction::Fire, 1).WasPressed()) {
        record.bytes[3] |= 0x40;
    }
    if (key(qzKeyAction::Fire, 2).WasPressed()) {
        record.bytes[3] |= 0x80;
    }
    record.SetWord(word);

    // 7. Delivered only when it changed.
    if (!InputEquals(record, input)) {
        OnCarInput(&record);
        if (context != nullptr && context->NetworkClient() != nullptr &&
            context->NetworkServer() == nullptr) {
            context->NetworkClient()->SendToHost(GetEntityId(), qzMessages::qzCarInputMessage.Id(),
                                                 &record, sizeof(record));
        }
    }

    // 8. The turret aim value from the number keys, the last pressed in this order winning.
    if (devices != nullptr) {
        for (int i = 0; i < 6; ++i) {
            if (devices->WasPressed(kAimKeys[i])) {
                aim = kAimValues[i];
            }
        }
        // 9. The mouse turns the aim orientation.
        const qzVector3 mouse = devices->GetMouseDelta(player);
        if (mouse.x != 0.0f || mouse.y != 0.0f) {
            QuaternionRotateLocalAxis(aimRotation, {0.0f, 1.0f, 0.0f}, mouse.x * 0.001f);
            QuaternionRotateLocalAxis(aimRotation, {1.0f, 0.0f, 0.0f}, -mouse.y * 0.001f);
            QuaternionNormalize(aimRotation);
        }
    }
}

void qzCar::OnCarInput(qzCarInput* record) {
    input = *record;
    if (!acceptsInput) {
        return;
    }
    if (!riderOn) {
        ResetSpecials();
        return;
    }
    inputReceived = true;
    lockedTargetId = static_cast<int32_t>(record->TargetId());
    // Driving values, clamped to what the record's packing can make (a record from the wire
    // may hold any bits).
    throttle = record->GetThrottle();
    brake = record->GetBrake();
    steering = std::clamp(record->GetSteering(), -1.0f, 1.0f);
    handbrake = record->GetAuxBrake();
    const int32_t forwardGears = type_ != nullptr ? type_->forwardGearCount : 6;
    const int32_t wanted = std::clamp(record->GetGear(), -1, std::max(forwardGears, 0));
    if (wanted != gear) {
        gear = wanted;
        if (gearSound != nullptr) {
            gearSound->StopAndRewind();
            gearSound->Play(false);
        }
    }
    if (boost_ != nullptr) {
        boost_->SetPressed(record->BoostKey());
    }
    if (special_ != nullptr) {
        special_->OnActionKey(record->HornHeld() || hornTimer > 0.0f, record->HornPressed());
    }
    ApplySideRamKeys(*record);
    const uint32_t word = record->Word();
    if ((word & kUniqueSpecialBit) != 0 && type_ != nullptr &&
        specialCharge >= type_->specialRequired && specialCooldown <= 0.0f) {
        UseUniqueSpecial();
    }
    selectedWeapon = g_Variables.Get(u"ForcedWeapon").GetInt(selectedWeapon);
    if ((word & kFireBit) != 0 && selectedWeapon != -1) {
        FireWeapon();
    }
    if (VariableInt(qzCarVar::UnlimitedAmmo, 0) == 1 && IsPlayerCar()) {
        ammo[0] = 999;
        ammo[1] = 333;
        ammo[2] = 100;
    }
    // The turrets look along the car; the second gun fires the turret of its group that has
    // waited longest, the third every turret of its group.
    qzTurretAimInfo look;
    look.aim = MatrixAxisZ(QuaternionToMatrix(GetQuaternion()));
    look.mask = 15;
    for (qzEntity* turret : turrets_) {
        SendMessageTo(turret, qzMessages::qzTurretAim, &look);
    }
    if ((record->bytes[3] & 0x40) != 0 && ammo[1] > 0) {
        qzTurretTargetInfo target;
        target.target = lockedTargetId;
        target.mask = lockedTargetId != 0 ? 2 : 0;
        for (qzEntity* turret : turrets_) {
            SendMessageTo(turret, qzMessages::qzTurretTarget, &target);
        }
        qzTurretFireInfo fire;
        fire.mask = 2;
        fire.velocity = GetLinearVel() * 2.0f;
        if (FireLongestWaitingTurret(fire)) {
            --ammo[1];
        }
    }
    if ((record->bytes[3] & 0x80) != 0 && ammo[2] > 0) {
        for (qzEntity* turret : turrets_) {
            qzTurretFireInfo fire;
            fire.mask = 8;
            fire.velocity = GetLinearVel() * 2.0f;
            SendMessageTo(turret, qzMessages::qzTurretFire, &fire);
            if (fire.fired != 0 && ammo[2] > 0) {
                --ammo[2];
            }
        }
    }
    if (record->RespawnKey()) {
        ScheduleRespawn(0.1f);
    }
    if (record->LightsKey()) {
        headlights = !headlights;
    }
    directSteering = record->InputType();

    // A replay plays the record back to this car at the same time (what a computer driver
    // sends, it sends again in the replay).
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    qzReplayRecording* recorder = context != nullptr ? context->ReplayRecorder() : nullptr;
    if (recorder != nullptr && !computerDriven && autoPiloted == 0 &&
        (context->NetworkServer() != nullptr || context->NetworkClient() == nullptr)) {
        recorder->RecordEvent(GetEntityId(), qzMessages::qzCarInputMessage.Id(), record,
                              sizeof(qzCarInput), 0);
        if (qzGameNetHost* host = context->GetServerManager()) {
            qzServerCarInput stamped;
            stamped.input = *record;
            stamped.time = recorder->Time();
            host->Send(GetEntityId(), qzMessages::qzServerCarInputMessage.Id(), &stamped,
                       sizeof(stamped), 0);
        }
    }
    // The driver sees every record the car applied (the human driver records ghosts from it).
    if (!computerDriven && ghost == nullptr) {
        if (qzEntity* driver = GetDriver()) {
            SendMessageTo(driver, qzMessages::qzCarInputMessage, record);
        }
    }
}
