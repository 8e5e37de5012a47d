// The connection network: the graph the moving decoration objects of a level walk along their
// decoration routes, node by node.
//
// Each node is a `qzNetNode`: the path-node head (position, one-way links into the same array)
// with a use count and two flags, which stay zero in this program (the file does not carry
// them), and the speed a decoration object eases towards when it heads for the node. The world
// file reader fills the node array (world/load/world_file.h); BuildPrimeStrides then lists the
// primes from n / 200 up to n / 100 for walkers that step through the nodes. DebugDraw draws
// the network in white lines: a post at every node, 20 units high per use (plus one), and every
// link; the decoration objects call it while the variable "RenderPath" is set.
#pragma once

#include "foundation/array.h"
#include "foundation/engine_class.h"
#include "foundation/entity.h"
#include "world/roads/path_node.h"

#include <cstdint>
#include <vector>

class qzVideo;

class qzNetNode : public qzPathNode {
public:
    static constexpr uint32_t kUseCountMask = 0x3FFFFFFFu;
    static constexpr uint32_t kMarkedBit = 1u << 30;
    static constexpr uint32_t kSecondFlagBit = 1u << 31;

    uint32_t UseCount() const { return flags & kUseCountMask; }
    bool Marked() const { return (flags & kMarkedBit) != 0; }

    // Null without links. Else the links from a random start, wrapping once round: the first
    // whose node is unused and, unless `anyMark`, unmarked; null when none is.
    static qzNetNode* PickNextNode(const qzNetNode& node, bool anyMark);

    uint32_t flags = 0;  // use count (low 30 bits), marked (bit 30), second flag (bit 31)
    float speed = 0.0f;
};

class ConnectionNet : public qzEntity {
    QZ_CLASS(ConnectionNet, qzEntity)
public:
    ConnectionNet() = default;
    ~ConnectionNet() override = default;

    // The primes i with n / 200 <= i < n / 100 for n nodes, ascending; [1] when there is none.
    void BuildPrimeStrides();
    // All posts and links as one white line list (the list's storage is kept between calls).
    void DebugDraw(qzVideo& video) const;

    qzArray<qzNetNode> nodes;  // never resized once links are set
    std::vector<int32_t> primeStrides;
};
