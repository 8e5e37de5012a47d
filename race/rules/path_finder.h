// The road path finder: the length of the way along a road network from a node to a goal
// position, with the nodes of that way.
//
// It stands in for the path finder of the aircraft and vehicle AI, which is not built yet: a
// shortest-path search (Dijkstra over the links' straight lengths) from the start node to the
// node nearest the goal, plus the last stretch from that node to the goal.
//
//     qzPathFinder finder;
//     finder.Bind(level->roadNetworks[1]);
//     std::vector<qzPathNode*> path;
//     float length = finder.FindPath(checkpointPosition, startNode, path);
//
// Without a network, a start node or a way, the length is kNoPath and the list is empty. The
// search's buffers are kept between calls, so a search allocates nothing once warm. Main
// thread only.
#pragma once

#include "foundation/math/vector3.h"

#include <cstdint>
#include <vector>

class qzCarNet;
class qzPathNode;

class qzPathFinder {
public:
    static constexpr float kNoPath = 10000000000.0f;

    void Bind(const qzCarNet* network);
    const qzCarNet* Network() const { return network_; }

    float FindPath(const qzVector3& goal, const qzPathNode* start, std::vector<qzPathNode*>& path);

private:
    const qzCarNet* network_ = nullptr;
    std::vector<float> distance_;
    std::vector<int32_t> previous_;
    std::vector<std::pair<float, int32_t>> heap_;
    int32_t goalNode_ = -1;
    qzVector3 goalPosition_;
};
