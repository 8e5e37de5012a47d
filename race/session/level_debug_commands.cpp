// The level's debug commands and keys: registered on the level runtime when it is built with the
// engine's DEBUG flag set (see race/session/level_runtime.h).
//
// Decisions:
// - The sky, its lens flare and the lighting renderer are not part of this program yet:
//   LENSFLARE and FLARESAVE say that the level has no sky, GAMESCREENSHOT that it has no lighting
//   renderer.
// - MISSIONEDITOR runs the mission editor through its link (race/session/mission_editor_link.h);
//   a program without the editor says so.
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "model/physics/physics_world.h"
#include "race/camera/entity_camera.h"
#include "race/session/level_runtime.h"
#include "race/session/mission_editor_link.h"
#include "vehicles/types/camera_messages.h"
#include "world/load/world.h"

#include <algorithm>
#include <cmath>

// The menu layout inspector among the level's entities (level_menu_editor.cpp).
void OpenMenuEditorIn(qzEntityManager* manager);

namespace {

constexpr float kPi = 3.14159265358979f;
// These codes index the keyboard state held by the input device; they stay within the 0 to 255
// range that UserInput scans for a press during a key wait.
constexpr int32_t kKeyW = 0x11;
constexpr int32_t kKeyA = 0x1E;
constexpr int32_t kKeyS = 0x1F;
constexpr int32_t kKeyD = 0x20;
constexpr int32_t kKeyF1 = 0x3B;
constexpr int32_t kKeyLeftShift = 0x2A;
constexpr int32_t kKeyNumpad0 = 0x52;
constexpr int32_t kKeyNumpad1 = 0x4F;
constexpr int32_t kKeyNumpadPlus = 0x4E;
constexpr int32_t kKeyNumpadMinus = 0x4A;

// The cast gives null when the command has no owner or its owner is not a level runtime, so an
// action that uses the level has to check it first.
qzLevelRuntime* LevelOf(const qzConsoleCommand& command) {
    return dynamic_cast<qzLevelRuntime*>(command.Owner());
}

// Player 0's entity, or null (with the players list empty or no car bound yet).
qzEntity* PlayerEntity(qzLevelRuntime* level) {
    return level != nullptr ? level->GetPlayerEntity(0) : nullptr;
}

// Null without a level and also while the player list is empty, which is the case when the
// constructor registers the commands, before the world is set up.
qzEntityCamera* PlayerCamera(qzLevelRuntime* level) {
    return level != nullptr ? level->GetPlayerCamera(0) : nullptr;
}

// The stored orientation maps world to camera, so its conjugate turns a camera-space direction
// into a world-space one. The zero position keeps the result a pure direction. Only the
// orientation is read from the camera, which CamFix relies on.
qzVector3 CameraAxis(const qzEntityCamera& camera, const qzVector3& axis) {
    return MatrixFromQuaternionPosition(QuaternionConjugate(camera.orientation), kZeroVector3)
        .TransformVector(axis);
}

// Adapts a plain function to the console's command interface, so each debug command is one
// function and one table row. The level is looked up at every execution instead of being stored.
class LevelCommand : public qzConsoleCommand {
public:
    using Action = void (*)(qzLevelRuntime*, const qzSharedString&);
    LevelCommand(const char16_t* name, Action action) : qzConsoleCommand(name), action_(action) {}
    void Execute(const qzSharedString& arguments) override { action_(LevelOf(*this), arguments); }

private:
    Action action_;
};

// Moves player 0's car to where the camera is, through the same respawn message the entity handles
// itself. It needs both the car and the camera, and does nothing if either is missing.
void Teleport(qzLevelRuntime* level, const qzSharedString&) {
    qzEntity* entity = PlayerEntity(level);
    qzEntityCamera* camera = PlayerCamera(level);
    if (entity == nullptr || camera == nullptr) {
        return;
    }
    qzRespawnRequest request;
    request.position = camera->GetPosition();
    // The car wants a camera-to-world rotation, the inverse of what the camera stores.
    request.rotation = QuaternionConjugate(camera->orientation);
    entity->Dispatch(qzMessages::qzRespawnMessage.Id(), &request, sizeof(request), 0);
}

void CamLoc(qzLevelRuntime* level, const qzSharedString&) {
    qzEntityCamera* camera = PlayerCamera(level);
    if (camera == nullptr) {
        return;
    }
    const qzVector3& p = camera->GetPosition();
    const qzQuaternion& q = camera->orientation;
    ConsolePrintf(&g_Console, "Pos = %.2f, %.2f, %.2f", static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    // This is the quaternion as the camera stores it, not the conjugate that Teleport sends.
    ConsolePrintf(&g_Console, "Rot = %.2f, %.2f, %.2f, %.2f", static_cast<double>(q.x),
                  static_cast<double>(q.y), static_cast<double>(q.z), static_cast<double>(q.w));
}

void MenuEditor(qzLevelRuntime* level, const qzSharedString&) {
    // A null manager makes OpenMenuEditorIn return before it clears the menu cache or closes an
    // inspector that is already open.
    OpenMenuEditorIn(level != nullptr ? level->entityManager : nullptr);
}

void MissionEditor(qzLevelRuntime*, const qzSharedString& arguments) {
    if (qzMissionEditorLink* link = MissionEditorLink()) {
        link->Run(arguments);
        return;
    }
    ConsolePrintf(&g_Console, "MISSIONEDITOR: this program has no mission editor");
}

// Levels the camera: each orientation is rebuilt from its forward direction alone, so any roll
// about that direction is dropped.
void CamFix(qzLevelRuntime* level, const qzSharedString&) {
    qzEntityCamera* camera = PlayerCamera(level);
    if (camera == nullptr) {
        return;
    }
    camera->orientation = LookOrientation(CameraAxis(*camera, {0.0f, 0.0f, -1.0f}));
    // CameraAxis takes a camera, so a copy carrying the held orientation stands in to get the
    // forward direction of that second orientation. Both must be levelled, because DebugInput
    // reloads the view from the held one.
    qzEntityCamera held = *camera;
    held.orientation = camera->heldOrientation;
    camera->heldOrientation = LookOrientation(CameraAxis(held, {0.0f, 0.0f, -1.0f}));
    camera->Update();
}

void SetGravity(qzLevelRuntime* level, const qzSharedString& arguments) {
    if (level == nullptr || level->World() == nullptr || level->World()->Physics() == nullptr) {
        return;
    }
    // The argument is a downward strength: 9.8 sets the vector (0, -9.8, 0), and a negative number
    // pulls upwards.
    level->World()->Physics()->SetGravity({0.0f, -arguments.ToFloat(), 0.0f});
}

void CamEdit(qzLevelRuntime* level, const qzSharedString&) {
    if (level != nullptr) {
        // Toggles the flag that CameraEditOn reports to the cameras.
        level->cameraEdit = level->cameraEdit != 0 ? 0 : 1;
    }
}

void SaveCam(qzLevelRuntime* level, const qzSharedString&) {
    if (qzEntity* entity = PlayerEntity(level)) {
        uint8_t payload = 0;
        entity->Dispatch(qzMessages::qzCamSave.Id(), &payload, 1, 0);
    }
}

void LensFlare(qzLevelRuntime* level, const qzSharedString&) {
    if (level != nullptr) {
        // Unlike CAMEDIT this only sets the flag; repeating the command does not clear it.
        level->flareEdit = 1;
    }
    ConsolePrintf(&g_Console, "LENSFLARE: this level has no sky with a lens flare to edit");
}

void FlareSave(qzLevelRuntime*, const qzSharedString&) {
    ConsolePrintf(&g_Console, "FLARESAVE: this level has no sky, so no flare file was written");
}

void FindTexture(qzLevelRuntime* level, const qzSharedString& arguments) {
    if (level == nullptr || arguments.IsEmpty()) {
        return;
    }
    auto& watched = level->watchedTextures;
    // Names are compared without regard to case, so "Road" followed by "ROAD" leaves one entry, in
    // the first spelling.
    const bool known = std::any_of(watched.begin(), watched.end(), [&](const qzSharedString& n) {
        return n.EqualsNoCase(arguments);
    });
    if (!known) {
        watched.push_back(arguments);
    }
}

void EntityDump(qzLevelRuntime* level, const qzSharedString&) {
    if (level != nullptr && level->entityManager != nullptr) {
        level->entityManager->DumpEntities();
    }
}

void ShowXJ(qzLevelRuntime* level, const qzSharedString&) {
    if (level != nullptr) {
        level->extensionDisplay = level->extensionDisplay != 0 ? 0 : 1;
    }
}

void GameScreenshot(qzLevelRuntime* level, const qzSharedString&) {
    static constexpr qzRegisteredName kFastLighting{"qzFastLighting"};
    // The null tests come first so that the search only runs on an existing manager; having no
    // level prints the same message as having no renderer.
    if (level == nullptr || level->entityManager == nullptr ||
        level->entityManager->FindEntityOfType(kFastLighting.Id()) == nullptr) {
        ConsolePrintf(&g_Console, "GAMESCREENSHOT: this level has no lighting renderer");
    }
}

}  // namespace

// Called from the constructor before the world exists, so the commands may be registered while the
// level still has no world, camera or car.
void qzLevelRuntime::AddDebugCommands() {
    static constexpr struct {
        const char16_t* name;
        LevelCommand::Action action;
    } kCommands[] = {
        {u"MENUEDITOR", &MenuEditor},
        {u"SHOWXJ", &ShowXJ},
        {u"ENTITYDUMP", &EntityDump},
        {u"FINDTEXTURE", &FindTexture},
        {u"LENSFLARE", &LensFlare},
        {u"FLARESAVE", &FlareSave},
        {u"SETGRAVITY", &SetGravity},
        {u"CAMEDIT", &CamEdit},
        {u"SAVECAM", &SaveCam},
        {u"TELEPORT", &Teleport},
        {u"CAMLOC", &CamLoc},
        {u"CAMFIX", &CamFix},
        {u"GAMESCREENSHOT", &GameScreenshot},
        {u"MISSIONEDITOR", &MissionEditor},
    };
    for (const auto& entry : kCommands) {
        debugCommands_.push_back(std::make_unique<LevelCommand>(entry.name, entry.action));
    }
    // The console gets raw pointers while debugCommands_ keeps ownership. The destructor must
    // therefore remove each command before the vector frees it.
    for (auto& command : debugCommands_) {
        AddCommand(command.get());
    }
}

// Runs at the end of UserInput, so it is skipped while the race menu takes the input, during a key
// wait and under the pause key.
void qzLevelRuntime::DebugInput(float frameTime) {
    qzInput* input = EngineInput();
    qzEntityCamera* camera = PlayerCamera(this);
    if (input == nullptr || camera == nullptr) {
        return;
    }
    if (camera->Mode() == qzEntityCamera::kHoldMode && input->WasPressed(kKeyF1)) {
        // F1 leaves the free camera: mode 0 if the camera follows an entity, otherwise mode 13.
        // Returning here keeps this step from also moving the view.
        camera->SetModeDirect(camera->followedId != 0 ? 0 : 13);
        return;
    }
    if (camera->Mode() != qzEntityCamera::kHoldMode) {
        return;
    }
    // The free camera: it moves its held placement, which the camera keeps in this mode.
    qzEntityCamera& view = *camera;
    // Start from the held orientation, since that is the one carried from step to step.
    view.orientation = view.heldOrientation;
    // A nonzero MOUSELOCK stops the mouse turning the view; the keys below still work.
    if (g_Variables.Get(u"MOUSELOCK").GetInt(0) == 0) {
        const qzVector3 mouse = input->GetMouseDelta(0);
        // Scales turning with the zoom: at a 75 degree field of view one mouse unit turns 0.0175
        // radians, about one degree, and at 37.5 degrees half that.
        const float s = (view.fov / (75.0f * kPi / 180.0f)) * 0.0175f;
        QuaternionRotateLocalAxis(view.orientation, {0.0f, 1.0f, 0.0f}, -mouse.x * s);
        QuaternionRotateWorldAxis(view.orientation, {1.0f, 0.0f, 0.0f}, mouse.y * s);
        QuaternionRotateWorldAxis(view.orientation, {0.0f, 0.0f, 1.0f}, mouse.z * s * -0.04f);
    }
    const float slow = g_Variables.Get(u"CAMERA_SPEED1").GetFloat(75.0f);
    // The fast default follows the slow one: 75 gives 1875, and raising CAMERA_SPEED1 raises both
    // unless CAMERA_SPEED2 is set.
    const float fast = g_Variables.Get(u"CAMERA_SPEED2").GetFloat(25.0f * slow);
    const float speed = (input->IsDown(kKeyLeftShift) ? fast : slow) * frameTime;
    // Taken after the mouse rotation, so movement follows the new view within the same step.
    const qzVector3 forward = CameraAxis(view, {0.0f, 0.0f, -1.0f});
    const qzVector3 side = CameraAxis(view, {-1.0f, 0.0f, 0.0f});
    qzVector3 position = view.heldPosition;
    // Each key is tested separately, so opposite keys held together cancel out.
    if (input->IsDown(kKeyW))
        position = position + forward * speed;
    if (input->IsDown(kKeyS))
        position = position - forward * speed;
    if (input->IsDown(kKeyD))
        position = position + side * speed;
    if (input->IsDown(kKeyA))
        position = position - side * speed;
    // Height changes along the world's vertical axis, whatever way the camera looks.
    if (input->IsDown(kKeyNumpad1))
        position.y += speed;
    if (input->IsDown(kKeyNumpad0))
        position.y -= speed;
    if (input->IsDown(kKeyNumpadPlus) || input->IsDown(kKeyNumpadMinus)) {
        // Half a radian per second; a 0.02 s step changes the view by 0.01 radians. Plus narrows
        // the view and wins if both keys are down.
        const float change = (input->IsDown(kKeyNumpadPlus) ? -0.5f : 0.5f) * frameTime;
        view.SetFov(view.fov + change);
        ConsolePrintf(&g_Console, "FOV = %.2f", static_cast<double>(view.fov * 180.0f / kPi));
    }
    // Store the result as the held placement before updating; otherwise the next step would start
    // again from the old one and the movement would be lost.
    view.heldPosition = position;
    view.heldOrientation = view.orientation;
    view.SetPosition(position);
    view.Update();
}
