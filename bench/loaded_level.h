// A level of the demo data loaded by a client world on a headless device, for the benchmarks
// that draw the world: the world file and the demo's effects copied into a temporary data
// folder (the current folder while the level lives), physics and the sprite renderer set up.
//
//     LoadedLevel level("Demo.QZW", 800, 600);
//     qzCamera camera;
//     StartCamera(*level.world, camera, 800.0f / 600.0f);
//     level.Frame(camera);
//
// The renderer the world makes follows the quality variables set before the level is made.
// One level at a time: it takes the process's video device, sprite renderer and folder.
#pragma once

#include "app/engine.h"
#include "app/window.h"
#include "bench/bench_level.h"
#include "foundation/decoder_factory.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tools/headless_level.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/client_world.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qz_bench {

inline void Aim(qzCamera& camera, const qzVector3& eye, const qzVector3& target, float aspect) {
    AimCamera(camera, eye, target, aspect);
}

// A level of one world file loaded by a client world on a headless device, in a temporary data
// folder holding the demo's effects.
class LoadedLevel {
public:
    // `map` is a level the build wrote into the demo data ("Demo.QZW", "Bench.QZW").
    LoadedLevel(const std::string& map, int width, int height) {
        folder_ =
            std::filesystem::temp_directory_path() / ("qz_bench_level_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "Maps");
        std::filesystem::copy(std::filesystem::path(QZ_DATA_DIR) / "Shaders", folder_ / "Shaders",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(std::filesystem::path(QZ_DATA_DIR) / "Maps" / map,
                                   folder_ / "Maps" / map,
                                   std::filesystem::copy_options::overwrite_existing);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        g_Variables.Set(u"WritePath", u"", true);
        disk_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(disk_.get(), true);
        g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite",
                                   u"Shaders\\Utils"};
        RegisterPhysics();
        window_ = qzWindow::CreateHeadless({0, 0, width, height}, false);
        video.SetVideoMode(window_.get(), {width, height}, 1);
        SetCurrentVideoDevice(&video);
        g_Engine.spriteRenderer = new qzSpriteRenderer(&video);
        level.gameContext = &session;
        level.worldPath = FormatString(u"Maps\\%s", map.c_str());
        world = std::make_unique<qzClientWorld>(&level, &video, false);
        world->CreateSceneObjects(false);
        qzWorldLoading loading;
        while (!loading.Loaded()) {
            loading.Advance(*world);
        }
    }
    ~LoadedLevel() {
        session.manager->Release();
        world.reset();
        delete g_Engine.spriteRenderer;
        g_Engine.spriteRenderer = nullptr;
        SetCurrentVideoDevice(nullptr);
        ShutdownPhysics();
        UnmountFileSystem(disk_.get());
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // One whole frame of the view: passes 0 and 1 (the forward renderer's) unless told more.
    void Frame(qzCamera& camera, int32_t passCount = 2) {
        qzRender view;
        view.camera = &camera;
        video.BeginScene();
        world->CollectAndRender(&view, 0, passCount, &world->RenderQueue());
        video.EndScene();
        video.Present();
    }

    // The temporary data folder; the destructor removes it.
    const std::filesystem::path& Folder() const { return folder_; }

    qzD3D9Video video;
    Session session;
    qzLevelMLP level;
    std::unique_ptr<qzClientWorld> world;

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::unique_ptr<qzDirectoryFS> disk_;
    std::unique_ptr<qzWindow> window_;
};

// The camera behind the start marker, at a driver's height, looking along the road.
inline void StartCamera(const qzClientWorld& world, qzCamera& camera, float aspect) {
    AimAtStartMarker(world, camera, aspect);
}

}  // namespace qz_bench
