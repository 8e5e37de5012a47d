// A data folder for the game session tests: the demo track and its mission written by the demo
// data builders into a temporary folder mounted in front, the physics library, and the current
// game released after each test.
#pragma once

#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "menu/player_controls.h"
#include "mission/objects/checkpoint.h"
#include "mission_actions/registration.h"
#include "model/physics/physics_library.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "tests/temp_folder.h"
#include "tools/demo_missions.h"
#include "tools/demo_worlds.h"
#include "tools/world_file_writer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RaceTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        // The demo scripts hold the mission actions' sounds, music and slow motion.
        RegisterMissionActions();
        folder_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(folder_.get(), true);
        UseWriteFolder("Write");
    }
    void TearDown() override {
        ReleaseRaceGame();
        ShutdownPhysics();
        UnmountFileSystem(folder_.get());
        TempFolderTest::TearDown();
    }

    // Writes a file under its engine path (backslashes become folders).
    static void WriteFile(const std::string& enginePath, const std::vector<uint8_t>& bytes) {
        std::string path = enginePath;
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent);
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    static void WriteDemoData() {
        WriteFile("Maps\\Demo.QZW", EncodeWorld(DemoRaceTrackWorld()));
        int32_t count = 0;
        const qzDemoMission* missions = DemoMissions(count);
        for (int32_t i = 0; i < count; ++i) {
            WriteFile(missions[i].fileName, missions[i].build());
        }
    }

    // The demo data and the demo cars' catalogue (copied from the data folder) for a race.
    static void WriteDemoDataWithCars() {
        WriteDemoData();
        std::filesystem::copy(std::filesystem::path(QZ_DATA_DIR) / "Vehicles", "Vehicles",
                              std::filesystem::copy_options::recursive);
    }

    // Player 0's controls made as at start-up, with accelerate, left and right on the test
    // keyboard's codes kUp, kLeft and kRight; unbound again (code -1) after the drive.
    static constexpr int32_t kUp = 200, kLeft = 203, kRight = 205;
    static void BindPlayerArrowKeys() {
        CreatePlayerControls();
        SetArrowKeyCodes(false);
    }
    static void UnbindPlayerArrowKeys() { SetArrowKeyCodes(true); }

private:
    static void SetArrowKeyCodes(bool unbind) {
        const std::pair<qzKeyAction, int32_t> bindings[] = {
            {qzKeyAction::Forward, kUp}, {qzKeyAction::Left, kLeft}, {qzKeyAction::Right, kRight}};
        for (const auto& [action, code] : bindings) {
            FindPlayerKeyControl(0, action)->codes[0] = unbind ? -1 : code;
        }
    }

    std::unique_ptr<qzDirectoryFS> folder_;
};
