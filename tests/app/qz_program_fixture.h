// Runs the real program in a folder of its own, types commands on its terminal and reads what it
// prints.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    std::string output;
    int exitCode;
    // Each line of the output with the seconds from just before the start at which it arrived.
    std::vector<std::pair<double, std::string>> timedLines;
};

class QzProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_program_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    // Starts the program in the test's folder with the given typed input; a program that does
    // not end by itself is stopped after 60 seconds (exit code 124). Without a display the
    // console stays on the terminal; `wrapper` may give it one.
    // `limit` is how `timeout` ends it.
    ProgramRun Run(const std::string& arguments, const std::string& input,
                   const std::string& environment = "", const std::string& wrapper = "",
                   const std::string& limit = "60") {
        WriteFile("typed.txt", input);
        const std::string display = wrapper.empty() ? "-u DISPLAY -u WAYLAND_DISPLAY " : "";
        std::string command = "cd '" + folder_.string() + "' && timeout " + limit + " " + wrapper +
                              " env -u INVOCATION_ID " + display + environment + " '" +
                              QZ_BINARY_PATH + "' " + arguments + " < typed.txt";
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        ProgramRun run{"", -1, {}};
        if (!pipe) {
            return run;
        }
        std::array<char, 4096> buffer;
        size_t lineStart = 0;
        // read, not fread: each line is taken as soon as the program flushes it.
        for (;;) {
            const ssize_t n = ::read(::fileno(pipe), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            const double at =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.output.append(buffer.data(), static_cast<size_t>(n));
            for (size_t end; (end = run.output.find('\n', lineStart)) != std::string::npos;
                 lineStart = end + 1) {
                run.timedLines.emplace_back(at, run.output.substr(lineStart, end - lineStart));
            }
        }
        int status = ::pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::filesystem::path folder_;
};
