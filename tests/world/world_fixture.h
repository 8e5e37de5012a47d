// A level for the world tests: a session with its own entity manager, the level runtime over
// it, and a temporary data folder (mounted in front) that the tests write world files into.
#pragma once

#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "model/physics/physics_library.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tests/temp_folder.h"
#include "tools/world_file_writer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class TestEntityManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class TestGameContext : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    qzEntityManager* manager = new TestEntityManager;
};

class WorldTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        folder_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(folder_.get(), true);
        level.gameContext = &context;
        level.worldPath = u"Maps\\Test.QZW";
    }
    void TearDown() override {
        context.manager->Release();
        ShutdownPhysics();
        UnmountFileSystem(folder_.get());
        TempFolderTest::TearDown();
    }

    // Writes the world file under its engine path (backslashes become folders).
    void WriteWorld(const std::string& enginePath, const std::vector<uint8_t>& bytes) {
        std::string path = enginePath;
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    TestGameContext context;
    qzLevelMLP level;

private:
    std::unique_ptr<qzDirectoryFS> folder_;
};
