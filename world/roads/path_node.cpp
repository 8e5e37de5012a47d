/*
 * Implements random walks over a graph of linked nodes and searches over the array that holds
 * them. The four picks settle a node with fewer than two links first, then draw links at random up
 * to kPickTries times; they differ in what a run of misses yields. The array searches return an
 * index, or -1 when nothing qualifies, so the result must be tested before it is used. Distances
 * are squared and horizontal except in ProjectOnSegment, which works in three dimensions.
 */
#include "world/roads/path_node.h"

#include "platform/text/random.h"
#include "video/video.h"

#include <algorithm>

namespace {

constexpr int kPickTries = 10;
constexpr int kRingTries = 1000;

// The count must not be zero, since the remainder divides by it; callers rule out empty link lists
// and arrays first.
size_t RandomBelow(size_t count) {
    return static_cast<size_t>(qz::platform::Rand()) % count;
}

// With one link or none there is nothing to choose: the link, or the node itself (null when
// there is a choice to make).
qzPathNode* OnlyChoice(qzPathNode* node) {
    if (node->links.size() == 1) {
        return node->links[0];
    }
    return node->links.empty() ? node : nullptr;
}

// A few random links, the first that is not the one to avoid; null when every try hit it.
qzPathNode* RandomLinkAvoiding(const qzPathNode& node, const qzPathNode* avoid) {
    for (int i = 0; i < kPickTries; ++i) {
        qzPathNode* link = node.links[RandomBelow(node.links.size())];
        if (link != avoid) {
            return link;
        }
    }
    return nullptr;
}

float HorizontalDistanceSquared(const qzVector3& a, const qzVector3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

qzPathNode* qzPathNode::PickNeighbourAvoiding(const qzPathNode* avoid) {
    if (qzPathNode* only = OnlyChoice(this)) {
        return only;
    }
    if (qzPathNode* node = RandomLinkAvoiding(*this, avoid)) {
        return node;
    }
    // Random tries can miss by bad luck, so this ordered pass settles it: null then means that the
    // links all lead to `avoid`, as when the same neighbour was linked twice.
    for (qzPathNode* node : links) {
        if (node != avoid) {
            return node;
        }
    }
    return nullptr;
}

qzPathNode* qzPathNode::PickNeighbourSeeded(int32_t& seed, const qzPathNode* avoid) {
    // A node with fewer than two links returns here without advancing `seed`, so it uses up none
    // of the private sequence.
    if (qzPathNode* only = OnlyChoice(this)) {
        return only;
    }
    for (int i = 0; i < kPickTries; ++i) {
        // Done on unsigned values because the step must wrap modulo 2^32, and signed overflow is
        // undefined. From seed 0 the first step gives 1013904223; with three links the remainder
        // is 1, so links[1] is tried.
        const uint32_t next = static_cast<uint32_t>(seed) * 1664525u + 1013904223u;
        seed = static_cast<int32_t>(next);
        // The magnitude as an unsigned value: |INT32_MIN| has no int32 form.
        const uint32_t magnitude = seed < 0 ? 0u - next : next;
        qzPathNode* node = links[magnitude % links.size()];
        if (node != avoid) {
            return node;
        }
    }
    return nullptr;
}

qzPathNode* qzPathNode::PickRandomNeighbour(const qzPathNode* avoid) {
    if (qzPathNode* only = OnlyChoice(this)) {
        return only;
    }
    if (qzPathNode* node = RandomLinkAvoiding(*this, avoid)) {
        return node;
    }
    // Ten misses mean that `avoid` was drawn each time, so it is one of this node's links and
    // turning back to it is a legal step.
    return const_cast<qzPathNode*>(avoid);
}

qzPathNode* qzPathNode::PickUnvisitedNeighbour(const qzPathNode* const* visited,
                                               int32_t visitedCount) {
    // A null list or a count of zero or less makes every node count as unvisited.
    auto wasVisited = [&](const qzPathNode* node) {
        return visited != nullptr && visitedCount > 0 &&
               std::find(visited, visited + visitedCount, node) != visited + visitedCount;
    };
    // OnlyChoice does not fit here, because a single link must be refused when it was visited.
    if (links.size() == 1) {
        return wasVisited(links[0]) ? nullptr : links[0];
    }
    if (links.empty()) {
        return this;
    }
    for (int i = 0; i < kPickTries; ++i) {
        qzPathNode* node = links[RandomBelow(links.size())];
        if (!wasVisited(node)) {
            return node;
        }
    }
    // No ordered pass follows the tries, so null does not prove that every neighbour was visited.
    return nullptr;
}

void qzPathNode::Link(qzPathNode& other) {
    // Both sides store raw addresses, so neither node may move afterwards. Linking a node to
    // itself adds two entries.
    links.push_back(&other);
    other.links.push_back(this);
}

bool InsideRing(const qzRing& ring, const qzVector3& point) {
    const float d = HorizontalDistanceSquared(point, ring.centre);
    // Both bounds are strict: with squared radii 100 and 400, a point 15 units away (225) is
    // inside, while points exactly 10 or 20 units away are not.
    return ring.innerRadiusSquared < d && d < ring.outerRadiusSquared;
}

bool InsideOuterRadius(const qzRing& ring, const qzVector3& point) {
    return HorizontalDistanceSquared(point, ring.centre) < ring.outerRadiusSquared;
}

bool OutsideInnerRadius(const qzRing& ring, const qzVector3& point) {
    return HorizontalDistanceSquared(point, ring.centre) > ring.innerRadiusSquared;
}

float ProjectOnSegment(const qzVector3& start, const qzVector3& direction, const qzVector3& point,
                       float& t) {
    const qzVector3 v = Vector3Subtract(point, start);
    const float dot = Vector3Dot(direction, v);
    qzVector3 difference;
    // A zero direction gives a dot of 0 and ends here, which keeps the division below away from a
    // zero length.
    if (dot <= 0.0f) {
        t = 0.0f;
        difference = v;
    } else {
        const float lengthSquared = Vector3Dot(direction, direction);
        if (dot >= lengthSquared) {
            t = 1.0f;
            difference = Vector3Subtract(v, direction);
        } else {
            // For direction (10, 0, 0) and v = (4, 3, 0), dot is 40 and lengthSquared 100, so t is
            // 0.4, the difference is (0, 3, 0) and the result is 9.
            t = dot / lengthSquared;
            difference = Vector3Subtract(v, Vector3Scale(direction, t));
        }
    }
    return Vector3Dot(difference, difference);
}

int32_t PathNodeArrayRandomIndex(const qzPathNodeArray& nodes) {
    if (nodes.count == 0) {
        return -1;
    }
    return static_cast<int32_t>(RandomBelow(nodes.count));
}

int32_t PathNodeArrayRandomInRing(const qzPathNodeArray& nodes, const qzRing& ring, bool fast) {
    const uint32_t count = nodes.count;
    if (count == 0) {
        return -1;
    }
    if (fast) {
        // The choice is uneven: if only nodes 2 and 3 of ten qualify, 3 is returned for start 3
        // alone and 2 for the other nine starts.
        const uint32_t start = static_cast<uint32_t>(RandomBelow(count));
        for (uint32_t i = 0; i < count; ++i) {
            // Widened to 64 bits so that start + i cannot wrap before the remainder is taken.
            const uint32_t index = static_cast<uint32_t>((uint64_t{start} + i) % count);
            if (InsideRing(ring, nodes[index].position)) {
                return static_cast<int32_t>(index);
            }
        }
        return -1;
    }
    for (int i = 0; i < kRingTries; ++i) {
        const uint32_t index = static_cast<uint32_t>(RandomBelow(count));
        if (InsideRing(ring, nodes[index].position)) {
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

int32_t PathNodeArrayRandomInAllRings(const qzPathNodeArray& nodes,
                                      const std::vector<qzRing>& rings, bool fast) {
    const uint32_t count = nodes.count;
    if (count == 0) {
        return -1;
    }
    // Fast only changes the number of independent draws here. Nodes can repeat, so -1 may come
    // back although some node qualifies.
    const uint32_t tries = fast ? count : kRingTries;
    for (uint32_t i = 0; i < tries; ++i) {
        const uint32_t index = static_cast<uint32_t>(RandomBelow(count));
        const qzVector3& position = nodes[index].position;
        if (std::all_of(rings.begin(), rings.end(),
                        [&](const qzRing& ring) { return InsideRing(ring, position); })) {
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

int32_t PathNodeArrayFindNearest(const qzPathNodeArray& nodes, const qzVector3& position,
                                 bool fast) {
    float best = 1e9f;
    int32_t result = -1;
    // A stride of 4 visits nodes 0, 4, 8 and so on, so the fast result is the nearest of a sample
    // and can change from call to call.
    const uint32_t stride = fast ? static_cast<uint32_t>(RandomBelow(10)) + 1 : 1;
    for (uint32_t i = 0; i < nodes.count; i += stride) {
        const float d = HorizontalDistanceSquared(nodes[i].position, position);
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

void PathNodeArrayDebugDraw(const qzPathNodeArray& nodes, qzVideo& video) {
    for (uint32_t i = 0; i < nodes.count; ++i) {
        const qzPathNode& node = nodes[i];
        video.DrawLine(node.position, Vector3Add(node.position, {0.0f, 10.0f, 0.0f}),
                       {1.0f, 1.0f, 1.0f, 1.0f});
        for (const qzPathNode* link : node.links) {
            video.DrawLine(node.position, link->position, {0.0f, 0.0f, 1.0f, 1.0f});
        }
    }
}
