// `qzBirthRing`: the bookkeeping that the batched renderers (particles, sparks) share for the
// elements they draw, and their render-pass test.
//
// A batched renderer writes an element's vertices once, at its birth, into the slot the ring
// gives it, and leaves its motion to the vertex program; the ring only says which slots are live.
// Slots hold the elements in birth order: head = the oldest live slot, tail = the next free one,
// empty when they are equal, so at most capacity − 1 are live and a birth over a full ring drops
// the oldest. The ring's clock is the sum of the frame times it was aged by; an element retires
// from the head on the first ageing that takes the clock strictly past its end (birth time plus
// lifetime). Only the two ends of the live range are tested for visibility: what lies between
// is drawn whether it is in view or not.
//
//     qzBirthRing ring;
//     ring.Init(256);
//     slots[ring.Tail()] = Born(ring.Clock());       // write the element and its vertices
//     ring.Advance();
//     ring.Age(dt, [&](int32_t slot) { return slots[slot].spawnTime + slots[slot].lifetime; });
//     const qzRingSpan span = ring.VisibleSpan([&](int32_t slot) { return InView(slots[slot]); });
//
// The renderers keep their elements (and the vertex and index buffers whose slot k belongs to
// element slot k) themselves; the ring holds no element.
// Main thread only.
#pragma once

#include "scene/render_messages.h"

#include <cstdint>

class qzShaderInstance;

// Slots [first, end) in ring order, wrapping the ring's end; empty when first equals end.
struct qzRingSpan {
    int32_t first = 0;
    int32_t end = 0;
};

class qzBirthRing {
public:
    // Empty, with `capacity` slots (none below 1), the clock at 0.
    void Init(int32_t capacity) {
        capacity_ = capacity > 0 ? capacity : 0;
        head_ = tail_ = 0;
        clock_ = 0.0f;
    }
    // Drops every live element; the clock runs on.
    void Clear() { head_ = tail_ = 0; }

    int32_t Capacity() const { return capacity_; }
    int32_t Head() const { return head_; }
    // The slot the next birth takes.
    int32_t Tail() const { return tail_; }
    float Clock() const { return clock_; }
    int32_t LiveCount() const { return head_ > tail_ ? tail_ - head_ + capacity_ : tail_ - head_; }
    int32_t Next(int32_t slot) const { return slot + 1 == capacity_ ? 0 : slot + 1; }
    int32_t Previous(int32_t slot) const { return slot == 0 ? capacity_ - 1 : slot - 1; }

    // The slot at the tail has been written: on round the ring; a full ring drops its oldest.
    void Advance() {
        if (capacity_ == 0) {
            return;
        }
        tail_ = Next(tail_);
        if (tail_ == head_) {
            head_ = Next(head_);
        }
    }

    // clock += dt, then retires from the head while the clock is strictly past `endOf` (slot).
    template <typename EndOf>
    void Age(float dt, EndOf&& endOf) {
        clock_ += dt;
        while (head_ != tail_ && clock_ > endOf(head_)) {
            head_ = Next(head_);
        }
    }

    // From the first slot after the head that `isVisible`, to just after the last visible one
    // before the tail; empty when none is.
    template <typename IsVisible>
    qzRingSpan VisibleSpan(IsVisible&& isVisible) const {
        qzRingSpan span{head_, tail_};
        while (span.first != tail_ && !isVisible(span.first)) {
            span.first = Next(span.first);
        }
        while (span.end != span.first && !isVisible(Previous(span.end))) {
            span.end = Previous(span.end);
        }
        return span;
    }

private:
    int32_t capacity_ = 0;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    float clock_ = 0.0f;
};

// The render-pass test of the batched renderers: the message's technique selector, or the
// shader's default technique when the selector is 0, gives a pass mask (the shader's cached one
// when it has it) that must share a bit with the message's pass mask.
bool ShaderDrawsInPass(qzShaderInstance& shader, const qzRender& message);
