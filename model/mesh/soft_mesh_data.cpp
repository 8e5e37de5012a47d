#include "model/mesh/soft_mesh_data.h"

#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/math/matrix.h"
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
constexpr uint32_t kStreamBytes = 5;
constexpr uint32_t kMaterialBytes = 8;
constexpr uint32_t kVariableBytes = 12;
constexpr uint32_t kPartBytes = 4;
constexpr uint32_t kBatchBytes = 24;
constexpr uint32_t kNodeBytes = 56;
constexpr uint32_t kHelperBytes = 28;

// The fixed layout every skinned group is drawn with; the bone index rides in a stream of its
// own so that stream 0 keeps the plain 32-byte vertex.
constexpr qzVertexElement kSkinnedElements[] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
    {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
    {0, 24, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    {1, 0, kDeclFloat1, 0, kDeclUsageBlendIndices, 0},
};

class SoftMeshReader {
public:
    SoftMeshReader(qzInputStream& in, qzSoftMeshData& data, const qzSharedString& path)
        : in_(in), data_(data), path_(path) {}

    // False once the file broke a rule: the message is logged and reading stops.
    bool ReadBody(uint32_t subversion);

private:
    int64_t Left() { return static_cast<int64_t>(in_.Size()) - in_.Tell(); }
    bool Holds(uint64_t count, uint64_t unitBytes) {
        return !in_.Failed() &&
               count * unitBytes <= static_cast<uint64_t>(std::max<int64_t>(Left(), 0));
    }
    bool Invalid() {
        ConsolePrintfLevel1(&g_Console, "%ls is not a valid mesh", path_.CStr());
        return false;
    }
    void Reexport() { ConsolePrintf(&g_Console, "Please re-export %ls", path_.CStr()); }
    qzVector3 ReadVector() {
        qzVector3 v;
        v.x = in_.ReadFloat();
        v.y = in_.ReadFloat();
        v.z = in_.ReadFloat();
        return v;
    }

    bool ReadVertexGroup(qzSkinnedVertexGroup& group);
    bool ReadStream(qzSkinnedVertexGroup& group, qzSkinnedStream& stream);
    bool ReadIndices(qzSkinnedVertexGroup& group);
    bool ReadMaterial(qzMeshMaterial& material);
    bool ReadBatches(qzMeshPart& part);
    bool ReadNode(qzMeshNode& node, uint32_t subversion);

    qzInputStream& in_;
    qzSoftMeshData& data_;
    const qzSharedString& path_;
};

bool SoftMeshReader::ReadVertexGroup(qzSkinnedVertexGroup& group) {
    const uint32_t elementCount = in_.ReadU32();
    if (!Holds(elementCount, kElementBytes)) {
        return Invalid();
    }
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
    stream.output.reset(
        video->CreateVertexBuffer(static_cast<int32_t>(qzSoftMeshData::kOutputStride),
                                  qzSoftMeshData::kOutputVertices, true, true));
    stream.bones.reset(video->CreateVertexBuffer(4, qzSoftMeshData::kOutputVertices, false, true));
    const int32_t count = stream.vertexCount;
    if (count == 0) {
        return true;
    }
    if (stream.output) {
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

bool SoftMeshReader::ReadMaterial(qzMeshMaterial& material) {
    material.effectName = in_.ReadString();
    const uint32_t count = in_.ReadU32();
    if (!Holds(count, kVariableBytes)) {
        return Invalid();
    }
    material.parameters.resize(count);
    for (qzNamedEntry& variable : material.parameters) {
        variable.name = in_.ReadString();
        variable.kind = static_cast<int32_t>(in_.ReadU32());
        const uint32_t bytes = in_.ReadU32();
        if (!Holds(bytes, 1)) {
            return Invalid();
        }
        variable.data.ResizeFill(bytes, 0);
        in_.ReadBytes(variable.data.data, static_cast<int32_t>(bytes));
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
        const qzSharedString converted =
            FormatString(u"%ls%ls.QZT", file.Mid(0, length - 4).CStr(), u"");
        qzSharedString found;
        if (g_TextureFactory.FindFile(found, converted, false)) {
            const std::unique_ptr<char[]> narrow = converted.NewNarrow();
            variable.data.ResizeFill(static_cast<uint32_t>(converted.Length()), 0);
            std::memcpy(variable.data.data, narrow.get(), variable.data.count);
        }
    }
    if (in_.Failed()) {
        return Invalid();
    }
    material.effect.reset(LoadMeshEffect(data_.video, material.effectName));
    LoadMaterialTextures(material.effect.get(), data_.video, material.parameters, u"");
    return true;
}

bool SoftMeshReader::ReadBatches(qzMeshPart& part) {
    const uint32_t count = in_.ReadU32();
    if (!Holds(count, kBatchBytes)) {
        return Invalid();
    }
    part.batches.resize(count);
    for (qzMeshBatch& batch : part.batches) {
        batch.vertexGroup = in_.ReadU32();
        in_.ReadU32();
        batch.material = 0;
        batch.firstVertex = in_.ReadU32();
        batch.vertexCount = in_.ReadU32();
        batch.firstIndex = in_.ReadU32();
        batch.indexCount = in_.ReadU32();
        if (in_.Failed() || batch.vertexGroup >= data_.vertexGroups.size()) {
            return Invalid();
        }
        const qzSkinnedVertexGroup& group = data_.vertexGroups[batch.vertexGroup];
        if (uint64_t{batch.firstVertex} + batch.vertexCount > group.vertexCount ||
            uint64_t{batch.firstIndex} + batch.indexCount > group.indexCount) {
            return Invalid();
        }
    }
    return true;
}

bool SoftMeshReader::ReadNode(qzMeshNode& node, uint32_t subversion) {
    node.name = in_.ReadString();
    node.position = ReadVector();
    node.rotation.x = in_.ReadFloat();
    node.rotation.y = in_.ReadFloat();
    node.rotation.z = in_.ReadFloat();
    node.rotation.w = in_.ReadFloat();
    node.third = ReadVector();
    in_.ReadU32();
    node.properties = in_.ReadString();
    if (subversion == 0) {
        // Nodes of the oldest files carry their batches: each gets a part of its own.
        data_.parts.emplace_back();
        if (!ReadBatches(data_.parts.back())) {
            data_.parts.pop_back();
            return false;
        }
        node.part = static_cast<int32_t>(data_.parts.size() - 1);
    } else {
        const uint32_t part = in_.ReadU32();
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
    node.box = TransformBox(data_.parts[static_cast<size_t>(node.part)].box,
                            MatrixFromQuaternionPosition(node.rotation, node.position));
    return true;
}

bool SoftMeshReader::ReadBody(uint32_t subversion) {
    const uint32_t groupCount = in_.ReadU32();
    if (!Holds(groupCount, kGroupBytes)) {
        return Invalid();
    }
    data_.vertexGroups.reserve(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        data_.vertexGroups.emplace_back();
        if (!ReadVertexGroup(data_.vertexGroups.back())) {
            data_.vertexGroups.pop_back();
            return false;
        }
    }

    const uint32_t materialCount = in_.ReadU32();
    if (!Holds(materialCount, kMaterialBytes)) {
        return Invalid();
    }
    data_.materials.reserve(materialCount);
    for (uint32_t m = 0; m < materialCount; ++m) {
        data_.materials.emplace_back();
        if (!ReadMaterial(data_.materials.back())) {
            data_.materials.pop_back();
            return false;
        }
    }

    if (subversion == 0) {
        Reexport();
    } else {
        const uint32_t partCount = in_.ReadU32();
        if (!Holds(partCount, kPartBytes)) {
            return Invalid();
        }
        data_.parts.reserve(partCount);
        for (uint32_t p = 0; p < partCount; ++p) {
            qzMeshPart part;
            if (subversion >= 4) {
                part.box.centre = ReadVector();
                part.box.halfExtents = ReadVector();
            }
            if (subversion >= 3) {
                in_.ReadString();
            } else {
                Reexport();
            }
            if (!ReadBatches(part)) {
                return false;
            }
            data_.parts.push_back(std::move(part));
        }
    }

    const uint32_t nodeCount = in_.ReadU32();
    if (!Holds(nodeCount, kNodeBytes)) {
        return Invalid();
    }
    data_.nodes.reserve(nodeCount);
    for (uint32_t n = 0; n < nodeCount; ++n) {
        qzMeshNode node;
        if (!ReadNode(node, subversion)) {
            return false;
        }
        data_.nodes.push_back(std::move(node));
    }

    const uint32_t helperCount = in_.ReadU32();
    if (!Holds(helperCount, kHelperBytes)) {
        return Invalid();
    }
    data_.helpers.resize(helperCount);
    for (qzMeshHelper& helper : data_.helpers) {
        helper.name = in_.ReadString();
        helper.first = ReadVector();
        helper.second = ReadVector();
    }
    if (in_.Failed()) {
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

std::unique_ptr<qzSoftMeshData> qzSoftMeshData::LoadFromStream(qzInputStream& in,
                                                               const qzSharedString& path) {
    auto data = std::make_unique<qzSoftMeshData>();
    data->name = path;
    uint8_t magic[3] = {};
    if (in.Size() < 10 || in.ReadBytes(magic, 3) != 3 || magic[0] != 'Q' || magic[1] != 'Z' ||
        magic[2] != '2') {
        ConsolePrintfLevel1(&g_Console, "%ls is not a valid mesh", path.CStr());
        return data;
    }
    in.ReadU32();
    const uint32_t version = in.ReadU32();
    const uint32_t subversion = in.ReadU32();
    if (version != 3) {
        ConsolePrintfLevel1(&g_Console, "%ls is not a mesh", path.CStr());
        return data;
    }
    in.ReadU32();
    in.ReadString();
    SoftMeshReader(in, *data, path).ReadBody(subversion);
    return data;
}
