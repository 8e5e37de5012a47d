// Visibility tests: how many pixels of a test drawing passed the depth test.
//
// A user derives from `qzOcclusionQuery` and overrides the two callbacks. It registers once with
// `qzVideo::CreateOcclusionQuery`, brackets each frame's test drawing with `Begin` and `End`,
// and hears the result during a later `qzVideo::Present` (which polls every registered query):
// `OnVisibility` first, then `OnPixelCount`. It releases itself with
// `qzVideo::ReleaseOcclusionQuery` before it goes; a query destroyed while still registered
// releases itself, so the device never polls a dead object.
#pragma once

#include "platform/d3d/d3d_query.h"

#include <cstdint>
#include <memory>

class qzVideo;

class qzOcclusionQuery {
public:
    qzOcclusionQuery() = default;
    virtual ~qzOcclusionQuery();
    qzOcclusionQuery(const qzOcclusionQuery&) = delete;
    qzOcclusionQuery& operator=(const qzOcclusionQuery&) = delete;

    virtual void OnPixelCount(uint32_t pixels) { (void)pixels; }
    // hidden: no pixel passed; the second argument is always 0.
    virtual void OnVisibility(bool hidden, uint32_t unused) { (void)hidden, (void)unused; }

    // The value is passed through for the device and not used.
    void Begin(int32_t value = 0);
    void End(int32_t value = 0);

    qzVideo* device = nullptr;  // null when not registered
    // The layer's query, owned by the device's lists; null when creation failed.
    std::unique_ptr<qz::platform::d3d::Query> query;
    uint8_t pending = 0;  // 1 from the end of a test to the delivery of its result
    // Set by the owner; every poll lowers it by one, never below 0.
    int32_t age = 0;
};
