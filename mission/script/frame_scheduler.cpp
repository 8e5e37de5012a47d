/*
 * Runs queued calls frame by frame from a ring indexed by the frame number modulo 512.
 * ScheduleCall puts near calls straight into the ring and the rest into the ordered map; Tick runs
 * and empties the current slot, advances the frame, then refills the freed slot from the map. Both
 * paths go through Append, so the capacity holds for each.
 */
#include "mission/script/frame_scheduler.h"

#include "foundation/console.h"

qzFrameScheduler::qzFrameScheduler() : slots_(kSlotCount) {}

void qzFrameScheduler::Append(std::vector<Entry>& slot, const Entry& entry) {
    if (slot.size() < kSlotCapacity) {
        slot.push_back(entry);
        return;
    }
    if (reportedFullAt_ != frame_) {
        reportedFullAt_ = frame_;
        ConsolePrintf(&g_Console,
                      "Script scheduler: more than %u calls for one frame; the rest are dropped",
                      kSlotCapacity);
    }
}

void qzFrameScheduler::ScheduleCall(void* object, Function function, uint32_t delay) {
    if (delay < kSlotCount) {
        // In frame 510 a delay of 5 gives 515 % 512, slot 3.
        const uint32_t slot = (static_cast<uint32_t>(frame_) + delay) % kSlotCount;
        Append(slots_[slot], {object, function});
        return;
    }
    later_.emplace(static_cast<int64_t>(frame_) + delay, Entry{object, function});
}

void qzFrameScheduler::Tick(float frameTime) {
    std::vector<Entry>& slot = slots_[static_cast<uint32_t>(frame_) % kSlotCount];
    // Calls may queue more calls into this slot while it runs: index, never iterate.
    for (size_t i = 0; i < slot.size(); ++i) {
        // Copied, because a call that queues into this slot may make the vector move its entries.
        const Entry entry = slot[i];
        entry.function(entry.object, this);
    }
    // Cleared only after the loop, so calls already run still count toward the capacity and a call
    // that requeues itself with delay 0 comes to an end.
    slot.clear();
    frame_ = static_cast<int32_t>(static_cast<uint32_t>(frame_) + 1u);
    // The slot just cleared now stands for frame + 511.
    const int64_t reach = static_cast<int64_t>(frame_) + kSlotCount - 1;
    // Runs before anyone can queue directly for the newly reached frame, so calls that waited
    // longer stay ahead in the slot.
    while (!later_.empty() && later_.begin()->first <= reach) {
        Append(slot, later_.begin()->second);
        later_.erase(later_.begin());
    }
    // A product, not a running sum: a changed frameTime rescales all frames ticked so far.
    time_ = frameTime * static_cast<float>(frame_);
}

size_t qzFrameScheduler::PendingCalls() const {
    size_t count = later_.size();
    for (const std::vector<Entry>& slot : slots_) {
        count += slot.size();
    }
    return count;
}
