// RUNSCRIPTIMAGE in the real program: a demo image typed in on the headless console.
#include "mission/script/builtin_script_nodes.h"
#include "tests/app/qz_program_fixture.h"
#include "tools/demo_scripts.h"

#include <gtest/gtest.h>

namespace {

// Types console lines into the real program and compares its exit code and complete output, so
// that a changed word or an extra line fails the test. The command without arguments has to answer
// with its usage text and let the program go on to a normal exit.
TEST_F(QzProgram, RunScriptImageRunsADemoScriptAndPrintsItsNodes) {
    RegisterBuiltinScriptNodes();
    const std::vector<uint8_t> counter = DemoCounterScript().Write();
    std::filesystem::create_directories(folder_ / "Scripts");
    WriteFile("Scripts/Counter.QZSI", std::string(counter.begin(), counter.end()));
    WriteFile("Autoexec.cfg", "INITENGINE 0\r\nSLEEPTIME 0.001\r\n");
    const ProgramRun run = Run("",
                               "RUNSCRIPTIMAGE Scripts\\Counter.QZSI 42\n"
                               "RUNSCRIPTIMAGE\n"
                               "EXIT\n");
    EXPECT_EQ(run.exitCode, 0);
    // 42 of the timer's 100 frames give 0.42, and 0.42 times 100 is the 42 shown for node 2.
    EXPECT_EQ(run.output,
              "RUNSCRIPTIMAGE: Scripts\\Counter.QZSI, 4 nodes, ran 42 frames, 1 calls waiting\n"
              "  #0 qzScriptNumber: 100\n"
              "  #1 qzScriptTimer: running since frame 0 for 100 frames, 0.42 done\n"
              "  #2 qzScriptRealMul: 42\n"
              "  #3 qzScriptOnce: waiting\n"
              "RUNSCRIPTIMAGE: give a script image and, if you like, the frames to run (0 to "
              "1000000)\n"
              "Cleaning up..\nShutting down...\n");
}

}  // namespace
