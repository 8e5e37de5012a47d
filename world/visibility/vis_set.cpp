/*
 * Loads, saves and looks up visibility records by reference id. Loading turns stored ids and
 * indices into pointers through the qzVisLoad the caller fills in, and saving turns the pointers
 * back into numbers in either byte order. Array counts pass through ReadVisCount, whose damaged
 * mark stays in that qzVisLoad, so a caller can tell a broken stream from a plain miss, after
 * which reading goes on. Nodes from files before version 10 need FindTrafficRegions as a second
 * step.
 */
#include "world/visibility/vis_set.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/input_stream.h"
#include "foundation/output_stream.h"
#include "world/roads/car_net.h"

#include <algorithm>

namespace {

// Signed values arrive cast to unsigned, so the -1 of a null entry goes out as 0xFFFFFFFF and is
// -1 again once a loader casts it back.
void WriteWord(qzOutputStream& out, uint32_t value, bool bigEndian) {
    bigEndian ? out.WriteU32BE(value) : out.WriteU32(value);
}

void WriteFloatWord(qzOutputStream& out, float value, bool bigEndian) {
    bigEndian ? out.WriteFloatBE(value) : out.WriteFloat(value);
}

int32_t EntityIdOf(const qzEntity* entity) {
    return entity != nullptr ? entity->GetEntityId() : -1;
}

// A miss clears `result` and a hit leaves it alone, so one flag can gather the misses of a whole
// loop. The list must have its full size before loading starts: an index past its present end,
// even that of a node still to be read, counts as a miss.
qzVisNode* NodeAt(qzVisLoad& load, int32_t index, bool& result) {
    if (index >= 0 && static_cast<size_t>(index) < load.nodes->size()) {
        return (*load.nodes)[index];
    }
    result = false;
    return nullptr;
}

}  // namespace

int32_t RebasedId(int32_t stored, int32_t offset) {
    // The sum is unsigned because signed overflow is undefined. A negative offset still works:
    // 5000 with offset -1000 wraps round to 4000.
    return static_cast<int32_t>(static_cast<uint32_t>(stored) + static_cast<uint32_t>(offset));
}

const qzVisRecord& EmptyVisRecord() {
    static const qzVisRecord empty;
    return empty;
}

bool ReadVisCount(qzVisLoad& load, qzInputStream& in, uint32_t itemBytes, const char* what,
                  uint32_t& count) {
    count = 0;
    // A position past the end would make this negative; clamped to 0, it fails the size test
    // below.
    const int64_t left = std::max<int64_t>(int64_t{in.Size()} - in.Tell(), 0);
    if (load.damaged || left < 4) {
        if (!load.damaged) {
            ConsolePrintf(&g_Console, "%ls is damaged: it ends before the %s count",
                          in.Name().CStr(), what);
        }
        // Once set, the mark makes later calls fail without reading and without a second console
        // line.
        load.damaged = true;
        return false;
    }
    const uint32_t stored = in.ReadU32();
    // The product is taken in 64 bits, since 0x40000001 items of 4 bytes would wrap to 4 in 32
    // bits and pass. With 40 bytes left, 36 follow the count, so 3 items of 12 bytes fit and 4 do
    // not.
    if (uint64_t{stored} * itemBytes > static_cast<uint64_t>(left - 4)) {
        ConsolePrintf(&g_Console, "%ls is damaged: %u %s do not fit in the %lld bytes left",
                      in.Name().CStr(), stored, what, static_cast<long long>(left - 4));
        load.damaged = true;
        return false;
    }
    count = stored;
    return true;
}

// A linear search that returns the first match. Loading does not merge records with equal ids, so
// a later duplicate stays hidden from lookups by id.
int32_t qzVisSet::FindRecordIndex(int32_t referenceId) const {
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].referenceId == referenceId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

const qzVisRecord& qzVisSet::FindVisibility(int32_t referenceId) const {
    const int32_t i = FindRecordIndex(referenceId);
    // Both branches are const lvalues, so this returns a reference to the record itself and copies
    // nothing.
    return i >= 0 ? records[i] : EmptyVisRecord();
}

int32_t qzVisSet::FindOrAddRecord(int32_t referenceId) {
    const int32_t i = FindRecordIndex(referenceId);
    if (i >= 0) {
        return i;
    }
    // Appending may move the whole vector, which ends references from GetOrAddRecord or
    // FindVisibility; the returned index stays good.
    records.emplace_back();
    records.back().referenceId = referenceId;
    return static_cast<int32_t>(records.size() - 1);
}

qzVisRecord& qzVisSet::GetOrAddRecord(int32_t referenceId) {
    return records[FindOrAddRecord(referenceId)];
}

const qzVisRecord& qzVisSet::RecordAt(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < records.size() ? records[i] : EmptyVisRecord();
}

namespace {

// A record's reference id and its entities, matched in the loading manager. An entity that is
// not there clears `matched` (and is named on the console when `report` is set); a count past
// the stream's end stops the read.
bool ReadRecordEntities(qzVisLoad& load, qzInputStream& in, qzVisRecord& record, bool report,
                        bool& matched) {
    const int32_t stored = static_cast<int32_t>(in.ReadU32());
    // 0 must survive the offset, or a lookup of the normal view would not find its record.
    record.referenceId = stored == 0 ? 0 : RebasedId(stored, load.idOffset);
    uint32_t entities = 0;
    if (!ReadVisCount(load, in, 4, "entities", entities)) {
        return false;
    }
    record.entities.resize(entities);
    for (qzEntity*& entity : record.entities) {
        const int32_t id = RebasedId(static_cast<int32_t>(in.ReadU32()), load.idOffset);
        // The test for 0 comes after the offset is added, as it is the re-based id that gets
        // looked up.
        entity = load.manager != nullptr && id != 0 ? load.manager->GetEntity(id) : nullptr;
        if (entity == nullptr) {
            if (report) {
                ConsolePrintf(&g_Console, "Node %d can not be matched", id);
            }
            // The null entry keeps its place, and the loop goes on so that the stream stays in
            // step.
            matched = false;
        }
    }
    return true;
}

}  // namespace

bool qzVisSet::LoadRecordsOld(qzVisLoad& load, qzInputStream& in) {
    bool result = true;
    uint32_t count = 0;
    // 8 bytes is the smallest old record: a reference id and an entity count of 0. It is just a
    // lower bound, so each entity count is checked again.
    if (!ReadVisCount(load, in, 8, "records", count)) {
        return false;
    }
    records.assign(count, qzVisRecord{});
    for (qzVisRecord& record : records) {
        if (!ReadRecordEntities(load, in, record, false, result)) {
            return false;
        }
    }
    return result;
}

bool qzVisSet::LoadRecords(qzVisLoad& load, qzInputStream& in) {
    bool result = true;
    uint32_t count = 0;
    // Here the smallest record has a node count too, making 12 bytes: with 100 bytes after the
    // count, at most 8 records pass.
    if (!ReadVisCount(load, in, 12, "records", count)) {
        return false;
    }
    records.assign(count, qzVisRecord{});
    for (qzVisRecord& record : records) {
        if (!ReadRecordEntities(load, in, record, true, result)) {
            return false;
        }
        uint32_t nodes = 0;
        if (!ReadVisCount(load, in, 4, "visibility nodes", nodes)) {
            return false;
        }
        if (load.nodes != nullptr) {
            record.nodes.resize(nodes);
            for (qzVisNode*& node : record.nodes) {
                node = NodeAt(load, static_cast<int32_t>(in.ReadU32()), result);
            }
        } else {
            // The indices are stepped over so that the next record starts at the right byte;
            // `result` is not cleared for them.
            in.Skip(static_cast<int32_t>(4 * nodes));
        }
    }
    uint32_t traffic = 0;
    if (!ReadVisCount(load, in, 4, "traffic nodes", traffic)) {
        return false;
    }
    if (load.traffic == nullptr) {
        in.Skip(static_cast<int32_t>(4 * traffic));
        // False without the damaged mark: the block has been consumed to its end, so the caller
        // can read on.
        return false;
    }
    trafficNodes.assign(traffic, nullptr);
    const uint32_t nodeCount = load.traffic->nodes.count;
    for (qzRoadNode*& node : trafficNodes) {
        const int32_t i = static_cast<int32_t>(in.ReadU32());
        if (i >= 0 && static_cast<uint32_t>(i) < nodeCount) {
            // This points into the network's own node array, so it holds only while that array
            // stays in place.
            node = &load.traffic->nodes[static_cast<uint32_t>(i)];
        } else {
            ConsolePrintf(&g_Console, "Node %d can not be matched -> max = %d", i,
                          static_cast<int32_t>(nodeCount));
            result = false;
        }
    }
    return result;
}

// The field order must match LoadRecords. Nodes are stored by their `index`, which must equal
// their place in the list used at load time, or the links lead to other nodes.
void qzVisSet::SaveRecords(qzOutputStream& out, const qzCarNet* traffic, bool bigEndian) const {
    WriteWord(out, static_cast<uint32_t>(records.size()), bigEndian);
    for (const qzVisRecord& record : records) {
        WriteWord(out, static_cast<uint32_t>(record.referenceId), bigEndian);
        WriteWord(out, static_cast<uint32_t>(record.entities.size()), bigEndian);
        for (const qzEntity* entity : record.entities) {
            WriteWord(out, static_cast<uint32_t>(EntityIdOf(entity)), bigEndian);
        }
        WriteWord(out, static_cast<uint32_t>(record.nodes.size()), bigEndian);
        for (const qzVisNode* node : record.nodes) {
            WriteWord(out, static_cast<uint32_t>(node != nullptr ? node->index : -1), bigEndian);
        }
    }
    WriteWord(out, static_cast<uint32_t>(trafficNodes.size()), bigEndian);
    for (const qzRoadNode* node : trafficNodes) {
        // A -1 written here loads as null again, but also makes that load return false.
        const int32_t i = traffic != nullptr && node != nullptr ? traffic->NodeIndex(node) : -1;
        WriteWord(out, static_cast<uint32_t>(i), bigEndian);
    }
}

void qzVisSet::Save(qzOutputStream& out, const qzCarNet* traffic) const {
    SaveRecords(out, traffic, false);
}

void qzVisSet::SaveBigEndian(qzOutputStream& out, const qzCarNet* traffic) const {
    SaveRecords(out, traffic, true);
}

bool qzVisNode::Load(qzVisLoad& load, qzInputStream& in, uint32_t version) {
    position.x = in.ReadFloat();
    position.y = in.ReadFloat();
    position.z = in.ReadFloat();
    flag = in.ReadU8();
    // Older files have no radius here; reading one would shift every field after it.
    radius = version >= 9 ? in.ReadFloat() : -1.0f;
    bool result = LoadRecords(load, in);
    // A false `result` alone may mean just a missing match, and the regions must still be read
    // then. Only damage ends the node early.
    if (load.damaged) {
        return false;
    }
    if (version >= 10) {
        uint32_t count = 0;
        if (!ReadVisCount(load, in, 4, "traffic regions", count)) {
            return false;
        }
        if (load.nodes == nullptr) {
            in.Skip(static_cast<int32_t>(4 * count));
            return result;
        }
        trafficRegions.assign(count, nullptr);
        for (qzVisNode*& region : trafficRegions) {
            region = NodeAt(load, static_cast<int32_t>(in.ReadU32()), result);
        }
        return result;
    }
    return result;  // the regions follow once every node is read (FindTrafficRegions)
}

// The list must hold no null pointers, as each candidate is dereferenced.
void qzVisNode::FindTrafficRegions(const std::vector<qzVisNode*>& nodes) {
    trafficRegions.clear();
    for (const qzRoadNode* node : trafficNodes) {
        qzVisNode* nearest = nullptr;
        // Distances are compared squared, so this limit is about 316,000 units; a traffic node
        // with nothing nearer gets a null region.
        float best = 1e11f;
        if (node != nullptr) {
            for (qzVisNode* candidate : nodes) {
                const float distance = Vector3LengthSquared(candidate->position - node->position);
                if (distance < best) {
                    best = distance;
                    nearest = candidate;
                }
            }
        }
        // Pushed even when null, which keeps the regions parallel to `trafficNodes`.
        trafficRegions.push_back(nearest);
    }
}

// Writes radius and regions unconditionally, the layout Load expects from version 10 on.
void qzVisNode::Save(qzOutputStream& out, const qzCarNet* traffic) const {
    out.WriteFloat(position.x);
    out.WriteFloat(position.y);
    out.WriteFloat(position.z);
    out.WriteU8(flag);
    out.WriteFloat(radius);
    SaveRecords(out, traffic, false);
    out.WriteU32(static_cast<uint32_t>(trafficRegions.size()));
    for (const qzVisNode* region : trafficRegions) {
        out.WriteU32(static_cast<uint32_t>(region != nullptr ? region->index : -1));
    }
}

void qzVisNode::SaveBigEndian(qzOutputStream& out, const qzCarNet* traffic) const {
    WriteFloatWord(out, position.x, true);
    WriteFloatWord(out, position.y, true);
    WriteFloatWord(out, position.z, true);
    // The flag takes four bytes here but one in Save, so the two forms differ in size as well as
    // byte order.
    WriteWord(out, flag, true);
    WriteFloatWord(out, radius, true);
    SaveRecords(out, traffic, true);
    WriteWord(out, static_cast<uint32_t>(trafficRegions.size()), true);
    for (const qzVisNode* region : trafficRegions) {
        WriteWord(out, static_cast<uint32_t>(region != nullptr ? region->index : -1), true);
    }
}
