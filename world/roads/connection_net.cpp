/*
 * Picks the next node for a walk over a graph, lists prime strides sized to the node count, and
 * draws the graph. The node array has to be filled before the strides are built. Use counts and
 * marks steer the choice and the post heights but are only read here.
 */
#include "world/roads/connection_net.h"

#include "platform/text/random.h"
#include "video/video.h"

namespace {

bool IsPrime(uint32_t value) {
    if (value < 2) {
        return false;
    }
    // The product cannot wrap: the values come from BuildPrimeStrides and stay below 2^32 / 100.
    for (uint32_t divisor = 2; divisor * divisor <= value; ++divisor) {
        if (value % divisor == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

qzNetNode* qzNetNode::PickNextNode(const qzNetNode& node, bool anyMark) {
    const size_t count = node.links.size();
    if (count == 0) {
        return nullptr;
    }
    const size_t start = static_cast<size_t>(qz::platform::Rand()) % count;
    for (size_t i = 0; i < count; ++i) {
        auto* next = static_cast<qzNetNode*>(node.links[(start + i) % count]);
        if (next->UseCount() == 0 && (anyMark || !next->Marked())) {
            return next;
        }
    }
    return nullptr;
}

void ConnectionNet::BuildPrimeStrides() {
    const uint32_t count = nodes.count;
    // 1000 nodes give the range 5 to 9 and the strides 5 and 7. Below 300 nodes the range holds no
    // prime, so the fallback 1 is used. Primes are appended; the list is not cleared first.
    for (uint32_t i = count / 200; i < count / 100; ++i) {
        if (IsPrime(i)) {
            primeStrides.push_back(static_cast<int32_t>(i));
        }
    }
    if (primeStrides.empty()) {
        primeStrides.push_back(1);
    }
}

void ConnectionNet::DebugDraw(qzVideo& video) const {
    constexpr qzColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
    // One list for the program, cleared at each call.
    static std::vector<qzVector3> lines;
    lines.clear();
    for (uint32_t i = 0; i < nodes.count; ++i) {
        const qzNetNode& node = nodes[i];
        const float height = 20.0f * static_cast<float>(node.UseCount() + 1);
        const qzVector3 top = Vector3Add(node.position, {0.0f, height, 0.0f});
        video.DrawLine(node.position, top, kWhite);
        lines.push_back(node.position);
        lines.push_back(top);
        for (const qzPathNode* link : node.links) {
            lines.push_back(node.position);
            lines.push_back(link->position);
        }
    }
    if (!lines.empty()) {
        video.DrawUserPrimitives(lines.data(), {0, static_cast<int32_t>(lines.size())}, kWhite,
                                 kPrimitiveLines);
    }
}
