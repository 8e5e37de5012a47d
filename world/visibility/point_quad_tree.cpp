/*
 * Keeps points of the x-z plane in a quad tree whose nodes are the points themselves, and answers
 * area and neighbour queries on it. The calls run in order: add points, set or compute the bounds,
 * Partition to number and group the points, Build to link them, then the queries. Node 0 is the
 * root and owns the whole bounds; a node below it owns one quarter of its parent's rectangle.
 * Partition can move nodes, so links hold only for the order Build saw, while keys keep the
 * numbering from before the move.
 */
#include "world/visibility/point_quad_tree.h"

#include <algorithm>
#include <cmath>

namespace {

// Where ComputeBounds starts its minima and maxima; an empty tree keeps them.
constexpr float kBoundsMinStart = 100'000'000.0f;
constexpr float kBoundsMaxXStart = -10'000'000.0f;
constexpr float kBoundsMaxZStart = -100'000'000.0f;

// FindNearest considers nothing farther than this (squared, horizontal).
constexpr float kNearestSearchLimitSquared = 2'000'000.0f;

// Edges count as inside, so a point on the line between two quarters is contained in both.
bool ContainsPoint(const qzQuadTreeRect& rect, const qzVector3& p) {
    return rect.x0 <= p.x && p.x <= rect.x1 && rect.z0 <= p.z && p.z <= rect.z1;
}

bool ContainsRect(const qzQuadTreeRect& outer, const qzQuadTreeRect& inner) {
    return outer.x0 <= inner.x0 && inner.x1 <= outer.x1 && outer.z0 <= inner.z0 &&
           inner.z1 <= outer.z1;
}

// Rectangles that merely touch overlap too, matching the inclusive ContainsPoint; a strict test
// would make QueryRectangle miss points on a border.
bool Overlaps(const qzQuadTreeRect& a, const qzQuadTreeRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

float HorizontalDistanceSquared(const qzVector3& a, const qzVector3& b) {
    float dx = a.x - b.x;
    float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The quarter of rect in a child slot's place.
qzQuadTreeRect Quarter(const qzQuadTreeRect& rect, int32_t slot) {
    // Bit 0 of the slot selects the high x half, bit 1 the high z half. For x and z from 0 to 100,
    // slot 1 gives x 50 to 100 and z 0 to 50.
    const float middleX = rect.x0 + (rect.x1 - rect.x0) * 0.5f;
    const float middleZ = rect.z0 + (rect.z1 - rect.z0) * 0.5f;
    qzQuadTreeRect quarter = rect;
    if (slot & 1) {
        quarter.x0 = middleX;
    } else {
        quarter.x1 = middleX;
    }
    if (slot & 2) {
        quarter.z0 = middleZ;
    } else {
        quarter.z1 = middleZ;
    }
    return quarter;
}

// Slot order of the run ends: quarters 0, 2, 1, 3.
constexpr std::array<int, 4> kRunEndField = {0, 2, 1, 3};

}  // namespace

void qzPointQuadTree::SetBounds(const qzBox& box) {
    bounds_ = {box.centre.x - box.halfExtents.x, box.centre.z - box.halfExtents.z,
               box.centre.x + box.halfExtents.x, box.centre.z + box.halfExtents.z};
}

void qzPointQuadTree::ComputeBounds() {
    // The start values are inverted, so an untouched rectangle contains no point. std::fmin and
    // std::fmax return the other operand when one is NaN, so such a coordinate does not spread
    // into the bounds.
    qzQuadTreeRect b{kBoundsMinStart, kBoundsMinStart, kBoundsMaxXStart, kBoundsMaxZStart};
    for (const qzQuadTreeNode& node : nodes_) {
        b.x0 = std::fmin(b.x0, node.position.x);
        b.z0 = std::fmin(b.z0, node.position.z);
        b.x1 = std::fmax(b.x1, node.position.x);
        b.z1 = std::fmax(b.z1, node.position.z);
    }
    bounds_ = b;
}

bool qzPointQuadTree::AddPoint(const qzVector3& position) {
    // Child links are 16-bit indices, so kMaxNodes has to keep each index within that range and
    // apart from kNoChild.
    if (nodes_.size() >= kMaxNodes) {
        return false;
    }
    qzQuadTreeNode node;
    // Height is dropped here; the tree splits on x and z only.
    node.position = {position.x, 0.0f, position.z};
    nodes_.push_back(node);
    return true;
}

qzQuadTreeRect qzPointQuadTree::ChildRectangle(const qzVector3& point, const qzQuadTreeRect& rect,
                                               int32_t& slot) {
    // The comparison is strict, so a point on a middle line goes to the low side. A point outside
    // `rect` still gets a slot, though the quarter returned does not contain it.
    const bool highX = point.x - rect.x0 > (rect.x1 - rect.x0) * 0.5f;
    const bool highZ = point.z - rect.z0 > (rect.z1 - rect.z0) * 0.5f;
    quadrantFlags_ = {uint8_t(highX && highZ), uint8_t(!highX && highZ), uint8_t(highX && !highZ),
                      uint8_t(!highX && !highZ)};
    slot = (highX ? 1 : 0) + (highZ ? 2 : 0);
    return Quarter(rect, slot);
}

void qzPointQuadTree::Partition() {
    if (nodes_.empty()) {
        partitioned_ = false;
        return;
    }
    const size_t count = nodes_.size();
    // Keys are set before the sort and copied along with the nodes, so a query result can be
    // traced back to the earlier order. A second call renumbers from the order it finds.
    for (size_t i = 1; i < count; ++i) {
        nodes_[i].key = static_cast<int32_t>(i);
    }
    std::vector<qzQuadTreeNode> sorted;
    sorted.reserve(count);
    // The root keeps index 0 and belongs to no run, which is why the loops over points start at 1.
    sorted.push_back(nodes_[0]);
    std::vector<uint8_t> taken(count, 0);
    bool eachOnce = true;
    std::array<int32_t, 4> runEnds{};
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        int32_t slot = 0;
        qzQuadTreeRect area = bounds_;
        // The quarter of the bounds numbered like a child slot.
        area = ChildRectangle(
            {quarter & 1 ? bounds_.x1 : bounds_.x0, 0.0f, quarter & 2 ? bounds_.z1 : bounds_.z0},
            bounds_, slot);
        for (size_t i = 1; i < count; ++i) {
            if (ContainsPoint(area, nodes_[i].position)) {
                sorted.push_back(nodes_[i]);
                eachOnce = eachOnce && taken[i] == 0;
                taken[i] = 1;
            }
        }
        // An end is the index of the quarter's last node, and an empty quarter repeats the end
        // before it. With 2, 0, 1 and 1 points in quarters 0 to 3 the ends are 2, 2, 3 and 4,
        // stored as {2, 3, 2, 4}.
        runEnds[kRunEndField[quarter]] = static_cast<int32_t>(sorted.size()) - 1;
    }
    // A point on a middle line lies in two quarters and one outside the bounds in none:
    // sorting then would copy one and lose the other, so the order stays.
    for (size_t i = 1; i < count && eachOnce; ++i) {
        eachOnce = taken[i] == 1;
    }
    // Stored whether or not the sorted order is adopted; the ends describe nodes_ only while
    // partitioned_ is true.
    runEnds_ = runEnds;
    partitioned_ = eachOnce && sorted.size() == count;
    if (partitioned_) {
        nodes_ = std::move(sorted);
    }
    nodes_[0].key = 0;
}

void qzPointQuadTree::Build(const qzQuadTreeRect& rect, int32_t parent, int32_t index) {
    if (index < 0) {
        return;
    }
    // Index 0 discards the links and rebuilds the whole tree from bounds_, without reading `rect`
    // or `parent`. A higher index places that node and those after it, and `parent` must then
    // already have a rectangle.
    if (index == 0) {
        rootSize_ = {std::fabs(bounds_.x0), std::fabs(bounds_.z0), bounds_.x1, bounds_.z1};
        rectangles_.clear();
        for (qzQuadTreeNode& node : nodes_) {
            node.children = {qzQuadTreeNode::kNoChild, qzQuadTreeNode::kNoChild,
                             qzQuadTreeNode::kNoChild, qzQuadTreeNode::kNoChild};
            node.parent = -1;
            node.rectangle = -1;
        }
        if (nodes_.empty()) {
            return;
        }
        // The root takes the whole rectangle it is given.
        rectangles_.push_back(bounds_);
        nodes_[0].rectangle = 0;
        nodes_[0].parent = 0;
    } else if (!IsNode(parent) || nodes_[static_cast<size_t>(parent)].rectangle < 0) {
        return;
    }
    qzQuadTreeRect area = index == 0 ? rectangles_[0] : rect;
    int32_t current = index == 0 ? 0 : parent;
    index = std::max(index, 1);
    while (IsNode(index)) {
        int32_t slot = 0;
        qzQuadTreeRect quarter =
            ChildRectangle(nodes_[static_cast<size_t>(index)].position, area, slot);
        qzQuadTreeNode& owner = nodes_[static_cast<size_t>(current)];
        uint16_t child = owner.children[static_cast<size_t>(slot)];
        // An occupied slot sends the point down into that child, whose rectangle is split in turn.
        // Equal points follow the same path and so end up one below the other.
        if (child != qzQuadTreeNode::kNoChild) {
            current = child;
            area = NodeRectangle(current);
            continue;
        }
        qzQuadTreeNode& node = nodes_[static_cast<size_t>(index)];
        node.rectangle = static_cast<int32_t>(rectangles_.size());
        rectangles_.push_back(quarter);
        node.parent = current;
        owner.children[static_cast<size_t>(slot)] = static_cast<uint16_t>(index);
        ++index;
        // Only the first descent may start at `parent`; the points after it go down from the root.
        current = 0;
        area = rectangles_[0];
    }
}

template <typename Inside>
int32_t qzPointQuadTree::Descend(int32_t start, Inside inside) {
    if (!IsNode(start)) {
        return -1;
    }
    // Takes the first child in slot order that passes and never backs up. The rectangle of `start`
    // is not tested, so a valid start yields a node even when nothing contains the target.
    // foundNode_ changes only when a step down is made.
    int32_t current = start;
    for (bool descended = true; descended;) {
        descended = false;
        for (uint16_t child : nodes_[static_cast<size_t>(current)].children) {
            if (child != qzQuadTreeNode::kNoChild && inside(NodeRectangle(child))) {
                current = foundNode_ = child;
                descended = true;
                break;
            }
        }
    }
    return current;
}

int32_t qzPointQuadTree::FindLeaf(const qzVector3& point, int32_t start) {
    // The result is the deepest node reached; it may still have children when none of them
    // contains the point.
    return Descend(start, [&](const qzQuadTreeRect& area) { return ContainsPoint(area, point); });
}

int32_t qzPointQuadTree::FindContaining(const qzQuadTreeRect& rect, int32_t start) {
    return Descend(start, [&](const qzQuadTreeRect& area) { return ContainsRect(area, rect); });
}

int32_t qzPointQuadTree::FindNearest(int32_t leaf, const qzVector3& point) {
    if (!IsNode(leaf)) {
        return -1;
    }
    std::vector<int32_t> candidates;
    const qzQuadTreeNode& node = nodes_[static_cast<size_t>(leaf)];
    // The root is its own parent, so for the root this gathers its children; for another placed
    // node it gathers the siblings and the node itself.
    if (IsNode(node.parent)) {
        for (uint16_t child : nodes_[static_cast<size_t>(node.parent)].children) {
            if (child != qzQuadTreeNode::kNoChild) {
                candidates.push_back(child);
            }
        }
    }
    if (node.rectangle >= 0) {
        // The eight areas of the leaf's size around it: left, right, below, above, diagonals.
        const qzQuadTreeRect r = NodeRectangle(leaf);
        const float w = r.x1 - r.x0;
        const float h = r.z1 - r.z0;
        const float dx[8] = {-w, w, 0, 0, -w, w, -w, w};
        const float dz[8] = {0, 0, -h, h, -h, -h, h, h};
        for (int i = 0; i < 8; ++i) {
            qzQuadTreeRect around{r.x0 + dx[i], r.z0 + dz[i], r.x1 + dx[i], r.z1 + dz[i]};
            // Node 0 exists because `leaf` passed the check above, so the result can be used as an
            // index without a test. These calls can also change foundNode_.
            candidates.push_back(FindContaining(around, 0));
        }
    }
    int32_t best = -1;
    // The limit equals about 1,414 units. The answer is the nearest among the root and the
    // candidates, not in the whole tree, and `leaf` comes back when none of them is within the
    // limit.
    float bestDistance = kNearestSearchLimitSquared;
    const float rootDistance = HorizontalDistanceSquared(nodes_[0].position, point);
    if (rootDistance < bestDistance) {
        best = 0;
        bestDistance = rootDistance;
    }
    for (int32_t candidate : candidates) {
        float distance =
            HorizontalDistanceSquared(nodes_[static_cast<size_t>(candidate)].position, point);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best >= 0 ? best : leaf;
}

void qzPointQuadTree::CollectSubtreeKeys(const qzQuadTreeRect& rect, std::vector<int32_t>& keys,
                                         bool includeOwn) {
    if (nodes_.empty()) {
        return;
    }
    // The subtree is taken without testing its points, so keys of points outside `rect` can
    // appear, unlike in QueryRectangle. Keys are appended to what the vector already holds.
    const int32_t top = FindContaining(rect, 0);
    if (includeOwn) {
        keys.push_back(nodes_[static_cast<size_t>(top)].key);
    }
    // Depth first, children in slot order.
    std::vector<int32_t> pending;
    auto pushChildren = [&](int32_t n) {
        const auto& children = nodes_[static_cast<size_t>(n)].children;
        // Pushed in reverse because the stack hands back its last entry first, so slot 0 comes out
        // first.
        for (int slot = 3; slot >= 0; --slot) {
            if (children[static_cast<size_t>(slot)] != qzQuadTreeNode::kNoChild) {
                pending.push_back(children[static_cast<size_t>(slot)]);
            }
        }
    };
    pushChildren(top);
    while (!pending.empty()) {
        int32_t n = pending.back();
        pending.pop_back();
        keys.push_back(nodes_[static_cast<size_t>(n)].key);
        pushChildren(n);
    }
}

void qzPointQuadTree::QueryRectangle(const qzQuadTreeRect& rect, std::vector<int32_t>& keys,
                                     int32_t start) const {
    if (!IsNode(start)) {
        return;
    }
    std::vector<int32_t> pending{start};
    while (!pending.empty()) {
        const qzQuadTreeNode& node = nodes_[static_cast<size_t>(pending.back())];
        pending.pop_back();
        // Skipping a node skips its subtree, which works because child rectangles lie inside their
        // parent's. It also relies on each point lying in its own rectangle, so the bounds must
        // enclose the points before Build.
        if (node.rectangle < 0 ||
            !Overlaps(rectangles_[static_cast<size_t>(node.rectangle)], rect)) {
            continue;
        }
        if (ContainsPoint(rect, node.position)) {
            keys.push_back(node.key);
        }
        for (int slot = 3; slot >= 0; --slot) {
            if (node.children[static_cast<size_t>(slot)] != qzQuadTreeNode::kNoChild) {
                pending.push_back(node.children[static_cast<size_t>(slot)]);
            }
        }
    }
}

int32_t qzPointQuadTree::FindByKey(int32_t key) const {
    // Partition may have moved the nodes, so a key is not an index and has to be searched for.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].key == key) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t qzPointQuadTree::Depth(int32_t node) const {
    int32_t steps = 0;
    // No chain is longer than the tree; the bound also stops on a damaged link.
    while (node > 0 && IsNode(node) && static_cast<size_t>(steps) < nodes_.size()) {
        node = nodes_[static_cast<size_t>(node)].parent;
        if (node < 0) {
            break;
        }
        // For node 5 under node 2 under the root, the steps are 5 to 2 and 2 to 0, so the depth is
        // 2. The root and a node not yet placed, whose parent is -1, give 0.
        ++steps;
    }
    return steps;
}

void qzPointQuadTree::DepthStatistics() {
    int64_t sum = 0;
    int32_t maximum = 0;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        int32_t depth = Depth(static_cast<int32_t>(i));
        sum += depth;
        maximum = std::max(maximum, depth);
    }
    maximumDepth_ = maximum;
    // Integer division drops the fraction: depths 0, 1, 1, 2 and 3 sum to 7 over 5 nodes, an
    // average of 1.
    averageDepth_ =
        nodes_.empty() ? 0 : static_cast<int32_t>(sum / static_cast<int64_t>(nodes_.size()));
}

qzVector3 qzPointQuadTree::NodePosition(int32_t node) const {
    // The fallback looks the same as a point at the origin, so a caller that must tell them apart
    // has to check the index itself.
    return IsNode(node) ? nodes_[static_cast<size_t>(node)].position : kZeroVector3;
}
