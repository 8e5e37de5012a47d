// A point quadtree over the horizontal plane (x and z), used to place and look up visibility
// nodes. Every tree node holds one point and the rectangle of the quadrant that point took
// within its parent's rectangle; a node has up to four children, one per quarter of its own
// rectangle (slot 0: low x, low z; 1: high x, low z; 2: low x, high z; 3: high x, high z).
// Points are inserted in array order: each walks down from the root through the quarters that
// hold it until it reaches a quarter no node has taken yet, and takes it.
//
//     qzPointQuadTree tree;
//     tree.SetBounds(area);                      // or ComputeBounds() after adding the points
//     for (const qzVector3& p : points) tree.AddPoint(p);
//     tree.Partition();                          // keys become the points' indexes
//     tree.Build(tree.Bounds(), 0, 0);
//     int32_t leaf = tree.FindLeaf(query, 0);
//     int32_t key = tree.Node(tree.FindNearest(leaf, query)).key;
//
// Decisions:
// - A point on a middle line belongs to the low half of that axis (the high side is strictly
//   greater than the middle).
// - The first point added is the root; it is never sorted by Partition and keeps index 0.
// - A node index must fit a 16-bit child slot (0xFFFF means none), so the tree refuses points
//   beyond its 65,535th.
// - Build finds the node that owns a quarter through its parent's child slot. Quarters are
//   told apart by where they sit in the tree, not by their corner values, so repeated points
//   (whose quarters shrink until they no longer differ) still end in a finite chain.
// - A search from a node none of whose children contains the point or rectangle answers with
//   that node itself; a walk never depends on what an earlier search found.
// - FindNearest is an estimate: it looks at the leaf's siblings, at the eight same-sized areas
//   around the leaf, and at the root, within 1,414 units (a squared distance of 2,000,000);
//   when none of those is nearer it answers with the leaf.
// - The walks run on explicit stacks: a chain of repeated points can be as deep as the tree is
//   large.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/math/box.h"
#include "foundation/math/vector3.h"

// An axis-aligned rectangle in x and z; containment tests include the edges.
struct qzQuadTreeRect {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;

    friend constexpr bool operator==(const qzQuadTreeRect&, const qzQuadTreeRect&) = default;
};

struct qzQuadTreeNode {
    static constexpr uint16_t kNoChild = 0xFFFF;

    std::array<uint16_t, 4> children{kNoChild, kNoChild, kNoChild, kNoChild};
    int32_t parent = -1;     // -1 until linked; the root's parent is 0
    int32_t key = -1;        // the caller's identifier of the point
    int32_t rectangle = -1;  // index into the tree's rectangle list, -1 until built
    qzVector3 position;      // only x and z are used
};

class qzPointQuadTree {
public:
    // Node indexes 0 .. kMaxNodes - 1 fit a child slot.
    static constexpr uint32_t kMaxNodes = qzQuadTreeNode::kNoChild;

    // Bounds from a box's centre and half extents (its x and z).
    void SetBounds(const qzBox& box);
    // The smallest rectangle holding every node's position. With no nodes the bounds are the
    // starting values of that search: (1e8, 1e8, -1e7, -1e8).
    void ComputeBounds();

    // Appends a node at (x, 0, z); false (nothing added) once the tree is full.
    bool AddPoint(const qzVector3& position);

    // Sorts the nodes after the root into runs by the quarter of the bounds they lie in and sets
    // every key to the node's index before the sort. The order is kept only when every node
    // lies in exactly one quarter (edges included); otherwise the array stays as it was and
    // Partitioned() is false.
    void Partition();

    // Links nodes index, index + 1, ... into the tree below parent, whose rectangle is rect.
    // Called as Build(Bounds(), 0, 0), which starts over: links and rectangles of an earlier
    // build are dropped.
    void Build(const qzQuadTreeRect& rect, int32_t parent, int32_t index);

    // The deepest node below start (or start) whose rectangle contains the point; -1 for a start
    // outside the tree. Children are tried in slot order, the first that contains it wins.
    int32_t FindLeaf(const qzVector3& point, int32_t start);
    // The same for a rectangle that must lie inside the node's rectangle.
    int32_t FindContaining(const qzQuadTreeRect& rect, int32_t start);
    // An estimate of the node nearest the point, starting from the leaf FindLeaf gave; -1 for a
    // leaf outside the tree.
    int32_t FindNearest(int32_t leaf, const qzVector3& point);

    // Keys of the node containing the rectangle (when includeOwn) and of every node below it.
    void CollectSubtreeKeys(const qzQuadTreeRect& rect, std::vector<int32_t>& keys,
                            bool includeOwn);
    // Keys of start and the nodes below it whose positions lie in the rectangle.
    void QueryRectangle(const qzQuadTreeRect& rect, std::vector<int32_t>& keys,
                        int32_t start) const;

    // First node in array order with the key, or -1.
    int32_t FindByKey(int32_t key) const;
    // Parent steps up to the root; a node that was never linked counts the steps it has.
    int32_t Depth(int32_t node) const;
    // Stores the maximum and the integer average of Depth over all nodes.
    void DepthStatistics();
    qzVector3 NodePosition(int32_t node) const;

    const qzQuadTreeRect& Bounds() const { return bounds_; }
    uint32_t NodeCount() const { return static_cast<uint32_t>(nodes_.size()); }
    const qzQuadTreeNode& Node(int32_t node) const { return nodes_[static_cast<size_t>(node)]; }
    // The node's rectangle; the node must have been built.
    const qzQuadTreeRect& NodeRectangle(int32_t node) const {
        return rectangles_[static_cast<size_t>(Node(node).rectangle)];
    }
    bool Partitioned() const { return partitioned_; }
    // Index of the last node of each quarter's run, for quarters 0, 2, 1 and 3 in this order.
    const std::array<int32_t, 4>& RunEnds() const { return runEnds_; }
    // The quarter the last child-rectangle computation chose: high x and high z, low x and high
    // z, high x and low z, low x and low z.
    const std::array<uint8_t, 4>& QuadrantFlags() const { return quadrantFlags_; }
    // The bounds as Build found them, with x0 and z0 made positive.
    const qzQuadTreeRect& RootSize() const { return rootSize_; }
    int32_t AverageDepth() const { return averageDepth_; }
    int32_t MaximumDepth() const { return maximumDepth_; }

private:
    // The deepest node below start (or start) whose rectangle `inside` accepts, trying children in
    // slot order; -1 for a start outside the tree.
    template <typename Inside>
    int32_t Descend(int32_t start, Inside inside);
    bool IsNode(int32_t node) const {
        return node >= 0 && static_cast<size_t>(node) < nodes_.size();
    }
    // The quarter of rect that holds the point, and its child slot.
    qzQuadTreeRect ChildRectangle(const qzVector3& point, const qzQuadTreeRect& rect,
                                  int32_t& slot);

    bool partitioned_ = false;
    std::array<uint8_t, 4> quadrantFlags_{};
    std::array<int32_t, 4> runEnds_{};
    std::vector<qzQuadTreeRect> rectangles_;
    int32_t foundNode_ = 0;
    qzQuadTreeRect bounds_;
    qzQuadTreeRect rootSize_;
    std::vector<qzQuadTreeNode> nodes_;
    int32_t averageDepth_ = 0;
    int32_t maximumDepth_ = 0;
};
