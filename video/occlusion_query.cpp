/*
 * Passes a query's begin, end and destruction on to its device; without a device, all three do
 * nothing.
 */
#include "video/occlusion_query.h"

#include "video/video.h"

qzOcclusionQuery::~qzOcclusionQuery() {
    if (device) {
        device->ReleaseOcclusionQuery(this);
    }
}

void qzOcclusionQuery::Begin(int32_t value) {
    if (device) {
        device->BeginOcclusionQuery(this, value);
    }
}

void qzOcclusionQuery::End(int32_t value) {
    if (device) {
        device->EndOcclusionQuery(this, value);
    }
}
