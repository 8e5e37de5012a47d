// The car road networks: the graphs that cars, AI drivers, traffic, checkpoints and the race
// finish find their way on.
//
// A level has two `qzCarNet`s, both read from its world file (world/load/world_file.h): the
// first read is the network the level keeps in slot 1 of its road-network pair and the cars
// attach to; the second, in slot 0, is the traffic network. Each node is a `qzRoadNode`: the
// path-node head (position, one-way links into the same node array) with the file's attribute
// and two flags. Only mapped nodes widen the network's node bounds and appear in the painted
// node image; FindNearestLinkedNode only answers with attachable nodes.
//
//     qzCarNet* net = level->roadNetworks[1];
//     int32_t node = net->FindNearestNode(carPosition, false);
//     qzRoadNode* a = nullptr; qzRoadNode* b = nullptr;
//     float along = net->FindNearestLink(carPosition, a, b);   // 0 at a .. 1 at b
//
// The node array is sized once, before links are set, and never resized after: the links
// point into it. A network built with an owner registers the console commands SHOWNODES and
// PAINTNODES in the owner's command map (one command object per name for the whole program;
// they stay registered when the network goes). While SHOWNODES is on, the network draws itself
// in pass 21: a 10-unit post at every node and a line along every link, in its debug colour
// (halved towards unmapped nodes, blue at nodes that are not attachable). Main thread only.
#pragma once

#include "foundation/array.h"
#include "foundation/engine_class.h"
#include "foundation/entity.h"
#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/render_messages.h"
#include "world/roads/path_node.h"

#include <cstdint>

class qzMLP;

class qzRoadNode : public qzPathNode {
public:
    int32_t attribute = 0;   // carried for the networks' users
    uint8_t mapped = 0;      // widens the node bounds, painted in the node image
    uint8_t attachable = 0;  // a candidate of FindNearestLinkedNode

    // The identity without links or when the first link's node lies at this node's position;
    // else the turn whose forward axis points from the first link's node to this node, with
    // the world up.
    qzQuaternion GetOrientation() const;
};

// The weighted squared distance of the road searches: height counts three times.
float RoadNodeDistance(const qzVector3& node, const qzVector3& position);

class qzCarNet : public qzEntity {
    QZ_CLASS(qzCarNet, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    // `worldBounds` is copied; with an owner, SHOWNODES and PAINTNODES join its command map.
    qzCarNet(const qzBox& worldBounds, qzMLP* owner);
    ~qzCarNet() override;

    // The nearest node by the weighted distance, closer than 1e9; ties keep the lower index.
    // Fast visits every k-th node from 0 with k = rand() mod 10 + 1 (drawn even when empty).
    // -1 when no node qualifies.
    int32_t FindNearestNode(const qzVector3& position, bool fast) const;
    // The nearest attachable node that has an attachable link; -1 when none.
    int32_t FindNearestLinkedNode(const qzVector3& position) const;
    // The link nearest to the position (plain distance, every link): its two nodes go to the
    // out values and the foot point's place along it is returned (0 at nodeA, 1 at nodeB).
    // Without links the out values are untouched and the result is 0.
    float FindNearestLink(const qzVector3& position, qzRoadNode*& nodeA, qzRoadNode*& nodeB) const;
    // The index of a node of this network; -1 for null or a node of another array.
    int32_t NodeIndex(const qzPathNode* node) const;

    // The debug view (see the header); nothing unless SHOWNODES is on and the pass is 21.
    void OnRender(qzRender* message);

    // Cuts every link list longer than `maximum` to its first `maximum` entries.
    void LimitLinks(uint32_t maximum);

    // Writes a top view of the mapped nodes and links as an uncompressed 24-bit TGA through
    // the file systems, white road on black, the longer side 2047 pixels. False (with a
    // console line) when the file could not be written. Points on the far edge stay on the
    // last column and row, a zero or non-finite extent draws one pixel wide, and a segment's
    // steps are bounded by the image's diagonal.
    bool PaintNodes(const qzSharedString& fileName) const;

    qzBox worldBounds;          // the world's box, kept for the owner
    qzBox nodeBounds;           // the box of the mapped nodes
    qzArray<qzRoadNode> nodes;  // never resized once links are set
    float debugColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The program-wide switch SHOWNODES toggles (off at start); it gates the network's debug view.
bool ShowNodes();
void SetShowNodes(bool show);

// The node image's mapping of a point: per axis scale * (inverseSize * (p - minimum)), with x
// and z of the point giving the image's column and row.
struct qzImagePoint {
    float column = 0.0f;
    float row = 0.0f;
};
qzImagePoint MapToImage(const qzVector3& point, const qzImagePoint& inverseSize,
                        const qzImagePoint& minimum, const qzImagePoint& scale);
