// The real program against commands and files that once broke it or failed without a word: a
// map that removes itself while it runs, command files it cannot read or hold, and a log
// command repeated until no file could be opened any more.
#include "tests/app/qz_program_fixture.h"
#include "tests/foundation/archive_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using QzProgramDamage = QzProgram;

TEST_F(QzProgramDamage, AMapThatRemovesItselfRunsToItsEnd) {
    const char* scripts[] = {
        "MAP XX UNMAP VER\r\nXX XX\r\n",
        "MAP XX UNMAP VER\r\nMAP YY XX\r\nYY ALL\r\n",  // removed one level down, and every map
    };
    for (const char* script : scripts) {
        WriteFile("Autoexec.cfg", "INITENGINE 0\r\n" + std::string(script) +
                                      "XX\r\nVAR Shown done\r\nGETVAR Shown\r\n"
                                      "EXIT\r\n");
        ProgramRun run = Run("", "");
        EXPECT_EQ(run.exitCode, 0) << script << run.output;
        // The map's second word still ran after the first removed it; afterwards it is gone.
        EXPECT_TRUE(Contains(run.output, "qzEngine [Build 1.7.123]\n")) << script;
        EXPECT_TRUE(Contains(run.output, "Command XX() failed executing")) << script;
        EXPECT_TRUE(Contains(run.output, "\ndone\n")) << script;
    }
}

TEST_F(QzProgramDamage, CommandFilesThatCannotBeReadOrHeldAreReported) {
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(folder_ / "folder");
    std::string big;
    for (int i = 0; i < 100005; ++i) {
        big += "VAR A 1\r\n";
    }
    WriteFile("big.cfg", big);
    WriteFile("Autoexec.cfg",
              "INITENGINE 0\r\nLOAD nosuch.cfg\r\nFILE nosuch.cfg\r\nLOAD fifo\r\nFILE folder\r\n"
              "LOAD /dev/null\r\nLOAD big.cfg\r\nVER\r\nEXIT\r\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* said : {
             "LOAD: nosuch.cfg was not found",
             "FILE: nosuch.cfg was not found",
             "LOAD: fifo is not a file that can be read",
             "FILE: folder is not a file that can be read",
             "LOAD: /dev/null is not a file that can be read",
             "big.cfg: the queue holds 100000 commands; 7 lines were not loaded",
         }) {
        EXPECT_TRUE(Contains(run.output, said)) << said << "\n" << run.output.substr(0, 3000);
    }
}

TEST_F(QzProgramDamage, RepeatedLogCommandsHoldOneFile) {
    // Under a limit of 64 descriptors: each repeat once kept its file open, so the last log and
    // every later file open failed in silence.
    std::string script = "INITENGINE 0\r\n";
    for (int i = 0; i < 150; ++i) {
        script += "RTFCONSOLE Log.rtf\r\n";
    }
    script += "RTFCONSOLE Last.rtf\r\nVER\r\nEXIT\r\n";
    WriteFile("Autoexec.cfg", script);
    ProgramRun run = Run("", "", "-u DISPLAY -u WAYLAND_DISPLAY", "prlimit --nofile=64:64");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string last = ReadHostFile(folder_ / "Last.rtf");
    EXPECT_TRUE(Contains(last, "qzEngine [Build 1.7.123]")) << last;
    // The repeated file was made anew each time and holds the lines since the last repeat.
    const std::string log = ReadHostFile(folder_ / "Log.rtf");
    EXPECT_TRUE(Contains(log, "qzEngine [Build 1.7.123]")) << log;
    EXPECT_EQ(log.find("{\\rtf1"), log.rfind("{\\rtf1"));
}

// Keys that all share the plain name hash: 65,536 of them once took minutes to load, with the
// main loop frozen; the run's time limit ends such a load.
TEST_F(QzProgramDamage, LanguageTablesWhoseKeysCollideLoadAtOnce) {
    // "A!" and "@B" hash alike under h * 33 + c; 16 such pairs in a row give 2^16 keys.
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    for (uint32_t bits = 0; bits < (1u << 16); ++bits) {
        std::u16string key;
        for (int pair = 0; pair < 16; ++pair) {
            key += (bits >> pair & 1) ? u"A!" : u"@B";
        }
        pairs.emplace_back(key, u"text");
    }
    WriteFile("Flood.QZL", archive_writer::LanguageTable(pairs));
    WriteFile("Autoexec.cfg", "INITENGINE 0\r\nLANGUAGE Flood.QZL\r\nVER\r\nEXIT\r\n");
    ProgramRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "qzEngine [Build 1.7.123]\n")) << run.output;
}

// INSTALLSERVICE once wrote, and called a success, units the service manager cannot use.
TEST_F(QzProgramDamage, ServiceUnitsAreCheckedAsTheServiceManagerReadsThem) {
    std::filesystem::create_directories(folder_ / "units");
    const std::filesystem::path unit = folder_ / "units" / "qzdamage.service";
    // Runs the program from a link in a folder of the given name.
    auto install = [&](const std::string& programFolder, const std::string& settings) {
        const std::filesystem::path linked = folder_ / programFolder / "qz";
        std::filesystem::create_directories(linked.parent_path());
        if (!std::filesystem::exists(linked)) {
            std::error_code error;
            std::filesystem::create_hard_link(QZ_BINARY_PATH, linked, error);
            if (error) {
                std::filesystem::copy_file(QZ_BINARY_PATH, linked);
            }
        }
        WriteFile("Autoexec.cfg",
                  "INITENGINE 0\r\nVAR ServiceUnitFolder " + (folder_ / "units").string() +
                      "\r\nVAR ServiceName qzdamage\r\n" + settings + "INSTALLSERVICE\r\nEXIT\r\n");
        // Inside single quotes the shell takes '"', '\\' and '$' as they are.
        const std::string command = "cd '" + folder_.string() +
                                    "' && timeout 60 env -u INVOCATION_ID -u DISPLAY '" +
                                    linked.string() + "' < /dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buffer;
        for (size_t n; pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
            output.append(buffer.data(), n);
        }
        if (pipe) {
            ::pclose(pipe);
        }
        return output;
    };
    struct Case {
        const char* what;
        std::string programFolder;
        std::string settings;
        std::string said;
    };
    const Case cases[] = {
        {"a quote in the program's path", "a\"b", "",
         "holds a quote or a backslash, which the service manager refuses"},
        {"a backslash in the program's path", "a\\b", "",
         "holds a quote or a backslash, which the service manager refuses"},
        {"a template name", "plain", "VAR ServiceName qzdamage@\r\n",
         "Service failed installing. ErrorCode 22"},
        {"an unknown account", "plain", "VAR ServiceUser qznosuchaccount\r\n",
         "Service not installed: ServiceUser qznosuchaccount is not an account on this system"},
        {"a malformed number", "plain", "VAR ServiceUser root\r\nVAR ServiceAllowRoot 1junk\r\n",
         "Service not installed: ServiceAllowRoot 1junk is not 0 or 1"},
    };
    for (const Case& c : cases) {
        const std::string output = install(c.programFolder, c.settings);
        EXPECT_TRUE(Contains(output, c.said)) << c.what << ":\n" << output;
        EXPECT_FALSE(Contains(output, "Service installed succesfully")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(unit)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder_ / "units" / "qzdamage@.service")) << c.what;
    }
    // A dollar is no variable in the program's name: written as it is, and the unit verifies.
    const std::string output = install("a$b", "");
    EXPECT_TRUE(Contains(output, "Service installed succesfully")) << output;
    EXPECT_TRUE(Contains(ReadHostFile(unit), "/a$b/qz\" ForcePath=1")) << ReadHostFile(unit);
}

}  // namespace
