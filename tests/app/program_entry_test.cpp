/*
 * Drives the program's start-up from command line to service: splitting and applying switches,
 * entering the service dispatcher, and installing or removing a service unit. Small bodies stand
 * in for the real program, so a test sees whether and how often the entry runs one. The code under
 * test works on state shared by the whole process, such as global variables, the environment and
 * the current directory, so tests that alter it set it first or put it back afterwards. Results
 * are read from return values, captured log lines and the files written.
 */
#include "app/program_entry.h"
#include "app/service.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"
#include "platform/os/file.h"
#include "platform/os/service.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

std::u16string S(const qzSharedString& s) {
    return std::u16string(s.View());
}

// Program bodies handed to the entry in place of the real start-up.
int NoBody() {
    return 0;
}
int g_BodyRuns = 0;
int CountingBody() {
    ++g_BodyRuns;
    return 0;
}

// Every blank ends an item, so n blanks give n + 1 items and neighbouring blanks leave empty ones:
// "a  b" has two blanks and yields "a", "" and "b". Quotes do not group, and an empty line still
// gives one empty item.
TEST(ProgramEntry, SplitsAtSingleBlanks) {
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> items;
    } cases[] = {
        {u"", {u""}},
        {u"a", {u"a"}},
        {u"a b", {u"a", u"b"}},
        {u"a  b", {u"a", u"", u"b"}},
        {u" a ", {u"", u"a", u""}},
        {u"\"x y\"", {u"\"x", u"y\""}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> items;
        for (const qzSharedString& item : SplitCommandLine(c.line)) {
            items.push_back(S(item));
        }
        EXPECT_EQ(items, c.items);
    }
}

TEST(ProgramEntry, ConfigurationFileAndSwitches) {
    qzSharedString saved = g_ConfigFileName;
    ParseCommandLine(SplitCommandLine(u"first.cfg X=1 Second.CFG"), &NoBody);
    EXPECT_EQ(S(g_ConfigFileName), u"Second.CFG");  // the last one wins, in any case
    ParseCommandLine(SplitCommandLine(u"OutputFiles=1"), &NoBody);
    EXPECT_EQ(g_OutputFiles, 1);
    // Both globals outlive the test, so they are put back for the tests that follow.
    g_OutputFiles = 0;
    g_ConfigFileName = saved;
}

// The value 10 is accepted because the text begins with ForcePath=1. The switch moves the process
// to the program's own folder, which is the path up to its last slash.
TEST(ProgramEntry, ForcePathIsAPrefixTest) {
    std::string before = qz::platform::CurrentDirectory();
    ParseCommandLine(SplitCommandLine(u"ForcePath=10"), &NoBody);
    std::string program = qz::platform::ExecutablePath();
    EXPECT_EQ(qz::platform::CurrentDirectory(), program.substr(0, program.rfind('/')));
    qz::platform::SetCurrentDirectory(before);
}

TEST(ProgramEntry, ServiceWithoutAServiceManagerFallsThrough) {
    // systemd sets this variable for the units it starts. Clearing it keeps the result the same
    // when the tests themselves run under such a unit.
    unsetenv("INVOCATION_ID");
    EXPECT_FALSE(StartServiceDispatcher(u"", &NoBody));
    EXPECT_TRUE(g_Variables.Get(u"ServiceName").IsDefined());
    EXPECT_EQ(S(g_Variables.Get(u"ServiceName").Text()), u"");
    EXPECT_FALSE(ServiceHasRun());
}

TEST(ServiceDispatcher, AStopSignalReachesTheControlHandler) {
    std::atomic<bool> stopRequested{false};
    std::atomic<int> controls{0};
    // The first function is the service's body, the second receives the controls. The body sends
    // SIGTERM to its own process, which would end the test program if the dispatcher had not taken
    // the signal over by then.
    bool ran = qz::platform::RunServiceDispatcher(
        [&] {
            ::kill(::getpid(), SIGTERM);
            // Leaves only when the handler has seen a Stop, so a signal that never arrives shows
            // as a hang, not as a failed check. The flags are atomic since the handler may run on
            // another thread.
            while (!stopRequested) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        [&](qz::platform::ServiceControl control) {
            ++controls;
            stopRequested = control == qz::platform::ServiceControl::Stop;
        },
        true);
    EXPECT_TRUE(ran);
    EXPECT_EQ(controls, 1);
}

TEST(ServiceDispatcher, ServiceRunReportsItsStatesAndStops) {
    LogCapture log;
    ForceServiceDispatcherForTesting(true);
    g_BodyRuns = 0;
    EXPECT_TRUE(StartServiceDispatcher(u"qztest", &CountingBody));
    // Switched off before the checks, because the ASSERT below can leave the test early and the
    // setting would then stay on for later tests.
    ForceServiceDispatcherForTesting(false);
    EXPECT_EQ(g_BodyRuns, 1);
    EXPECT_TRUE(ServiceHasRun());
    EXPECT_EQ(CurrentServiceStatus().currentState, SERVICE_STOPPED);
    EXPECT_EQ(CurrentServiceStatus().serviceType, 0x30u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().front(), u"Service started");
}

// Controls 2, 3 and 4 each log their name, in the order sent; 99 has no name and logs nothing, so
// four calls give three lines.
TEST(ServiceDispatcher, ControlsAreLoggedByName) {
    LogCapture log;
    for (uint32_t control : {2u, 3u, 4u, 99u}) {
        ServiceControlHandler(control);
    }
    std::vector<std::u16string> expected = {u"SERVICE_CONTROL_PAUSE", u"SERVICE_CONTROL_CONTINUE",
                                            u"SERVICE_CONTROL_INTERROGATE"};
    EXPECT_EQ(log.Lines(), expected);
}

// Points ServiceUnitFolder at a scratch folder, so that units are written there and not among the
// system's own. The log capture starts last in SetUp and so holds only what the test itself
// causes.
class ServiceInstall : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("qz_units_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        g_Variables.Set(u"ServiceUnitFolder",
                        qzSharedString(std::u16string(folder_.u16string()).c_str()));
        g_Variables.Set(u"ServiceName", u"qztest");
        log_ = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        log_.reset();
        std::filesystem::remove_all(folder_);
        g_Variables.Set(u"ServiceUnitFolder", u"");
    }
    // A file that is missing reads as empty text, so a search in the result then fails and shows
    // up in the test.
    std::string Read(const std::string& name) {
        std::ifstream file(folder_ / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::filesystem::path folder_;
    std::unique_ptr<LogCapture> log_;
};

// Two installs and two uninstalls leave three messages: the second install reports the unit
// already there, the second uninstall says nothing. The program's path is quoted in ExecStart so
// that a blank in it does not split it into two arguments.
TEST_F(ServiceInstall, InstallWritesAQuotedUnitOnceAndUninstallRemovesIt) {
    InstallService();
    std::string unit = Read("qztest.service");
    std::string program = qz::platform::ExecutablePath();
    EXPECT_NE(unit.find("ExecStart=\"" + program + "\" ForcePath=1 Server.cfg Service=qztest\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("User=nobody\n"), std::string::npos);
    // systemd starts a unit at boot through such a link in the target's wants folder.
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "multi-user.target.wants/qztest.service"));

    InstallService();
    UninstallService();
    UninstallService();  // not installed any more: no message
    ASSERT_EQ(log_->Lines().size(), 3u);
    // Finding the text at position 0 means the line starts with it; the path that follows differs
    // from one machine to the next.
    EXPECT_EQ(log_->Lines()[0].rfind(u"Service installed succesfully at \"", 0), 0u);
    EXPECT_EQ(log_->Lines()[1], u"Service already exitst");
    EXPECT_EQ(log_->Lines()[2], u"Service uninstalled succesfully");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "qztest.service"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "multi-user.target.wants/qztest.service"));
}

TEST_F(ServiceInstall, NamesThatWouldLeaveTheUnitFolderAreRefused) {
    // Names ending in '@' are templates, which the service manager cannot start by themselves.
    for (const char16_t* name : {u"../evil", u"a/b", u"", u".hidden", u"x y", u"qz@", u"@qz"}) {
        g_Variables.Set(u"ServiceName", name);
        InstallService();
    }
    for (const std::u16string& line : log_->Lines()) {
        EXPECT_EQ(line, u"Service failed installing. ErrorCode 22\n");
    }
    // Seven names, one refusal each. The loop above would also pass on an empty log, so the count
    // is what proves that each name was reported; 22 is EINVAL.
    EXPECT_EQ(log_->Lines().size(), 7u);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(ServiceInstall, NoValueCanAddALineToTheUnit) {
    // A program that exists: where the service manager's verifier is installed, it checks.
    qz::platform::ServiceUnit unit{folder_.string(), "qztest", "/bin/true",
                                   "Server.cfg",     "nobody", "qztest"};
    struct Case {
        const char* what;
        // A pointer to a member, so each case replaces one field in a copy of the good unit and
        // leaves the rest valid. In the first case the line feed would turn the tail of the path
        // into an ExecStartPre line of its own.
        std::string qz::platform::ServiceUnit::*field;
        std::string value;
    };
    const Case cases[] = {
        {"a line feed in the program's path", &qz::platform::ServiceUnit::program,
         "/opt/qz\nExecStartPre=+/bin/true"},
        {"a carriage return in the arguments", &qz::platform::ServiceUnit::arguments,
         "Server.cfg\rUser=root"},
        {"a line feed in the account", &qz::platform::ServiceUnit::user, "nobody\nGroup=root"},
        {"an account that is no name", &qz::platform::ServiceUnit::user, "-nobody"},
        {"a tab in the description", &qz::platform::ServiceUnit::description, "qz\ttest"},
    };
    for (const Case& c : cases) {
        qz::platform::ServiceUnit bad = unit;
        bad.*c.field = c.value;
        EXPECT_EQ(qz::platform::InstallServiceUnit(bad), EINVAL) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder_ / "qztest.service")) << c.what;
    }
    // The unchanged unit goes through, which shows that each refusal above came from the one field
    // replaced.
    EXPECT_EQ(qz::platform::InstallServiceUnit(unit), 0);
}

}  // namespace
