// What GL may have unbound behind the pipeline's back: deletions of the layer's objects.
//
// The pipeline (platform/d3d/d3d_pipeline.h) issues a binding only when it differs from the one
// it issued last. Deleting a buffer, vertex array, texture or program changes GL's bindings
// without a call of the pipeline's, and GL may hand the freed name to the next object made,
// which would then look bound already (or still attached to a vertex array that in truth keeps
// the deleted object). So every deletion of such an object is counted here, and a pipeline that
// sees the count move issues every binding again at its next draw. Deletions are rare next to
// draws: a level load pays once, a frame not at all.
//
// Main thread only, like every call of the layer.
#pragma once

#include <cstdint>

namespace qz::platform::d3d {

namespace bound_objects_detail {
inline uint64_t g_deletions = 0;
}  // namespace bound_objects_detail

// Called by the layer after it deleted a GL buffer, vertex array, texture or program.
inline void CountBoundObjectDeletion() {
    ++bound_objects_detail::g_deletions;
}

inline uint64_t BoundObjectDeletions() {
    return bound_objects_detail::g_deletions;
}

}  // namespace qz::platform::d3d
