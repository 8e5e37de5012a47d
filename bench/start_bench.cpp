// How fast the program starts, run as a user runs it: the headless dedicated server from start
// to exit, with the shared libraries it has mapped when it exits, and the demo with its window
// from start to its first presented frame and out again. Each figure is the median of ten runs.
//
// The runs take place in a copy of the demo data, with the start-up configurations written beside
// the demo's; the first run of each kind fills the caches a user's later starts find. The libraries
// are counted from the process's memory map as it exits (the program is traced only to stop it
// there). The demo's configuration is the demo's own, then a wait of one frame and EXIT, so its
// time covers the start, the first frame and the shut-down. Without a display the demo runs on a
// virtual X server started here.
#include "bench/ratio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 10;

struct Run {
    double seconds = 0;
    int libraries = 0;
    bool ok = false;
};

// The shared objects in a process's memory map, each counted once.
int CountLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> paths;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string path = line.substr(slash);
        const size_t name = path.rfind('/');
        if (path.find(".so", name) != std::string::npos) {
            paths.insert(path);
        }
    }
    return static_cast<int>(paths.size());
}

// Runs the program in `folder` with `arguments` until it exits; `display` empty runs it with no
// display at all.
Run RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
               const std::string& display) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        unsetenv("WAYLAND_DISPLAY");
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        std::vector<char*> argv;
        static std::string program = QZ_BINARY_PATH;
        argv.push_back(program.data());
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // Stopped at its start: from here on it stops once more, as it exits.
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
        if (WIFSTOPPED(status)) {
            int signal = WSTOPSIG(status);
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                run.libraries = CountLibraries(pid);
                signal = 0;
            }
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A copy of the demo data (the large benchmark levels are linked, not copied: the start does not
// read them) with the benchmark's configurations beside the demo's. A copy, not links: the
// program writes its caches (glyph pages, translated programs) into its data folder and never
// writes through a link, and a user's second start finds them there.
std::string MakeRunFolder() {
    char pattern[] = "/tmp/qz_start_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        return {};
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path data = QZ_DATA_DIR;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(data, failure)) {
        const std::filesystem::path target = folder / entry.path().filename();
        if (entry.path().filename() == "Maps") {
            std::filesystem::create_directory_symlink(entry.path(), target, failure);
        } else {
            std::filesystem::copy(entry.path(), target, std::filesystem::copy_options::recursive,
                                  failure);
        }
        if (failure) {
            std::fprintf(stderr, "cannot copy %s: %s\n", entry.path().c_str(),
                         failure.message().c_str());
            failure.clear();
        }
    }
    std::ofstream(folder / "BenchServer.cfg") << "INITENGINE 0\nBLOCK\nEXIT\n";
    std::ifstream demo(data / "Autoexec.cfg");
    std::stringstream text;
    text << demo.rdbuf();
    std::ofstream(folder / "BenchDemo.cfg") << text.str() << "\nWAIT 0.001\nEXIT\n";
    return folder.string();
}

void RemoveRunFolder(const std::string& folder) {
    std::error_code failure;
    // A link is removed, not what it points to.
    std::filesystem::remove_all(folder, failure);
    if (failure) {
        std::fprintf(stderr, "cannot remove %s: %s\n", folder.c_str(), failure.message().c_str());
    }
}

// A virtual X server on a free display, or none (pid 0) when it cannot start.
pid_t StartVirtualDisplay(std::string& display) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return 0;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 1);
        dup2(quiet, 2);
        const std::string fd = std::to_string(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char number[32] = {};
    const ssize_t got = read(pipeEnds[0], number, sizeof number - 1);
    close(pipeEnds[0]);
    if (pid < 0 || got <= 0) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    number[std::strcspn(number, "\n")] = 0;
    display = std::string(":").append(number);
    return pid;
}

void Report(const char* figure, const std::vector<Run>& runs, bool libraries, double target) {
    std::vector<double> values;
    for (const Run& run : runs) {
        if (run.ok) {
            values.push_back(libraries ? run.libraries : run.seconds);
        }
    }
    qz_bench::PrintFigure(figure, values, true, target, "runs");
}

}  // namespace

int main() {
    const std::string folder = MakeRunFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a folder to run the program in\n");
        return 1;
    }
    std::vector<Run> server;
    for (int i = 0; i < kRuns; ++i) {
        server.push_back(RunProgram(folder, {"BenchServer.cfg"}, ""));
    }

    std::string display;
    pid_t virtualDisplay = 0;
    const char* current = std::getenv("DISPLAY");
    if (current && *current) {
        display = current;
    } else {
        virtualDisplay = StartVirtualDisplay(display);
    }
    std::vector<Run> demo;
    if (!display.empty()) {
        for (int i = 0; i < kRuns; ++i) {
            demo.push_back(RunProgram(folder, {"BenchDemo.cfg"}, display));
        }
    }
    if (virtualDisplay > 0) {
        kill(virtualDisplay, SIGTERM);
        waitpid(virtualDisplay, nullptr, 0);
    }
    RemoveRunFolder(folder);

    Report("start to exit, headless server (s)", server, false, 0.1);
    Report("shared libraries, headless server", server, true, 39);
    Report("start to first frame and exit, demo (s)", demo, false, 1.0);
    Report("shared libraries, demo", demo, true, 0);
    return 0;
}
