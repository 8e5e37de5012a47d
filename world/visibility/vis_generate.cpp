// The racing scene's node generation, split, merge and batch computation.

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "foundation/timer.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/font.h"
#include "video/sprite_renderer.h"
#include "video/video.h"
#include "world/roads/car_net.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_compute.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Process-wide; while it is null, CastViewRay reports no hit, so ground checks fail and grid
// generation adds nothing.
qzVisRayCaster g_rayCaster = nullptr;

float LengthSquared(const qzVector3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Halfway between a probe and what an upward ray meets within `length` above it.
qzVector3 UnderCover(const qzRacingScene& scene, const qzVector3& probe, float length) {
    qzVisRayHit hit;
    // With nothing overhead the end of the ray stands in for the cover: a length of 60 puts the
    // result 30 above the probe, a ceiling 8 above it only 4.
    const qzVector3 end = scene.CastViewRay(probe, {0.0f, 1.0f, 0.0f}, length, hit)
                              ? hit.point
                              : probe + qzVector3{0.0f, length, 0.0f};
    return (probe + end) * 0.5f;
}

// The batch run's screen: where it is, what it found and how long it has to go.
void DrawProgress(qzVideo* video, int32_t position, int32_t count, int32_t entities,
                  int32_t visNodes, int32_t traffic, float elapsed) {
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (video == nullptr || sprites == nullptr) {
        return;
    }
    video->BeginScene();
    sprites->FillRect({0.0f, 0.0f, 256.0f, 256.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, nullptr);
    qzFont* font = DefaultFont();
    if (font != nullptr) {
        // Adding one avoids a division by zero at the first node.
        const double done = position + 1.0;
        // Scales the items found so far to all nodes at four bytes each, which makes 256 items a
        // kilobyte. With 1000 nodes, position 99 and 25600 items: 1000 * 25600 / 100 / 256 = 1000
        // kb.
        const int64_t kilobytes =
            static_cast<int64_t>(count * double(traffic + visNodes + entities) / done / 256.0);
        // Projected total time less the time spent: 60 seconds at position 99 of 1000 gives 600 -
        // 60 = 540 seconds, or 9 minutes.
        const double minutesLeft = (count * double(elapsed) / done - elapsed) / 60.0;
        const qzSharedString lines[7] = {
            FormatString(u"Computing %d/%d", position, count - 1),
            FormatString(u"%d visible entities", entities),
            FormatString(u"%d visible visnodes", visNodes),
            FormatString(u"%d traffic nodes", traffic),
            FormatString(u"%.2f seconds elapsed", static_cast<double>(elapsed)),
            FormatString(u"Est. filesize = %dkb", static_cast<int>(kilobytes)),
            FormatString(u"Est. time left = %.2fmin", minutesLeft)};
        for (int i = 0; i < 7; ++i) {
            sprites->DrawText(lines[i], font, {10.0f, 10.0f + 20.0f * i}, {1.0f, 1.0f, 1.0f, 1.0f},
                              nullptr);
        }
    }
    video->EndScene();
    video->Present();
}

}  // namespace

void SetVisRayCaster(qzVisRayCaster caster) {
    g_rayCaster = caster;
}

// Returns a squared distance, to compare without a square root. The factor 2.1 reaches just past
// the 2 * spacing step of SplitVisNode: with radii of 50 and a reach no larger, the limit is 105,
// so a node and its split neighbour 100 away still merge. A radius of -1 from an old file gives
// way to any larger reach.
float VisMergeLimit(float reach, float radiusA, float radiusB) {
    const float limit = std::max(reach, std::max(radiusA, radiusB)) * 2.1f;
    return limit * limit;
}

bool qzRacingScene::CastViewRay(const qzVector3& origin, const qzVector3& direction, float length,
                                qzVisRayHit& hit) const {
    return g_rayCaster != nullptr && owner_ != nullptr &&
           g_rayCaster(owner_, origin, direction, length, hit);
}

// Adds a node unless another already stands within `radius`, or the ground check finds nothing
// within 100 below. The new node gets no index here, so callers run NumberVisNodes after their
// last addition.
bool qzRacingScene::AddVisNode(const qzVector3& position, float radius, bool groundCheck,
                               uint8_t flag) {
    if (qzVisNode* nearest = FindNearestVisNode(position, false)) {
        const qzVector3 d = nearest->position - position;
        const float distanceSquared = LengthSquared(d);
        // The limit is inclusive, so a radius of 0 refuses only a node at exactly the same
        // position.
        if (distanceSquared <= radius * radius) {
            if (flag != 0 && nearest->flag == 0) {
                // A flagged node refused next to an unflagged one passes its flag on when
                // nothing blocks the way to it.
                const float length = std::sqrt(distanceSquared);
                const qzVector3 direction =
                    length > 0.0f ? d * (1.0f / length) : qzVector3{0.0f, -1.0f, 0.0f};
                qzVisRayHit hit;
                if (!CastViewRay(position, direction, 100.0f, hit)) {
                    nearest->flag = 1;
                }
            }
            return false;
        }
    }
    qzVisRayHit hit;
    if (groundCheck && !CastViewRay(position, {0.0f, -1.0f, 0.0f}, 100.0f, hit)) {
        return false;
    }
    auto node = std::make_unique<qzVisNode>();
    node->position = position;
    node->radius = radius;
    node->flag = flag;
    visNodes.push_back(std::move(node));
    return true;
}

void qzRacingScene::ClearVisNodes() {
    visNodes.clear();
    compilePosition = 0;
}

void qzRacingScene::NumberVisNodes() {
    for (size_t i = 0; i < visNodes.size(); ++i) {
        visNodes[i]->index = static_cast<int32_t>(i);
    }
}

// Replaces all nodes with ones above the road nodes of both networks, then above the markers whose
// names start with "VIS". Order matters, since AddVisNode refuses what comes too near an earlier
// node: network 0 takes its places before network 1. With a height of 10 and open sky, a node ends
// up 10 + 60 / 2 = 40 above its road node.
void qzRacingScene::GenerateRoadNodes(float spacing) {
    ClearVisNodes();
    // A missing or zero setting both fall back to 10.
    const float height = g_Variables.Get(u"VisHeight").GetFloat(0.0f) != 0.0f
                             ? g_Variables.Get(u"VisHeight").GetFloat(0.0f)
                             : 10.0f;
    const float length = height + 50.0f;
    for (int slot : {0, 1}) {
        qzCarNet* network = owner_ != nullptr ? owner_->roadNetworks[slot] : nullptr;
        if (network == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < network->nodes.count; ++i) {
            const qzRoadNode& road = network->nodes.data[i];
            const qzVector3 probe = road.position + qzVector3{0.0f, height, 0.0f};
            // Nodes of network 0 are all flagged, while those of network 1 take the flag from the
            // road node. SplitVisNodes and CompileVis skip nodes with flag 0.
            AddVisNode(UnderCover(*this, probe, length), spacing, false,
                       slot == 0 ? 1 : road.mapped);
        }
    }
    ConsolePrintf(&g_Console, "Generated %d nodes", static_cast<int>(visNodes.size()));
    for (const qzVisMarker& marker : markers) {
        if (!marker.name.StartsWithNoCase(u"VIS")) {
            continue;
        }
        const qzVector3 probe = marker.position + qzVector3{0.0f, 10.0f, 0.0f};
        // The small radius lets a marker node stand close to road nodes: with a spacing of 100 it
        // is refused only within 2 units.
        AddVisNode(UnderCover(*this, probe, length), spacing * 0.02f, false, 1);
    }
    ConsolePrintf(&g_Console, "Generated %d nodes", static_cast<int>(visNodes.size()));
    NumberVisNodes();
    // The first split then covers every generated node.
    splitRangeStart = 0;
    splitRangeEnd = static_cast<int32_t>(visNodes.size());
}

// Adds to the existing nodes rather than clearing them. Rays fall from the top of the world
// bounds, and a cell where nothing is hit gets no node.
void qzRacingScene::GenerateGridNodes(float cellSize) {
    const qzVector3 centre = worldBounds.centre;
    const qzVector3 half = worldBounds.halfExtents;
    const float ex = half.x / cellSize;
    const float ez = half.z / cellSize;
    // Steps are counted in cells from the centre, and the far edge is left out: a half extent of
    // 250 with cells of 100 gives offsets -250, -150, -50, 50 and 150.
    for (float i = -ex; i < ex; i += 1.0f) {
        for (float k = -ez; k < ez; k += 1.0f) {
            const qzVector3 origin{centre.x + i * cellSize, centre.y + half.y,
                                   centre.z + k * cellSize};
            qzVisRayHit hit;
            if (CastViewRay(origin, {0.0f, -1.0f, 0.0f}, 100000000.0f, hit)) {
                AddVisNode({origin.x, hit.point.y + 10.0f, origin.z}, 0.0f, false, 1);
            }
        }
    }
    ConsolePrintf(&g_Console, "Generated %d nodes", static_cast<int>(visNodes.size()));
    NumberVisNodes();
    splitRangeStart = 0;
    splitRangeEnd = static_cast<int32_t>(visNodes.size());
}

void qzRacingScene::AddCameraNode() {
    qzCamera* camera =
        owner_ != nullptr && !owner_->players.empty() ? owner_->players[0].camera : nullptr;
    if (camera == nullptr) {
        ConsolePrintf(&g_Console, "CAMVIS: player 0 has no camera");
        return;
    }
    AddVisNode(camera->GetPosition(), 0.0f, false, 1);
    NumberVisNodes();
    // If the pass cannot open, the node stays in the list without being computed.
    if (BeginOcclusionPass(this) != nullptr) {
        visNodes.back()->ComputeHere(true, candidates);
        EndOcclusionPass();
    }
    splitRangeStart = 0;
    splitRangeEnd = 1;
}

// Grows the node set outward by one ring per call. Only the current range is split, and the range
// then moves to the nodes just added: with 100 nodes in range 0 to 100 and 40 added, the next call
// works on 100 to 140.
void qzRacingScene::SplitVisNodes(float spacing) {
    int32_t added = 0;
    // Fixed before the loop, so nodes appended during this call are not split in it.
    const int32_t end = std::min<int32_t>(splitRangeEnd, static_cast<int32_t>(visNodes.size()));
    for (int32_t i = std::max(splitRangeStart, 0); i < end; ++i) {
        if (visNodes[static_cast<size_t>(i)]->flag != 0) {
            added += SplitVisNode(visNodes[static_cast<size_t>(i)].get(), spacing);
        }
    }
    splitRangeStart = splitRangeEnd;
    splitRangeEnd = static_cast<int32_t>(visNodes.size());
    NumberVisNodes();
    ConsolePrintf(&g_Console, "Splitted %d nodes ", static_cast<int>(added));
    ConsolePrintf(&g_Console, "Total: %d nodes", static_cast<int>(visNodes.size()));
}

int32_t qzRacingScene::SplitVisNode(qzVisNode* node, float spacing) {
    int32_t added = 0;
    // AddVisNode may grow the list: keep the node's values, not the node.
    const qzVector3 from = node->position;
    const uint8_t flag = node->flag;
    // Ten directions, 36 degrees apart. In the open, neighbouring candidates lie 4 * spacing *
    // sin(18°), about 1.24 * spacing, from each other, so they do not refuse one another as too
    // near.
    for (int k = 0; k < 10; ++k) {
        const float angle = 2.0f * kPi * 0.1f * static_cast<float>(k);
        const qzVector3 direction{std::sin(angle), 0.0f, std::cos(angle)};
        qzVisRayHit hit;
        // Where something is in the way, the candidate is placed at the hit and moved 4 units
        // along the surface normal, to stand clear of the surface.
        const qzVector3 candidate = CastViewRay(from, direction, 2.0f * spacing, hit)
                                        ? from + direction * hit.distance + hit.normal * 4.0f
                                        : from + direction * (2.0f * spacing);
        added += AddVisNode(candidate, spacing, true, flag) ? 1 : 0;
    }
    return added;
}

// Adds to each destination record what the source record with the same reference id has and it
// lacks, keeping existing entries and their order. Only entities and nodes are merged, not the
// traffic lists.
void qzRacingScene::MergeVisSets(const qzVisSet& source, qzVisSet& destination) {
    for (const qzVisRecord& from : source.records) {
        qzVisRecord& to = destination.GetOrAddRecord(from.referenceId);
        for (qzEntity* entity : from.entities) {
            if (std::find(to.entities.begin(), to.entities.end(), entity) == to.entities.end()) {
                to.entities.push_back(entity);
            }
        }
        for (qzVisNode* node : from.nodes) {
            if (std::find(to.nodes.begin(), to.nodes.end(), node) == to.nodes.end()) {
                to.nodes.push_back(node);
            }
        }
    }
}

void qzRacingScene::MergeVisNodes(float reach) {
    // The sources are copies: a node receives only what its neighbours had before the merge.
    std::vector<qzVisNode> copies;
    copies.reserve(visNodes.size());
    for (const std::unique_ptr<qzVisNode>& node : visNodes) {
        copies.push_back(*node);
    }
    for (size_t i = 0; i < visNodes.size(); ++i) {
        for (size_t j = 0; j < visNodes.size(); ++j) {
            if (i == j) {
                continue;
            }
            const float distanceSquared =
                LengthSquared(visNodes[i]->position - visNodes[j]->position);
            if (distanceSquared < VisMergeLimit(reach, visNodes[i]->radius, visNodes[j]->radius)) {
                MergeVisSets(copies[j], *visNodes[i]);
            }
        }
    }
    g_Engine.RestartFrameTimer();
}

// Computes the flagged nodes from `compilePosition` to the end. The position is saved with the
// file, so a run can continue from a loaded one; once it reaches the node count, a further call
// computes nothing.
void qzRacingScene::CompileVis(bool collect) {
    const int32_t count = static_cast<int32_t>(visNodes.size());
    if (BeginOcclusionPass(this) == nullptr) {
        return;
    }
    qzTimer timer;
    timer.Start();
    int32_t entities = 0;
    int32_t nodes = 0;
    int32_t traffic = 0;
    float elapsed = 0.0f;
    while (compilePosition < count) {
        // The progress screen is a scene of its own, so the pass is closed around it and opened
        // again for the node.
        EndOcclusionPass();
        DrawProgress(world->Video(), compilePosition, count, entities, nodes, traffic, elapsed);
        BeginOcclusionPass(this);
        ConsolePrintf(&g_Console, "Computing node %d", static_cast<int>(compilePosition));
        qzVisNode* node = visNodes[static_cast<size_t>(compilePosition)].get();
        if (node->flag != 0) {
            node->ComputeHere(collect, candidates);
        }
        ConsolePrintf(&g_Console, "Counting node %d", static_cast<int>(compilePosition));
        // Unflagged nodes are counted too, as they may hold records from earlier and take up room
        // in the file.
        for (const qzVisRecord& record : node->records) {
            entities += static_cast<int32_t>(record.entities.size());
            nodes += static_cast<int32_t>(record.nodes.size());
        }
        traffic += static_cast<int32_t>(node->trafficNodes.size());
        elapsed += timer.Lap();
        // Saves after node 0 and every 50th node. The position has not advanced yet, so a run
        // continued from this file starts by computing the same node again.
        if (compilePosition % 50 == 0) {
            ConsolePrintf(&g_Console, "Saving visdata");
            SaveVis(u"Maps\\TempVis.QZV");
        }
        ConsolePrintf(&g_Console, "Finished %d", static_cast<int>(compilePosition));
        ++compilePosition;
    }
    EndOcclusionPass();
    g_Engine.RestartFrameTimer();
}
