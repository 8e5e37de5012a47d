// The game session as the benchmarks of a level set it up: the demo data tree the build makes
// (QZ_DATA_DIR) behind a scratch write folder in the temporary folder (named for the program and
// its process, so that two runs at once keep their replays apart), everything the program
// registers at start-up (the race rules, the HUD and its functions, the minimap, the replay and
// race commands), the car types, the demo configuration's race settings (language, mirror,
// minimap, debris) and, for a drawn level, a headless 800x600 video device when there is GL with
// the demo's fonts (without it, or when asked for none, the levels load on the dedicated
// server's world, which draws nothing; a drawn session without GL says so). A program has one.
//
//     qzDrawnSession session("qz_race_bench", qzDrawnSession::kNoDevice);
//     StartScriptGame(u"Scripts\\Demo.qzScript");
//     qzLevelRuntime* level = qzDrawnSession::RunningLevel();
//     session.Frame(level);
#pragma once

#include "app/engine.h"
#include "app/window.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "program/startup_registration.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/types/car_catalogue.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

class qzDrawnSession {
public:
    enum Device { kDevice, kNoDevice };

    explicit qzDrawnSession(const char* scratchName, Device device = kDevice) {
        folder_ = std::filesystem::temp_directory_path() /
                  (std::string(scratchName) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "Write");
        std::filesystem::current_path(folder_);
        g_Engine.Init(0);
        g_Variables.Set(u"WritePath",
                        qzSharedString::FromNarrow(((folder_ / "Write").string() + "\\").c_str()),
                        true);
        data_ = std::make_unique<qzDirectoryFS>(
            qzSharedString::FromNarrow((std::string(QZ_DATA_DIR) + "/").c_str()));
        MountFileSystem(data_.get(), true);
        RegisterBeforeConfiguration(g_Engine);
        for (const auto& [command, arguments] : kConfiguration) {
            RunCommand(&g_Engine, command, arguments);
        }
        std::string reason;
        if (device == kDevice && qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            window_ = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
            video_ = std::make_unique<qzD3D9Video>();
            video_->SetVideoMode(window_.get(), {800, 600}, 1);
            SetCurrentVideoDevice(video_.get());
            g_Engine.Attach(video_.get(), nullptr, nullptr);
            g_Engine.spriteRenderer = new qzSpriteRenderer(video_.get());
            RegisterWithDevices(g_Engine);
            RunCommand(&g_Engine, u"InitFonts", u"");
        } else {
            if (device == kDevice) {
                std::printf(
                    "no headless GL (%s): the dedicated server's world, which draws nothing\n",
                    reason.c_str());
            }
            RegisterWithoutDevices(g_Engine);
        }
        LoadCarTypes();
    }
    ~qzDrawnSession() {
        ReleaseRaceGame();
        ReleaseAtShutdown();  // the physics library too
        if (video_) {
            delete g_Engine.spriteRenderer;
            g_Engine.spriteRenderer = nullptr;
            g_Engine.Attach(nullptr, nullptr, nullptr);
            SetCurrentVideoDevice(nullptr);
            video_.reset();
            window_.reset();
        }
        data_.reset();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    qzDrawnSession(const qzDrawnSession&) = delete;
    qzDrawnSession& operator=(const qzDrawnSession&) = delete;

    // The current game's level with its game time running, as the engine sets it going when the
    // level becomes its current process; null when no level loaded.
    static qzLevelRuntime* RunningLevel() {
        qzGameRoot* root = CurrentGameRoot();
        qzLevelRuntime* level = root != nullptr ? root->Level() : nullptr;
        if (level != nullptr) {
            level->Resume();
        }
        return level;
    }

    // One frame of the level as the engine runs it: update, then the view drawn and shown.
    void Frame(qzLevelRuntime* level) {
        level->Update(1.0f / 60.0f);
        if (video_) {
            video_->BeginScene();
            level->Render();
            video_->EndScene();
            video_->Present();
        }
    }

    bool Draws() const { return video_ != nullptr; }

private:
    // The race settings of the demo's start-up configuration (data/Autoexec.cfg), and levels
    // loaded in place: no loading screen, whose fades are not load.
    static constexpr std::pair<const char16_t*, const char16_t*> kConfiguration[] = {
        {u"VAR", u"SHOWLOADING 0"},          {u"LANGUAGE", u"English"},
        {u"LOADRACINGHUDFUNCTIONS", u""},    {u"VAR", u"PlayerMirror 1"},
        {u"VAR", u"HUDMapEnabled 1"},        {u"VAR", u"DebrisCollision 1"},
        {u"VAR", u"DebrisWorldCollision 1"},
    };

    std::filesystem::path folder_;
    std::unique_ptr<qzDirectoryFS> data_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};
