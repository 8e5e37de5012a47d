/*
 * Searches, edits and draws a graph of road nodes held in one array whose links are pointers back
 * into it. The searches are linear scans under a strict comparison, so the earliest of equal
 * candidates wins. Links are stored as base-class pointers and cast down unchecked, which holds
 * because they lead to other qzRoadNode elements. The picture is made in order: node bounds fix
 * its size, links are stepped into a cell grid, and the grid is flipped and encoded. One switch
 * governs the on-screen view of all networks.
 */
#include "world/roads/car_net.h"

#include "foundation/console.h"
#include "foundation/math/matrix3.h"
#include "model/mesh/mesh_services.h"
#include "platform/text/random.h"
#include "video/formats/image_file.h"
#include "video/video.h"
#include "world/roads/road_network_commands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// A limit on the squared, weighted distance: 1e9 is reached about 31,623 units away on the ground,
// or at a third of that in height alone.
constexpr float kNoNodeYet = 1e9f;
constexpr float kNoLinkYet = 1e14f;
constexpr float kImageSide = 2047.0f;
// Above the longest diagonal an image can have: 2047 by 2047 pixels needs about 2895 steps.
constexpr float kMostSteps = 4096.0f;

bool g_ShowNodes = false;

// A pixel coordinate of the node image: NaN and values beyond the image become its edges, so
// no float reaches an integer conversion it cannot take.
int32_t PixelIndex(float value, int32_t size) {
    // Written as a negated comparison so that NaN, which compares false with everything, takes
    // this branch too.
    if (!(value > 0.0f)) {
        return 0;
    }
    // Map puts a point on the far edge at about `pixels`, one past the last index. With a size of
    // 1 any positive value ends here as 0.
    if (value >= static_cast<float>(size - 1)) {
        return size - 1;
    }
    return static_cast<int32_t>(value);
}

// One axis of the image: a finite extent of more than zero is drawn at `pixels` wide; any
// other extent (all mapped nodes in one line, none mapped at all) is one pixel wide.
struct ImageAxis {
    float minimum = 0.0f;
    float extent = 0.0f;
    int32_t pixels = 1;

    float Map(float p) const { return extent > 0.0f ? pixels * (p - minimum) / extent : 0.0f; }
};

bool UsableExtent(float extent) {
    return std::isfinite(extent) && extent > 0.0f;
}

}  // namespace

qzQuaternion qzRoadNode::GetOrientation() const {
    qzQuaternion orientation;
    QuaternionIdentity(orientation);
    if (links.empty()) {
        return orientation;
    }
    // Taken from the linked node towards this one, so the node faces away from links[0];
    // reordering the links changes the result.
    const qzVector3 forward = Vector3Subtract(position, links[0]->position);
    // A link back onto the node's own position gives no direction to face.
    if (Vector3LengthSquared(forward) == 0.0f) {
        return orientation;
    }
    return QuaternionFromMatrix3(Matrix3FromForward(Vector3Normalized(forward)));
}

float RoadNodeDistance(const qzVector3& node, const qzVector3& position) {
    const float dx = node.x - position.x;
    // The factor is applied before squaring, so height weighs nine times in the sum: 2 units up
    // add 36, as much as 6 units sideways.
    const float dy = 3.0f * (node.y - position.y);
    const float dz = node.z - position.z;
    return dx * dx + dy * dy + dz * dz;
}

qzCarNet::qzCarNet(const qzBox& bounds, qzMLP* owner) : worldBounds(bounds) {
    if (owner != nullptr) {
        RegisterRoadNetworkCommands(*owner);
    }
}

qzCarNet::~qzCarNet() = default;

int32_t qzCarNet::FindNearestNode(const qzVector3& position, bool fast) const {
    float best = kNoNodeYet;
    int32_t result = -1;
    // One draw fixes the stride for the whole call: with 4, nodes 0, 4, 8 and so on are tested and
    // the rest skipped, so the answer can differ between calls and need not be the true nearest
    // node.
    const uint32_t stride = fast ? static_cast<uint32_t>(qz::platform::Rand() % 10) + 1 : 1;
    for (uint32_t i = 0; i < nodes.count; i += stride) {
        const float d = RoadNodeDistance(nodes[i].position, position);
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

int32_t qzCarNet::FindNearestLinkedNode(const qzVector3& position) const {
    float best = kNoNodeYet;
    int32_t result = -1;
    for (uint32_t i = 0; i < nodes.count; ++i) {
        const qzRoadNode& node = nodes[i];
        if (!node.attachable) {
            continue;
        }
        const bool hasAttachableLink =
            std::any_of(node.links.begin(), node.links.end(), [](const qzPathNode* link) {
                return static_cast<const qzRoadNode*>(link)->attachable != 0;
            });
        if (!hasAttachableLink) {
            continue;
        }
        const float d = RoadNodeDistance(node.position, position);
        if (d < best) {
            best = d;
            result = static_cast<int32_t>(i);
        }
    }
    return result;
}

float qzCarNet::FindNearestLink(const qzVector3& position, qzRoadNode*& nodeA,
                                qzRoadNode*& nodeB) const {
    float best = kNoLinkYet;
    float along = 0.0f;
    for (uint32_t i = 0; i < nodes.count; ++i) {
        qzRoadNode& a = nodes.data[i];
        for (qzPathNode* link : a.links) {
            float t = 0.0f;
            // The second argument is the offset from a to the link's end, not the end point
            // itself.
            const float distance = ProjectOnSegment(
                a.position, Vector3Subtract(link->position, a.position), position, t);
            // A two-way road is two links over the same segment; on equal distance the one met
            // first stays. The results change together, so `along` belongs to the pair returned
            // and counts from nodeA.
            if (best > distance) {
                nodeA = &a;
                nodeB = static_cast<qzRoadNode*>(link);
                along = t;
                best = distance;
            }
        }
    }
    return along;
}

int32_t qzCarNet::NodeIndex(const qzPathNode* node) const {
    if (node == nullptr || nodes.count == 0) {
        return -1;
    }
    // Addresses compared as plain numbers: a pointer into another array has no defined
    // difference with this one.
    const std::less<const qzPathNode*> before;
    const qzRoadNode* first = nodes.data;
    // The last element rather than one past the end, so the end address is refused as well. The
    // empty array has already returned, which keeps count - 1 from wrapping.
    const qzRoadNode* last = nodes.data + (nodes.count - 1);
    if (before(node, first) || before(last, node)) {
        return -1;
    }
    const auto offset = reinterpret_cast<uintptr_t>(node) - reinterpret_cast<uintptr_t>(first);
    if (offset % sizeof(qzRoadNode) != 0) {
        return -1;
    }
    return static_cast<int32_t>(offset / sizeof(qzRoadNode));
}

void qzCarNet::LimitLinks(uint32_t maximum) {
    for (qzRoadNode& node : nodes) {
        if (node.links.size() > maximum) {
            // Under this condition resize can only shrink the list, so it adds no null links; the
            // nodes themselves do not move and pointers to them hold.
            node.links.resize(maximum);
        }
    }
}

bool qzCarNet::PaintNodes(const qzSharedString& fileName) const {
    const qzVector3 minimum = nodeBounds.Min();
    ImageAxis across{minimum.x, 2.0f * nodeBounds.halfExtents.x};
    ImageAxis down{minimum.z, 2.0f * nodeBounds.halfExtents.z};
    const bool acrossUsable = UsableExtent(across.extent);
    const bool downUsable = UsableExtent(down.extent);
    if (acrossUsable || downUsable) {
        // Both sides use the longer side's scale, which keeps the proportions: 4096 by 1024 units
        // become 2047 by 511 pixels. The lower limit of 1 keeps a very thin side from truncating
        // to no pixels.
        const float longer =
            std::max(acrossUsable ? across.extent : 0.0f, downUsable ? down.extent : 0.0f);
        const float scale = 1.0f / longer;
        if (acrossUsable) {
            across.pixels = std::max(1, static_cast<int32_t>(scale * across.extent * kImageSide));
        }
        if (downUsable) {
            down.pixels = std::max(1, static_cast<int32_t>(scale * down.extent * kImageSide));
        }
    }
    // An infinite extent would pass the test in Map, so an unusable extent is zeroed, which puts
    // its whole axis at pixel 0.
    if (!acrossUsable) {
        across.extent = 0.0f;
    }
    if (!downUsable) {
        down.extent = 0.0f;
    }

    const int32_t width = across.pixels;
    const int32_t height = down.pixels;
    // Row 0 is the minimum Z; a TGA with descriptor 0 stores its bottom row first.
    std::vector<uint32_t> cells(static_cast<size_t>(width) * height, 0u);
    for (const qzRoadNode& node : nodes) {
        if (!node.mapped) {
            continue;
        }
        const float fromColumn = across.Map(node.position.x);
        const float fromRow = down.Map(node.position.z);
        for (const qzPathNode* link : node.links) {
            if (!static_cast<const qzRoadNode*>(link)->mapped) {
                continue;
            }
            const float columnStep = across.Map(link->position.x) - fromColumn;
            const float rowStep = down.Map(link->position.z) - fromRow;
            // One step per pixel of length, so within the limits below neither coordinate moves
            // more than a pixel between samples and the line has no gaps.
            float steps = std::sqrt(columnStep * columnStep + rowStep * rowStep);
            // Both ends lie in the image when the bounds were made from these nodes; a network
            // changed since is drawn clipped, never with more steps than the diagonal needs.
            steps = std::clamp(std::isnan(steps) ? 1.0f : steps, 1.0f, kMostSteps);
            for (float k = 0.0f; k < steps; k += 1.0f) {
                const float t = std::clamp(k / steps, 0.0f, 1.0f);
                const int32_t column = PixelIndex(fromColumn + columnStep * t, width);
                const int32_t row = PixelIndex(fromRow + rowStep * t, height);
                cells[static_cast<size_t>(row) * width + column] = 0xFFFFFFFFu;
            }
        }
    }

    std::vector<uint32_t> topRowFirst(cells.size());
    for (int32_t row = 0; row < height; ++row) {
        // Row 0, the minimum Z, becomes the last row: with a height of 511 it lands at index 510,
        // and the maximum Z leads the array.
        std::copy_n(cells.begin() + static_cast<ptrdiff_t>(row) * width, width,
                    topRowFirst.begin() + static_cast<ptrdiff_t>(height - 1 - row) * width);
    }
    if (!WriteImageFile(fileName, EncodeTgaRgb(topRowFirst, width, height))) {
        ConsolePrintf(&g_Console, "PAINTNODES could not write %ls", fileName.CStr());
        return false;
    }
    return true;
}

namespace {

// The debug colour towards a node: halved when it is not mapped, blue when not attachable.
qzColour NodeColour(const float debugColour[4], const qzRoadNode& node) {
    if (node.attachable == 0) {
        return {0.0f, 0.0f, 1.0f, 1.0f};
    }
    const float scale = node.mapped != 0 ? 1.0f : 0.5f;
    return {debugColour[0] * scale, debugColour[1] * scale, debugColour[2] * scale,
            debugColour[3] * scale};
}

}  // namespace

void qzCarNet::OnRender(qzRender* message) {
    constexpr int32_t kDebugPass = 21;
    qzVideo* video = CurrentVideoDevice();
    if (!g_ShowNodes || message->pass != kDebugPass || video == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < nodes.count; ++i) {
        const qzRoadNode& node = nodes[i];
        video->DrawLine(node.position, Vector3Add(node.position, {0.0f, 10.0f, 0.0f}),
                        NodeColour(debugColour, node));
        // The post has this node's colour, the line that of the node it leads to, so the two
        // directions of a road can differ.
        for (const qzPathNode* link : node.links) {
            video->DrawLine(node.position, link->position,
                            NodeColour(debugColour, static_cast<const qzRoadNode&>(*link)));
        }
    }
}

bool ShowNodes() {
    return g_ShowNodes;
}

void SetShowNodes(bool show) {
    g_ShowNodes = show;
}

// Nothing is clamped, so a point outside the mapped area gives a place outside the image. With
// inverseSize 0.01, minimum 100 and scale 512, x = 150 gives 0.01 * 50 * 512 = 256.
qzImagePoint MapToImage(const qzVector3& point, const qzImagePoint& inverseSize,
                        const qzImagePoint& minimum, const qzImagePoint& scale) {
    return {scale.column * (inverseSize.column * (point.x - minimum.column)),
            scale.row * (inverseSize.row * (point.z - minimum.row))};
}
