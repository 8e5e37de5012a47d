// The game session as the benchmarks of a level set it up: the demo data tree the build makes
// (QZ_DATA_DIR) behind a scratch write folder in the temporary folder, the physics library, and,
// for a drawn level, a headless 800x600 video device when there is GL (without it, or when asked
// for none, the levels load on the dedicated server's world, which draws nothing; a drawn session
// without GL says so).
//
//     qzDrawnSession session("qz_race_bench", qzDrawnSession::kNoDevice);
#pragma once

#include "app/engine.h"
#include "app/window.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/direct3d.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class qzDrawnSession {
public:
    enum Device { kDevice, kNoDevice };

    explicit qzDrawnSession(const char* scratchName, Device device = kDevice) {
        folder_ = std::filesystem::temp_directory_path() / scratchName;
        std::filesystem::create_directories(folder_ / "Write");
        std::filesystem::current_path(folder_);
        g_Engine.Init(0);
        g_Variables.Set(u"WritePath",
                        qzSharedString::FromNarrow(((folder_ / "Write").string() + "\\").c_str()),
                        true);
        data_ = std::make_unique<qzDirectoryFS>(
            qzSharedString::FromNarrow((std::string(QZ_DATA_DIR) + "/").c_str()));
        MountFileSystem(data_.get(), true);
        RegisterPhysics();
        std::string reason;
        if (device == kNoDevice) {
            return;
        }
        if (qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            window_ = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
            video_ = std::make_unique<qzD3D9Video>();
            video_->SetVideoMode(window_.get(), {800, 600}, 1);
            SetCurrentVideoDevice(video_.get());
            g_Engine.Attach(video_.get(), nullptr, nullptr);
            g_Engine.spriteRenderer = new qzSpriteRenderer(video_.get());
        } else {
            std::printf("no headless GL (%s): the dedicated server's world, which draws nothing\n",
                        reason.c_str());
        }
    }
    ~qzDrawnSession() {
        ReleaseRaceGame();
        if (video_) {
            delete g_Engine.spriteRenderer;
            g_Engine.spriteRenderer = nullptr;
            g_Engine.Attach(nullptr, nullptr, nullptr);
            SetCurrentVideoDevice(nullptr);
            video_.reset();
            window_.reset();
        }
        ShutdownPhysics();
        data_.reset();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    qzDrawnSession(const qzDrawnSession&) = delete;
    qzDrawnSession& operator=(const qzDrawnSession&) = delete;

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
    std::filesystem::path folder_;
    std::unique_ptr<qzDirectoryFS> data_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};
