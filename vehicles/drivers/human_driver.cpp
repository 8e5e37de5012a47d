/*
 * Connects one player's input, camera, pad and ghost recording to the car named by the driver's
 * id. BindPlayer sets up the links once the car id is stored; after that, OnUserInput handles
 * camera keys and asks the car to read its controls, and OnCarInput records the input that comes
 * back as a message. OnUpdate runs the clocks the other handlers use: the ghost's time stamp, the
 * idle time and the delay between spring updates. The score and the path trail are shared by all
 * human drivers.
 */
#include "vehicles/drivers/human_driver.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/output_stream.h"
#include "foundation/property_list.h"
#include "menu/player_controls.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "scene/player_camera.h"
#include "scene/render_messages.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/drivers/ghost.h"
#include "vehicles/types/car_type.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kFirstCameraKey = 59;  // F1 .. F10
constexpr int32_t kCameraKeyCount = 10;
constexpr int32_t kTrailPass = 30;
// Compared with a squared length, so trail points lie more than 10 units apart.
constexpr float kTrailSpacingSquared = 100.0f;

std::vector<qzVector3>& Trail() {
    static std::vector<qzVector3> trail;
    return trail;
}

// The car the driver drives, or null when the entity is missing or is no car.
qzCar* DrivenCar(const qzDriver& driver) {
    qzEntity* entity = driver.GetCar();
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

// Copies a file of the data tree to the same name in the write folder.
void CopyToWriteFolder(const qzSharedString& name) {
    std::unique_ptr<qzInputStream> in = OpenFile(name);
    // A negative size ends the copy before any output is opened; a size of zero goes on and writes
    // an empty file.
    if (in->Size() < 0) {
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(in->Size()));
    if (!bytes.empty()) {
        in->ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The reader is released before the same name is opened for writing.
    in.reset();
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(name, -1);
    const int32_t size = static_cast<int32_t>(bytes.size());
    if (out->Write(bytes.data(), size) != size) {
        ConsolePrintf(&g_Console, "^1Could not write %ls", name.CStr());
    }
}

}  // namespace

const char16_t* const qzHumanDriver::kEffectFiles[kEffectCount] = {
    u"Misc\\SteerSpring.FFE", u"Misc\\Boost.FFE",      u"Misc\\CollisionL.FFE",
    u"Misc\\CollisionR.FFE",  u"Misc\\CollisionF.FFE", u"Misc\\CollisionB.FFE"};

int32_t& GameScore() {
    static int32_t score = 0;
    return score;
}

const std::vector<qzVector3>& CarPathTrail() {
    return Trail();
}

qzHumanDriver::qzHumanDriver(qzLevelMLP* owner, int32_t player) : playerIndex(player) {
    level = owner;
    qzInput* input = EngineInput();
    // Without a pad the effect slots stay null, so code that uses an effect has to test for it.
    if (input != nullptr && input->GetJoystickCount() > 0) {
        CreateEffects();
    }
}

qzHumanDriver::~qzHumanDriver() {
    ghost_.reset();
    // Effects are released in the reverse of the order they were made.
    for (int32_t i = kEffectCount - 1; i >= 0; --i) {
        effects_[static_cast<size_t>(i)].reset();
    }
}

// Needs an input system, which the constructor has checked. The files are copied first because the
// effects are then loaded by full path from the write folder.
void qzHumanDriver::CreateEffects() {
    qzInput* input = EngineInput();
    std::vector<qzSharedString> names;
    FindFiles(names, u"Misc\\*.FFE", false, false);
    for (const qzSharedString& name : names) {
        CopyToWriteFolder(FormatString(u"Misc\\%ls", name.CStr()));
    }
    const qzSharedString writePath = g_Variables.Get(u"WritePath").Text();
    for (int32_t i = 0; i < kEffectCount; ++i) {
        const qzSharedString path = FormatString(u"%ls%ls", writePath.CStr(), kEffectFiles[i]);
        effects_[static_cast<size_t>(i)].reset(input->CreateJoystickEffect(0, path));
    }
    // The gain is zeroed before the start, so the spring runs without force until
    // UpdateSteeringSpring gives it a strength.
    effects_[kSteerSpring]->SetGain(0.0f, true);
    effects_[kSteerSpring]->Start();
}

// Call this after carId is set and the driver has been added to its entity manager, since both ids
// are handed out here. The camera and player entry are set even when no car is found; the car's
// own links and the ghost need one.
void qzHumanDriver::BindPlayer() {
    if (level == nullptr) {
        return;
    }
    qzPlayerCamera* camera = level->GetPlayerCamera(playerIndex);
    playerCamera = camera;
    // The player takes the camera back from a scripted shot, and with it the view's visibility.
    level->cameraVisNode = nullptr;
    level->SetPlayerEntityId(playerIndex, carId);
    if (camera != nullptr) {
        camera->followedId = carId;
        const int32_t players = static_cast<int32_t>(level->players.size());
        // The variable name depends on the number of players: with two in the level, each camera
        // takes its mode from "DefaultCam2".
        camera->SetMode(g_Variables.Get(FormatString(u"DefaultCam%d", players)).GetInt(0));
        camera->repositionAllowed = 1;
        camera->collisionAllowed = 1;
    }
    qzCar* car = DrivenCar(*this);
    if (car == nullptr) {
        return;
    }
    car->driverId = GetEntityId();
    car->playerIndex = playerIndex;
    ConsolePrintf(&g_Console, "InputIndex = %d", playerIndex);
    qzGameContext* context = level->gameContext;
    if (context != nullptr && context->HasGhostFile()) {
        ghost_ = std::make_unique<qzGhost>();
        ghost_->driverName = car->name;
        ghost_->carTypeName = car->Type() != nullptr ? car->Type()->name : qzSharedString();
        ghost_->setup = car->setup;
        ghost_->slotNumber = context->PlayerSlotNumber(car->name);
    }
}

std::unique_ptr<qzGhost> qzHumanDriver::TakeGhost() {
    // The move leaves the member null, which also stops the recording: OnUpdate and OnCarInput
    // both test it.
    return std::move(ghost_);
}

void qzHumanDriver::OnSceneAdd(uint8_t*) {
    if (g_Variables.Get(u"ForceHUD").GetInt(0) != 0) {
        NotYetForCar(u"ForceHUD", u"race HUD");
    }
}

void qzHumanDriver::OnSceneDel(uint8_t*) {
    if (g_Variables.Get(u"ForceHUD").GetInt(0) != 0) {
        NotYetForCar(u"ForceHUD", u"race HUD");
    }
}

void qzHumanDriver::OnUserInput(float* dt) {
    qzInput* input = EngineInput();
    if (qzPlayerCamera* camera = playerCamera) {
        // 1. F1 .. F10 pick the camera mode; the highest held key wins.
        if (input != nullptr) {
            for (int32_t i = 0; i < kCameraKeyCount; ++i) {
                if (input->IsDown(kFirstCameraKey + i)) {
                    camera->SelectMode(i);
                }
            }
        }
        // 2. The change-camera key steps through the modes.
        if (PlayerKeyControl(playerIndex, qzKeyAction::ChangeCamera).WasPressed()) {
            const int32_t count = g_Variables.Get(u"NumCameraModes").GetInt(4);
            if (count >= 1) {
                // Wraps from the last mode to the first: with four modes, 3 becomes (3 + 1) % 4 =
                // 0. The test above keeps the divisor from being zero.
                camera->SelectMode((camera->SelectedMode() + 1) % count);
            }
        }
        // 3. Looking back while the key is held.
        camera->lookBack = PlayerKeyControl(playerIndex, qzKeyAction::LookBack).IsActive() ? 1 : 0;
    }
    // 4. The car reads its player's keys while the driver is enabled.
    if (qzEntity* car = readsKeys ? GetCar() : nullptr) {
        // Sent even while the driver is disabled; the flag inside tells the car which case it is.
        qzHumanInputInfo info;
        info.elapsed = *dt;
        info.enabled = enabled;
        SendMessageTo(car, qzMessages::qzHumanInput, &info);
    }
    // 5. Any bound control moved: the player is not idle.
    qzGameContext* context = level != nullptr ? level->gameContext : nullptr;
    // During a replay the controls are not looked at, so idleTime keeps growing whatever the
    // player presses.
    if (context == nullptr || !context->IsReplayPlaying()) {
        for (const qzKeyControl* control : KeyControlList()) {
            // One control above 0.1 is enough; smaller values, such as a slight stick offset, do
            // not count as activity.
            if (control->GetValue() > 0.1f) {
                idleTime = 0.0f;
                break;
            }
        }
    }
    // 6. The pad's steering spring.
    if (input != nullptr && input->GetJoystickCount() > 0 && forceFeedbackTimer < 0.0f) {
        UpdateSteeringSpring();
    }
}

void qzHumanDriver::UpdateSteeringSpring() {
    qzCar* car = DrivenCar(*this);
    qzJoystickEffect* spring = effects_[kSteerSpring].get();
    if (car == nullptr || spring == nullptr) {
        return;
    }
    const float x = car->impactVector.x;
    const float offset = x * PlayerFFLevel(playerIndex);
    float gain = std::max(std::fabs(x), 0.1f);
    // On the ground the gain moves from the impact strength towards a throttle value between 0.5
    // and 1, and reaches it at speed 150. With x = 0.2, full throttle and speed 75, t is 1 and v
    // is 0.5, so the gain is 0.2 + 0.8 * 0.5 = 0.6. In the air it stays at the impact strength, at
    // least 0.1.
    if (car->IsOnGround()) {
        const float t = std::clamp(car->throttle, 0.0f, 1.0f) * 0.5f + 0.5f;
        const float v = std::clamp(Vector3Length(car->GetLinearVel()) * 0.006666667f, 0.0f, 1.0f);
        gain += (t - gain) * v;
    }
    spring->SetMagnitude(-offset, true);
    spring->SetGain(gain, true);
    // Restarted only after a real update; when the car or spring is missing, the early return
    // leaves the timer expired and the next frame tries again.
    forceFeedbackTimer = 0.1f;
}

void qzHumanDriver::OnUpdate(float* dt) {
    if (ghost_ != nullptr) {
        // AddRecord stamps with this clock, so inputs that arrive between two updates share one
        // time.
        ghost_->recordedTime += *dt;
    }
    // When the car is gone the camera keeps the last id it was given.
    if (playerCamera != nullptr && GetCar() != nullptr) {
        playerCamera->followedId = carId;
    }
    forceFeedbackTimer -= *dt;
    idleTime += *dt;
}

void qzHumanDriver::OnCarInput(qzCarInput* record) {
    if (ghost_ != nullptr) {
        ghost_->AddRecord(*record);
    }
}

void qzHumanDriver::OnMPActionMessage(qzMPActionRecord* action) {
    // Any other action value leaves the score as it is.
    if (action->action == 0) {
        GameScore() += action->amount;
    } else if (action->action == 1) {
        GameScore() -= action->amount;
    }
}

void qzHumanDriver::OnRender(qzRender* pass) {
    if (pass->pass != kTrailPass || g_Variables.Get(u"CarPath").GetInt(0) == 0) {
        return;
    }
    qzCar* car = DrivenCar(*this);
    if (car == nullptr) {
        return;
    }
    std::vector<qzVector3>& trail = Trail();
    const qzVector3 position = car->GetPosition();
    // The first point only starts the trail; a line strip needs two points to show anything.
    if (trail.empty()) {
        trail.push_back(position);
        return;
    }
    if (Vector3LengthSquared(position - trail.back()) > kTrailSpacingSquared) {
        trail.push_back(position);
    }
    // The cast gives null when there is no video or it is of another class; the trail still grows,
    // but is not drawn.
    if (auto* video = dynamic_cast<qzVideo*>(g_Engine.Video())) {
        video->DrawUserPrimitives(trail.data(), {0, static_cast<int32_t>(trail.size())},
                                  {1.0f, 1.0f, 1.0f, 1.0f}, kPrimitiveLineStrip);
    }
}
