/*
 * Turns an indexed triangle list into strips plus one list of what remains. The constructor finds,
 * for each triangle, the neighbours across its edges; Strip then takes the queued triangle with
 * the fewest free neighbours, tries runs from it in all three rotations, and emits the best. Trial
 * and output walk through the same NextNeighbour, so a chosen run can be replayed from its start,
 * rotation and size alone. Trials mark triangles with a tag and disturb the cache, which Choose
 * restores; output marks them as taken, which is final.
 */
#include "model/tools/strip_builder.h"

#include <algorithm>
#include <utility>

namespace {

// A directed edge as one number: the first corner in the high half, so that numbers sort by
// first corner, then second.
uint64_t EdgeKey(uint32_t from, uint32_t to) {
    return uint64_t{from} << 32 | to;
}

// The corners of a triangle in the order a rotation reads them.
uint32_t Corner(const uint32_t corners[3], int rotation, int i) {
    return corners[(rotation + i) % 3];
}

}  // namespace

StripBuilder::StripBuilder(std::span<const uint32_t> indices) {
    const size_t count = indices.size() / 3;
    triangles_.resize(count);
    // (edge, triangle): sorting the pairs orders equal edges by triangle, so arcs come out the
    // same on every run.
    std::vector<std::pair<uint64_t, uint32_t>> edges;
    edges.reserve(count * 3);
    for (size_t t = 0; t < count; ++t) {
        for (int i = 0; i < 3; ++i) {
            triangles_[t].corners[i] = indices[3 * t + i];
        }
        const uint32_t* c = triangles_[t].corners;
        const uint32_t number = static_cast<uint32_t>(t);
        edges.emplace_back(EdgeKey(c[0], c[1]), number);
        edges.emplace_back(EdgeKey(c[1], c[2]), number);
        edges.emplace_back(EdgeKey(c[2], c[0]), number);
    }
    std::sort(edges.begin(), edges.end());

    // Where the edges leaving each vertex begin in the sorted list, when the vertex numbers are
    // dense enough to index a table by; otherwise each look-up is a binary search.
    uint32_t highest = 0;
    for (uint32_t index : indices.first(count * 3)) {
        highest = std::max(highest, index);
    }
    std::vector<uint32_t> leaving;
    // The table is used while it stays within about four entries per edge; one stray huge vertex
    // number switches to the binary search instead of a huge allocation.
    if (count > 0 && highest / 4 < edges.size()) {
        leaving.assign(size_t{highest} + 2, 0);
        for (const auto& edge : edges) {
            ++leaving[(edge.first >> 32) + 1];
        }
        // Counts were stored one slot late, so the running sum makes leaving[v] the number of
        // edges that start below v. For triangles 0 1 2 and 2 1 3 it is 0, 1, 3, 5, 6: the edges
        // leaving vertex 2 are entries 3 and 4 of the sorted list.
        for (size_t v = 1; v < leaving.size(); ++v) {
            leaving[v] += leaving[v - 1];
        }
    }
    // Gives the first edge not below the key. If the edge does not exist, that is another edge or
    // the end of the list, so the caller checks both.
    auto firstEdge = [&](uint64_t key) {
        if (leaving.empty()) {
            return static_cast<size_t>(
                std::lower_bound(edges.begin(), edges.end(), std::make_pair(key, uint32_t{0})) -
                edges.begin());
        }
        size_t e = leaving[key >> 32];
        const size_t end = leaving[(key >> 32) + 1];
        while (e < end && edges[e].first < key) {
            ++e;
        }
        return e;
    };

    arcStart_.resize(count + 1);
    arcs_.reserve(count * 3);
    for (size_t t = 0; t < count; ++t) {
        arcStart_[t] = static_cast<uint32_t>(arcs_.size());
        const uint32_t* c = triangles_[t].corners;
        for (int i = 0; i < 3; ++i) {
            // An edge shared by several triangles gives an arc to each of them. A triangle with
            // two equal corners can list itself; the taken and tag checks skip that arc later.
            const uint64_t reversed = EdgeKey(c[(i + 1) % 3], c[i]);
            for (size_t e = firstEdge(reversed); e < edges.size() && edges[e].first == reversed;
                 ++e) {
                arcs_.push_back(edges[e].second);
            }
        }
    }
    arcStart_[count] = static_cast<uint32_t>(arcs_.size());
    SetCacheSize(10);
}

void StripBuilder::SetCacheSize(uint32_t n) {
    // The slots are 64 bits wide so that the empty mark -1 equals no 32-bit vertex number.
    cache_.assign(n, -1);
}

void StripBuilder::SetMinStripSize(uint32_t n) {
    // Choose returns a run of size 0 when it finds nothing, and Strip tells that apart by
    // comparing with this minimum, so it must stay above 0.
    minStripSize_ = std::max<uint32_t>(n, 2);
}

void StripBuilder::QueueSwap(uint32_t a, uint32_t b) {
    std::swap(heap_[a], heap_[b]);
    position_[heap_[a]] = a;
    position_[heap_[b]] = b;
}

// Restores the heap around one entry whose value may be wrong in either direction: a lowered value
// climbs, and an entry swapped in from the end may have to climb or sink.
void StripBuilder::QueueSettle(uint32_t p) {
    while (p > 0 && value_[heap_[p]] < value_[heap_[(p - 1) / 2]]) {
        QueueSwap(p, (p - 1) / 2);
        p = (p - 1) / 2;
    }
    for (;;) {
        uint32_t child = 2 * p + 1;
        if (child >= heapSize_) {
            return;
        }
        if (child + 1 < heapSize_ && value_[heap_[child + 1]] < value_[heap_[child]]) {
            ++child;
        }
        if (value_[heap_[p]] < value_[heap_[child]]) {
            return;
        }
        QueueSwap(p, child);
        p = child;
    }
}

// Works only while nothing has been removed, because push_back must land at index heapSize_. Strip
// therefore queues all triangles before the first pop.
void StripBuilder::QueuePush(uint32_t triangle) {
    heap_.push_back(triangle);
    position_[triangle] = heapSize_;
    ++heapSize_;
    QueueSettle(heapSize_ - 1);
}

void StripBuilder::QueuePop() {
    // The removed triangle is parked just behind the shrunken heap, where later swaps do not reach
    // it; its position is what Removed tests.
    QueueSwap(0, heapSize_ - 1);
    --heapSize_;
    if (heapSize_ > 0) {
        QueueSettle(0);
    }
}

void StripBuilder::QueueErase(uint32_t triangle) {
    const uint32_t p = position_[triangle];
    QueueSwap(p, heapSize_ - 1);
    --heapSize_;
    if (p != heapSize_) {
        QueueSettle(p);
    }
}

void StripBuilder::CachePush(uint32_t vertex, bool countHit) {
    if (countHit && std::find(cache_.begin(), cache_.end(), vertex) != cache_.end()) {
        ++cacheHits_;
    }
    // The slots shift back by one: the newest vertex in front, the oldest drops out.
    std::move_backward(cache_.begin(), cache_.end() - 1, cache_.end());
    cache_[0] = vertex;
}

void StripBuilder::Emit(uint32_t vertex, bool forOutput) {
    if (!cache_.empty()) {
        // Hits are counted in trials alone; output moves the cache on without touching the count.
        CachePush(vertex, !forOutput);
    }
    if (forOutput) {
        primitives_.back().indices.push_back(vertex);
    }
}

void StripBuilder::EmitTriangle(uint32_t triangle, int rotation, bool forOutput) {
    for (int i = 0; i < 3; ++i) {
        Emit(Corner(triangles_[triangle].corners, rotation, i), forOutput);
    }
}

int64_t StripBuilder::NextNeighbour(uint32_t triangle, bool clockwise, int& rotation,
                                    bool forOutput) {
    const uint32_t* corners = triangles_[triangle].corners;
    const uint32_t x = Corner(corners, rotation, 1);
    const uint32_t y = Corner(corners, rotation, 2);
    for (uint32_t arc = arcStart_[triangle]; arc < arcStart_[triangle + 1]; ++arc) {
        const uint32_t neighbour = arcs_[arc];
        const Triangle& t = triangles_[neighbour];
        if (t.taken || (!forOutput && t.tag == stripCounter_)) {
            continue;
        }
        const uint32_t a = t.corners[0], b = t.corners[1], c = t.corners[2];
        // The neighbour must run the shared edge backwards, from y to x; the corner left over is
        // emitted. The new rotation puts the next edge to cross last, and which edge that is
        // alternates with the winding. After 0 1 2, triangle 2 1 3 emits 3 with rotation 1, read
        // as 1 3 2, so the strip goes on across edge 3 to 2.
        if (y == a && x == b) {
            rotation = clockwise ? 0 : 1;
            Emit(c, forOutput);
        } else if (y == b && x == c) {
            rotation = clockwise ? 1 : 2;
            Emit(a, forOutput);
        } else if (y == c && x == a) {
            rotation = clockwise ? 2 : 0;
            Emit(b, forOutput);
        } else {
            continue;
        }
        return neighbour;
    }
    return -1;
}

StripBuilder::StripRun StripBuilder::Simulate(uint32_t start, int rotation) {
    // A new tag value unmarks the triangles of all earlier trials at once, with no pass to clear
    // them.
    ++stripCounter_;
    triangles_[start].tag = stripCounter_;
    EmitTriangle(start, rotation, false);
    uint32_t size = 1;
    bool clockwise = false;
    int currentRotation = rotation;
    int64_t current = start;
    // With a cache the run ends when its vertices fill it: a run of n triangles has n + 2
    // vertices, so 10 slots allow 8 triangles. Without a cache it ends when no free neighbour is
    // left.
    while (cache_.empty() || size + 2 < cache_.size()) {
        current = NextNeighbour(static_cast<uint32_t>(current), clockwise, currentRotation, false);
        if (current < 0) {
            break;
        }
        triangles_[current].tag = stripCounter_;
        clockwise = !clockwise;
        ++size;
    }
    return {start, rotation, size};
}

void StripBuilder::Take(uint32_t triangle) {
    triangles_[triangle].taken = true;
    if (!Removed(triangle)) {
        QueueErase(triangle);
    }
    for (uint32_t arc = arcStart_[triangle]; arc < arcStart_[triangle + 1]; ++arc) {
        // A neighbour joined by two edges appears twice here and is lowered twice, matching the
        // arc count its value began with.
        const uint32_t neighbour = arcs_[arc];
        if (triangles_[neighbour].taken || Removed(neighbour)) {
            continue;
        }
        // A neighbour in the queue has a value of at least 1 for each arc still free.
        --value_[neighbour];
        QueueSettle(position_[neighbour]);
        // Without a cache no candidates are added, so each root gives at most one strip.
        if (!cache_.empty() && value_[neighbour] > 0) {
            candidates_.push_back(neighbour);
        }
    }
}

StripBuilder::StripRun StripBuilder::Choose() {
    const std::vector<int64_t> cacheBackup = cache_;
    const uint32_t hitsBackup = cacheHits_;
    StripRun best;
    uint32_t bestDegree = 0;
    uint32_t bestHits = 0;
    while (!candidates_.empty()) {
        const uint32_t triangle = candidates_.back();
        candidates_.pop_back();
        // A candidate may have been taken, or have lost its last free neighbour, since it was
        // pushed.
        if (triangles_[triangle].taken || value_[triangle] == 0) {
            continue;
        }
        for (int rotation = 0; rotation < 3; ++rotation) {
            const StripRun run = Simulate(triangle, rotation);
            const uint32_t degree = value_[triangle];
            const uint32_t hits = cacheHits_;
            bool take = false;
            if (run.size >= minStripSize_) {
                if (cache_.empty()) {
                    take = run.size > best.size;
                } else if (hits > bestHits) {
                    take = true;
                } else if (hits == bestHits) {
                    // At equal hits either a start with fewer free neighbours or a longer run is
                    // enough to win.
                    take = (best.size > 0 && degree < bestDegree) || run.size > best.size;
                }
            }
            if (take) {
                best = run;
                bestDegree = degree;
                bestHits = hits;
            }
            // Each trial must start from the cache as the last emitted strip left it, or the hits
            // could not be compared.
            cache_ = cacheBackup;
            cacheHits_ = hitsBackup;
        }
    }
    return best;
}

void StripBuilder::EmitStrip(const StripRun& run) {
    // The primitive must exist first, since Emit appends to the last one.
    primitives_.push_back({{}, StripPrimitive::kTriangleStrip});
    EmitTriangle(run.start, run.rotation, true);
    Take(run.start);
    uint32_t current = run.start;
    int rotation = run.rotation;
    bool clockwise = false;
    for (uint32_t i = 1; i < run.size; ++i) {
        const int64_t next = NextNeighbour(current, clockwise, rotation, true);
        if (next < 0) {
            break;  // the simulation walked the same arcs, so this does not happen
        }
        current = static_cast<uint32_t>(next);
        Take(current);
        clockwise = !clockwise;
    }
}

void StripBuilder::Strip(std::vector<StripPrimitive>& out) {
    out.clear();
    if (stripped_) {
        return;
    }
    stripped_ = true;
    const uint32_t count = static_cast<uint32_t>(triangles_.size());
    value_.resize(count);
    position_.resize(count);
    heap_.reserve(count);
    for (uint32_t t = 0; t < count; ++t) {
        // The value has to be set before the push, which sorts by it.
        value_[t] = arcStart_[t + 1] - arcStart_[t];
        QueuePush(t);
    }
    // Triangles without a free neighbour cannot start a strip; they leave the queue untaken and
    // end in the list.
    while (heapSize_ > 0 && value_[Root()] == 0) {
        QueuePop();
    }
    while (heapSize_ > 0) {
        const uint32_t root = Root();
        candidates_.push_back(root);
        // Choose empties the candidates and EmitStrip refills them with neighbours of the new
        // strip, so this goes on near the last strip until no trial is long enough.
        while (!candidates_.empty()) {
            const StripRun run = Choose();
            if (run.size >= minStripSize_) {
                EmitStrip(run);
            }
        }
        // A root that gave no strip must leave the queue or the outer loop would never end. It
        // stays untaken, so a later strip may still run through it.
        if (!Removed(root)) {
            QueueErase(root);
        }
        while (heapSize_ > 0 && value_[Root()] == 0) {
            QueuePop();
        }
    }

    StripPrimitive leftovers{{}, StripPrimitive::kTriangleList};
    for (const Triangle& triangle : triangles_) {
        if (!triangle.taken) {
            leftovers.indices.insert(leftovers.indices.end(), triangle.corners,
                                     triangle.corners + 3);
        }
    }
    if (!leftovers.indices.empty()) {
        primitives_.push_back(std::move(leftovers));
    }
    out = std::move(primitives_);
    primitives_.clear();
}
