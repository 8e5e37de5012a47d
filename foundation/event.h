// The engine's event: one thread waits until another sets it. Built with auto reset, each Set
// lets exactly one Wait through and the event clears itself; with manual reset it stays set
// once set and every Wait passes. An event starts not set.
//
//     qzEvent done(true);
//     ... worker: done.Set();
//     done.Wait();
//
// An event whose creation failed (or that was closed) does nothing: Set is ignored and Wait
// returns at once.
#pragma once

#include "platform/os/event.h"

class qzEvent {
public:
    explicit qzEvent(bool autoReset);
    ~qzEvent() { Close(); }
    qzEvent(const qzEvent&) = delete;
    qzEvent& operator=(const qzEvent&) = delete;

    void Set();
    // Blocks without a time-out.
    void Wait();
    // Frees the event early; no thread may be waiting on it.
    void Close();

private:
    qz::platform::Event* event_;
};
