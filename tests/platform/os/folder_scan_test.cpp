// Folder listings kept between look-ups, in a folder whose file system does not move the
// folder's times when entries come and go: there a name missing from the kept listing must
// still be asked of the host.
#include "platform/os/folder_scan.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

std::string TaskStatus(long task) {
    return "/proc/self/task/" + std::to_string(task) + "/status";
}

TEST(FolderListings, TasksStartedAfterTheListingAreFound) {
    namespace os = qz::platform;
    // Lists the process's tasks while only the test's own is there, and again (asked for a
    // task that does not exist) once the folder's times lie far enough back for the listing
    // to be kept.
    ASSERT_TRUE(os::IsRegularFile(TaskStatus(::syscall(SYS_gettid))));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(os::IsRegularFile(TaskStatus(0)));
    std::promise<long> started;
    std::promise<void> finish;
    std::thread task([&] {
        started.set_value(::syscall(SYS_gettid));
        finish.get_future().wait();
    });
    const long id = started.get_future().get();
    EXPECT_TRUE(os::IsRegularFile(TaskStatus(id)));
    std::string resolved;
    EXPECT_EQ(os::FindPathNoCase(TaskStatus(id), resolved), os::PathLookup::kMaybeMissing);
    finish.set_value();
    task.join();
}

}  // namespace
