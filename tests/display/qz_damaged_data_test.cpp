// The real program with its game window on a virtual X server, started on data made to hurt it:
// a font list with values that once made the start-up loop for ever or take minutes, and menu
// pictures of a few bytes that claim gigabytes. It starts, says what it refused, and ends.
// Skips where the X tools are not installed.
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(QzDamagedData, FontListsAndPictureBombsAreHeldToTheirLimits) {
    int code = 0;
    RunShell("command -v xvfb-run", code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz_damaged_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    WriteBytes(folder / "Autoexec.cfg",
               "APPNAME Damaged Test\r\nWINDOWED\r\nVAR RESX 320\r\nVAR RESY 200\r\n"
               "SLEEPTIME 0.01\r\nBLOCK\r\nInitFonts\r\nCREATEMENU Bomb\r\nWAIT 0.2\r\nVER\r\n"
               "EXIT\r\n");
    // A negative size, blur passes by the hundred thousand, a negative outline, then 400
    // fonts that differ in colour.
    std::string fonts =
        "<Fonts><Font Name=\"Negative\" Size=\"-5\"/><Font Name=\"Blurred\" Size=\"20\" "
        "AA=\"100000\"/><Font Name=\"Inside\" Size=\"18\" OutLine=\"-3\"/>";
    for (int i = 0; i < 400; ++i) {
        fonts += "<Font Name=\"F" + std::to_string(i) + "\" Size=\"10\" Color1r=\"" +
                 std::to_string(i % 256) + "\" Color1g=\"" + std::to_string(i / 256) + "\"/>";
    }
    WriteBytes(folder / "Fonts" / "Fonts.qzFont", fonts + "</Fonts>");
    // 28 bytes of RLE TGA and a PNG header, each claiming 16384 x 16384.
    std::string tga("\0\0\x0a\0\0\0\0\0\0\0\0\0\x00\x40\x00\x40\x20\x08\xff\x01\x02\x03\x04", 23);
    tga.resize(28, '\0');
    const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x40\0\0\0\x40\0\x08\x06\0\0\0\0\0\0\0", 33);
    WriteBytes(folder / "Menu" / "Images" / "bomb.tga", tga);
    WriteBytes(folder / "Menu" / "Images" / "bomb.png", png);
    WriteBytes(folder / "Menu" / "Bomb.qzMenu",
               "<qzPanel><Pos x=\"0\" y=\"0\"/><Size x=\"100\" y=\"100\"/>"
               "<Element Image=\"bomb.tga\" CoordPercX1=\"1\" CoordPercY1=\"1\"/>"
               "<Element Image=\"bomb.png\" CoordPercX1=\"1\" CoordPercY1=\"1\"/></qzPanel>");

    const std::string script = "cd '" + folder.string() + "' && timeout -s KILL 240 " + XvfbRun() +
                               " '" + QZ_BINARY_PATH +
                               "' < /dev/null > program.log 2>&1; echo exit=$?; cat program.log";
    const std::string output = RunShell(script, code);
    std::filesystem::remove_all(folder);
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("qzEngine [Build 1.7.123]"), std::string::npos) << output;
    for (const char* said : {
             "Fonts\\Fonts.qzFont: Size=\"-5\" is outside 1 to 256; 1 is used",
             "Fonts\\Fonts.qzFont: AA=\"100000\" is outside 0 to 8; 8 is used",
             "Fonts\\Fonts.qzFont: OutLine=\"-3\" is outside 0 to 16; 0 is used",
             "Fonts\\Fonts.qzFont: more than 32 fonts; F29 and the fonts after it are not made",
             "bomb.tga: a picture of 16384 x 16384 is larger than textures may be",
             "bomb.png: a picture of 16384 x 16384 is larger than textures may be",
         }) {
        EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output.substr(0, 4000);
    }
}

}  // namespace
