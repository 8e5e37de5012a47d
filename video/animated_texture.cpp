#include "video/animated_texture.h"

#include "app/engine.h"

#include <algorithm>

#include <algorithm>
#include <cmath>

namespace {

// Every live instance in order of construction.
std::vector<qzAnimatedTexture*>& Instances() {
    static std::vector<qzAnimatedTexture*> instances;
    return instances;
}

// Negative and NaN durations count as zero so that the play loop below always ends.
float Duration(const qzAnimatedSequenceEntry& entry) {
    return entry.duration > 0.0f ? entry.duration : 0.0f;
}

// From the last entry playback returns to the loop start. Entries before it step by the same
// wrapped distance (the remainder keeps the dividend's sign), so an intro longer than the loop
// passes over some of its entries: content is made for that rule.
uint32_t NextEntry(uint32_t current, uint32_t loop, uint32_t count) {
    const int64_t distance = static_cast<int64_t>(current) - loop + 1;
    return static_cast<uint32_t>(loop + distance % static_cast<int64_t>(count - loop));
}

}  // namespace

qzAnimatedFrameList::qzAnimatedFrameList(const qzSharedString& path, qzVideo* video)
    : path(path), video(video) {}

qzAnimatedFrameList::~qzAnimatedFrameList() {
    if (cache != nullptr) {
        cache->ReleaseTexture(path, key, this);
    }
}

qzAnimatedTexture* qzAnimatedFrameList::CreateInstance() {
    return new qzAnimatedTexture(this);
}

qzAnimatedTexture::qzAnimatedTexture(qzAnimatedFrameList* list) : list_(list) {
    ++list_->useCount;
    Instances().push_back(this);
}

qzAnimatedTexture::~qzAnimatedTexture() {
    std::vector<qzAnimatedTexture*>& instances = Instances();
    instances.erase(std::find(instances.begin(), instances.end(), this));
    if (--list_->useCount == 0) {
        delete list_;
    }
}

qzTexture* qzAnimatedTexture::Current() const {
    if (current_ < list_->sequence.size()) {
        return list_->sequence[current_].frame;
    }
    return list_->frames.empty() ? nullptr : list_->frames[0].get();
}

float qzAnimatedTexture::GetWidth() const {
    const qzTexture* frame = Current();
    return frame ? frame->GetWidth() : 0.0f;
}

float qzAnimatedTexture::GetHeight() const {
    const qzTexture* frame = Current();
    return frame ? frame->GetHeight() : 0.0f;
}

float qzAnimatedTexture::GetUsedWidth() const {
    const qzTexture* frame = Current();
    return frame ? frame->GetUsedWidth() : 0.0f;
}

float qzAnimatedTexture::GetUsedHeight() const {
    const qzTexture* frame = Current();
    return frame ? frame->GetUsedHeight() : 0.0f;
}

uint32_t qzAnimatedTexture::GetFormat() const {
    const qzTexture* frame = Current();
    return frame ? frame->GetFormat() : 0;
}

uint32_t qzAnimatedTexture::GetLevelCount() const {
    const qzTexture* frame = Current();
    return frame ? frame->GetLevelCount() : 0;
}

void qzAnimatedTexture::Restart() {
    current_ = 0;
    elapsed_ = 0.0f;
}

void qzAnimatedTexture::Advance(float dt) {
    const std::vector<qzAnimatedSequenceEntry>& sequence = list_->sequence;
    const auto count = static_cast<uint32_t>(sequence.size());
    if (count == 0 || !std::isfinite(dt)) {
        return;
    }
    // A loop start past the end loops on the last entry.
    const uint32_t loop = std::min(list_->loopStart, count - 1);
    float period = 0.0f;
    for (uint32_t i = loop; i < count; ++i) {
        period += Duration(sequence[i]);
    }
    elapsed_ += dt;
    while (elapsed_ > Duration(sequence[current_])) {
        if (current_ >= loop) {
            if (period <= 0.0f) {
                // Nothing in the loop takes time: show the next entry and drop the rest.
                current_ = NextEntry(current_, loop, count);
                elapsed_ = 0.0f;
                return;
            }
            // Whole turns of the loop end where they began; stepping through them one entry
            // at a time would take as long as the frame time is large.
            if (elapsed_ > period) {
                elapsed_ = std::fmod(elapsed_, period);
                continue;
            }
        }
        elapsed_ -= Duration(sequence[current_]);
        current_ = NextEntry(current_, loop, count);
    }
}

void TickAnimatedTextures(float frameTime) {
    for (qzAnimatedTexture* instance : Instances()) {
        instance->Advance(frameTime);
    }
}

void RestartAnimatedTextures() {
    for (qzAnimatedTexture* instance : Instances()) {
        instance->Restart();
    }
}

void RegisterAnimatedTextureTicks(qzEngine& engine) {
    struct Ticks : qzFrameListener {
        void OnFrame(float frameTime) override { TickAnimatedTextures(frameTime); }
    };
    static Ticks ticks;
    std::vector<qzFrameListener*>& listeners = engine.tickListeners;
    if (std::find(listeners.begin(), listeners.end(), &ticks) == listeners.end()) {
        listeners.push_back(&ticks);
    }
}
