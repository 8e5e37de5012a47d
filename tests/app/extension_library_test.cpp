// The optional extension library through the stand-in the tests build: INITXJ loads it from
// beside the program (this test program's folder), the engine updates it every frame and ends
// it with itself; a second load ends the first extension; libraries that cannot serve say why.
#include "app/extension_library.h"
#include "app/engine.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ExtensionStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_extension_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        setenv("QZ_XJ_STAND_IN_LOG", (folder_ / "calls.txt").c_str(), 1);
        ASSERT_EQ(g_XJEngine, nullptr);
    }
    void TearDown() override {
        // Comes before the log variable is cleared and the folder removed: an extension that is
        // still loaded writes its detach and destroy lines during this call.
        ReleaseExtension();
        unsetenv("QZ_XJ_STAND_IN_LOG");
        unsetenv("QZ_XJ_STAND_IN_NULL");
        std::filesystem::remove_all(folder_);
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(folder_ / "calls.txt");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::filesystem::path folder_;
};

TEST_F(ExtensionStandIn, InitxjStartsTheLibraryBesideTheProgramAndTheEngineUpdatesAndEndsIt) {
    std::string folder;
    {
        // The inner block ends the engine, and the extension with it, before the log is read for
        // the last time.
        qzEngine engine;
        engine.Init(0);
        folder = qzSharedString(g_Engine.StartDirectory()).NewNarrow().get();
        ASSERT_TRUE(RunCommand(&engine, u"INITXJ", u""));
        ASSERT_NE(g_XJEngine, nullptr);
        engine.Frame();
        engine.Frame();
        EXPECT_EQ(Calls().size(), 2u);  // the engine is not done with it yet
    }
    EXPECT_EQ(g_XJEngine, nullptr);
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    const std::string id = calls[0].substr(6, calls[0].find(' ', 6) - 6);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "start " + id + " 0x1020000 " + folder + "\\Misc\\XJ",
                         "update " + id + " time", "detach " + id + " 0", "destroy " + id}));
}

TEST_F(ExtensionStandIn, ASecondLoadEndsTheFirstExtensionBeforeStartingTheNext) {
    CreateXJEngine(u"first");
    CreateXJEngine(u"second");
    ReleaseExtension();
    const std::vector<std::string> calls = Calls();
    // Three lines for each extension: start, detach, destroy. A wrong count ends the test here,
    // before the fixed indexes below could run past the end.
    ASSERT_EQ(calls.size(), 6u);
    const std::string first = calls[0].substr(6, calls[0].find(' ', 6) - 6);
    const std::string second = calls[3].substr(6, calls[3].find(' ', 6) - 6);
    EXPECT_EQ(calls[0], "start " + first + " 0x1020000 first");
    EXPECT_EQ(calls[1], "detach " + first + " 0");
    EXPECT_EQ(calls[2], "destroy " + first);
    EXPECT_EQ(calls[3], "start " + second + " 0x1020000 second");
    EXPECT_EQ(calls[4], "detach " + second + " 0");
    EXPECT_EQ(calls[5], "destroy " + second);
}

TEST_F(ExtensionStandIn, ALibraryThatCannotServeLeavesTheExtensionAsItWasAndSaysWhy) {
    const std::filesystem::path broken = folder_ / "broken";
    std::filesystem::create_directories(broken);
    std::ofstream(broken / kExtensionLibraryName) << "not a library";
    // Set for all the cases but felt by the last alone, the only one whose library has an entry to
    // call. That call leaves the single log line checked at the end.
    setenv("QZ_XJ_STAND_IN_NULL", "1", 1);
    struct Case {
        std::string libraryFolder;
        std::u16string line;
    } cases[] = {
        {(folder_ / "empty").string(), u"CreateXJEngine: no XJEngine.so beside the program"},
        {broken.string(), u"CreateXJEngine: XJEngine.so cannot be loaded: "},
        {QZ_XJ_NO_ENTRY_DIR, u"CreateXJEngine: XJEngine.so has no entry CreateXJEngine"},
        {QZ_XJ_STAND_IN_DIR, u"CreateXJEngine: XJEngine.so made no extension"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(CreateXJEngineFrom(c.libraryFolder, u"x"), 0);
        EXPECT_EQ(g_XJEngine, nullptr);
        ASSERT_EQ(log.Lines().size(), 1u) << c.libraryFolder;
        // Compares the beginning only, because the line about a failed load ends in a colon here
        // and may go on with the loader's own words.
        EXPECT_EQ(log.Lines()[0].substr(0, c.line.size()), c.line);
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{"made nothing"});
}

}  // namespace
