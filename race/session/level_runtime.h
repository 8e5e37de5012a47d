// The level runtime: the main-loop process of a loaded level ("Game"). The game root builds one
// for each full load (race/session/game_root.h) and the engine runs it as its current process.
//
// It owns the level's world (the world that draws with a video device, the dedicated server's
// cached world without one), the player list (one entity camera per local player and the entity
// it follows), the seven message groups through which each frame's phases reach the level's
// objects (attached by the world's set-up), and the eight load steps:
//
//     qzLevelRuntime* level = new qzLevelRuntime(root, u"Maps\\Demo.QZW", script, false);
//     while (!level->IsLoaded()) level->StepLoading();   // or the loading screen, once a frame
//     g_Engine.PushMLP(level, true);                      // Update and Render every frame
//
// Each frame it decides the frame time (time demo, fixed rate, the 0.25 s clamp of a local game),
// steps the transports, decides pause, lets the world step its physics in fixed steps (the engine
// update, with this runtime's input phase, runs inside each step), updates the cameras and the
// game root, then renders one view per local player (two side by side in split screen). The HUD
// (race/hud/hud.h), which it adds to the level once the world has set up its scene, takes its
// input and update with the frame phases and draws in the HUD pass over the views.
//
// The mission objects answer to it as their owner (the game root is their game context); it
// answers their start trigger's press-a-key start. With the engine's DEBUG flag set when it is
// built, it carries the level debug commands (race/session/level_debug_commands.cpp) and the free
// camera.
//
// Decisions:
// - A level with a video device loads the client world (world/load/client_world.h), which draws
//   each player's view through its lighting renderer; without one (the dedicated server) it loads
//   the server world, which draws nothing. The screen is cleared to the sky colour first.
// - A player whose camera follows no entity yet (no car has bound to it) sees the level from the
//   start camera: behind the world's "START" marker, looking along the road to the marker's point
//   ahead; in a world without one (or whose markers are not read), from above the world's box.
// - Escape (while no menu of the level takes it) leaves the level: the game root ends it at the
//   start of the next frame and the front menu is current again (`qzLevelRuntime::onLeave`).
//   It still does while the race menu is open.
// - The menu key ("MenuKeys[3]", M by default) opens the race menu "Menu\SP_Ingame.qzMenu"
//   over the HUD (with `MENUACCESS` 1, the default, and a HUD that lists a menu): the HUD's
//   menu-shown flag (menu/hud_display.h). While it is open the HUD alone takes the input and a
//   local race stands still (`MENUCAUSESPAUSE`, default 1), as with the pause key; the menu's
//   Continue closes it. The runtime owns the menu and lists it on the HUD only while it is open,
//   and updates it once a frame itself: the held world takes no step, so the HUD's final update
//   would never reach it (and a dialog draws nothing before its first update).
// Main thread only.
#pragma once

#include "mission/core/start_trigger.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class qzGameRoot;
class qzMenu;
class qzWorld;
class qzConsoleCommand;

struct qzPlayerEntry {
    qzEntityCamera* camera = nullptr;  // owned through the entity manager
    int32_t entityId = 0;              // 0 until a car binds to the player
};

class qzLevelRuntime : public qzLevelMLP, public qzStartPauseLevel, public qzCameraOwner {
public:
    static constexpr int32_t kLoadStepCount = 8;

    qzLevelRuntime(qzGameRoot* root, const qzSharedString& worldMap,
                   const qzSharedString& mainScript, bool fastLoad);
    ~qzLevelRuntime() override;

    // The main-loop process.
    void UserInput(float frameTime) override;
    void Update(float frameTime) override;
    void Render() override;
    void Resume() override;
    void Suspend() override;

    // The overall loading progress 0..1; one call runs one step (or part of one).
    float StepLoading();
    bool IsLoaded() const { return loaded_ != 0; }
    int32_t StepIndex() const { return stepIndex_; }
    // Seconds each load step took (the loading benchmark's split).
    const double* StepSeconds() const { return stepSeconds_; }

    // Restart of the level: reset and destroy messages to their groups, a fresh render queue.
    void ResetLevel();

    // Player list queries; an index must be below the entry count.
    bool IsPlayerEntityId(int32_t id) const;
    bool IsPlayerEntity(const qzEntity* entity) const;
    bool IsPlayerCamera(const qzEntityCamera* camera) const;
    qzEntity* GetPlayerEntity(int32_t index) const;
    qzEntityCamera* GetPlayerCamera(int32_t index) const override;
    // The entry's entity id, published at once.
    void SetPlayerEntityId(int32_t index, int32_t entityId) override;
    int32_t FindPlayerIndexById(int32_t id) const;
    int32_t FindPlayerIndex(const qzEntity* entity) const;
    int32_t FindPlayerIndexByCamera(const qzEntityCamera* camera) const;
    std::vector<qzPlayerEntry>& Players() { return players_; }
    // Copies the player list into the level's published one (what the renderers read).
    void PublishPlayers();

    // Places a camera that follows nothing at the start camera.
    void PlaceAtStartCamera(qzEntityCamera* camera) const;

    // qzStartPauseLevel
    void BeginStartPause(const std::vector<int32_t>& screenImages) override;
    // qzCameraOwner
    int32_t PlayerCount() const override { return static_cast<int32_t>(players_.size()); }
    int32_t PlayerIndexOf(const qzEntityCamera* camera) const override {
        return FindPlayerIndexByCamera(camera);
    }
    bool CameraEditOn() const override { return cameraEdit != 0; }
    qzGeometry* StaticWorld() const override;

    qzGameRoot* Root() const { return root_; }
    qzWorld* World() const { return world_.get(); }
    const qzSharedString& MainScript() const { return mainScript_; }
    void SetMainScript(const qzSharedString& path) {
        mainScript_ = path;
        scriptPath = path;
    }
    const qzSharedString& WorldMap() const { return worldPath; }
    std::vector<qzSharedString>& Scripts() { return scripts_; }
    int32_t FirstLevelId() const { return firstLevelId_; }

    uint8_t pause = 0;
    float pauseFade = 0.0f;
    uint8_t keyWait = 0;
    float keyWaitFade = 0.0f;
    std::vector<int32_t> keyWaitList;
    // The debug state (race/session/level_debug_commands.cpp): CAMEDIT, LENSFLARE, SHOWXJ and
    // the textures FINDTEXTURE watches.
    uint8_t cameraEdit = 0;
    uint8_t flareEdit = 0;
    uint8_t extensionDisplay = 0;
    std::vector<qzSharedString> watchedTextures;
    // Called (once) at the start of the frame after Escape was pressed in the level.
    std::function<void()> onLeave;
    // Leaves the level at the start of the next frame, as Escape does (nothing without onLeave).
    void RequestLeave() { leaving_ = onLeave != nullptr; }
    // Whether the level leaves at the start of the next frame.
    bool IsLeaving() const { return leaving_; }

    // Whether the last frame's pause decision held the world still.
    bool WasPaused() const { return paused_; }
    // Whether the race menu is open (the HUD's menu-shown flag).
    bool RaceMenuShown() const;
    // The race menu the menu key opens, and the binding that opens it ("MenuKeys[3]").
    static constexpr const char16_t* kRaceMenuFile = u"Menu\\SP_Ingame.qzMenu";
    static constexpr int32_t kMenuKeyIndex = 3;
    // The frames whose drawing has begun: what is drawn once a frame (the HUD's mirror) keys on it.
    uint32_t FramesRendered() const { return framesRendered_; }

private:
    // The time demo's statistics and fixed rates.
    float DecideFrameTime(float frameTime);
    void RenderView(qzEntityCamera* camera, int32_t firstPass, int32_t passCount);
    void AddDebugCommands();
    // Lists the race menu on the HUD while the menu-shown flag is set, and takes it off after.
    void ShowRaceMenu();
    // The free camera and the camera editing keys of a DEBUG build of the level.
    void DebugInput(float frameTime);

    qzGameRoot* root_;
    qzSharedString mainScript_;
    std::vector<qzSharedString> scripts_;
    int32_t stepIndex_ = 0;
    int32_t stepProgress_ = 0;
    uint8_t loaded_ = 0;
    double stepSeconds_[kLoadStepCount] = {};
    std::unique_ptr<qzWorld> world_;
    std::vector<qzPlayerEntry> players_;
    int32_t firstLevelId_ = 0;
    std::unique_ptr<qzMenu> raceMenu_;  // made at its first opening
    bool paused_ = false;
    bool leaving_ = false;
    uint32_t framesRendered_ = 0;
    std::vector<std::unique_ptr<qzConsoleCommand>> debugCommands_;

    // Time demo.
    float demoSmallest_ = 10000.0f;
    float demoLargest_ = 0.0f;
    int32_t demoCount_ = 0;
    float demoTotal_ = 0.0f;
    float demoWindow_ = 0.0f;
    int32_t demoReports_ = 0;
};

// The one current level runtime, or null; set by the constructor, cleared by the destructor.
extern qzLevelRuntime* g_LevelRuntime;
