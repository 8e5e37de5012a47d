// Bounded reading of the ".QZM" family, shared by the rigid mesh reader (mesh_data.cpp) and the
// skinned mesh reader (soft_mesh_data.cpp).
//
// Both file kinds open with the same header and lay out their materials, part batches and
// helpers alike; they differ in their vertex groups and nodes. `qzMeshFileReader` holds what
// they share: the header, the test of a count against the bytes left, the one message of a
// broken file, lists read record by record, material parameters, batches checked against the
// groups they draw from, and helpers. A reader derives from it and reads its own sections.
//
// Every function that refuses the file logs "<path> is not a valid mesh" once (at the level
// the reader was made with) and returns false; reading stops there and the data keeps what was
// read before. A failed stream counts as a broken file. Main thread only.
#pragma once

#include "foundation/console.h"
#include "foundation/input_stream.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/mesh/mesh_data.h"
#include "model/named_entry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Reads the header up to the properties text: the magic "QZ2", an unused uint32, the version
// (3), the subversion and an unused uint32. False (with the message) when the file is too
// short, has another magic or another version; `invalidLevel1` logs a bad magic at level 1.
bool ReadMeshFileHeader(qzInputStream& in, const qzSharedString& path, bool invalidLevel1,
                        uint32_t& subversion);

class qzMeshFileReader {
public:
    qzMeshFileReader(qzInputStream& in, const qzSharedString& path, bool invalidLevel1)
        : in_(in), path_(path), invalidLevel1_(invalidLevel1) {}

protected:
    int64_t Left() { return static_cast<int64_t>(in_.Size()) - in_.Tell(); }
    // True when `count` records of at least `unitBytes` each can still be in the file.
    bool Holds(uint64_t count, uint64_t unitBytes) {
        return !in_.Failed() &&
               count * unitBytes <= static_cast<uint64_t>(std::max<int64_t>(Left(), 0));
    }
    bool Invalid();
    void Reexport() { ConsolePrintf(&g_Console, "Please re-export %ls", path_.CStr()); }
    qzVector3 ReadVector();
    qzQuaternion ReadRotation();

    // A uint32 count, refused when `count * unitBytes` passes the bytes left, then that many
    // records appended to `list` by `readOne(record)`. A record that fails is taken off again.
    template <typename Record, typename ReadOne>
    bool ReadList(std::vector<Record>& list, uint32_t unitBytes, ReadOne readOne) {
        const uint32_t count = in_.ReadU32();
        if (!Holds(count, unitBytes)) {
            return Invalid();
        }
        list.reserve(list.size() + count);
        for (uint32_t i = 0; i < count; ++i) {
            list.emplace_back();
            if (!readOne(list.back())) {
                list.pop_back();
                return false;
            }
        }
        return true;
    }

    // The effect name and the parameters (name, kind, byte count, bytes). Texture parameters
    // keep their bytes; the others keep them only with `keepEveryValue`.
    bool ReadMaterialRecord(qzMeshMaterial& material, bool keepEveryValue);

    // A part's box (subversion 4 and up) and its skipped properties text (subversion 3 and up;
    // older files get the re-export note).
    void ReadPartHead(qzMeshPart& part, uint32_t subversion);

    // A count of 24-byte batches {group, material, first vertex, vertex count, first index,
    // index count}. Each must draw from a group in `groups` and lie inside its vertex and index
    // counts. With `materialCount` the material must be one of them (0xFFFFFFFF reads as 0, and
    // 0 is allowed without materials); without it the material is dropped and reads as 0.
    template <typename Group>
    bool ReadBatches(qzMeshPart& part, const std::vector<Group>& groups,
                     const size_t* materialCount) {
        const uint32_t count = in_.ReadU32();
        if (!Holds(count, kBatchBytes)) {
            return Invalid();
        }
        part.batches.resize(count);
        for (qzMeshBatch& batch : part.batches) {
            batch.vertexGroup = in_.ReadU32();
            batch.material = in_.ReadU32();
            if (!materialCount || batch.material == 0xFFFFFFFFu) {
                batch.material = 0;
            }
            batch.firstVertex = in_.ReadU32();
            batch.vertexCount = in_.ReadU32();
            batch.firstIndex = in_.ReadU32();
            batch.indexCount = in_.ReadU32();
            if (in_.Failed() || batch.vertexGroup >= groups.size() ||
                (materialCount && batch.material >= *materialCount && batch.material != 0)) {
                return Invalid();
            }
            const Group& group = groups[batch.vertexGroup];
            if (uint64_t{batch.firstVertex} + batch.vertexCount > group.vertexCount ||
                uint64_t{batch.firstIndex} + batch.indexCount > group.indexCount) {
                return Invalid();
            }
        }
        return true;
    }

    // A node's name, position, rotation, third vector, unused uint32 and properties text.
    void ReadNodeHead(qzMeshNode& node);
    // The node's part box placed by the node; `node.part` must index `parts`.
    static void PlaceNodeBox(qzMeshNode& node, const std::vector<qzMeshPart>& parts);

    // A count of helpers (name and two vectors). The caller checks the stream afterwards: a
    // file may hold more before that check.
    bool ReadHelpers(std::vector<qzMeshHelper>& helpers, bool stripNames);

    static constexpr uint32_t kBatchBytes = 24;

    qzInputStream& in_;
    const qzSharedString& path_;

private:
    bool invalidLevel1_;
};
