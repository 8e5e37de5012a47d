// The device's occlusion queries: registration, the spare list, the per-frame poll and the
// queries' part in resets.
#include "video/d3d9/d3d9_video.h"
#include "video/occlusion_query.h"

#include <algorithm>

namespace d3d = qz::platform::d3d;

// Lends layer occlusion queries to the engine's query objects and reports their results through
// callbacks. A query is registered, then begun and ended around its draws, and a later poll
// delivers the pixel count. Released layer queries go to a spare list that the next registration
// draws from. In a reset ReleaseQueries drops the layer parts and RecreateQueries makes them
// again.
int32_t qzD3D9Video::CreateOcclusionQuery(qzOcclusionQuery* query) {
    if (!query) {
        return d3d::kInvalidCall;
    }
    if (query->device == this) {
        return d3d::kOk;  // registered already: a second entry would be polled twice
    }
    // The former device keeps the layer query as a spare and clears the link, so the object is
    // listed by one device at a time.
    if (query->device) {
        query->device->ReleaseOcclusionQuery(query);
    }
    query->device = this;
    if (!spareQueries_.empty()) {
        query->query = std::move(spareQueries_.back());
        spareQueries_.pop_back();
    } else {
        const d3d::Result result =
            device_ ? d3d::CreateQuery(d3d::kQueryOcclusion, query->query) : d3d::kInvalidCall;
        if (result != d3d::kOk) {
            // A positive code other than kOk would pass for success where a caller tests only the
            // sign, so it becomes an error.
            return result < 0 ? result : d3d::kNotAvailable;
        }
        ++queriesCreated_;
    }
    occlusionQueries_.push_back(query);
    return d3d::kOk;
}

// Does nothing for a query registered elsewhere or not at all, so a second release is harmless.
void qzD3D9Video::ReleaseOcclusionQuery(qzOcclusionQuery* query) {
    if (!query || query->device != this) {
        return;
    }
    if (query->query) {
        spareQueries_.push_back(std::move(query->query));
    }
    query->device = nullptr;
    query->pending = 0;
    occlusionQueries_.erase(std::remove(occlusionQueries_.begin(), occlusionQueries_.end(), query),
                            occlusionQueries_.end());
    // A query released between the two halves of a reset must leave this list too, or
    // RecreateQueries would write through a pointer its owner may have deleted.
    queriesToRecreate_.erase(
        std::remove(queriesToRecreate_.begin(), queriesToRecreate_.end(), query),
        queriesToRecreate_.end());
}

void qzD3D9Video::BeginOcclusionQuery(qzOcclusionQuery* query, int32_t) {
    if (query && query->query) {
        query->query->Issue(d3d::kIssueBegin);
    }
}

void qzD3D9Video::EndOcclusionQuery(qzOcclusionQuery* query, int32_t) {
    if (query && query->query) {
        // Polling passes over a query until this mark is set, so one that was begun but not ended
        // isn't asked for a result.
        query->pending = 1;
        query->query->Issue(d3d::kIssueEnd);
    }
}

void qzD3D9Video::PollOcclusionQueries(bool flush) {
    // A callback may release its own query (or another): walk a copy and skip the gone.
    const std::vector<qzOcclusionQuery*> active = occlusionQueries_;
    for (qzOcclusionQuery* query : active) {
        if (std::find(occlusionQueries_.begin(), occlusionQueries_.end(), query) ==
            occlusionQueries_.end()) {
            continue;
        }
        query->age = std::max(query->age - 1, 0);
        if (!query->pending || !query->query) {
            continue;
        }
        uint32_t pixels = 0;
        // A result that isn't ready leaves the mark in place, and the next poll asks again.
        if (query->query->GetData(pixels, flush ? d3d::kGetDataFlush : 0) != d3d::kOk) {
            continue;
        }
        query->OnVisibility(pixels == 0, 0);
        // Cleared before OnPixelCount, so a callback that ends the query anew from there keeps its
        // fresh mark.
        query->pending = 0;
        query->OnPixelCount(pixels);
    }
}

// Notes only queries that had a layer part. It must run once per reset: a second run would clear
// the notes and find nothing to note again.
void qzD3D9Video::ReleaseQueries() {
    queriesToRecreate_.clear();
    for (qzOcclusionQuery* query : occlusionQueries_) {
        if (query->query) {
            queriesToRecreate_.push_back(query);
            query->query.reset();
        }
        // A result that never comes must not keep the query waiting for ever.
        query->pending = 0;
    }
    spareQueries_.clear();
}

void qzD3D9Video::RecreateQueries() {
    for (qzOcclusionQuery* query : queriesToRecreate_) {
        if (d3d::CreateQuery(d3d::kQueryOcclusion, query->query) == d3d::kOk) {
            ++queriesCreated_;
        }
    }
    queriesToRecreate_.clear();
}

void qzD3D9Video::DetachQueries() {
    ReleaseQueries();
    // No re-creation follows a detach, so the notes ReleaseQueries has just made are dropped.
    queriesToRecreate_.clear();
    for (qzOcclusionQuery* query : occlusionQueries_) {
        // With no device set, the object can be registered with another one later.
        query->device = nullptr;
    }
    occlusionQueries_.clear();
}
