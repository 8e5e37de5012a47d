// The real program against configurations that try to break it: values that would write lines
// of their own into the service unit, commands that run themselves, scripts that never end, and
// write folders that cannot be or that lead elsewhere.
#include "tests/app/qz_program_fixture.h"
#include "tests/run_shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a missing log or
// unit shows up as a failed comparison in the calling test. Binary mode keeps carriage returns as
// they are.
std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Blank lines are kept, a closing line feed adds no extra entry, and a carriage return would stay
// on its line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class QzProgramLimits : public QzProgram {
protected:
    // Installs the service "qzlimits" into a unit folder of the test's own.
    ProgramRun Install(const std::string& settings, const std::string& arguments = "") {
        // Does nothing when the folder is already there, so a test may install repeatedly without
        // clearing it first.
        std::filesystem::create_directories(folder_ / "units");
        // The settings stand before INSTALLSERVICE so that they are in force when it runs. They
        // are joined straight onto it, so non-empty settings must end with their own line break.
        WriteFile("Autoexec.cfg",
                  "INITENGINE 0\r\nVAR ServiceUnitFolder " + (folder_ / "units").string() +
                      "\r\nVAR ServiceName qzlimits\r\n" + settings + "INSTALLSERVICE\r\nEXIT\r\n");
        // The arguments reach the shell as written, so a caller quotes whatever must stay one
        // item. Nothing is typed; the configuration's own EXIT ends the run.
        return Run(arguments, "");
    }
    // Must agree with the folder and the service name that Install puts in the configuration;
    // otherwise the checks that no unit exists would pass without testing anything.
    std::filesystem::path Unit() const { return folder_ / "units" / "qzlimits.service"; }
};

TEST_F(QzProgramLimits, ServiceValuesThatWouldAddLinesOrRunAsRootAreRefused) {
    struct Case {
        const char* what;
        std::string settings;
        std::string said;
        // Lets a case that needs no command line leave out its fourth value.
        std::string arguments = "";
    };
    // The first case has no settings: its value arrives as a command-line item, and the single
    // quotes keep the line feed inside one shell word. The last case shows that ServiceAllowRoot
    // merely being present is not enough, since 0 is still refused.
    const Case cases[] = {
        // A configuration line ends at a line feed, but a command-line item may hold one.
        {"a line feed in the account", "",
         "Service not installed: ServiceUser is not a valid account name",
         "'ServiceUser=nobody\nExecStartPre=+/bin/touch /tmp/qz_owned'"},
        {"a blank in the account", "VAR ServiceUser no body\r\n",
         "Service not installed: ServiceUser is not a valid account name"},
        {"an account starting with a digit", "VAR ServiceUser 0\r\n",
         "Service not installed: ServiceUser is not a valid account name"},
        {"the superuser", "VAR ServiceUser root\r\n",
         "Service not installed: ServiceUser root is the superuser (uid 0)"},
        {"the superuser, allowed by another value",
         "VAR ServiceUser root\r\nVAR ServiceAllowRoot 0\r\n", "set ServiceAllowRoot to 1"},
    };
    // A refusal is not a failed run: the program reports it, reaches EXIT and returns 0. What
    // tells it apart is the message and the absent unit. The cases share one folder, so a unit
    // wrongly written by one would fail the later ones too.
    for (const Case& c : cases) {
        ProgramRun run = Install(c.settings, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_TRUE(Contains(run.output, c.said)) << c.what << ":\n" << run.output;
        EXPECT_FALSE(std::filesystem::exists(Unit())) << c.what;
    }
}

TEST_F(QzProgramLimits, AWrittenUnitHasOnlyItsOwnLinesAndPassesTheVerifier) {
    // The unit names the program by its resolved path, so a relative or linked build path has to
    // be resolved before the two can be compared.
    const std::string program = std::filesystem::canonical(QZ_BINARY_PATH).string();
    // Without systemd-analyze on the machine the comparison of lines still runs; just the verifier
    // part is passed over.
    const bool verifier = std::system("command -v systemd-analyze > /dev/null 2>&1") == 0;
    for (const std::string account : {"nobody", "root"}) {
        // Clears the previous account's unit, so that a second install that wrote nothing could
        // not pass on the old file.
        std::filesystem::remove_all(folder_ / "units");
        // Root is refused without this setting, as the test above checks; "nobody" needs no
        // permission.
        const std::string allow = account == "root" ? "VAR ServiceAllowRoot 1\r\n" : "";
        ProgramRun run = Install("VAR ServiceUser " + account + "\r\n" + allow);
        EXPECT_TRUE(Contains(run.output, "Service installed succesfully at")) << run.output;
        // The whole file is compared, in order, so an added, missing or moved line fails, and so
        // does a stray carriage return.
        const std::vector<std::string> expected = {
            "[Unit]",
            "Description=qzlimits",
            "After=network-online.target",
            "",
            "[Service]",
            "Type=simple",
            "ExecStart=\"" + program + "\" ForcePath=1 Server.cfg Service=qzlimits",
            "User=" + account,
            "Restart=no",
            "",
            "[Install]",
            "WantedBy=multi-user.target",
        };
        EXPECT_EQ(Lines(ReadHostFile(Unit())), expected) << account;
        if (!verifier) {
            continue;
        }
        // popen hands over standard output alone, so the verifier's error stream is joined to it
        // to catch its remarks.
        const std::string verify = "systemd-analyze verify '" + Unit().string() + "' 2>&1";
        FILE* pipe = ::popen(verify.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        std::array<char, 1024> buffer;
        // Reads to the end before closing, so the verifier can write everything it has to say and
        // its exit status is its own.
        for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
            said.append(buffer.data(), n);
        }
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        // The verifier's only remark is its general advice against the shared "nobody".
        for (const std::string& line : Lines(said)) {
            // With no remarks at all the loop has nothing to check, and the exit status above
            // decides.
            EXPECT_TRUE(Contains(line, "Special user nobody configured")) << line;
        }
    }
}

TEST_F(QzProgramLimits, MapsThatRunThemselvesAreCutOff) {
    // The three shapes are a map that runs itself, two that run each other, and one that doubles.
    // Followed in full, the last would reach 2^32, over four billion commands, at level 32, so a
    // depth limit by itself would not let it finish within the time limit.
    const char* scripts[] = {
        "MAP LOOP LOOP\r\nLOOP\r\n", "MAP PING PONG\r\nMAP PONG PING\r\nPING x\r\n",
        "MAP TWICE TWICE TWICE\r\nTWICE\r\n",  // doubles at every level
    };
    for (const char* script : scripts) {
        // VER and EXIT come after the script, so the version line and exit code 0 show that the
        // configuration carries on once the map is cut off. A run that hung would be stopped by
        // timeout with 124.
        WriteFile("Autoexec.cfg",
                  "INITENGINE 0\r\nSLEEPTIME 0.001\r\n" + std::string(script) + "VER\r\nEXIT\r\n");
        ProgramRun run = Run("", "");
        EXPECT_EQ(run.exitCode, 0) << script;
        EXPECT_TRUE(Contains(run.output, "nested more than 32 deep, not run")) << script;
        EXPECT_TRUE(Contains(run.output, "qzEngine [Build 1.7.123]\n")) << script;
    }
}

TEST_F(QzProgramLimits, TypedExitEndsScriptsThatNeverEnd) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
    };
    // The first and last cases have no BLOCK, so their commands belong to the part that runs
    // during start-up; the middle two begin their endless loading after it. EXIT has to get
    // through in both phases.
    const Case cases[] = {
        {"a configuration that loads itself", {{"Autoexec.cfg", "VER\r\nLOAD Autoexec.cfg\r\n"}}},
        {"two files that load each other twice over",
         {{"Autoexec.cfg", "SLEEPTIME 0.001\r\nBLOCK\r\nLOAD a.cfg\r\n"},
          {"a.cfg", "LOAD b.cfg\r\nLOAD b.cfg\r\n"},
          {"b.cfg", "LOAD a.cfg\r\nLOAD a.cfg\r\n"}}},
        {"a file run at once that runs itself twice over",
         {{"Autoexec.cfg", "SLEEPTIME 0.001\r\nBLOCK\r\nFILE self.cfg\r\n"},
          {"self.cfg", "FILE self.cfg\r\nFILE self.cfg\r\n"}}},
        {"a sleep of years", {{"Autoexec.cfg", "SLEEPTIME 999999999999\r\n"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, bytes] : c.files) {
            WriteFile(name, bytes);
        }
        // The typed EXIT arrives while the script runs (the input is read at once).
        ProgramRun run = Run("", "EXIT\n");
        // Had EXIT been starved by the script, timeout would have ended the program after 60
        // seconds and the code would be 124.
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_TRUE(Contains(run.output, "Shutting down...")) << c.what;
        // The first case prints the version at each load. That line is 25 bytes with its line
        // feed, so the limit is passed at 4,000 loads.
        EXPECT_LT(run.output.size(), 100000u) << c.what << ": floods its output";
        // Removes the helper files as well, so that the next case finds just its own.
        for (const auto& [name, bytes] : c.files) {
            std::filesystem::remove(folder_ / name);
        }
    }
}

TEST_F(QzProgramLimits, TheServiceStopEndsAScriptThatNeverEnds) {
    // As the service manager runs it: SIGTERM once the start-up configuration has begun to load
    // files twice over. timeout hands the signal on to the program and kills it should it not
    // end in time.
    WriteFile("Server.cfg", "INITENGINE 0\r\nVER\r\nLOAD a.cfg\r\n");
    // Each file asks for the other twice, so the pending work grows instead of merely going round,
    // and the stop has to get past a growing backlog.
    WriteFile("a.cfg", "LOAD b.cfg\r\nLOAD b.cfg\r\n");
    WriteFile("b.cfg", "LOAD a.cfg\r\nLOAD a.cfg\r\n");
    // The braces keep cd in the main shell; without them the ampersand would send it to the
    // background too, and grep would look for out.txt in the wrong folder. INVOCATION_ID is set
    // here, whereas Run removes it. The loop waits up to 600 times 0.1 seconds for the version
    // line, and the further half second lets the loading get under way. $! is the process id of
    // timeout, whose status is the program's own unless the 40 seconds run out, when it is 137.
    const std::string script =
        "cd '" + folder_.string() +
        "' && { timeout -s KILL 40 env -u DISPLAY -u WAYLAND_DISPLAY INVOCATION_ID=qz-test '" +
        QZ_BINARY_PATH +
        "' Server.cfg Service=qzlimits > out.txt 2>&1 < /dev/null & pid=$!; "
        "for i in $(seq 1 600); do grep -q 'qzEngine' out.txt && break; sleep 0.1; done; "
        "sleep 0.5; kill -TERM $pid; wait $pid; echo \"exit=$?\"; }";
    int code = 0;
    const std::string said = RunShell(script, code);
    const std::string output = ReadHostFile(folder_ / "out.txt");
    // The program's exit code is read from the echoed text, since the shell's own status would be
    // that of the echo.
    EXPECT_TRUE(Contains(said, "exit=0")) << said;
    EXPECT_TRUE(Contains(output, "SERVICE_CONTROL_STOP")) << output.substr(0, 2000);
    EXPECT_TRUE(Contains(output, "Shutting down..."));
}

TEST_F(QzProgramLimits, AWriteFolderThatCannotBeIsRefusedWithAMessage) {
    // Deep enough that the documents folder and the application's name pass the formatter's
    // 4,096 characters, each part still a valid name.
    std::string deep = folder_.string();
    // Each pass adds 201 bytes, so the path ends between 4,000 and 4,200: from 50 bytes, 20 passes
    // give 4,070. Even at 4,000, the 200-byte application name takes it past 4,096. The folders
    // are not created; the path is just text.
    while (deep.size() < 4000) {
        deep += "/" + std::string(200, 'd');
    }
    struct Case {
        const char* what;
        std::string home;
        std::string appName;
        std::string said;
    };
    // Each case breaks one limit alone. The first has a usable home and a 300-byte name; the
    // second keeps its parts at 200 bytes, under the 255 allowed, and is too long as a whole.
    const Case cases[] = {
        {"an application name longer than a file name", folder_.string(), std::string(300, 'a'),
         "cannot be made: a part of it is longer than 255 bytes"},
        {"a documents folder and name past the formatter", deep, std::string(200, 'b'),
         "cannot be made: the name is too long"},
    };
    for (const Case& c : cases) {
        WriteFile("Autoexec.cfg", "APPNAME " + c.appName + "\r\nDETECTINSTANCE\r\nEXIT\r\n");
        // An empty XDG_CONFIG_HOME replaces the one inherited from whoever runs the tests, so that
        // HOME decides where the documents folder is.
        ProgramRun run = Run("", "", "HOME='" + c.home + "' XDG_CONFIG_HOME=");
        // 255 is -1 as the shell sees it. The EXIT in the configuration would have given 0, so
        // this also shows that the program stopped at DETECTINSTANCE.
        EXPECT_EQ(run.exitCode, 255) << c.what;
        EXPECT_TRUE(Contains(run.output, "DETECTINSTANCE: the write folder for ")) << c.what;
        EXPECT_TRUE(Contains(run.output, c.said)) << c.what << ":\n" << run.output;
        // _tmp is the guard file of DETECTINSTANCE. Finding it here would mean that the program
        // fell back to the current folder after the refusal.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "_tmp")) << c.what;
    }
}

TEST_F(QzProgramLimits, AWritePathThatLeadsElsewhereIsRefused) {
    std::filesystem::create_directories(folder_ / "data");
    struct Case {
        const char* what;
        std::string writePath;
        std::filesystem::path notWritten;
    };
    // Both paths come out at the test's own folder, one level above data, so a file written by
    // mistake lands where the test can see it and TearDown removes it.
    const Case cases[] = {
        {"a folder climbing out", "../", folder_ / "Log.rtf"},
        {"an absolute folder climbing out", (folder_ / "data").string() + "/../",
         folder_ / "Log.rtf"},
    };
    for (const Case& c : cases) {
        WriteFile("data/Autoexec.cfg",
                  "VAR WritePath " + c.writePath + "\r\nRTFCONSOLE Log.rtf\r\nVER\r\nEXIT\r\n");
        // Run would start the program in the test's folder; this one has to start in data, so that
        // "../" still ends inside the test's folder.
        std::string command = "cd '" + (folder_ / "data").string() +
                              "' && timeout 60 env -u DISPLAY '" + std::string(QZ_BINARY_PATH) +
                              "' < /dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        std::array<char, 4096> buffer;
        for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
            output.append(buffer.data(), n);
        }
        ::pclose(pipe);
        EXPECT_TRUE(Contains(output, "WritePath " + c.writePath + " is refused")) << c.what << ":\n"
                                                                                  << output;
        EXPECT_FALSE(std::filesystem::exists(c.notWritten)) << c.what;
    }
}

TEST_F(QzProgramLimits, WritesDoNotFollowLinksOutOfTheWriteFolder) {
    std::filesystem::create_directories(folder_ / "write");
    std::filesystem::create_directories(folder_ / "elsewhere");
    std::filesystem::create_directory_symlink(folder_ / "elsewhere", folder_ / "write" / "Logs");
    // The target does not exist, so writing through this link would create it. Checking that
    // "elsewhere" is empty therefore covers this link and the folder link together.
    std::filesystem::create_symlink(folder_ / "elsewhere" / "Top.rtf",
                                    folder_ / "write" / "Top.rtf");
    // Kept is an ordinary folder that the program makes itself. Its log shows that the write
    // folder works and that the other two names fail because of their links.
    WriteFile("Autoexec.cfg", "VAR WritePath " + (folder_ / "write").string() +
                                  "/\r\nRTFCONSOLE Logs\\Log.rtf\r\nRTFCONSOLE Top.rtf\r\n"
                                  "RTFCONSOLE Kept\\Log.rtf\r\nVER\r\nEXIT\r\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "elsewhere"));
    EXPECT_TRUE(Contains(run.output, "Logs\\Log.rtf could not be written: a symbolic link"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "Top.rtf could not be written: a symbolic link"));
    EXPECT_TRUE(Contains(ReadHostFile(folder_ / "write" / "Kept" / "Log.rtf"), "qzEngine [Build"));
}

TEST_F(QzProgramLimits, SilentFailuresAreReported) {
    // A missing configuration in the program's folder, control characters from a file, and a
    // command name holding a NUL.
    ProgramRun missing = Run("ForcePath=1 NoSuch.cfg", "EXIT\n");
    const std::string programFolder =
        std::filesystem::canonical(QZ_BINARY_PATH).parent_path().string();
    EXPECT_TRUE(
        Contains(missing.output, "The configuration file NoSuch.cfg is not in " + programFolder))
        << missing.output;

    // The length is given because the text holds a NUL, at which a plain conversion would stop.
    // The four lines take 24, 14, 7 and 6 bytes, 51 together; change the count with the text.
    WriteFile("Autoexec.cfg", std::string("VAR Shown a\x1b]0;owned\x07z\r\nGETVAR Shown\r\n"
                                          "VER\0X\r\nEXIT\r\n",
                                          51));
    ProgramRun run = Run("", "");
    // The control bytes must come out as visible text such as \x1B. Had the command name been cut
    // at its NUL, VER would have run and a version line would stand here.
    EXPECT_EQ(run.output,
              "a\\x1B]0;owned\\x07z\nCommand VER\\x00X() failed executing\nCleaning up..\n"
              "Shutting down...\n");
}

TEST_F(QzProgramLimits, ARelativeWritePathLiesUnderTheCurrentFolder) {
    // Names under it still never climb out of it.
    const std::string absolute = (folder_ / "Abs.rtf").string();
    WriteFile("Autoexec.cfg",
              "VAR WritePath wp\\\r\nRTFCONSOLE Logs\\Log.rtf\r\n"
              "RTFCONSOLE ..\\Out.rtf\r\nRTFCONSOLE " +
                  absolute + "\r\nSCREENSHOT\r\nVER\r\nEXIT\r\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    // The backslashes in the configuration act as folder separators, and the program has made both
    // wp and Logs itself.
    EXPECT_TRUE(Contains(ReadHostFile(folder_ / "wp" / "Logs" / "Log.rtf"), "qzEngine [Build"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "..\\Out.rtf leaves the write folder: not written"));
    EXPECT_TRUE(Contains(run.output, absolute + " leaves the write folder: not written"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Out.rtf"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Abs.rtf"));
    // The relative WritePath is accepted as such; the refusals above concern single file names.
    EXPECT_FALSE(Contains(run.output, "is refused")) << run.output;
    // Headless, a screenshot has nothing to capture and says so.
    EXPECT_TRUE(Contains(run.output, "SCREENSHOT: there is no video device to capture"));
}

}  // namespace
