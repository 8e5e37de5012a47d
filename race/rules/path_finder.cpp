/*
 * Finds the shortest way over a road network with Dijkstra's search and returns its length and
 * nodes. Bind has to come first, since a search without a network finds nothing. The search
 * buffers and the goal's node are kept between calls; the buffers are refilled for each search,
 * while the node is reused as long as the goal stays put.
 */
#include "race/rules/path_finder.h"

#include "world/roads/car_net.h"

#include <algorithm>
#include <functional>

void qzPathFinder::Bind(const qzCarNet* network) {
    network_ = network;
    // The cached index belongs to the old network, so the next search must look it up again.
    goalNode_ = -1;
}

float qzPathFinder::FindPath(const qzVector3& goal, const qzPathNode* start,
                             std::vector<qzPathNode*>& path) {
    path.clear();
    if (network_ == nullptr || start == nullptr) {
        return kNoPath;
    }
    const int32_t from = network_->NodeIndex(start);
    if (from < 0) {
        return kNoPath;
    }
    // The goal's node changes only when the goal moves.
    if (goalNode_ < 0 || !(goalPosition_ == goal)) {
        goalNode_ = network_->FindNearestNode(goal, false);
        goalPosition_ = goal;
    }
    if (goalNode_ < 0) {
        return kNoPath;
    }
    const size_t count = network_->nodes.count;
    distance_.assign(count, kNoPath);
    previous_.assign(count, -1);
    heap_.clear();
    distance_[static_cast<size_t>(from)] = 0.0f;
    heap_.push_back({0.0f, from});
    // Standard heaps put the largest element on top; the reversed comparison puts the shortest
    // distance there.
    const auto later = std::greater<std::pair<float, int32_t>>();
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        const auto [d, node] = heap_.back();
        heap_.pop_back();
        // A node is pushed again when a shorter way to it turns up, so an entry longer than the
        // stored distance is outdated.
        if (d > distance_[static_cast<size_t>(node)]) {
            continue;
        }
        if (node == goalNode_) {
            break;
        }
        const qzRoadNode& here = network_->nodes[static_cast<uint32_t>(node)];
        for (const qzPathNode* link : here.links) {
            const int32_t next = network_->NodeIndex(link);
            if (next < 0) {
                continue;
            }
            const float step = d + Vector3Length(link->position - here.position);
            if (step < distance_[static_cast<size_t>(next)]) {
                distance_[static_cast<size_t>(next)] = step;
                previous_[static_cast<size_t>(next)] = node;
                heap_.push_back({step, next});
                std::push_heap(heap_.begin(), heap_.end(), later);
            }
        }
    }
    const float reached = distance_[static_cast<size_t>(goalNode_)];
    if (!(reached < kNoPath)) {
        return kNoPath;
    }
    for (int32_t node = goalNode_; node >= 0; node = previous_[static_cast<size_t>(node)]) {
        path.push_back(&const_cast<qzCarNet*>(network_)->nodes[static_cast<uint32_t>(node)]);
    }
    std::reverse(path.begin(), path.end());
    const qzVector3 last = path.back()->position;
    // The last stretch is straight: 120 by road and 15 from the last node give 135.
    return reached + Vector3Length(goal - last);
}
