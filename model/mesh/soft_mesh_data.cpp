/*
 * Reads skinned mesh files into shared data and fills the device buffers they are drawn from.
 * After the header, the reader takes vertex groups, materials, parts, nodes and helpers in file
 * order, since later records refer to earlier ones by index. Counts are tested against the bytes
 * left before memory is sized by them, and the first broken rule ends the reading. Loading still
 * returns the data object then, with whatever was read up to that point. Without a video device
 * the records are kept and no buffers are made.
 */
#include "model/mesh/soft_mesh_data.h"

#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh_file_reader.h"
#include "model/mesh/mesh_services.h"
#include "video/index_buffer.h"
#include "video/vertex_buffer.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Smallest stored sizes of the records, for testing counts against the bytes left.
constexpr uint32_t kGroupBytes = 16;
constexpr uint32_t kElementBytes = 8;
// One byte followed by a 32-bit stride: 1 + 4 = 5, the size of a stream that has no vertices.
constexpr uint32_t kStreamBytes = 5;
constexpr uint32_t kMaterialBytes = 8;
constexpr uint32_t kPartBytes = 4;
constexpr uint32_t kNodeBytes = 56;

// The fixed layout every skinned group is drawn with; the bone index rides in a stream of its
// own so that stream 0 keeps the plain 32-byte vertex.
constexpr qzVertexElement kSkinnedElements[] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
    {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
    {0, 24, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    {1, 0, kDeclFloat1, 0, kDeclUsageBlendIndices, 0},
};

// Writes straight into the data object it is given, which must outlive it. A false result from a
// read method means that the rest of the stream can't be trusted to be in step, so callers pass it
// up at once.
class SoftMeshReader : public qzMeshFileReader {
public:
    SoftMeshReader(qzInputStream& in, qzSoftMeshData& data, const qzSharedString& path)
        : qzMeshFileReader(in, path, true), data_(data) {}

    // False once the file broke a rule: the message is logged and reading stops.
    bool ReadBody(uint32_t subversion);

private:
    bool ReadVertexGroup(qzSkinnedVertexGroup& group);
    bool ReadStream(qzSkinnedVertexGroup& group, qzSkinnedStream& stream);
    bool ReadIndices(qzSkinnedVertexGroup& group);
    bool ReadMaterial(qzMeshMaterial& material);
    bool ReadNode(qzMeshNode& node, uint32_t subversion);

    qzSoftMeshData& data_;
};

// Reads one group: element list, vertex count, streams, then indices. The vertex count has to be
// known before the streams, which do not store one, and before the indices, which are checked
// against it.
bool SoftMeshReader::ReadVertexGroup(qzSkinnedVertexGroup& group) {
    const uint32_t elementCount = in_.ReadU32();
    if (!Holds(elementCount, kElementBytes)) {
        return Invalid();
    }
    // The file's own element list is stepped over, because the group is drawn with the fixed
    // layout above. The count was tested just before, so the product stays within the bytes left.
    in_.Skip(static_cast<int32_t>(elementCount * kElementBytes));
    if (data_.video) {
        group.format.reset(data_.video->CreateVertexFormat(
            kSkinnedElements, static_cast<int32_t>(std::size(kSkinnedElements))));
    }
    group.vertexCount = in_.ReadU32();
    const uint32_t streamCount = in_.ReadU32();
    // Every vertex must fit the output buffer the device draws it from.
    if (group.vertexCount > static_cast<uint32_t>(qzSoftMeshData::kOutputVertices) ||
        !Holds(streamCount, kStreamBytes)) {
        return Invalid();
    }
    group.streams.resize(streamCount);
    for (qzSkinnedStream& stream : group.streams) {
        if (!ReadStream(group, stream)) {
            return false;
        }
    }
    return ReadIndices(group);
}

// Reads the vertices of one stream and splits them over two buffers. A stored vertex is nine
// floats: position, bone, normal, texture coordinate. The bone is taken out, leaving eight floats
// for the output buffer and one for the bone buffer.
bool SoftMeshReader::ReadStream(qzSkinnedVertexGroup& group, qzSkinnedStream& stream) {
    in_.ReadU8();
    const uint32_t stride = in_.ReadU32();
    // The records have one layout: any other stride would read them out of step.
    if (stride != qzSoftMeshData::kStoredStride ||
        !Holds(group.vertexCount, qzSoftMeshData::kStoredStride)) {
        return Invalid();
    }
    stream.vertexCount = static_cast<int32_t>(group.vertexCount);
    stream.vertices.resize(group.vertexCount);
    for (qzSkinnedVertex& v : stream.vertices) {
        for (float& f : v.position) {
            f = in_.ReadFloat();
        }
        const float bone = in_.ReadFloat();
        for (float& f : v.normal) {
            f = in_.ReadFloat();
        }
        for (float& f : v.texCoord) {
            f = in_.ReadFloat();
        }
        // A bone the body has no variable for would read a matrix that is not there.
        const float truncated = std::isfinite(bone) ? std::trunc(bone) : -1.0f;
        // The fraction is cut off before the range test: 3.7 becomes bone 3 and -0.4 becomes bone
        // 0, while -1.0, NaN and infinity are refused. Testing the float first also keeps the cast
        // to int32_t within range.
        if (truncated < 0.0f || truncated >= static_cast<float>(qzSoftMeshData::kMaxBones)) {
            return Invalid();
        }
        v.bone = static_cast<int32_t>(truncated);
    }
    if (in_.Failed()) {
        return Invalid();
    }
    qzVideo* video = data_.video;
    if (!video) {
        return true;
    }
    // Both buffers are made for the largest vertex count allowed, whatever this stream holds; only
    // the first count vertices are filled.
    stream.output.reset(
        video->CreateVertexBuffer(static_cast<int32_t>(qzSoftMeshData::kOutputStride),
                                  qzSoftMeshData::kOutputVertices, true, true));
    stream.bones.reset(video->CreateVertexBuffer(4, qzSoftMeshData::kOutputVertices, false, true));
    const int32_t count = stream.vertexCount;
    // An empty stream keeps its buffers but has no range to lock.
    if (count == 0) {
        return true;
    }
    if (stream.output) {
        // The vertices also stay in memory after the copy, since the mesh instance scans them for
        // the highest bone.
        if (auto* out = static_cast<float*>(stream.output->Lock({0, count}, kLockDiscard))) {
            for (const qzSkinnedVertex& v : stream.vertices) {
                std::memcpy(out, v.position, sizeof v.position);
                std::memcpy(out + 3, v.normal, sizeof v.normal);
                std::memcpy(out + 6, v.texCoord, sizeof v.texCoord);
                out += 8;
            }
            stream.output->Unlock();
        }
    }
    if (stream.bones) {
        if (auto* out = static_cast<float*>(stream.bones->Lock({0, count}, 0))) {
            for (const qzSkinnedVertex& v : stream.vertices) {
                *out++ = static_cast<float>(v.bone);
            }
            stream.bones->Unlock();
        }
    }
    return true;
}

// Reads the whole index list into memory and checks each entry before the device buffer is made,
// so a bad list leaves the group without one. In a group with no vertices even index 0 is refused.
bool SoftMeshReader::ReadIndices(qzSkinnedVertexGroup& group) {
    group.indexCount = in_.ReadU32();
    if (!Holds(group.indexCount, 4)) {
        return Invalid();
    }
    std::vector<uint32_t> indices(group.indexCount);
    in_.ReadBytes(indices.data(), static_cast<int32_t>(group.indexCount * 4));
    if (in_.Failed()) {
        return Invalid();
    }
    // An index past the vertices would make the device read beyond the buffer.
    for (uint32_t index : indices) {
        if (index >= group.vertexCount) {
            return Invalid();
        }
    }
    qzVideo* video = data_.video;
    if (!video) {
        return true;
    }
    group.indexBuffer.reset(video->CreateIndexBuffer(static_cast<int32_t>(group.indexCount),
                                                     static_cast<int32_t>(group.vertexCount), false,
                                                     true));
    qzIndexBuffer* buffer = group.indexBuffer.get();
    void* target = buffer && group.indexCount > 0
                       ? buffer->Lock({0, static_cast<int32_t>(group.indexCount)}, 0)
                       : nullptr;
    if (target) {
        // The buffer decides the width: indices are 32 bits in the file and are narrowed one by
        // one for a 16-bit buffer, or copied whole otherwise.
        if (buffer->Is16Bit()) {
            auto* narrow = static_cast<uint16_t*>(target);
            for (uint32_t i = 0; i < group.indexCount; ++i) {
                narrow[i] = static_cast<uint16_t>(indices[i]);
            }
        } else {
            std::memcpy(target, indices.data(), indices.size() * 4);
        }
        buffer->Unlock();
    }
    return true;
}

// Texture names are rewritten before the effect gets its textures, so that the loading below sees
// the names of the converted files.
bool SoftMeshReader::ReadMaterial(qzMeshMaterial& material) {
    if (!ReadMaterialRecord(material, true)) {
        return false;
    }
    for (qzNamedEntry& variable : material.parameters) {
        if (variable.kind != kNamedEntryTexture || variable.data.count < 4) {
            continue;
        }
        // A texture exported in another format is used as its ".QZT" when there is one.
        const int32_t length = static_cast<int32_t>(
            strnlen(reinterpret_cast<const char*>(variable.data.data), variable.data.count));
        if (length < 4) {
            continue;
        }
        const qzSharedString file = qzSharedString::FromNarrowBytes(
            reinterpret_cast<const char*>(variable.data.data), length);
        // The last four characters are taken as the extension, whatever they are: "Body.TGA" has
        // 8, keeps the first 4 and becomes "Body.QZT". This is why names shorter than 4 were
        // passed over.
        const qzSharedString converted =
            FormatString(u"%ls%ls.QZT", file.Mid(0, length - 4).CStr(), u"");
        qzSharedString found;
        if (g_TextureFactory.FindFile(found, converted, false)) {
            const std::unique_ptr<char[]> narrow = converted.NewNarrow();
            // The parameter is resized to the new name's length without a terminator, so readers
            // must go by the count.
            variable.data.ResizeFill(static_cast<uint32_t>(converted.Length()), 0);
            std::memcpy(variable.data.data, narrow.get(), variable.data.count);
        }
    }
    material.effect.reset(LoadMeshEffect(data_.video, material.effectName));
    LoadMaterialTextures(material.effect.get(), data_.video, material.parameters, u"");
    return true;
}

// Gives the node its part in one of two ways: subversion 0 stores batches inside the node, later
// ones store an index into the parts already read. The part must be settled before the node's box
// is placed from it.
bool SoftMeshReader::ReadNode(qzMeshNode& node, uint32_t subversion) {
    ReadNodeHead(node);
    if (subversion == 0) {
        // Nodes of the oldest files carry their batches: each gets a part of its own.
        data_.parts.emplace_back();
        if (!ReadBatches(data_.parts.back(), data_.vertexGroups, nullptr)) {
            // The half-read part is taken off again, so no part without a node stays behind.
            data_.parts.pop_back();
            return false;
        }
        // The node keeps an index, not a pointer, because the parts list may move as later nodes
        // add to it.
        node.part = static_cast<int32_t>(data_.parts.size() - 1);
    } else {
        const uint32_t part = in_.ReadU32();
        // From subversion 2 on, another 32-bit value follows the part; it is read only to keep the
        // stream in step.
        if (subversion >= 2) {
            in_.ReadU32();
        }
        if (in_.Failed() || part >= data_.parts.size()) {
            return Invalid();
        }
        node.part = static_cast<int32_t>(part);
    }
    if (in_.Failed()) {
        return Invalid();
    }
    if (subversion < 2) {
        Reexport();
    }
    PlaceNodeBox(node, data_.parts);
    return true;
}

// Reads the lists in the order the file stores them. Parts need the vertex groups for their
// batches, and nodes need the parts, except in subversion 0, where the parts list is skipped here
// and grows as the nodes are read.
bool SoftMeshReader::ReadBody(uint32_t subversion) {
    if (!ReadList(data_.vertexGroups, kGroupBytes,
                  [this](qzSkinnedVertexGroup& group) { return ReadVertexGroup(group); }) ||
        !ReadList(data_.materials, kMaterialBytes,
                  [this](qzMeshMaterial& material) { return ReadMaterial(material); })) {
        return false;
    }
    if (subversion == 0) {
        Reexport();
    } else if (!ReadList(data_.parts, kPartBytes, [&](qzMeshPart& part) {
                   ReadPartHead(part, subversion);
                   return ReadBatches(part, data_.vertexGroups, nullptr);
               })) {
        return false;
    }
    if (!ReadList(data_.nodes, kNodeBytes,
                  [&](qzMeshNode& node) { return ReadNode(node, subversion); }) ||
        !ReadHelpers(data_.helpers, false)) {
        return false;
    }
    if (in_.Failed()) {
        // A read that failed this late may have left helpers with made-up values, so they are
        // dropped; the lists before them are kept.
        data_.helpers.clear();
        return Invalid();
    }
    return true;
}

}  // namespace

qzSoftMeshData::~qzSoftMeshData() = default;

std::unique_ptr<qzSoftMeshData> qzSoftMeshData::Load(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    return LoadFromStream(*in, path);
}

// Never returns null. A refused header gives data with only its name set, and a body that breaks a
// rule gives what was read before it.
std::unique_ptr<qzSoftMeshData> qzSoftMeshData::LoadFromStream(qzInputStream& in,
                                                               const qzSharedString& path) {
    auto data = std::make_unique<qzSoftMeshData>();
    data->name = path;
    uint32_t subversion = 0;
    if (!ReadMeshFileHeader(in, path, true, subversion)) {
        return data;
    }
    // The string after the header is not used, but it has to be read for the body to start at the
    // right place.
    in.ReadString();
    // The result is not passed on: the reader has already logged a broken rule, and the data is
    // returned either way.
    SoftMeshReader(in, *data, path).ReadBody(subversion);
    return data;
}
