// The benchmarks' level set-up without drawing: a session whose entity manager numbers the
// entities, a level, and a world of one world file run through every load step; and the
// benchmark city (tools/demo_worlds.h) written into a temporary folder that is the program's
// current folder and mounted data while it lives.
//
//     RegisterPhysics();
//     qz_bench::BenchCityFolder folder("qz_world_bench");
//     if (!folder.Written()) return 1;
//     {
//         qz_bench::HeadlessLevel<> level(u"Maps\\Bench.QZW");
//         level.world->StepPhysics(1.0f / 60.0f);
//     }
//     ShutdownPhysics();
//
// A level goes before the physics library shuts down: the world first, then the entities the
// manager still holds.
#pragma once

#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tools/demo_worlds.h"
#include "tools/sound_writers.h"
#include "world/load/world.h"

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace qz_bench {

class Manager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class Session : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    Manager* manager = new Manager;
};

// A level of the world file at `worldPath` (a name through the mounted file systems), loaded
// by a `World` (a `qzWorld` or one of its kinds) through all its load steps.
template <class World = qzWorld>
struct HeadlessLevel {
    explicit HeadlessLevel(const char16_t* worldPath) {
        level.gameContext = &session;
        level.worldPath = worldPath;
        world = std::make_unique<World>(&level);
        world->SetUpEntities(false);
        qzWorldLoading loading;
        while (!loading.Loaded()) {
            loading.Advance(*world);
        }
    }
    ~HeadlessLevel() {
        world.reset();
        session.manager->Release();
    }

    Session session;
    qzLevelMLP level;
    std::unique_ptr<World> world;
};

// "Maps\Bench.QZW" written into a temporary folder named for the program (the name given and
// the process id, so that two runs at once keep apart), which is the current folder and the
// mounted data until the object goes (the folder goes with it).
class BenchCityFolder {
public:
    explicit BenchCityFolder(const char* name)
        : path_(std::filesystem::temp_directory_path() /
                (std::string(name) + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_ / "Maps");
        written_ =
            WriteFileBytes((path_ / "Maps" / "Bench.QZW").string(), EncodeWorld(BenchLevelWorld()));
        if (!written_) {
            std::fprintf(stderr, "could not write the benchmark level into %s\n",
                         path_.string().c_str());
            return;
        }
        std::filesystem::current_path(path_);
        MountFileSystem(&files_, true);
    }
    ~BenchCityFolder() {
        if (written_) {
            UnmountFileSystem(&files_);
        }
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    BenchCityFolder(const BenchCityFolder&) = delete;
    BenchCityFolder& operator=(const BenchCityFolder&) = delete;

    bool Written() const { return written_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    qzDirectoryFS files_{qzSharedString(u"")};
    bool written_ = false;
};

}  // namespace qz_bench
