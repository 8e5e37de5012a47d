// CARREFRESH in the real program: typed on its terminal, it reads the demo cars of its data
// folder and prints what each type holds, then reads their descriptions again.
#include "tests/app/qz_program_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST_F(QzProgram, CarRefreshReadsTheDemoCarsAndAChangedDescription) {
    std::filesystem::copy(std::filesystem::path(QZ_DATA_DIR) / "Vehicles", folder_ / "Vehicles",
                          std::filesystem::copy_options::recursive);
    WriteFile("Autoexec.cfg", "INITENGINE 0\r\nSLEEPTIME 0.001\r\n");
    // The first builds the catalogue; the second reads the descriptions again, which replaces
    // the skins and cameras and appends models, part groups and weapons.
    ProgramRun run = Run("", "CARREFRESH\nCARREFRESH\nEXIT\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Hauler: 1 chassis models, 1 skins, 0 part groups, 0 decal slots, "
                              "2 cameras, 1 engine sounds, 1 weapons\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Runner: 1 chassis models, 2 skins, 1 part groups, 0 decal slots, "
                              "2 cameras, 1 engine sounds, 2 weapons\n"),
              std::string::npos);
    EXPECT_NE(run.output.find("Runner: 2 chassis models, 2 skins, 2 part groups, 0 decal slots, "
                              "2 cameras, 1 engine sounds, 4 weapons\n"),
              std::string::npos);
    EXPECT_NE(run.output.find("CARREFRESH read the description files of 2 vehicle types\n"),
              std::string::npos);
    EXPECT_EQ(run.output.find("missing"), std::string::npos);
}

}  // namespace
