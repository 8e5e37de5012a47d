/*
 * Encodes pictures as PNG, JPG or BMP and writes them to files on background threads. After SetUp,
 * a caller takes a surface from a fixed pool, fills it and queues it with a target; a thread
 * encodes and writes it, then returns the surface to the pool. One lock guards the pool, the queue
 * and the counters, with wake_ signalling work and freed_ signalling finished jobs. If no thread
 * could start, the caller's own thread does the writing.
 */
#include "video/d3d9/surface_saver.h"

#include "foundation/console.h"
#include "video/formats/image_file.h"

#include <atomic>
#include <mutex>
#include <system_error>

namespace {

constexpr size_t kSingleSurfaces = 64;
constexpr size_t kSingleThreads = 2;
// With two surfaces, a third TakeSurface waits until one has been written.
constexpr size_t kPairSurfaces = 2;
constexpr size_t kPairThreads = 1;
constexpr int32_t kNoLowWater = 10000000;

std::atomic<bool> g_SaverMade{false};

}  // namespace

qzImageFileKind ImageFileKindFromOptions(const qzSharedString& options) {
    if (options.StartsWithNoCase(u"JPG")) {
        return qzImageFileKind::kJpg;
    }
    if (options.StartsWithNoCase(u"BMP")) {
        return qzImageFileKind::kBmp;
    }
    // PNG is the answer for any other text, including an empty one.
    return qzImageFileKind::kPng;
}

std::vector<uint8_t> EncodeImageFile(qzImageFileKind kind, const std::vector<uint32_t>& argb,
                                     uint32_t width, uint32_t height) {
    switch (kind) {
        case qzImageFileKind::kJpg:
            return EncodeJpg(argb, width, height);
        case qzImageFileKind::kBmp:
            return EncodeBmp(argb, width, height);
        case qzImageFileKind::kPng:
            break;
    }
    return EncodePng(argb, width, height);
}

qzSurfaceSaver& qzSurfaceSaver::Get() {
    static qzSurfaceSaver saver;
    g_SaverMade = true;
    return saver;
}

qzSurfaceSaver::~qzSurfaceSaver() {
    Stop();
}

// The first call fixes the pool size and thread count; later calls do nothing until Stop has reset
// setUp_. New threads block on the lock until this returns.
void qzSurfaceSaver::SetUp(bool pair) {
    std::unique_lock<qzLock> guard(lock_);
    if (setUp_) {
        return;
    }
    setUp_ = true;
    stopping_ = false;
    pool_.resize(pair ? kPairSurfaces : kSingleSurfaces);
    const size_t threads = pair ? kPairThreads : kSingleThreads;
    for (size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            ConsolePrintf(&g_Console,
                          "^1The image saver could not start a thread: files are "
                          "written as they are saved");
            break;
        }
    }
}

qzSurfaceSaver::Surface qzSurfaceSaver::TakeSurface(bool logLowWater) {
    std::unique_lock<qzLock> guard(lock_);
    if (threads_.empty()) {
        return {};
    }
    // The threads put every surface back once written, so a free one always comes.
    freed_.wait(guard, [this] { return !pool_.empty(); });
    Surface surface = std::move(pool_.front());
    pool_.erase(pool_.begin());
    const auto left = static_cast<int32_t>(pool_.size());
    // Only a new minimum is logged: the first take from 64 prints 63, and later takes stay silent
    // until fewer than 63 remain.
    if (logLowWater && left < lowWater_) {
        lowWater_ = left;
        ConsolePrintf(&g_Console, "SurfacePoolCount = %d", left);
    }
    return surface;
}

void qzSurfaceSaver::Queue(Surface surface, const qzHostWriteTarget& target, qzImageFileKind kind) {
    Job job{std::move(surface), target, kind};
    {
        std::unique_lock<qzLock> guard(lock_);
        if (!threads_.empty()) {
            // The job is moved only on this branch, so it is still whole for the direct Write
            // below.
            queue_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    Write(job);
}

bool qzSurfaceSaver::Write(const Job& job) {
    const std::vector<uint8_t> bytes =
        EncodeImageFile(job.kind, job.surface.argb, job.surface.width, job.surface.height);
    if (bytes.empty()) {
        ConsolePrintf(&g_Console, "^1%ls could not be written: the texture holds no pixels",
                      job.target.name.c_str());
        return false;
    }
    return WriteHostFile(job.target, bytes.data(), bytes.size());
}

void qzSurfaceSaver::Run() {
    std::unique_lock<qzLock> guard(lock_);
    while (true) {
        // Stopping overrides a hold, so queued files are still written on shutdown.
        wake_.wait(guard, [this] { return stopping_ || (!held_ && !queue_.empty()); });
        if (queue_.empty()) {
            return;  // stopping, and nothing is left to write
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Counted before unlocking; otherwise Drain could see an empty queue while this file is
        // still being written.
        ++busy_;
        // Encoding and writing run unlocked, so other threads can queue and take surfaces
        // meanwhile.
        guard.unlock();
        const bool written = Write(job);
        guard.lock();
        --busy_;
        written_ += written ? 1 : 0;
        pool_.push_back(std::move(job.surface));
        // TakeSurface and Drain both wait on freed_ for different conditions, so waking just one
        // waiter might wake the wrong one.
        freed_.notify_all();
    }
}

void qzSurfaceSaver::Drain() {
    std::unique_lock<qzLock> guard(lock_);
    // A hold must be lifted here, or the wait below would never end with jobs queued. It is not
    // restored afterwards.
    held_ = false;
    wake_.notify_all();
    freed_.wait(guard, [this] { return queue_.empty() && busy_ == 0; });
}

void qzSurfaceSaver::Stop() {
    std::vector<std::thread> threads;
    {
        std::unique_lock<qzLock> guard(lock_);
        held_ = false;
        stopping_ = true;
        wake_.notify_all();
        // Taking the threads out lets them be joined without the lock, which they need in order to
        // finish. From here on, Queue finds no threads and writes directly.
        threads.swap(threads_);
    }
    // Each thread writes what is queued before it ends.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::unique_lock<qzLock> guard(lock_);
    // Without threads, queued jobs were written at once; none can be left.
    pool_.clear();
    setUp_ = false;
    stopping_ = false;
    lowWater_ = kNoLowWater;
}

void qzSurfaceSaver::Hold(bool held) {
    std::unique_lock<qzLock> guard(lock_);
    held_ = held;
    // Releasing a hold needs this wake, since jobs queued meanwhile may have used up their own.
    wake_.notify_all();
}

size_t qzSurfaceSaver::QueuedJobs() {
    std::unique_lock<qzLock> guard(lock_);
    return queue_.size();
}

size_t qzSurfaceSaver::FreeSurfaces() {
    std::unique_lock<qzLock> guard(lock_);
    return pool_.size();
}

size_t qzSurfaceSaver::ThreadCount() {
    std::unique_lock<qzLock> guard(lock_);
    return threads_.size();
}

uint64_t qzSurfaceSaver::FilesWritten() {
    std::unique_lock<qzLock> guard(lock_);
    return written_;
}

// The lowest count seen by takes that asked for logging; Stop resets it to kNoLowWater.
int32_t qzSurfaceSaver::SurfacePoolCount() {
    std::unique_lock<qzLock> guard(lock_);
    return lowWater_;
}

void StopSurfaceSaver() {
    // Without this test, Get would construct a saver merely to stop it.
    if (g_SaverMade) {
        qzSurfaceSaver::Get().Stop();
    }
}
