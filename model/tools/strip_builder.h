// Triangle strips from an indexed triangle list, for display lists that draw strips cheaper
// than lists.
//
//     StripBuilder builder(indices);           // three per triangle; a rest of 1 or 2 ignored
//     builder.SetCacheSize(0);                 // judge strips by length only
//     std::vector<StripPrimitive> primitives;
//     builder.Strip(primitives);               // strips (type 5), then one list (type 4)
//
// Strips grow across triangles that share an edge in opposite directions (the winding stays
// consistent), starting from triangles with the fewest free neighbours, which leaves fewer
// orphans behind. With a vertex cache model (the default, 10 entries, first in first out) the
// candidate strips from the neighbours of what was just emitted are judged by how many of
// their vertices the cache would still hold, then by the start's neighbour count, then by
// length; without it only length counts. Strips shorter than the minimum size (default 2
// triangles) are not made: their triangles end in the list.
//
// The adjacency comes from one sort of the directed edges and a look-up of each edge's reverse
// (through a table of where each vertex's edges begin when the vertex numbers are dense, else
// a binary search), and the queue of triangles by free neighbour count is a binary heap that
// knows where each triangle sits, so building strips for n triangles costs O(n log n). A builder
// strips once; a second call of `Strip` gives an empty result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct StripPrimitive {
    enum Type : uint32_t { kTriangleList = 4, kTriangleStrip = 5 };

    std::vector<uint32_t> indices;
    uint32_t type = kTriangleStrip;
};

class StripBuilder {
public:
    explicit StripBuilder(std::span<const uint32_t> indices);

    // n empty slots; 0 turns the cache model off.
    void SetCacheSize(uint32_t n);
    // Below 2 counts as 2.
    void SetMinStripSize(uint32_t n);
    void Strip(std::vector<StripPrimitive>& out);

private:
    struct Triangle {
        uint32_t corners[3];
        uint32_t tag = 0;
        bool taken = false;
    };
    struct StripRun {
        uint32_t start = 0;
        int rotation = 0;
        uint32_t size = 0;
    };

    // The free-neighbour queue: a min-heap of triangles by value.
    void QueuePush(uint32_t triangle);
    void QueueSettle(uint32_t position);
    void QueueSwap(uint32_t a, uint32_t b);
    void QueuePop();
    void QueueErase(uint32_t triangle);
    bool Removed(uint32_t triangle) const { return position_[triangle] >= heapSize_; }
    uint32_t Root() const { return heap_[0]; }

    void CachePush(uint32_t vertex, bool countHit);
    void Emit(uint32_t vertex, bool forOutput);
    void EmitTriangle(uint32_t triangle, int rotation, bool forOutput);
    // The neighbour that continues the strip past the triangle's last edge, or -1.
    int64_t NextNeighbour(uint32_t triangle, bool clockwise, int& rotation, bool forOutput);
    StripRun Simulate(uint32_t start, int rotation);
    void Take(uint32_t triangle);
    StripRun Choose();
    void EmitStrip(const StripRun& run);

    std::vector<Triangle> triangles_;
    std::vector<uint32_t> arcStart_;  // the arcs of triangle t: arcs_[arcStart_[t]..[t + 1])
    std::vector<uint32_t> arcs_;

    std::vector<uint32_t> value_;     // free neighbours per triangle
    std::vector<uint32_t> heap_;      // triangles; the first heapSize_ form the heap
    std::vector<uint32_t> position_;  // heap position per triangle
    uint32_t heapSize_ = 0;

    std::vector<uint32_t> candidates_;
    std::vector<int64_t> cache_;  // front first; -1 is empty
    uint32_t cacheHits_ = 0;
    uint32_t minStripSize_ = 2;
    uint32_t stripCounter_ = 0;
    bool stripped_ = false;

    std::vector<StripPrimitive> primitives_;
};
