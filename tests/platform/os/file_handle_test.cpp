// Reading a host file through its own buffer: every mix of small and large reads and seeks must
// give the bytes and positions of the file itself, whether the position lies inside the
// buffered bytes or not.
#include "platform/os/file_handle.h"

#include "platform/os/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::platform::FileHandle;

class ReadHandle : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("qz_file_handle_" + std::to_string(::getpid()) + ".bin");
        // Longer than two read buffers, and no byte repeats within 251 of itself.
        bytes_.resize(10000);
        for (size_t i = 0; i < bytes_.size(); ++i) {
            bytes_[i] = static_cast<char>(i % 251);
        }
        std::ofstream(path_, std::ios::binary).write(bytes_.data(), bytes_.size());
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::filesystem::path path_;
    std::vector<char> bytes_;
};

TEST_F(ReadHandle, ReadsAndSeeksFollowTheFile) {
    FileHandle file;
    ASSERT_TRUE(file.Open(path_.string(), FileHandle::Mode::kRead));
    EXPECT_EQ(file.Size(), 10000);
    // Each step seeks (unless `origin` is -1), then reads `count` bytes; the expected position
    // is where the read starts.
    const struct {
        int origin;
        int64_t offset;
        size_t count;
        int64_t start;
        size_t got;
    } steps[] = {
        {-1, 0, 10, 0, 10},                                  // fills the buffer
        {-1, 0, 100, 10, 100},                               // from the buffer
        {FileHandle::kFromCurrent, -50, 20, 60, 20},         // back, inside the buffer
        {-1, 0, 5000, 80, 5000},                             // the rest of it, then a new one
        {FileHandle::kFromStart, 4090, 12, 4090, 12},        // across a buffer's end
        {FileHandle::kFromEnd, -3, 10, 9997, 3},             // short at the end
        {-1, 0, 10, 10000, 0},                               // nothing past it
        {FileHandle::kFromStart, 20000, 1, 20000, 0},        // beyond the end
        {FileHandle::kFromStart, 1, 0, 1, 0},                // an empty read
        {FileHandle::kFromCurrent, 4095, 4096, 4096, 4096},  // a whole buffer's worth
        {FileHandle::kFromStart, 0, 10, 0, 10},
        {-1, 0, 8182, 10, 8182},                         // the buffer's rest, then straight in
        {FileHandle::kFromCurrent, -100, 50, 8092, 50},  // bytes the buffer never held
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.start);
        if (step.origin >= 0) {
            ASSERT_TRUE(file.Seek(step.offset, static_cast<FileHandle::Origin>(step.origin)));
        }
        EXPECT_EQ(file.Tell(), step.start);
        std::vector<char> got(step.count + 1, '\x7F');
        ASSERT_EQ(file.Read(got.data(), step.count), step.got);
        for (size_t i = 0; i < step.got; ++i) {
            ASSERT_EQ(got[i], bytes_[static_cast<size_t>(step.start) + i]) << "byte " << i;
        }
        EXPECT_EQ(file.Tell(), step.start + static_cast<int64_t>(step.got));
    }
    // Before the start is refused and the position stays.
    EXPECT_FALSE(file.Seek(-1, FileHandle::kFromStart));
    EXPECT_EQ(file.Tell(), 8142);
}

// The length taken at opening spares the host a read at the end; bytes added after the opening
// are still read, up to where the file ends when it is read.
TEST_F(ReadHandle, BytesAddedAfterOpeningAreRead) {
    FileHandle file;
    ASSERT_TRUE(file.Open(path_.string(), FileHandle::Mode::kRead));
    std::ofstream(path_, std::ios::binary | std::ios::app).write("tail", 4);
    std::vector<char> got(20000);
    ASSERT_EQ(file.Read(got.data(), got.size()), 10004u);
    EXPECT_EQ(std::string(got.data() + 10000, 4), "tail");
    EXPECT_EQ(file.Read(got.data(), 1), 0u);
}

TEST_F(ReadHandle, WholeFilesReadAtEveryLength) {
    for (const size_t length : {size_t{0}, size_t{1}, size_t{4095}, size_t{65536}, size_t{70001}}) {
        SCOPED_TRACE(length);
        std::vector<char> bytes(length);
        for (size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<char>(i % 251);
        }
        std::ofstream(path_, std::ios::binary | std::ios::trunc).write(bytes.data(), length);
        std::vector<char> got = {'x'};
        ASSERT_TRUE(qz::platform::ReadWholeFile(path_.string(), got));
        EXPECT_EQ(got, bytes);
    }
    // Files that report no length are read to their end.
    std::vector<char> status;
    ASSERT_TRUE(qz::platform::ReadWholeFile("/proc/self/status", status));
    EXPECT_NE(std::string(status.begin(), status.end()).find("Pid:"), std::string::npos);
    EXPECT_FALSE(qz::platform::ReadWholeFile((path_.string() + ".missing"), status));
}

TEST_F(ReadHandle, AMovedHandleKeepsItsPlace) {
    FileHandle first;
    ASSERT_TRUE(first.Open(path_.string(), FileHandle::Mode::kRead));
    char byte = 0;
    ASSERT_EQ(first.Read(&byte, 1), 1u);
    FileHandle second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Tell(), 1);
    ASSERT_EQ(second.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, bytes_[1]);
    EXPECT_EQ(second.Write(&byte, 1), 0u);  // opened for reading
}

}  // namespace

namespace {

TEST(CreateBeneath, WritersMakingOneNewFolderAtOnceAllSucceed) {
    // Background savers write into a folder that does not exist yet, several threads at once.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qz_beneath_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    for (int round = 0; round < 50; ++round) {
        constexpr int kWriters = 16;
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        std::vector<char> made(kWriters, 0);
        for (int i = 0; i < kWriters; ++i) {
            writers.emplace_back([&, i] {
                const std::string relative =
                    "Round" + std::to_string(round) + "/File" + std::to_string(i);
                ready.fetch_add(1);
                while (ready.load() < kWriters) {
                }
                FileHandle file;
                made[i] = file.CreateBeneath(root.string(), relative);
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        for (int i = 0; i < kWriters; ++i) {
            EXPECT_TRUE(made[i]) << "round " << round << ", writer " << i;
        }
    }
    std::filesystem::remove_all(root);
}

}  // namespace
