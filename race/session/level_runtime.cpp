#include "race/session/level_runtime.h"
#include "race/session/mission_editor_link.h"

#include "race/hud/hud.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "input/input.h"
#include "menu/live_menu.h"
#include "menu/player_controls.h"
#include "mission/core/trigger_messages.h"
#include "race/camera/entity_camera.h"
#include "race/hud/hud.h"
#include "race/session/game_root.h"
#include "scene/frame_messages.h"
#include "video/video.h"
#include "world/load/client_world.h"
#include "world/load/server_world.h"
#include "world/load/world.h"
#include "world/objects/world_geometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>

qzLevelRuntime* g_LevelRuntime = nullptr;

namespace {

constexpr int32_t kKeyEscape = 0x01;

// The world of a level: the client world, which draws, with a video device; the server's
// without.
std::unique_ptr<qzWorld> CreateLevelWorld(qzLevelMLP* level, bool bare) {
    if (qzVideo* video = EngineVideo()) {
        return std::make_unique<qzClientWorld>(level, video, bare);
    }
    return std::make_unique<qzServerWorld>(level);
}

float MoveToward(float value, bool up, float step) {
    return std::clamp(value + (up ? step : -step), 0.0f, 1.0f);
}

}  // namespace

qzLevelRuntime::qzLevelRuntime(qzGameRoot* root, const qzSharedString& worldMap,
                               const qzSharedString& mainScript, bool fastLoad)
    : root_(root), mainScript_(mainScript) {
    g_LevelRuntime = this;
    name = u"Game";
    flags |= kHandlesEngineUpdate;
    worldPath = worldMap;
    levelName = worldMap;
    gameContext = root;
    scriptPath = mainScript;
    bare = fastLoad ? 1 : 0;
    groups[kUpdateGroup].SetDeferDeletes(true);
    if (g_Debug) {
        AddDebugCommands();
    }
    world_ = CreateLevelWorld(this, fastLoad);
    world_->SetUpEntities(fastLoad);
    // The HUD joins the scene the client world has just set up; the server draws none.
    if (entityManager != nullptr && EngineVideo() != nullptr) {
        entityManager->AddEntity(new qzHUD);
    }
    if (entityManager != nullptr) {
        firstLevelId_ = entityManager->NextId();
    }
}

qzLevelRuntime::~qzLevelRuntime() {
    if (entityManager != nullptr) {
        entityManager->Release();  // every entity of the level, then the manager
        entityManager = nullptr;
    }
    players_.clear();
    players.clear();
    world_.reset();
    g_Engine.RemoveMLP(this);
    if (qzAudioDevice* audio = g_Engine.Audio()) {
        if (auto* device = dynamic_cast<qzAudio*>(audio)) {
            device->StopAll();
        }
    }
    for (auto& command : debugCommands_) {
        RemoveCommand(command.get());
    }
    if (g_LevelRuntime == this) {
        g_LevelRuntime = nullptr;
    }
}

float qzLevelRuntime::StepLoading() {
    if (stepIndex_ >= kLoadStepCount) {
        loaded_ = 1;
        return 1.0f;
    }
    const auto started = std::chrono::steady_clock::now();
    const float fraction = world_->RunLoadStep(stepIndex_, &stepProgress_);
    stepSeconds_[stepIndex_] +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const float progress =
        (static_cast<float>(stepIndex_) + fraction) / static_cast<float>(kLoadStepCount);
    if (fraction == 1.0f) {
        ++stepIndex_;
        stepProgress_ = 0;
    }
    if (stepIndex_ >= kLoadStepCount) {
        loaded_ = 1;
    }
    return progress;
}

void qzLevelRuntime::ResetLevel() {
    const std::vector<qzEntity*> resets = groups[kGameResetGroup].Entities();
    const std::vector<qzEntity*> destroys = groups[kTriggerDestroyGroup].Entities();
    groups[kTriggerPreCacheGroup].Reset();
    if (entityManager == nullptr) {
        return;
    }
    // Members that end during the reset leave the manager's map; only live ones get the rest.
    std::vector<int32_t> resetIds;
    std::vector<int32_t> destroyIds;
    for (qzEntity* entity : resets) {
        resetIds.push_back(entity->GetEntityId());
    }
    for (qzEntity* entity : destroys) {
        destroyIds.push_back(entity->GetEntityId());
    }
    entityManager->EnterBusy();
    for (int32_t id : resetIds) {
        if (qzEntity* entity = entityManager->GetEntity(id)) {
            int32_t payload = 0;
            entity->Dispatch(qzMessages::qzGameReset.Id(), &payload, 1, 0);
        }
    }
    for (int32_t id : destroyIds) {
        if (qzEntity* entity = entityManager->GetEntity(id)) {
            entity->Dispatch(qzMessages::qzTriggerDestroy.Id(), nullptr, 1, 0);
        }
    }
    world_->RenderQueue() = qzRenderQueue();
    if (auto* audio = dynamic_cast<qzAudio*>(g_Engine.Audio())) {
        audio->StopAll();
    }
    entityManager->LeaveBusy();
    entityManager->FlushDeletes();
}

float qzLevelRuntime::DecideFrameTime(float frameTime) {
    float dt = frameTime;
    if (g_Variables.Get(u"TimeDemo").GetInt(0) != 0) {
        demoSmallest_ = std::min(demoSmallest_, dt);
        demoLargest_ = std::max(demoLargest_, dt);
        ++demoCount_;
        demoTotal_ += dt;
        demoWindow_ += dt;
        if (demoCount_ % 30 == 0) {
            ++demoReports_;
            ConsolePrintf(&g_Console, "FPSRep %d", demoReports_);
            ConsolePrintf(&g_Console, "CurFPS = %.2f", 30.0 / demoWindow_);
            ConsolePrintf(&g_Console, "AvgFPS = %.2f",
                          demoCount_ / static_cast<double>(demoTotal_));
            ConsolePrintf(&g_Console, "MinFPS = %.2f", 1.0 / demoLargest_);
            ConsolePrintf(&g_Console, "MaxFPS = %.2f", 1.0 / demoSmallest_);
            demoWindow_ = 0.0f;
        }
        const int rate = g_Variables.Get(u"TimeDemoFPS").GetInt(static_cast<int>(g_Engine.Fps()));
        if (rate > 0) {
            dt = 1.0f / static_cast<float>(rate);
        }
    } else {
        demoSmallest_ = 10000.0f;
        demoLargest_ = 0.0f;
        demoCount_ = 0;
        demoTotal_ = 0.0f;
        demoWindow_ = 0.0f;
    }
    const float fixed = g_Variables.Get(u"FixedFPS").GetFloat(0.0f);
    if (fixed > 0.0f) {
        dt = 1.0f / fixed;
    }
    if (root_ != nullptr && root_->IsLocal() && root_->replayMode == 0) {
        dt = std::min(dt, 0.25f);
    }
    return dt;
}

bool qzLevelRuntime::RaceMenuShown() const {
    return g_HUD != nullptr && g_HUD->menuShown != 0;
}

void qzLevelRuntime::UserInput(float frameTime) {
    float payload = frameTime;
    // The race menu open: the HUD takes the input alone (a replay still plays its own).
    const bool menuTakesInput = RaceMenuShown() && (root_ == nullptr || root_->replayMode == 0);
    if (menuTakesInput) {
        if (qzHUD* hud = qzHUD::Current()) {
            SendMessageTo(hud, qzMessages::qzUserInput, &payload);
        }
    } else {
        groups[kUserInputGroup].SendMessage(qzMessages::qzUserInput.Id(), &payload, sizeof(payload),
                                            0);
    }
    qzInput* input = EngineInput();
    if (!leaving_ && onLeave && input != nullptr && input->WasPressed(kKeyEscape)) {
        leaving_ = true;
    }
    if (menuTakesInput) {
        return;
    }
    if (keyWait != 0) {
        for (int32_t id : keyWaitList) {
            if (qzEntity* entity = entityManager ? entityManager->GetEntity(id) : nullptr) {
                float step = frameTime;
                entity->Dispatch(qzMessages::qzUpdate.Id(), &step, sizeof(step), 0);
            }
        }
        if (input != nullptr) {
            for (int32_t code = 0; code < 256; ++code) {
                if (input->WasPressed(code)) {
                    keyWait = 0;
                    keyWaitList.clear();
                    break;
                }
            }
        }
        return;
    }
    if (pause != 0) {
        return;
    }
    // The menu key opens the race menu over a HUD that shows anything.
    if (g_HUD != nullptr && g_HUD->MenuCount() > 0 &&
        g_Variables.Get(u"MENUACCESS").GetInt(1) == 1 &&
        PlayerKeyControl(0, qzKeyAction::Menu, kMenuKeyIndex).WasPressed()) {
        g_HUD->menuShown = 1;
        return;
    }
    if (g_Debug) {
        DebugInput(frameTime);
    }
}

void qzLevelRuntime::ShowRaceMenu() {
    qzHUD* hud = qzHUD::Current();
    if (hud == nullptr) {
        return;
    }
    const bool listed = raceMenu_ != nullptr && hud->Shows(hud->Listed(raceMenu_.get()));
    if (hud->menuShown != 0 && !listed) {
        if (raceMenu_ == nullptr) {
            raceMenu_ = std::make_unique<qzMenu>(qzSharedString(kRaceMenuFile), false,
                                                 qzPropertyList(), false);
        }
        hud->AddMenu(raceMenu_.get());
    } else if (hud->menuShown == 0 && listed) {
        hud->RemoveMenu(raceMenu_.get());
    }
}

void qzLevelRuntime::Update(float frameTime) {
    // Escape is seen where the input is read (UserInput, once per physics step): by the next
    // frame later steps have read the keyboard again and the press is gone.
    if (leaving_ && onLeave) {
        // The handler ends this level: nothing of it may be touched afterwards.
        std::function<void()> leave = std::move(onLeave);
        leave();
        return;
    }
    const float dt = DecideFrameTime(frameTime);
    if (root_ != nullptr) {
        root_->NetworkUpdate(dt, 0);
    }
    // The race menu stands a local race still while it is open, unless MENUCAUSESPAUSE is 0;
    // the results' menus never do.
    const bool local = root_ == nullptr || root_->IsLocal();
    const bool menuPauses = RaceMenuShown() && g_Variables.Get(u"MENUCAUSESPAUSE").GetInt(1) != 0 &&
                            (root_ == nullptr || root_->resultsShown == 0) && local;
    // A mission's end-game menu holds a local game still under it unless the mission ended
    // silently (the context's no-pause flag).
    const bool endPauses = g_HUD != nullptr && g_HUD->pauseRequest != 0 &&
                           g_Variables.Get(u"MENUCAUSESPAUSE").GetInt(1) != 0 &&
                           (gameContext == nullptr || gameContext->noPause == 0) && local;
    paused_ = pause != 0 || menuPauses || endPauses;
    if (entityManager != nullptr) {
        entityManager->FlushDeletes();
    }
    g_Engine.smoothingCount = std::min(g_Engine.smoothingCount + 1, qzEngine::kFrameRing);
    pauseFade = MoveToward(pauseFade, paused_, dt);
    keyWaitFade = MoveToward(keyWaitFade, keyWait != 0, dt);
    if (paused_ || keyWait != 0) {
        g_Engine.UserInput(gameSpeed * dt);
    } else if (world_ != nullptr) {
        world_->StepPhysics(gameSpeed * dt);
    }
    for (qzPlayerEntry& entry : players_) {
        if (entry.camera != nullptr) {
            entry.camera->Update();
        }
    }
    if (root_ != nullptr) {
        root_->Update(dt);
    }
    ShowRaceMenu();
    // The race menu updates once a frame of its own: while it holds the race the world takes no
    // step, so the HUD's final update never reaches it, and a dialog draws nothing before its
    // first update.
    if (RaceMenuShown() && raceMenu_ != nullptr) {
        if (qzHUD* hud = qzHUD::Current(); hud != nullptr && HUDEnabled()) {
            if (qzMenu* menu = hud->Listed(raceMenu_.get()); hud->Shows(menu)) {
                menu->Update(dt, 0);
            }
        }
    }
    // Held still, the world sends the HUD no final update: its menus (the end-game menu among
    // them) are updated here, since a dialog draws nothing before its first update.
    if (endPauses && !RaceMenuShown()) {
        if (qzHUD* hud = qzHUD::Current(); hud != nullptr) {
            float step = dt;
            SendMessageTo(hud, qzMessages::qzFinalUpdate, &step);
        }
    }
    g_GameTimeScale.SetScale(1.0f - pauseFade);
}

void qzLevelRuntime::Render() {
    if (g_Engine.Video() == nullptr) {
        return;
    }
    ++framesRendered_;
    // The sky's colour until the world draws its own.
    g_Engine.Video()->Clear(kClearColour | kClearDepth | kClearStencil, {0.45f, 0.62f, 0.85f, 1.0f},
                            1.0f, 0);
    if (players_.size() <= 1) {
        RenderView(players_.empty() ? nullptr : players_[0].camera, 0, 32);
    } else {
        RenderView(players_[0].camera, 0, 29);
        RenderView(players_[1].camera, 0, 29);
        // The HUD's passes once over both views (a view needs a camera to run its passes).
        RenderView(players_[0].camera, 30, 2);
    }
    // The markers of the mission being edited, over the level.
    RenderMissionEditorMarkers();
}

void qzLevelRuntime::RenderView(qzEntityCamera* camera, int32_t firstPass, int32_t passCount) {
    if (camera == nullptr) {
        return;
    }
    camera->Update();
    qzRender view;
    view.camera = camera;
    world_->CollectAndRender(&view, firstPass, passCount, &world_->RenderQueue());
}

void qzLevelRuntime::Resume() {
    fade = 1.5f;
    // Game time stands still until a game runs (race/game_commands.h).
    g_TimeScaleRoot.SetScale(1.0f);
    g_LevelTimeScale.SetScale(1.0f);
}

void qzLevelRuntime::Suspend() {
    g_GameTimeScale.SetScale(0.0f);
    g_Engine.smoothingCount = 1;
}

bool qzLevelRuntime::IsPlayerEntityId(int32_t id) const {
    return FindPlayerIndexById(id) >= 0;
}

bool qzLevelRuntime::IsPlayerEntity(const qzEntity* entity) const {
    return entity != nullptr && IsPlayerEntityId(entity->GetEntityId());
}

bool qzLevelRuntime::IsPlayerCamera(const qzEntityCamera* camera) const {
    return FindPlayerIndexByCamera(camera) >= 0;
}

qzEntity* qzLevelRuntime::GetPlayerEntity(int32_t index) const {
    if (players_.empty() || entityManager == nullptr || index < 0 ||
        index >= static_cast<int32_t>(players_.size())) {
        return nullptr;
    }
    return entityManager->GetEntity(players_[static_cast<size_t>(index)].entityId);
}

qzEntityCamera* qzLevelRuntime::GetPlayerCamera(int32_t index) const {
    if (players_.empty() || index < 0 || index >= static_cast<int32_t>(players_.size())) {
        return nullptr;
    }
    return players_[static_cast<size_t>(index)].camera;
}

void qzLevelRuntime::SetPlayerEntityId(int32_t index, int32_t entityId) {
    if (index < 0 || index >= static_cast<int32_t>(players_.size())) {
        return;
    }
    players_[static_cast<size_t>(index)].entityId = entityId;
    PublishPlayers();
}

int32_t qzLevelRuntime::FindPlayerIndexById(int32_t id) const {
    for (size_t i = 0; i < players_.size(); ++i) {
        if (players_[i].entityId == id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t qzLevelRuntime::FindPlayerIndex(const qzEntity* entity) const {
    return entity != nullptr ? FindPlayerIndexById(entity->GetEntityId()) : -1;
}

int32_t qzLevelRuntime::FindPlayerIndexByCamera(const qzEntityCamera* camera) const {
    for (size_t i = 0; i < players_.size(); ++i) {
        if (players_[i].camera == camera) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void qzLevelRuntime::PublishPlayers() {
    players.clear();
    for (const qzPlayerEntry& entry : players_) {
        players.push_back({entry.camera, entry.entityId});
    }
}

void qzLevelRuntime::PlaceAtStartCamera(qzEntityCamera* camera) const {
    if (camera == nullptr || world_ == nullptr) {
        return;
    }
    for (const qzWorldMarker& marker : world_->markers) {
        if (!marker.name.EqualsNoCase(u"START")) {
            continue;
        }
        qzVector3 ahead = marker.vector - marker.position;
        ahead.y = 0.0f;
        if (Vector3LengthSquared(ahead) <= 0.0f) {
            ahead = {0.0f, 0.0f, -1.0f};
        }
        Vector3Normalize(ahead);
        // Behind the line and above the road, looking along it.
        const qzVector3 eye = marker.position - ahead * 300.0f + qzVector3{0.0f, 120.0f, 0.0f};
        camera->LookAt(eye, marker.position + ahead * 600.0f);
        camera->Update();
        return;
    }
    // Without a start marker: above the middle of the world, looking across it.
    const qzBox& bounds = world_->worldBounds;
    if (bounds.halfExtents.x > 0.0f) {
        const qzVector3& centre = bounds.centre;
        const qzVector3& half = bounds.halfExtents;
        const qzVector3 eye{centre.x, centre.y + half.y + half.x * 0.5f, centre.z + half.z * 1.5f};
        camera->LookAt(eye, centre);
        camera->Update();
    }
}

qzGeometry* qzLevelRuntime::StaticWorld() const {
    return world_ != nullptr ? world_->Geometry() : nullptr;
}

void qzLevelRuntime::BeginStartPause(const std::vector<int32_t>& screenImages) {
    keyWait = 1;
    keyWaitList.insert(keyWaitList.end(), screenImages.begin(), screenImages.end());
}
