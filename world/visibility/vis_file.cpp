/*
 * Saves and loads a racing scene's visibility nodes, and writes a separate listing of what the
 * nodes see, with entities that many nodes share gathered into blocks. Saving runs one writer
 * twice, once per byte order, walking the nodes in list order because the loader numbers them by
 * that order. Loading checks the header and the node count against the bytes left before it
 * replaces the scene's nodes, creates all of them, then fills them one by one until the data
 * proves damaged. The grouping step works on plain id lists, so it depends on no scene state.
 */
#include "world/visibility/vis_file.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/null_stream.h"
#include "foundation/output_stream.h"
#include "platform/os/clock.h"
#include "scene/level.h"
#include "world/visibility/racing_scene.h"

#include <algorithm>

namespace {

// Widened to 64 bits before subtracting and held at zero, so a read position past the end gives no
// negative count.
int64_t BytesLeft(qzInputStream& in) {
    return std::max<int64_t>(int64_t{in.Size()} - in.Tell(), 0);
}

void WriteFile(const qzRacingScene& scene, qzOutputStream& out, bool bigEndian) {
    // Both byte orders share this one sequence of fields, so a field added here reaches both
    // files; ReadVis must then read it at the same place.
    auto word = [&](uint32_t value) { bigEndian ? out.WriteU32BE(value) : out.WriteU32(value); };
    out.Write("QZ2", 3);
    word(qzVisFile::kVersion);
    // With the single byte the little-endian header is 3 + 4 + 1 + 5 * 4 = 28 bytes, the length
    // ReadVis demands from version 8 on.
    if (bigEndian) {
        word(scene.visEnabled);
    } else {
        out.WriteU8(scene.visEnabled);
    }
    word(static_cast<uint32_t>(scene.splitRangeStart));
    word(static_cast<uint32_t>(scene.splitRangeEnd));
    word(static_cast<uint32_t>(scene.compilePosition));
    word(static_cast<uint32_t>(scene.baseEntityId));
    word(static_cast<uint32_t>(scene.visNodes.size()));
    const qzCarNet* traffic = scene.TrafficNetwork();
    for (const std::unique_ptr<qzVisNode>& node : scene.visNodes) {
        bigEndian ? node->SaveBigEndian(out, traffic) : node->Save(out, traffic);
    }
}

bool WriteOne(const qzRacingScene& scene, const qzSharedString& path, bool bigEndian) {
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    // No source took the file: everything written would be dropped.
    if (dynamic_cast<qzNullOutputStream*>(out.get()) != nullptr) {
        ConsolePrintf(&g_Console, "Could not write the visibility file %ls", path.CStr());
        return false;
    }
    WriteFile(scene, *out, bigEndian);
    // The writes before this are not checked one by one, so the flush decides whether the file
    // counts as written.
    if (out->Flush() != 0) {
        ConsolePrintf(&g_Console, "Could not write the visibility file %ls", path.CStr());
        return false;
    }
    return true;
}

}  // namespace

bool qzRacingScene::SaveVis(const qzSharedString& path) const {
    // Both files are written even when the first fails.
    const bool little = WriteOne(*this, path, false);
    const bool big = WriteOne(*this, FormatString("%lsWii", path.CStr()), true);
    const bool written = little && big;
    g_Engine.RestartFrameTimer();
    return written;
}

// Puts the ids that many nodes see into blocks of three, then describes each node by the blocks it
// sees completely plus the ids left over. Blocks share no id. For example, if ids 1 to 4 are each
// seen by 5 to 9 nodes, the blocks are {1,2,3} and {4}; a node seeing 1, 2 and 4 gets block 1 and
// keeps 1 and 2 as left-over ids.
qzGroupedNodes GroupNodeEntities(const std::vector<std::vector<int32_t>>& seenByNode) {
    std::vector<int32_t> sorted;
    for (const std::vector<int32_t>& ids : seenByNode) {
        sorted.insert(sorted.end(), ids.begin(), ids.end());
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // How many nodes see each sorted id.
    std::vector<int32_t> seers(sorted.size(), 0);
    for (const std::vector<int32_t>& ids : seenByNode) {
        // An id listed twice by one node must count as one seer, hence the distinct copy.
        std::vector<int32_t> distinct = ids;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (int32_t id : distinct) {
            // The search cannot miss, since `sorted` holds every id of every node.
            ++seers[size_t(std::lower_bound(sorted.begin(), sorted.end(), id) - sorted.begin())];
        }
    }
    qzGroupedNodes grouped;
    std::vector<bool> used(sorted.size(), false);
    std::vector<int32_t> current;
    // The threshold falls from 100 to 5 in steps of 5, so widely seen ids are blocked first and
    // share blocks with ids of similar reach. An id seen by 97 nodes is taken at 95; one seen by
    // fewer than 5 is never taken and stays in the nodes' own lists.
    for (int32_t n = 100; n >= 1; n -= 5) {
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (seers[i] >= n && !used[i]) {
                used[i] = true;
                current.push_back(sorted[i]);
                // `current` is carried over from one threshold to the next, so a block may mix ids
                // of two thresholds.
                if (current.size() == 3) {
                    grouped.blocks.push_back(std::move(current));
                    current.clear();
                }
            }
        }
    }
    // The last block may hold one or two ids; an empty one is never stored, as every node would
    // match it.
    if (!current.empty()) {
        grouped.blocks.push_back(std::move(current));
    }
    for (const std::vector<int32_t>& ids : seenByNode) {
        std::vector<int32_t> distinct = ids;
        std::sort(distinct.begin(), distinct.end());
        auto& [left, blockIndices] = grouped.nodes.emplace_back();
        std::vector<int32_t> taken;
        for (size_t b = 0; b < grouped.blocks.size(); ++b) {
            const std::vector<int32_t>& block = grouped.blocks[b];
            // A block counts only when the node sees all of its ids, otherwise the listing would
            // claim entities the node does not see.
            if (std::all_of(block.begin(), block.end(), [&](int32_t id) {
                    return std::binary_search(distinct.begin(), distinct.end(), id);
                })) {
                blockIndices.push_back(static_cast<int32_t>(b));
                taken.insert(taken.end(), block.begin(), block.end());
            }
        }
        std::sort(taken.begin(), taken.end());
        // Walks the node's original list, so the left-over ids keep their order and any repeats.
        for (int32_t id : ids) {
            if (!std::binary_search(taken.begin(), taken.end(), id)) {
                left.push_back(id);
            }
        }
    }
    return grouped;
}

bool qzRacingScene::WriteGroupedNodes(const qzSharedString& path) const {
    const int64_t started = qz::platform::MonotonicCount();
    // Each node's first record; a node never computed has none and sees nothing.
    std::vector<std::vector<int32_t>> seenByNode;
    for (const std::unique_ptr<qzVisNode>& node : visNodes) {
        std::vector<int32_t>& ids = seenByNode.emplace_back();
        for (const qzEntity* entity : node->RecordAt(0).entities) {
            if (entity != nullptr) {
                ids.push_back(entity->GetEntityId());
            }
        }
    }
    const qzGroupedNodes grouped = GroupNodeEntities(seenByNode);
    // Covers collecting the ids and grouping them, but not writing the listing.
    const double seconds =
        double(qz::platform::MonotonicCount() - started) / qz::platform::kMonotonicCountsPerSecond;
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    if (dynamic_cast<qzNullOutputStream*>(out.get()) != nullptr) {
        ConsolePrintf(&g_Console, "Could not write the grouped node listing %ls", path.CStr());
        return false;
    }
    // No counts are written: the strings mark where each list starts, so a list ends at the next
    // string or at the end of the file.
    for (size_t i = 0; i < grouped.nodes.size(); ++i) {
        out->WriteString(u"Node");
        out->WriteU32(static_cast<uint32_t>(i));
        out->WriteString(u"Entities");
        for (int32_t id : grouped.nodes[i].first) {
            out->WriteU32(static_cast<uint32_t>(id));
        }
        out->WriteString(u"BlockLocations");
        for (int32_t block : grouped.nodes[i].second) {
            out->WriteU32(static_cast<uint32_t>(block));
        }
    }
    if (out->Flush() != 0) {
        ConsolePrintf(&g_Console, "Could not write the grouped node listing %ls", path.CStr());
        return false;
    }
    ConsolePrintf(&g_Console, "%ls: %d nodes, %d blocks of entities, grouped in %.3f s",
                  path.CStr(), static_cast<int>(grouped.nodes.size()),
                  static_cast<int>(grouped.blocks.size()), seconds);
    return true;
}

void qzRacingScene::LoadVis(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    ReadVis(*in, path);
}

void qzRacingScene::ReadVis(qzInputStream& stream, const qzSharedString& path) {
    qzInputStream* in = &stream;
    char magic[3] = {};
    if (in->Size() < 10 || in->ReadBytes(magic, 3) != 3 || magic[0] != 'Q' || magic[1] != 'Z' ||
        magic[2] != '2') {
        ConsolePrintf(&g_Console, "%ls is not a visibility file", path.CStr());
        return;
    }
    const uint32_t version = in->ReadU32();
    // The header after the version: vis enabled, split range, (compile position,) base id,
    // node count.
    const int64_t headerLeft = version >= 8 ? 1 + 4 * 5 : 1 + 4 * 4;
    if (BytesLeft(*in) < headerLeft) {
        ConsolePrintf(&g_Console, "%ls is damaged: its header is cut short", path.CStr());
        return;
    }
    visEnabled = in->ReadU8();
    splitRangeStart = static_cast<int32_t>(in->ReadU32());
    splitRangeEnd = static_cast<int32_t>(in->ReadU32());
    if (version >= 8) {
        compilePosition = static_cast<int32_t>(in->ReadU32());
    }
    const int32_t storedBase = static_cast<int32_t>(in->ReadU32());

    qzVisLoad load;
    load.manager = owner_ != nullptr ? owner_->entityManager : qzEntity::GetManager();
    load.traffic = TrafficNetwork();
    // Subtracted as unsigned because signed overflow is undefined. With a base of 5000 now and
    // 2000 in the file the offset is 3000.
    load.idOffset = static_cast<int32_t>(static_cast<uint32_t>(baseEntityId) -
                                         static_cast<uint32_t>(storedBase));
    std::vector<qzVisNode*> nodes;
    load.nodes = &nodes;
    uint32_t count = 0;
    // The smallest node record: a position, then a byte and a count (6 on) or a count.
    if (!ReadVisCount(load, *in, version >= 6 ? 13 + 8 : 16, "visibility nodes", count)) {
        return;
    }
    // Every node exists before any record names one.
    visNodes.clear();
    for (uint32_t i = 0; i < count; ++i) {
        visNodes.push_back(std::make_unique<qzVisNode>());
        visNodes.back()->index = static_cast<int32_t>(i);
        nodes.push_back(visNodes.back().get());
    }
    bool needsRegions = false;
    // A damaged node ends the loop; the nodes after it stay in the list, created but not filled.
    for (uint32_t i = 0; i < count && !load.damaged; ++i) {
        qzVisNode& node = *visNodes[i];
        if (version >= 6) {
            node.Load(load, *in, version);
            if (version < 10 && !load.damaged) {
                needsRegions = true;
            }
            continue;
        }
        node.position.x = in->ReadFloat();
        node.position.y = in->ReadFloat();
        node.position.z = in->ReadFloat();
        uint32_t entities = 0;
        if (!ReadVisCount(load, *in, 4, "entities", entities)) {
            break;
        }
        qzVisRecord& record = node.GetOrAddRecord(0);
        record.entities.resize(entities);
        for (qzEntity*& entity : record.entities) {
            const int32_t id = RebasedId(static_cast<int32_t>(in->ReadU32()), load.idOffset);
            // An id that is not resolved keeps its slot as null, so users of a record must check
            // for null as WriteGroupedNodes does.
            entity = load.manager != nullptr && id != 0 ? load.manager->GetEntity(id) : nullptr;
        }
    }
    // Waits for the loop to end because the nearest node can only be chosen once the positions
    // have been read.
    if (needsRegions) {
        for (const std::unique_ptr<qzVisNode>& node : visNodes) {
            node->FindTrafficRegions(nodes);
        }
    }
}
