// The frame scheduler: calls queued a number of frames ahead, run when their frame comes.
//
// Script nodes queue calls on it (a timer's elapsed call, a random choice's pick) and the script
// module ticks it once per frame. Calls due within 512 frames go into a ring of 512 frame slots;
// later ones wait in an ordered queue and move into the ring when they come within reach. A
// slot's calls run in the order they were queued, calls queued into the running slot included,
// and each receives the scheduler as its run argument.
//
// This is the part of the race session's scheduler that scripts use; the race session, which is
// built above this folder, has not landed yet.
//
// Decisions taken here:
// - A slot holds at most 4096 calls per frame. A call beyond that is dropped with one console
//   line per frame, instead of overwriting calls already queued (or, in the running slot, calls
//   not yet run), so a script that keeps queueing into the current frame ends its frame.
// - Frames of the ordered queue are 64-bit, so a delay near 2^32 frames cannot wrap into the
//   past; such a call simply waits.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class qzFrameScheduler {
public:
    using Function = void (*)(void* object, void* run);

    static constexpr uint32_t kSlotCount = 512;
    static constexpr uint32_t kSlotCapacity = 4096;

    qzFrameScheduler();

    int32_t GetFrame() const { return frame_; }
    // Frame time x frames ticked.
    float GetTime() const { return time_; }
    // Queues function(object, scheduler) `delay` frames ahead (0: the current frame).
    void ScheduleCall(void* object, Function function, uint32_t delay);
    // Runs the current frame's calls, then moves on one frame.
    void Tick(float frameTime);
    // Calls waiting in the ring and in the ordered queue.
    size_t PendingCalls() const;

private:
    struct Entry {
        void* object;
        Function function;
    };

    void Append(std::vector<Entry>& slot, const Entry& entry);

    int32_t frame_ = 0;
    float time_ = 0.0f;
    std::vector<std::vector<Entry>> slots_;
    std::multimap<int64_t, Entry> later_;  // by frame; equal frames in queueing order
    int32_t reportedFullAt_ = -1;          // the frame whose full slot was last reported
};
