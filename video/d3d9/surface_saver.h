// The background image saver: textures saved while the game runs (a recording saves every
// frame) are copied on the calling thread into a free surface of a pool, and saver threads
// encode and write them.
//
//     texture->SaveQueued(u"Movie\\Frame0001.jpg", u"JPG");    // returns once copied
//     texture->SaveQueued(u"Shot.png", u"PNG.Immediate");     // written before it returns
//
// The first queued save sets the saver up: a single save (`SaveQueued`) makes 64 surfaces and
// two threads, a pair save (`SaveQueuedPair`) 2 surfaces and one thread; whichever comes first
// decides. A save waits until a surface is free and takes it (a single save logs
// "SurfacePoolCount = %d" whenever the number of free surfaces left reaches a new low), copies
// the texture's used rectangle of level 0 into it and queues the job; a saver thread encodes
// the file, writes it and puts the surface back. Surfaces are memory of A8R8G8B8 pixels that
// take the size of whatever is copied in, so textures of every size and format share one pool.
// Pool and queue are guarded by the saver's lock; encoding and writing run outside it. The
// threads read nothing of the engine but their jobs: where each file lands is worked out when
// it is queued (foundation/disk_stream.h), so a name that would leave the write folder is
// refused then with a line, and a file that cannot be written is reported with a line by the
// thread that tried.
//
// The video device stops the saver when it goes (`StopSurfaceSaver`): every file queued by then
// is written before the threads end, so none is lost; the next save sets the saver up again.
// Where no thread can be started, a queued save is written at once on the calling thread.
// Paths are kept whole, options that name no known kind save PNG, and a texture without pixels
// is reported instead of written.
#pragma once

#include "foundation/disk_stream.h"
#include "foundation/lock.h"
#include "foundation/shared_string.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

enum class qzImageFileKind { kJpg, kPng, kBmp };

// The kind the options name at their start ("JPG", "PNG" or "BMP", without regard to case);
// PNG when they name none.
qzImageFileKind ImageFileKindFromOptions(const qzSharedString& options);
// Empty for a size of 0 or pixels that do not match it.
std::vector<uint8_t> EncodeImageFile(qzImageFileKind kind, const std::vector<uint32_t>& argb,
                                     uint32_t width, uint32_t height);

class qzSurfaceSaver {
public:
    struct Surface {
        std::vector<uint32_t> argb;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // The one saver of the process.
    static qzSurfaceSaver& Get();
    ~qzSurfaceSaver();
    qzSurfaceSaver(const qzSurfaceSaver&) = delete;
    qzSurfaceSaver& operator=(const qzSurfaceSaver&) = delete;

    // Sets the saver up unless it is: 2 surfaces and one thread for a pair save, else 64 and
    // two.
    void SetUp(bool pair);
    // Waits for a free surface and takes it out of the pool; `logLowWater` reports a new low
    // of free surfaces. Without threads (none could start) the surface is a fresh one.
    Surface TakeSurface(bool logLowWater);
    // Queues the surface to be written as `kind` to the target; without threads it is written
    // now.
    void Queue(Surface surface, const qzHostWriteTarget& target, qzImageFileKind kind);
    // Waits until every queued job is written.
    void Drain();
    // Drains, ends the threads and frees the pool; the next `SetUp` starts afresh.
    void Stop();

    // For tests: while held the threads take no job (a drain or stop releases the hold).
    void Hold(bool held);
    size_t QueuedJobs();
    size_t FreeSurfaces();
    size_t ThreadCount();
    // Files the threads have written since the process started.
    uint64_t FilesWritten();
    // The lowest number of free surfaces reported so far (10,000,000 before the first).
    int32_t SurfacePoolCount();

private:
    qzSurfaceSaver() = default;
    struct Job {
        Surface surface;
        qzHostWriteTarget target;
        qzImageFileKind kind = qzImageFileKind::kPng;
    };
    void Run();
    static bool Write(const Job& job);

    qzLock lock_;
    std::condition_variable_any wake_;   // a job was queued, the hold ended or the saver stops
    std::condition_variable_any freed_;  // a surface went back to the pool
    bool setUp_ = false;
    bool stopping_ = false;
    bool held_ = false;
    size_t busy_ = 0;  // jobs taken by a thread and not yet written
    uint64_t written_ = 0;
    int32_t lowWater_ = 10000000;
    std::vector<Surface> pool_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
};

// Stops the saver when one was ever made (the video device calls it when it goes).
void StopSurfaceSaver();
