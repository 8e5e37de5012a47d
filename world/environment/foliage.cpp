/*
 * Turns a foliage file into drawable layers and a sparse map, then scatters copies of the layers'
 * meshes from it. Load reads the bytes, ReadFoliageFile checks every count and range, and Build
 * sorts the map and makes each layer's buffers, effect and list of plantable cells. OnRender then
 * picks the layers that take part in a pass, and RenderLayer walks their cell lists. Later steps
 * index without checks of their own, so they rely on the ranges proved while reading and on the
 * map staying sorted by cell.
 */
#include "world/environment/foliage.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Twelve bytes of position, twelve of normal and four of colour; the vertex elements in Build use
// the same offsets.
constexpr size_t kVertexBytes = 28;
// As many vertices as a 16-bit index can name, 0 to 65535.
constexpr uint32_t kMaxVertices = 65536;
constexpr uint32_t kCells =
    static_cast<uint32_t>(qzFastFoliage::kColumns) * static_cast<uint32_t>(qzFastFoliage::kRows);

// Reads little-endian values, refusing to go past the end.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    size_t Left() const { return size_ - offset_; }
    // All or nothing: when too few bytes are left, neither the output nor the offset changes.
    bool Take(void* out, size_t count) {
        if (count > Left()) {
            return false;
        }
        // An empty vector may hand over a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (count != 0) {
            std::memcpy(out, bytes_ + offset_, count);
        }
        offset_ += count;
        return true;
    }
    bool U16(uint16_t& value) {
        uint8_t b[2];
        if (!Take(b, 2)) {
            return false;
        }
        value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& value) {
        uint8_t b[4];
        if (!Take(b, 4)) {
            return false;
        }
        value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    // A count of items of `itemBytes` each that must fit in what is left.
    bool Count(uint32_t& count, size_t itemBytes) {
        // The product is taken in 64 bits, because 0x10000000 items of 16 bytes would wrap to 0 in
        // 32 bits and pass. Checking before the caller resizes also keeps a bad count from asking
        // for more memory than the file's size justifies.
        return U32(count) && static_cast<uint64_t>(count) * itemBytes <= Left();
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int b = 0; b < 4; ++b) {
        out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    }
}

// Reads the fields in file order, since each block's start depends on the length of the one
// before. On failure the layer is left half filled, and ReadFoliageFile clears the whole file.
bool ReadLayer(Reader& in, qzFoliageLayerData& layer, std::string& error) {
    uint16_t reserved = 0;
    uint32_t seed = 0;
    uint16_t nameLength = 0;
    if (!in.U16(layer.mask) || !in.U16(layer.shift) || !in.U16(layer.multiplier) ||
        !in.U16(reserved) || !in.U32(seed) || !in.U16(nameLength)) {
        error = "a layer's header is cut short";
        return false;
    }
    layer.seed = static_cast<int32_t>(seed);
    layer.shader.resize(nameLength);
    if (!in.Take(layer.shader.data(), nameLength)) {
        error = "a layer's effect name is cut short";
        return false;
    }
    uint32_t vertexCount = 0;
    if (!in.Count(vertexCount, kVertexBytes) || vertexCount > kMaxVertices) {
        error = "a layer's vertex count exceeds the file";
        return false;
    }
    layer.vertices.resize(vertexCount * kVertexBytes);
    // The result needs no test here: Count has already shown that these bytes are there. The same
    // holds for the index and variant reads below.
    in.Take(layer.vertices.data(), layer.vertices.size());
    uint32_t indexCount = 0;
    if (!in.Count(indexCount, 2)) {
        error = "a layer's index count exceeds the file";
        return false;
    }
    layer.indices.resize(indexCount);
    for (uint16_t& index : layer.indices) {
        in.U16(index);
        if (index >= vertexCount) {
            error = "an index names a vertex the layer does not have";
            return false;
        }
    }
    uint32_t variantCount = 0;
    if (!in.Count(variantCount, 16)) {
        error = "a layer's variant count exceeds the file";
        return false;
    }
    layer.variants.resize(variantCount);
    for (std::array<int32_t, 4>& variant : layer.variants) {
        for (int32_t& value : variant) {
            uint32_t word = 0;
            in.U32(word);
            value = static_cast<int32_t>(word);
        }
        // Widened to 64 bits so that the sums below cannot overflow: 2147483647 + 1 must compare
        // as too large, not turn negative. With 6 indices in the layer, a variant of first index 3
        // and count 3 passes, while 3 and 6 reach 9 and are refused. Counts must also make whole
        // triangles.
        const int64_t firstIndex = variant[0];
        const int64_t indices = variant[1];
        const int64_t firstVertex = variant[2];
        const int64_t vertices = variant[3];
        if (firstIndex < 0 || indices < 0 || firstIndex + indices > indexCount ||
            indices % 3 != 0 || firstVertex < 0 || vertices < 0 ||
            firstVertex + vertices > vertexCount) {
            error = "a variant's range leaves the layer's arrays";
            return false;
        }
    }
    return true;
}

}  // namespace

// The output is cleared on entry and again after a later failure, so a caller never sees part of a
// file. Bytes after the last run are ignored.
bool ReadFoliageFile(const uint8_t* bytes, size_t size, qzFoliageFile& file, std::string& error) {
    file = {};
    Reader in(bytes, size);
    char magic[4] = {};
    if (bytes == nullptr || !in.Take(magic, 4) || std::memcmp(magic, "QZF1", 4) != 0) {
        error = "not a foliage file";
        return false;
    }
    uint32_t layerCount = 0;
    // Build puts the layers into a fixed array of kMaxLayers slots, so this limit also guards that
    // array.
    if (!in.U32(layerCount) || layerCount > static_cast<uint32_t>(qzFastFoliage::kMaxLayers)) {
        error = "more layers than eight";
        return false;
    }
    file.layers.resize(layerCount);
    for (qzFoliageLayerData& layer : file.layers) {
        if (!ReadLayer(in, layer, error)) {
            file = {};
            return false;
        }
    }
    uint32_t runCount = 0;
    // Eight bytes is the least a run can take, its first cell and its count; the words themselves
    // are checked run by run.
    if (!in.Count(runCount, 8)) {
        error = "the run count exceeds the file";
        file = {};
        return false;
    }
    for (uint32_t r = 0; r < runCount; ++r) {
        uint32_t first = 0;
        uint32_t count = 0;
        // The order of the tests matters: once first is known to be at most kCells, the
        // subtraction cannot wrap. Of the 4194304 cells, a run starting at 4194300 may cover 4.
        if (!in.U32(first) || !in.Count(count, 2) || first > kCells || count > kCells - first) {
            error = "a run of the map exceeds the file or the map";
            file = {};
            return false;
        }
        std::vector<uint16_t> words(count);
        for (uint16_t& word : words) {
            in.U16(word);
        }
        file.runs.emplace_back(first, std::move(words));
    }
    return true;
}

// Writes the layout that ReadFoliageFile reads, without checking it. Vertex bytes must be a whole
// multiple of 28, because the count written is the quotient while all the bytes follow it.
std::vector<uint8_t> EncodeFoliageFile(const qzFoliageFile& file) {
    std::vector<uint8_t> out = {'Q', 'Z', 'F', '1'};
    Put32(out, static_cast<uint32_t>(file.layers.size()));
    for (const qzFoliageLayerData& layer : file.layers) {
        Put16(out, layer.mask);
        Put16(out, layer.shift);
        Put16(out, layer.multiplier);
        Put16(out, 0);
        Put32(out, static_cast<uint32_t>(layer.seed));
        Put16(out, static_cast<uint16_t>(layer.shader.size()));
        out.insert(out.end(), layer.shader.begin(), layer.shader.end());
        Put32(out, static_cast<uint32_t>(layer.vertices.size() / kVertexBytes));
        out.insert(out.end(), layer.vertices.begin(), layer.vertices.end());
        Put32(out, static_cast<uint32_t>(layer.indices.size()));
        for (uint16_t index : layer.indices) {
            Put16(out, index);
        }
        Put32(out, static_cast<uint32_t>(layer.variants.size()));
        for (const std::array<int32_t, 4>& variant : layer.variants) {
            for (int32_t value : variant) {
                Put32(out, static_cast<uint32_t>(value));
            }
        }
    }
    Put32(out, static_cast<uint32_t>(file.runs.size()));
    for (const auto& [first, words] : file.runs) {
        Put32(out, first);
        Put32(out, static_cast<uint32_t>(words.size()));
        for (uint16_t word : words) {
            Put16(out, word);
        }
    }
    return out;
}

// The low 23 bits of the product become a float's mantissa under the fixed exponent of 2, which
// gives the range [2, 4). Key 0 gives 2.0 and key 1 gives 2 + 16807 / 4194304, about 2.004. The
// unsigned multiplication lets negative and large keys wrap in a defined way.
float FoliageHash(int32_t key) {
    const uint32_t bits = ((static_cast<uint32_t>(key) * 16807u) & 0x7FFFFFu) | 0x40000000u;
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Halving and subtracting the bits gives a first guess, which each Newton step sharpens. Zero does
// not give infinity: half is 0, so each step only multiplies the guess by 1.5 and the result is
// about 3e19.
float FoliageReciprocalSqrt(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    bits = 0x5F375A86u - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, 4);
    const float half = 0.5f * value;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}

// Density times range divided by the distance in cells, cut to a whole number. Word 0x13 under
// mask 3, shift 0 and multiplier 2 has density 6; with range 11 at (3, 4), five cells away, 66 / 5
// = 13.2 gives 13 copies.
uint16_t FoliageCopies(uint16_t word, uint16_t mask, uint16_t shift, uint16_t multiplier,
                       int32_t range, int32_t dx, int32_t dz) {
    const uint16_t density =
        static_cast<uint16_t>(static_cast<uint16_t>((word & mask) << shift) * multiplier);
    const float distance = static_cast<float>(dx * dx + dz * dz);
    const float product =
        static_cast<float>(density) * static_cast<float>(range) * FoliageReciprocalSqrt(distance);
    // A product beyond the 32-bit range truncates to 0x80000000, whose low half is 0.
    if (!(product > -2147483648.0f && product < 2147483648.0f)) {
        // The camera's own cell ends here whenever density and range are positive, since its zero
        // distance makes the factor about 3e19; it therefore draws no copies.
        return 0;
    }
    // Only the low 16 bits are kept, so a product of 70000 gives 4464.
    return static_cast<uint16_t>(static_cast<int32_t>(product));
}

// Defined here because the header only declares the buffer, format and shader classes, and their
// owning pointers need the full types to delete them.
qzFastFoliage::Layer::~Layer() = default;

qzFastFoliage::qzFastFoliage(qzShaderVarSet* sceneVariables) {
    // Links the foliage's own variable set to the scene's; Build makes it the parent of each
    // layer's effect, so the chain runs from effect to foliage to scene.
    variables_.SetParent(sceneVariables);
}

qzFastFoliage::~qzFastFoliage() = default;

// Nothing of the foliage changes until the whole file has been accepted, so a failed load leaves
// the layers and map as they were.
bool qzFastFoliage::Load(const qzSharedString& path) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    if (!in || in->Size() < 0) {
        ConsolePrintf(&g_Console, "Foliage file %ls is missing: no foliage", path.CStr());
        return false;
    }
    bytes.resize(static_cast<size_t>(in->Size()));
    const int32_t read = bytes.empty() ? 0 : in->Read(bytes.data(), in->Size());
    // Cuts the buffer to what was really read, with a failed read counted as zero bytes, so that
    // the parser does not take unread bytes for file contents.
    bytes.resize(static_cast<size_t>(std::max(read, 0)));
    qzFoliageFile file;
    std::string error;
    if (!ReadFoliageFile(bytes.data(), bytes.size(), file, error)) {
        ConsolePrintf(&g_Console, "Foliage file %ls is refused (%s): no foliage", path.CStr(),
                      error.c_str());
        return false;
    }
    Build(file);
    return true;
}

// Builds the map first, because each layer's cell list refers to places in the finished map. The
// file may hold at most kMaxLayers layers.
void qzFastFoliage::Build(const qzFoliageFile& file) {
    // Runs may overlap: a later run's word wins, as it would written over a full grid.
    map_.clear();
    for (const auto& [first, words] : file.runs) {
        for (size_t k = 0; k < words.size(); ++k) {
            map_.push_back({first + static_cast<uint32_t>(k), words[k]});
        }
    }
    // The sort has to be stable: words for the same cell then stay in run order, and the last of a
    // group is the one written latest.
    std::stable_sort(map_.begin(), map_.end(),
                     [](const Cell& a, const Cell& b) { return a.index < b.index; });
    size_t kept = 0;
    for (size_t k = 0; k < map_.size(); ++k) {
        const bool lastOfItsCell = k + 1 == map_.size() || map_[k + 1].index != map_[k].index;
        // A later 0 also wins: if one run gives cell 7 the word 5 and a later one gives it 0, the
        // cell is dropped. Compacting in place is possible because kept never passes k, so the
        // entries still to be compared are untouched.
        if (lastOfItsCell && map_[k].word != 0) {
            map_[kept++] = map_[k];
        }
    }
    map_.resize(kept);
    map_.shrink_to_fit();
    hasMap_ = true;
    layerCount_ = 0;
    qzVideo* video = CurrentVideoDevice();
    for (const qzFoliageLayerData& data : file.layers) {
        Layer& layer = layers_[layerCount_++];
        layer.mask = data.mask;
        layer.shift = data.shift;
        layer.multiplier = data.multiplier;
        layer.seed = data.seed;
        layer.variants = data.variants;
        layer.cells.clear();
        for (size_t k = 0; k < map_.size(); ++k) {
            if ((map_[k].word & data.mask) != 0) {
                // Stores the place in map_, not the cell number, so these lists are valid only for
                // this map and must be rebuilt with it.
                layer.cells.push_back(static_cast<uint32_t>(k));
            }
        }
        // Without a device the map and the cell lists are still made, but no buffers or effects.
        if (video == nullptr) {
            continue;
        }
        const qzVertexElement elements[3] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                             {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                                             {0, 24, kDeclColour, 0, kDeclUsageColour, 0}};
        layer.format.reset(video->CreateVertexFormat(elements, 3));
        const int32_t vertexCount = static_cast<int32_t>(data.vertices.size() / kVertexBytes);
        if (vertexCount > 0) {
            layer.vertices.reset(video->CreateVertexBuffer(static_cast<int32_t>(kVertexBytes),
                                                           vertexCount, false, true));
            if (layer.vertices) {
                if (void* out = layer.vertices->Lock({0, vertexCount}, 0)) {
                    std::memcpy(out, data.vertices.data(), data.vertices.size());
                    layer.vertices->Unlock();
                }
            }
        }
        const int32_t indexCount = static_cast<int32_t>(data.indices.size());
        if (indexCount > 0) {
            layer.indices.reset(video->CreateIndexBuffer(indexCount, vertexCount, false, true));
            if (layer.indices && layer.indices->Lock({0, indexCount}, 0) != nullptr) {
                for (int32_t i = 0; i < indexCount; ++i) {
                    // The slot is 32 bits wide while the file's indices have 16, so each is
                    // widened on its own instead of being copied as a block.
                    if (uint32_t* slot = layer.indices->IndexPointer(i)) {
                        *slot = data.indices[static_cast<size_t>(i)];
                    }
                }
                layer.indices->Unlock();
            }
        }
        layer.shader.reset(video->CreateShaderInstance(
            qzSharedString::FromNarrow(data.shader.c_str()), qzPropertyList()));
        if (layer.shader) {
            layer.shader->SetParent(&variables_);
            layer.worldId = layer.shader->Declare(u"World", kShaderVarMatrix, true, true);
        }
    }
}

// A cell outside the map reads 0, just like a bare one. The binary search needs the order that
// Build sorts into; column 3 of row 2 is looked up as 2 * 2048 + 3 = 4099.
uint16_t qzFastFoliage::Word(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= kColumns || row >= kRows) {
        return 0;
    }
    const uint32_t index = static_cast<uint32_t>(row) * kColumns + static_cast<uint32_t>(column);
    const auto found = std::lower_bound(map_.begin(), map_.end(), index,
                                        [](const Cell& a, uint32_t b) { return a.index < b; });
    return found != map_.end() && found->index == index ? found->word : 0;
}

void qzFastFoliage::OnRender(qzRender* message) {
    // Reset for each message, so the count covers the layers of one pass and not of a whole frame.
    drawn_ = 0;
    if (message->camera == nullptr) {
        return;
    }
    for (int32_t l = 0; l < layerCount_; ++l) {
        Layer& layer = layers_[l];
        if (!layer.shader) {
            continue;
        }
        // An override replaces the layer's own technique, and the pass test below must ask about
        // the technique that will really draw.
        const uint32_t technique = message->techniqueOverride != 0
                                       ? static_cast<uint32_t>(message->techniqueOverride)
                                       : layer.shader->GetStyleId();
        if ((layer.shader->GetPassMask(technique) & message->passMask) != 0) {
            RenderLayer(layer, *message);
        }
    }
}

void qzFastFoliage::RenderLayer(Layer& layer, const qzRender& message) {
    qzVideo* video = CurrentVideoDevice();
    // Without variants nothing can be picked (nor drawn); without a map nothing grows.
    if (video == nullptr || layer.variants.empty() || !hasMap_ || !layer.vertices ||
        !layer.indices) {
        return;
    }
    const uint32_t override = static_cast<uint32_t>(message.techniqueOverride);
    video->SetStreamSource(0, layer.vertices.get());
    video->SetIndexBuffer(layer.indices.get());
    video->SetVertexFormat(layer.format.get());
    const qzVector3 eye = message.camera->GetPosition();
    // The camera's own cell: the falloff is centred where the camera stands.
    const int32_t cx = static_cast<int32_t>(std::trunc(eye.x / kExtent.x));
    const int32_t cz = static_cast<int32_t>(std::trunc(eye.z / kExtent.z));
    const float heightScale = kExtent.y * 1.52587890625e-05f;
    // Read anew for each layer drawn, so a change of the variable shows at the next render. A
    // range of 0 makes each count 0.
    const int32_t range = g_Variables.Get(u"FoliageRange").GetInt(defaultRange);
    const int32_t variantCount = static_cast<int32_t>(layer.variants.size());
    for (const uint32_t place : layer.cells) {
        const Cell& cell = map_[place];
        // Undoes row * kColumns + column: the quotient is the row, which runs along z, and the
        // remainder is the column, which runs along x.
        const int32_t i = static_cast<int32_t>(cell.index) / kColumns;
        const int32_t j = static_cast<int32_t>(cell.index) % kColumns;
        const int32_t dz = i - cz;
        const int32_t dx = j - cx;
        // The cell's first word's place in a two-word grid: the hashes' key.
        const int32_t c = 2 * static_cast<int32_t>(cell.index);
        const uint16_t w = cell.word;
        const uint16_t count =
            FoliageCopies(w, layer.mask, layer.shift, layer.multiplier, range, dx, dz);
        if (count == 0) {
            continue;
        }
        // The hash less 3 lies in [-1, 1), so a copy moves by up to one cell either way. In column
        // 10 a hash of 2.5 gives (2.5 - 3 + 10) * 16 = 152 instead of 160. The x shift depends
        // only on the column and the z shift only on the row. The height uses the whole word,
        // density bits included: 1600 stands at 100 units.
        const qzVector3 position{
            (FoliageHash(j + layer.seed) - 3.0f + static_cast<float>(j)) * kExtent.x,
            static_cast<float>(w) * heightScale,
            (FoliageHash(i + layer.seed) - 3.0f + static_cast<float>(i)) * kExtent.z};
        qzQuaternion orientation{
            FoliageHash(layer.seed + c) - 3.5f, FoliageHash(layer.seed + c + 1) - 3.5f,
            FoliageHash(layer.seed + c + 2) - 3.5f, FoliageHash(layer.seed + c + 3) - 3.5f};
        // Four independent hashes do not form a unit quaternion, and without this step the matrix
        // would not be a pure rotation.
        QuaternionNormalize(orientation);
        // Takes the key after the four used for the orientation and mixes it in unsigned
        // arithmetic, where wrapping is defined.
        const uint32_t pick = static_cast<uint32_t>(c + layer.seed + 4) * 1664525u + 1013904223u;
        const int32_t signedPick = static_cast<int32_t>(pick);
        // Widened before the sign is changed, because -2147483648 has no positive counterpart in
        // 32 bits. The remainder then always names a variant: 10 with 4 variants picks number 2.
        // The early return on an empty variant list keeps the divisor from being 0.
        const int64_t magnitude =
            signedPick < 0 ? -static_cast<int64_t>(signedPick) : static_cast<int64_t>(signedPick);
        const std::array<int32_t, 4>& variant =
            layer.variants[static_cast<size_t>(magnitude % variantCount)];
        const qzMatrix placement = MatrixFromQuaternionPosition(orientation, position);
        for (uint16_t copy = 0; copy < count; ++copy) {
            layer.shader->SetMatrix(layer.worldId, placement.m);
            video->SetShader(layer.shader.get(), message.pass, override);
            // A variant holds its index range first and its vertex range second, each as start and
            // count.
            video->DrawIndexed({variant[0], variant[1]}, {variant[2], variant[3]},
                               kPrimitiveTriangles);
            ++drawn_;
        }
    }
}
