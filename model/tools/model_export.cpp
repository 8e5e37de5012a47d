// The big-endian display-list export of an editable model. Every number is big-endian, floats
// byte-swapped like the integers; a text is a u32 character count and the low byte of each
// character.
//
//   header          "QZ2", u32 0, u32 3, u32 4, u32 0, empty text
//   display groups  u32 count (one per part); per group: u32 element count and the elements
//                   (u16 stream, u16 offset, one byte each type, method, usage, usage index),
//                   u32 3, then three arrays, each after one zero byte: u32 12, u32 count and
//                   the positions; u32 12, u32 count and the normals; u32 8, u32 count and the
//                   texture coordinates
//   display batches u32 count (one per batch, part by part); per batch: u32 display group,
//                   u32 list size, the display list
//   materials       as in the model file
//   parts           box (centre, half extents), properties text, u32 batch count; per batch:
//                   u32 display batch, u32 material, vertex start and count, index start and
//                   count (those of the model: they still describe its vertex group)
//   nodes, helpers, helper groups as in the model file
//   trailer         only with lights or markers: u32 0xFFFF, the lights, the markers
//
// A display list is a run of primitives: a byte 0x9B (strip) or 0x93 (list), a u16 corner
// count, and per corner three u16 numbers into the group's positions, normals and texture
// coordinates; zero bytes fill it to a multiple of 32. The strips come from a strip builder
// without cache model and with strips of at least 2 triangles.
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "model/model_file.h"
#include "model/model_writer.h"
#include "model/tools/strip_builder.h"

#include <map>

namespace {

constexpr uint8_t kListPrimitive = 0x90;
constexpr uint8_t kStripPrimitive = 0x98;
// The command byte of a primitive is its kind plus the vertex format number 3.
constexpr uint8_t kVertexFormat = 3;
constexpr size_t kMostEntries = 65536;
constexpr size_t kMostCorners = 65535;

struct Vector3Less {
    bool operator()(const qzVector3& a, const qzVector3& b) const {
        if (ModelFloatLess(a.x, b.x) || ModelFloatLess(b.x, a.x)) {
            return ModelFloatLess(a.x, b.x);
        }
        if (ModelFloatLess(a.y, b.y) || ModelFloatLess(b.y, a.y)) {
            return ModelFloatLess(a.y, b.y);
        }
        return ModelFloatLess(a.z, b.z);
    }
};

struct TexCoordLess {
    bool operator()(const qzModelTexCoord& a, const qzModelTexCoord& b) const {
        return ModelTexCoordLess(a, b);
    }
};

// Distinct values in order of first use, numbered from 0.
template <typename Value, typename Less>
class Entries {
public:
    uint32_t Number(const Value& value) {
        auto [at, added] = numbers_.try_emplace(value, static_cast<uint32_t>(values_.size()));
        if (added) {
            values_.push_back(value);
        }
        return at->second;
    }
    const std::vector<Value>& Values() const { return values_; }

private:
    std::map<Value, uint32_t, Less> numbers_;
    std::vector<Value> values_;
};

struct DisplayGroup {
    Entries<qzVector3, Vector3Less> positions;
    Entries<qzVector3, Vector3Less> normals;
    Entries<qzModelTexCoord, TexCoordLess> texCoords;
};

struct DisplayBatch {
    uint32_t group = 0;
    std::vector<uint8_t> list;
};

void AppendU16BE(std::vector<uint8_t>& list, uint32_t value) {
    list.push_back(static_cast<uint8_t>(value >> 8));
    list.push_back(static_cast<uint8_t>(value));
}

}  // namespace

std::vector<uint8_t> qzModelFile::ExportWiiBytes(qzSharedString& problem) const {
    problem = Problem();
    if (!problem.IsEmpty()) {
        return {};
    }
    std::vector<DisplayGroup> groups(parts.size());
    std::vector<DisplayBatch> batches;
    for (size_t p = 0; p < parts.size(); ++p) {
        DisplayGroup& group = groups[p];
        for (const qzModelBatch& batch : parts[p].batches) {
            const qzModelVertexGroup& source = vertexGroups[batch.vertexGroup];
            const std::vector<qzModelVertex>& records = source.streams[0].vertices;
            StripBuilder builder(std::span<const uint32_t>(source.indices.data() + batch.indexStart,
                                                           batch.indexCount));
            builder.SetCacheSize(0);
            builder.SetMinStripSize(2);
            std::vector<StripPrimitive> primitives;
            builder.Strip(primitives);

            DisplayBatch display;
            display.group = static_cast<uint32_t>(p);
            for (const StripPrimitive& primitive : primitives) {
                if (primitive.indices.size() > kMostCorners) {
                    problem = FormatString(
                        "part %d has a primitive of %u corners, more than 16 bits count",
                        static_cast<int>(p), static_cast<unsigned>(primitive.indices.size()));
                    return {};
                }
                const uint8_t kind = primitive.type == StripPrimitive::kTriangleStrip
                                         ? kStripPrimitive
                                         : kListPrimitive;
                display.list.push_back(kind + kVertexFormat);
                AppendU16BE(display.list, static_cast<uint32_t>(primitive.indices.size()));
                for (uint32_t index : primitive.indices) {
                    const float* v = records[index].values;
                    AppendU16BE(display.list, group.positions.Number({v[0], v[1], v[2]}));
                    AppendU16BE(display.list, group.normals.Number({v[3], v[4], v[5]}));
                    AppendU16BE(display.list, group.texCoords.Number({v[6], v[7]}));
                }
            }
            display.list.resize((display.list.size() + 31) / 32 * 32, 0);
            batches.push_back(std::move(display));
        }
        // Numbers are written as 16 bits: the part's arrays may hold 65,536 entries each.
        const size_t most =
            std::max({group.positions.Values().size(), group.normals.Values().size(),
                      group.texCoords.Values().size()});
        if (most > kMostEntries) {
            problem = FormatString(
                "part %d needs %u distinct positions, normals or texture coordinates, more "
                "than 16-bit numbers reach",
                static_cast<int>(p), static_cast<unsigned>(most));
            return {};
        }
    }

    qzMemoryOutputStream out;
    qzModelWriter writer(out, qzModelWriter::kBigEndian);
    writer.Header();

    writer.U32(static_cast<uint32_t>(groups.size()));
    for (const DisplayGroup& group : groups) {
        static const qzVertexElement kElements[3] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                                     {1, 0, kDeclFloat3, 0, kDeclUsageNormal, 0},
                                                     {2, 0, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
        writer.Elements(kElements);
        writer.U32(3);
        writer.U8(0);
        writer.U32(12);
        writer.U32(static_cast<uint32_t>(group.positions.Values().size()));
        for (const qzVector3& position : group.positions.Values()) {
            writer.Vector(position);
        }
        writer.U8(0);
        writer.U32(12);
        writer.U32(static_cast<uint32_t>(group.normals.Values().size()));
        for (const qzVector3& normal : group.normals.Values()) {
            writer.Vector(normal);
        }
        writer.U8(0);
        writer.U32(8);
        writer.U32(static_cast<uint32_t>(group.texCoords.Values().size()));
        for (const qzModelTexCoord& coord : group.texCoords.Values()) {
            writer.Float(coord[0]);
            writer.Float(coord[1]);
        }
    }

    writer.U32(static_cast<uint32_t>(batches.size()));
    for (const DisplayBatch& batch : batches) {
        writer.U32(batch.group);
        writer.U32(static_cast<uint32_t>(batch.list.size()));
        writer.Bytes(batch.list.data(), batch.list.size());
    }

    writer.Materials(materials);

    writer.U32(static_cast<uint32_t>(parts.size()));
    uint32_t displayBatch = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        qzVector3 minimum(1e8f, 1e8f, 1e8f);
        qzVector3 maximum(-1e8f, -1e8f, -1e8f);
        for (const qzVector3& v : groups[p].positions.Values()) {
            minimum = qzVector3(std::min(minimum.x, v.x), std::min(minimum.y, v.y),
                                std::min(minimum.z, v.z));
            maximum = qzVector3(std::max(maximum.x, v.x), std::max(maximum.y, v.y),
                                std::max(maximum.z, v.z));
        }
        writer.PartHead(minimum, maximum, parts[p]);
        for (const qzModelBatch& batch : parts[p].batches) {
            writer.Batch(displayBatch++, batch);
        }
    }

    writer.NodesAndHelpers(*this);

    if (!lights.empty() || !markers.empty()) {
        writer.U32(0xFFFF);
        writer.U32(static_cast<uint32_t>(lights.size()));
        for (const qzModelLight& light : lights) {
            writer.Text(light.name);
            writer.U32(static_cast<uint32_t>(light.kind));
            writer.Vector(light.position);
            writer.Rotation(light.rotation);
            writer.Vector(light.vector);
            for (float value : light.colourA) {
                writer.Float(value);
            }
            for (float value : light.colourB) {
                writer.Float(value);
            }
            for (float value : light.values) {
                writer.Float(value);
            }
            writer.U8(light.flag ? 1 : 0);
            writer.U32(light.words[0]);
            writer.U32(light.words[1]);
        }
        writer.U32(static_cast<uint32_t>(markers.size()));
        for (const qzModelMarker& marker : markers) {
            writer.Text(marker.name);
            writer.U8(marker.flag ? 1 : 0);
            writer.Vector(marker.position);
            writer.Rotation(marker.rotation);
            writer.Vector(marker.vector);
            for (int i : {2, 3, 0, 1}) {
                writer.Float(marker.values[i]);
            }
        }
    }
    return out.TakeBytes();
}

bool qzModelFile::ExportWii(const qzSharedString& target) const {
    qzSharedString problem;
    const std::vector<uint8_t> bytes = ExportWiiBytes(problem);
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls not exported: %ls", target.CStr(), problem.CStr());
        return false;
    }
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(target, -1);
    const int32_t size = static_cast<int32_t>(bytes.size());
    if (out->Write(bytes.data(), size) != size || out->Flush() != 0) {
        ConsolePrintf(&g_Console, "%ls was not written", target.CStr());
        return false;
    }
    return true;
}
