#include "model/mesh/mesh_data.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh_file_reader.h"
#include "model/mesh/mesh_services.h"
#include "video/video.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "index blocks are read as they lie");

namespace {

// Smallest stored sizes of the records, for testing counts against the bytes left.
constexpr uint32_t kGroupBytes = 16;
constexpr uint32_t kElementBytes = 8;
constexpr uint32_t kStreamBytes = 5;
constexpr uint32_t kMaterialBytes = 8;
constexpr uint32_t kPartBytes = 4;
constexpr uint32_t kNodeBytes = 60;
constexpr uint32_t kLightBytes = 105;
constexpr uint32_t kMarkerBytes = 61;

// Sixteen running maxima instead of one: a single one makes every step wait for the last,
// which costs more than reading the indices from the file.
uint32_t HighestIndex(const uint32_t* indices, uint32_t count) {
    constexpr uint32_t kLanes = 16;
    uint32_t lanes[kLanes] = {};
    uint32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (uint32_t k = 0; k < kLanes; ++k) {
            lanes[k] = std::max(lanes[k], indices[i + k]);
        }
    }
    uint32_t highest = 0;
    for (; i < count; ++i) {
        highest = std::max(highest, indices[i]);
    }
    for (uint32_t lane : lanes) {
        highest = std::max(highest, lane);
    }
    return highest;
}

// Narrows the indices to their low halves and answers the highest one, in one pass over bytes
// still in the cache. An index of 65,536 or more answers at least 65,536, which no group with
// 16-bit indices reaches (such a group is refused, so what it narrows to does not matter). The
// two arrays never overlap.
uint32_t NarrowIndicesPortable(const uint32_t* __restrict wide, uint16_t* __restrict narrow,
                               uint32_t count) {
    uint32_t highBits = 0;
    uint16_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = wide[i];
        highBits |= index;
        narrow[i] = static_cast<uint16_t>(index);
        highest = std::max(highest, static_cast<uint16_t>(index));
    }
    return (highBits >> 16) != 0 ? std::max<uint32_t>(highBits, 0x10000u) : highest;
}

#if defined(__x86_64__)
// Sixteen indices a step in the wide registers most hosts have: the narrowing was a sixth of a
// large mesh's load with the baseline instruction set. Indices of 65,536 or more are stored
// saturated rather than cut; the highest index is the true one.
__attribute__((target("avx2"))) uint32_t NarrowIndicesWide(const uint32_t* __restrict wide,
                                                           uint16_t* __restrict narrow,
                                                           uint32_t count) {
    __m256i highest = _mm256_setzero_si256();
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + i + 8));
        highest = _mm256_max_epu32(highest, _mm256_max_epu32(a, b));
        // The pack works within each half of the register: put the four quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(narrow + i), packed);
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), highest);
    uint32_t result = 0;
    for (uint32_t lane : lanes) {
        result = std::max(result, lane);
    }
    for (; i < count; ++i) {
        result = std::max(result, wide[i]);
        narrow[i] = static_cast<uint16_t>(std::min<uint32_t>(wide[i], 0xFFFF));
    }
    return result;
}
#endif

uint32_t NarrowIndices(const uint32_t* __restrict wide, uint16_t* __restrict narrow,
                       uint32_t count) {
#if defined(__x86_64__)
    static const bool hasWideRegisters = __builtin_cpu_supports("avx2");
    if (hasWideRegisters) {
        return NarrowIndicesWide(wide, narrow, count);
    }
#endif
    return NarrowIndicesPortable(wide, narrow, count);
}

class MeshReader : public qzMeshFileReader {
public:
    MeshReader(qzInputStream& in, qzStaticMeshData& data, const qzSharedString& path)
        : qzMeshFileReader(in, path, false), data_(data) {}

    // False once the file broke a rule: the message is logged and reading stops.
    bool ReadBody(uint32_t subversion, const qzSharedString& suffix);

private:
    bool ReadVertexGroup(qzVertexGroup& group);
    bool ReadNode(qzMeshNode& node);
    bool ReadLights();
    bool ReadMarkers();

    qzStaticMeshData& data_;
};

bool MeshReader::ReadVertexGroup(qzVertexGroup& group) {
    qzVideo* video = data_.video;
    const uint32_t elementCount = in_.ReadU32();
    if (!Holds(elementCount, kElementBytes)) {
        return Invalid();
    }
    group.elements.resize(elementCount);
    for (qzVertexElement& e : group.elements) {
        e.stream = in_.ReadU16();
        e.offset = in_.ReadU16();
        e.type = in_.ReadU8();
        e.method = in_.ReadU8();
        e.usage = in_.ReadU8();
        e.usageIndex = in_.ReadU8();
    }
    if (video) {
        group.format.reset(
            video->CreateVertexFormat(group.elements.data(), static_cast<int32_t>(elementCount)));
    }
    group.vertexCount = in_.ReadU32();
    const uint32_t streamCount = in_.ReadU32();
    if (!Holds(streamCount, kStreamBytes)) {
        return Invalid();
    }
    group.vertexBuffers.resize(streamCount);
    group.strides.resize(streamCount);
    for (uint32_t s = 0; s < streamCount; ++s) {
        const bool dynamic = in_.ReadU8() != 0;
        const uint32_t stride = in_.ReadU32();
        // Elements reaching past the stride would read beyond the last vertex.
        for (const qzVertexElement& e : group.elements) {
            if (e.stream == s && e.offset + GetDeclTypeSize(e.type) > stride) {
                return Invalid();
            }
        }
        if (!Holds(group.vertexCount, stride) ||
            static_cast<uint64_t>(stride) * group.vertexCount > INT32_MAX) {
            return Invalid();
        }
        const int32_t bytes = static_cast<int32_t>(stride * group.vertexCount);
        group.strides[s] = stride;
        qzVertexBuffer* buffer = video ? video->CreateVertexBuffer(
                                             static_cast<int32_t>(stride),
                                             static_cast<int32_t>(group.vertexCount), dynamic, true)
                                       : nullptr;
        group.vertexBuffers[s].reset(buffer);
        void* target = buffer && bytes > 0
                           ? buffer->Lock({0, static_cast<int32_t>(group.vertexCount)}, 0)
                           : nullptr;
        if (target) {
            in_.ReadBytes(target, bytes);
            buffer->Unlock();
        } else {
            in_.Skip(bytes);
        }
    }
    group.indexCount = in_.ReadU32();
    if (!Holds(group.indexCount, 4)) {
        return Invalid();
    }
    qzIndexBuffer* buffer =
        video ? video->CreateIndexBuffer(static_cast<int32_t>(group.indexCount),
                                         static_cast<int32_t>(group.vertexCount), false, true)
              : nullptr;
    group.indexBuffer.reset(buffer);
    // The lock hands out the stored indices themselves, 16 or 32 bits wide.
    void* target = buffer && group.indexCount > 0
                       ? buffer->Lock({0, static_cast<int32_t>(group.indexCount)}, 0)
                       : nullptr;
    const bool wide = target && !buffer->Is16Bit();
    // The indices come in blocks small enough to stay in the cache between the read and the
    // two passes over them (the highest index, and narrowing to 16 bits): a pass over the whole
    // array after reading it would fetch it from memory again. 32-bit indices are read straight
    // into the buffer; the others pass through a scratch block kept between loads.
    constexpr uint32_t kBlock = 65536;
    static thread_local std::vector<uint32_t> scratch;
    if (!wide && scratch.size() < kBlock) {
        scratch.resize(kBlock);
    }
    uint32_t highest = 0;
    for (uint32_t done = 0; done < group.indexCount && !in_.Failed();) {
        const uint32_t count = std::min(kBlock, group.indexCount - done);
        uint32_t* block = wide ? static_cast<uint32_t*>(target) + done : scratch.data();
        in_.ReadBytes(block, static_cast<int32_t>(count * 4));
        const uint32_t blockHighest =
            target && !wide ? NarrowIndices(block, static_cast<uint16_t*>(target) + done, count)
                            : HighestIndex(block, count);
        highest = std::max(highest, blockHighest);
        done += count;
    }
    if (target) {
        buffer->Unlock();
    }
    // An index past the vertices would make the device read beyond the buffer.
    if (group.indexCount > 0 && highest >= group.vertexCount) {
        group.indexBuffer.reset();
        return Invalid();
    }
    return !in_.Failed() || Invalid();
}

bool MeshReader::ReadNode(qzMeshNode& node) {
    ReadNodeHead(node);
    const uint32_t part = in_.ReadU32();
    in_.ReadU32();
    if (in_.Failed() || part >= data_.parts.size()) {
        return Invalid();
    }
    node.part = static_cast<int32_t>(part);
    PlaceNodeBox(node, data_.parts);
    return true;
}

bool MeshReader::ReadLights() {
    in_.ReadU32();
    const uint32_t count = in_.ReadU32();
    if (!Holds(count, kLightBytes)) {
        return Invalid();
    }
    data_.lights.resize(count);
    for (qzMeshLight& light : data_.lights) {
        light.name = in_.ReadString();
        light.kind = in_.ReadU32();
        light.position = ReadVector();
        light.rotation = ReadRotation();
        light.vector = ReadVector();
        for (float& f : light.colourA) {
            f = in_.ReadFloat();
        }
        for (float& f : light.colourB) {
            f = in_.ReadFloat();
        }
        for (float& f : light.values) {
            f = in_.ReadFloat();
        }
        light.flag = in_.ReadU8() != 0;
        light.words[0] = in_.ReadU32();
        light.words[1] = in_.ReadU32();
    }
    if (in_.Failed()) {
        data_.lights.clear();
        return Invalid();
    }
    return true;
}

bool MeshReader::ReadMarkers() {
    const uint32_t count = in_.ReadU32();
    if (!Holds(count, kMarkerBytes)) {
        return Invalid();
    }
    data_.markers.resize(count);
    for (qzMeshMarker& marker : data_.markers) {
        marker.name = in_.ReadString();
        marker.flag = in_.ReadU8() != 0;
        marker.position = ReadVector();
        marker.rotation = ReadRotation();
        marker.vector = ReadVector();
        marker.values[2] = in_.ReadFloat();
        marker.values[3] = in_.ReadFloat();
        marker.values[0] = in_.ReadFloat();
        marker.values[1] = in_.ReadFloat();
        // The flag marks a stored period: the record keeps its rate. No period stays 0.
        if (marker.flag && marker.values[2] != 0.0f) {
            marker.values[2] = 1.0f / marker.values[2];
        }
    }
    if (in_.Failed()) {
        data_.markers.clear();
        return Invalid();
    }
    return true;
}

bool MeshReader::ReadBody(uint32_t subversion, const qzSharedString& suffix) {
    if (!ReadList(data_.vertexGroups, kGroupBytes,
                  [this](qzVertexGroup& group) { return ReadVertexGroup(group); })) {
        return false;
    }
    const bool materialsRead =
        ReadList(data_.materials, kMaterialBytes, [this](qzMeshMaterial& material) {
            if (!ReadMaterialRecord(material, false)) {
                return false;
            }
            material.effect.reset(LoadMeshEffect(data_.video, material.effectName));
            return true;
        });
    if (!materialsRead) {
        return false;
    }
    for (qzMeshMaterial& material : data_.materials) {
        LoadMaterialTextures(material.effect.get(), data_.video, material.parameters, suffix);
    }
    const size_t materialCount = data_.materials.size();
    if (!ReadList(data_.parts, kPartBytes, [&](qzMeshPart& part) {
            ReadPartHead(part, subversion);
            return ReadBatches(part, data_.vertexGroups, &materialCount);
        })) {
        return false;
    }
    if (!ReadList(data_.nodes, kNodeBytes, [this](qzMeshNode& node) { return ReadNode(node); })) {
        return false;
    }
    if (!ReadHelpers(data_.helpers, true)) {
        return false;
    }
    const uint32_t helperGroups = in_.ReadU32();
    if (in_.Failed()) {
        data_.helpers.clear();
        return Invalid();
    }
    if (helperGroups != 0) {
        ConsolePrintf(&g_Console, "%ls has %d helper groups. Aborting", path_.CStr(),
                      static_cast<int32_t>(helperGroups));
        return false;
    }
    if (Left() > 0 && !ReadLights()) {
        return false;
    }
    if (Left() > 0 && !ReadMarkers()) {
        return false;
    }
    return true;
}

}  // namespace

qzSharedString StripHelperName(const qzSharedString& name) {
    int32_t length = name.Length();
    const char16_t* text = name.CStr();
    while (length > 0 &&
           ((text[length - 1] >= u'0' && text[length - 1] <= u'9') || text[length - 1] == u'_')) {
        --length;
    }
    return length == name.Length() ? name : name.Mid(0, length);
}

qzMeshData::qzMeshData() : video(CurrentVideoDevice()) {}

qzMeshData::~qzMeshData() = default;

qzStaticMeshData::~qzStaticMeshData() = default;

std::unique_ptr<qzStaticMeshData> qzStaticMeshData::Load(const qzSharedString& path,
                                                         const qzSharedString& suffix) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    return LoadFromStream(*in, path, suffix);
}

std::unique_ptr<qzStaticMeshData> qzStaticMeshData::LoadFromStream(qzInputStream& in,
                                                                   const qzSharedString& path,
                                                                   const qzSharedString& suffix) {
    auto data = std::make_unique<qzStaticMeshData>();
    data->name = path.Concat(suffix);
    uint32_t subversion = 0;
    if (!ReadMeshFileHeader(in, path, false, subversion)) {
        return data;
    }
    data->properties.ParseText(in.ReadString());
    MeshReader(in, *data, path).ReadBody(subversion, suffix);
    return data;
}
