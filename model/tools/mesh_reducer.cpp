/*
 * Prepares one triangle mesh from a model and rebuilds smaller copies of that model from it.
 * LoadModel checks the input, picks the position and attribute floats, merges equal records, and
 * fills the streams, indices and batch numbers along with model_, the rest of the model.
 * ReduceModel leaves those as they are, passes them to SimplifyMesh and assembles the result into
 * a copy of model_; Reduce turns that copy into a static mesh. A load must succeed first.
 * LoadModel and ReduceModel count batches in the same order, which is what ties a triangle to its
 * batch.
 */
#include "model/tools/mesh_reducer.h"

#include "foundation/console.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "model/tools/mesh_simplifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

constexpr uint32_t kNoBatch = 0xFFFFFFFFu;
constexpr uint32_t kMaxVertices = 65535;

// Where the floats of a first-stream element lie in the 32-byte record, or false when the
// element is not made of whole floats inside it.
bool FloatsOf(const qzVertexElement& element, uint32_t& first, uint32_t& count) {
    if (element.stream != 0 || element.offset % 4 != 0 || element.type > kDeclFloat4) {
        return false;
    }
    // The count relies on the float types being numbered by size from 0. A three-float type at
    // offset 12 gives first 3 and count 3, ending at float 6; at offset 24 it would end at 9, past
    // the record's 8 floats, and is refused.
    first = element.offset / 4u;
    count = element.type + 1u;
    return first + count <= 8;
}

}  // namespace

qzMeshReducer::~qzMeshReducer() = default;

void qzMeshReducer::Clear() {
    model_.reset();
    declaration.clear();
    streams_.clear();
    indices_.clear();
    faceBatch_.clear();
    attributes_.clear();
    position_ = 0;
}

bool qzMeshReducer::Load(const qzSharedString& path) {
    Clear();
    qzModelFile model(path);
    if (!model.Load()) {
        return false;  // the reader said why
    }
    return LoadModel(model);
}

bool qzMeshReducer::LoadModel(const qzModelFile& model) {
    Clear();
    const char16_t* name = model.path.CStr();
    const qzSharedString problem = model.Problem();
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls cannot be reduced: %ls", name, problem.CStr());
        return false;
    }
    if (model.vertexGroups.empty()) {
        ConsolePrintf(&g_Console, "%ls cannot be reduced: it has no vertex group", name);
        return false;
    }
    const qzModelVertexGroup& group = model.vertexGroups[0];
    const uint32_t vertexCount = group.VertexCount();
    if (vertexCount == 0) {
        ConsolePrintf(&g_Console, "%ls cannot be reduced: it has no vertices", name);
        return false;
    }
    if (vertexCount > kMaxVertices) {
        ConsolePrintf(&g_Console,
                      "%ls cannot be reduced: %u vertices are more than 16-bit indices address "
                      "(%u)",
                      name, vertexCount, kMaxVertices);
        return false;
    }
    bool hasPosition = false;
    std::vector<uint32_t> attributes;
    for (const qzVertexElement& element : group.elements) {
        uint32_t first = 0, count = 0;
        if (!FloatsOf(element, first, count)) {
            continue;
        }
        // The first position element with at least three floats wins; the other whole-float
        // elements go to the attributes. With a position at offset 0, a three-float normal at 12
        // and a two-float coordinate at 24, position_ is 0 and the attributes are floats 3 to 7.
        if (element.usage == kDeclUsagePosition && element.usageIndex == 0 && count >= 3 &&
            !hasPosition) {
            hasPosition = true;
            position_ = first;
            continue;
        }
        for (uint32_t k = 0; k < count; ++k) {
            attributes.push_back(first + k);
        }
    }
    if (!hasPosition) {
        ConsolePrintf(&g_Console, "%ls cannot be reduced: its first stream has no float position",
                      name);
        return false;
    }
    // Floats that are the position too are no attribute; the rest as far as the simplifier uses.
    std::erase_if(attributes, [&](uint32_t f) { return f >= position_ && f < position_ + 3; });
    std::sort(attributes.begin(), attributes.end());
    attributes.erase(std::unique(attributes.begin(), attributes.end()), attributes.end());
    // The sorted order decides what is cut: the floats nearest the start of the record stay.
    if (attributes.size() > kSimplifyMaxAttributes) {
        attributes.resize(kSimplifyMaxAttributes);
    }

    // The batch number of each triangle of the group.
    const size_t faceCount = group.indices.size() / 3;
    std::vector<uint32_t> batchOfFace(faceCount, kNoBatch);
    // Batches of other groups are counted though they number no triangle, because ReduceModel
    // counts the same way. With three batches on groups 0, 1 and 0, the triangles carry 0 and 2.
    // Where two batches cover the same triangle, the later number stays.
    uint32_t batchNumber = 0;
    for (const qzModelPart& part : model.parts) {
        for (const qzModelBatch& batch : part.batches) {
            if (batch.vertexGroup == 0) {
                const size_t first = batch.indexStart / 3;
                const size_t last = std::min(faceCount, first + batch.indexCount / 3);
                for (size_t f = first; f < last; ++f) {
                    batchOfFace[f] = batchNumber;
                }
            }
            ++batchNumber;
        }
    }

    // Records equal byte for byte in every stream become one, the first of them standing for
    // the rest; the order is the first use by a triangle. An open-addressed table of the
    // records' hashes finds the equal ones in one pass.
    const auto sameRecord = [&](uint32_t a, uint32_t b) {
        for (const qzModelStream& stream : group.streams) {
            // Bytes are compared, not float values, so 0.0 and -0.0 stay apart.
            if (std::memcmp(&stream.vertices[a], &stream.vertices[b], sizeof(qzModelVertex)) != 0) {
                return false;
            }
        }
        return true;
    };
    const auto hashRecord = [&](uint32_t v) {
        uint64_t hash = 0;
        for (const qzModelStream& stream : group.streams) {
            uint32_t words[8];
            std::memcpy(words, &stream.vertices[v], sizeof words);
            for (uint32_t word : words) {
                // Multiplying carries differences up to the high bits; the shift below folds them
                // back down, since the slot is taken from the low bits.
                hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
                hash ^= hash >> 29;
            }
        }
        return hash;
    };
    // A power of two lets a mask stand in for the remainder. With at least twice as many slots as
    // vertices an empty one is always left, so each probe ends: 100 vertices need 200 slots and
    // get 256.
    size_t tableSize = 16;
    while (tableSize < 2 * size_t{vertexCount}) {
        tableSize *= 2;
    }
    std::vector<uint32_t> table(tableSize, kNoBatch);
    const std::unique_ptr<uint32_t[]> canonical(new uint32_t[vertexCount]);  // each written
    for (uint32_t v = 0; v < vertexCount; ++v) {
        size_t slot = hashRecord(v) & (tableSize - 1);
        while (table[slot] != kNoBatch && !sameRecord(table[slot], v)) {
            slot = (slot + 1) & (tableSize - 1);
        }
        if (table[slot] == kNoBatch) {
            table[slot] = v;
        }
        // Vertices are entered in rising order, so the slot holds the lowest of the equal records
        // and canonical[v] is never above v.
        canonical[v] = table[slot];
    }
    // The prepared records of every stream, in the order of the prepared vertices: the first
    // stream's are what the simplifier reads, and each reduction copies the kept ones.
    std::vector<uint32_t> prepared(vertexCount, kNoBatch);
    std::vector<uint32_t> sourceVertex;  // each prepared vertex's record in the model
    sourceVertex.reserve(vertexCount);
    indices_.reserve(faceCount * 3);
    faceBatch_.reserve(faceCount);
    for (size_t f = 0; f < faceCount; ++f) {
        uint32_t corners[3];
        for (int k = 0; k < 3; ++k) {
            corners[k] = canonical[group.indices[3 * f + k]];
        }
        // Tested after the merge, so a triangle also goes when two of its corners were separate
        // but equal records: if record 7 equals record 3, the triangle (7,3,4) has become (3,3,4).
        // Skipping it before its corners are numbered keeps a vertex that only such triangles use
        // out of the prepared mesh.
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) {
            continue;
        }
        for (uint32_t record : corners) {
            if (prepared[record] == kNoBatch) {
                prepared[record] = static_cast<uint32_t>(sourceVertex.size());
                sourceVertex.push_back(record);
            }
            indices_.push_back(prepared[record]);
        }
        faceBatch_.push_back(batchOfFace[f]);
    }
    if (faceBatch_.empty()) {
        ConsolePrintf(&g_Console, "%ls cannot be reduced: it has no triangle", name);
        // position_ has been set by now, so the members must be emptied again.
        Clear();
        return false;
    }
    streams_.resize(group.streams.size());
    for (size_t s = 0; s < streams_.size(); ++s) {
        const std::vector<qzModelVertex>& records = group.streams[s].vertices;
        streams_[s].stride = group.streams[s].stride;
        streams_[s].vertices.resize(sourceVertex.size());
        // All streams take their records in the same order, because one index addresses the same
        // vertex in each of them.
        for (size_t v = 0; v < sourceVertex.size(); ++v) {
            streams_[s].vertices[v] = records[sourceVertex[v]];
        }
    }
    attributes_ = std::move(attributes);
    declaration = group.elements;
    // The model without the first group's records and indices, which every reduction makes
    // anew: copying them would double the reducer's largest lists for nothing. Every member of
    // the model is named here.
    model_ = std::make_unique<qzModelFile>(model.path);
    model_->vertexGroups.reserve(model.vertexGroups.size());
    model_->vertexGroups.emplace_back().elements = group.elements;
    model_->vertexGroups.insert(model_->vertexGroups.end(), model.vertexGroups.begin() + 1,
                                model.vertexGroups.end());
    model_->materials = model.materials;
    model_->parts = model.parts;
    model_->nodes = model.nodes;
    model_->helpers = model.helpers;
    model_->helperGroups = model.helperGroups;
    model_->lights = model.lights;
    model_->markers = model.markers;
    return true;
}

bool qzMeshReducer::ReduceModel(float fraction, qzModelFile& reduced) {
    if (!model_) {
        ConsolePrintf(&g_Console, "The mesh reducer has no model loaded");
        return false;
    }
    // Negated so that NaN is refused too.
    if (!(fraction >= 0)) {
        ConsolePrintf(&g_Console, "%ls: %g is no fraction to reduce to", model_->path.CStr(),
                      static_cast<double>(fraction));
        return false;
    }
    // Fractions above 1 count as 1, and the product is cut down, not rounded: 1001 vertices at 0.5
    // give a target of 500.
    const double wanted = std::floor(static_cast<double>(VertexCount()) * std::min(fraction, 1.0f));
    const uint32_t target = static_cast<uint32_t>(wanted);

    qzSimplifyInput input;
    input.vertices = streams_[0].vertices.data()->values;
    input.vertexCount = VertexCount();
    input.stride = 8;
    input.position = position_;
    input.attributes = attributes_;
    input.indices = indices_;
    input.faceGroups = faceBatch_;
    // The simplifier joins vertices onto existing ones and does not renumber them, so its indices
    // still point into the prepared vertices and the kept records can be copied unchanged.
    qzSimplifiedMesh simplified = SimplifyMesh(input, target, &workspace_);
    const size_t keptFaces = simplified.faceGroups.size();
    ConsolePrintf(&g_Console, "%d reduced to %d", static_cast<int>(FaceCount()),
                  static_cast<int>(keptFaces));

    // Triangles sorted by batch, the unbatched last; vertices numbered by first use, so that
    // each batch's vertices lie close together.
    std::vector<uint32_t> faceOrder(keptFaces);
    std::iota(faceOrder.begin(), faceOrder.end(), 0u);
    // kNoBatch is the largest 32-bit value, which is what puts the unbatched triangles last. The
    // stable sort keeps the simplifier's order within a batch.
    std::stable_sort(faceOrder.begin(), faceOrder.end(), [&](uint32_t a, uint32_t b) {
        return simplified.faceGroups[a] < simplified.faceGroups[b];
    });
    std::vector<uint32_t> newIndex(VertexCount(), kNoBatch);
    std::vector<uint32_t> kept;  // prepared vertex of each new vertex
    std::vector<uint32_t> indices;
    indices.reserve(keptFaces * 3);
    // Starting the low end at the largest value and the high end at 0 lets the first index set
    // both. Triangles (0,1,2) and (2,1,3) give firstFace 0, faceCount 2, lowVertex 0 and
    // highVertex 3, which later become 6 indices from 0 and 4 vertices from 0.
    struct Range {
        uint32_t firstFace = 0, faceCount = 0, lowVertex = kNoBatch, highVertex = 0;
    };
    std::vector<Range> ranges;  // by batch number
    for (size_t i = 0; i < keptFaces; ++i) {
        const uint32_t f = faceOrder[i];
        const uint32_t batch = simplified.faceGroups[f];
        Range* range = nullptr;
        if (batch != kNoBatch) {
            if (ranges.size() <= batch) {
                ranges.resize(size_t{batch} + 1);
            }
            range = &ranges[batch];
            // Sorting has made a batch's triangles consecutive, so the position of the first and a
            // count describe them all.
            if (range->faceCount == 0) {
                range->firstFace = static_cast<uint32_t>(i);
            }
            ++range->faceCount;
        }
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = simplified.indices[3 * f + k];
            if (newIndex[v] == kNoBatch) {
                newIndex[v] = static_cast<uint32_t>(kept.size());
                kept.push_back(v);
            }
            const uint32_t index = newIndex[v];
            indices.push_back(index);
            if (range) {
                range->lowVertex = std::min(range->lowVertex, index);
                range->highVertex = std::max(range->highVertex, index);
            }
        }
    }

    // The copy takes everything but the first group's records and indices, which are new.
    reduced = *model_;
    reduced.path = FormatString(u"%ls:%u", model_->path.CStr(), static_cast<unsigned>(kept.size()));
    qzModelVertexGroup& group = reduced.vertexGroups[0];
    group.streams.resize(streams_.size());
    for (size_t s = 0; s < group.streams.size(); ++s) {
        group.streams[s].stride = streams_[s].stride;
        std::vector<qzModelVertex>& records = group.streams[s].vertices;
        records.reserve(kept.size());
        for (const uint32_t v : kept) {
            records.push_back(streams_[s].vertices[v]);
        }
    }
    group.indices = std::move(indices);
    uint32_t batchNumber = 0;
    for (qzModelPart& part : reduced.parts) {
        for (qzModelBatch& batch : part.batches) {
            if (batch.vertexGroup == 0) {
                // A batch numbered past the end of ranges has no triangle left, just like one
                // inside it with a zero count. Both are zeroed below, or they would keep index
                // ranges that belong to the full model.
                const Range range = batchNumber < ranges.size() ? ranges[batchNumber] : Range{};
                if (range.faceCount == 0) {
                    batch.indexStart = batch.indexCount = batch.vertexStart = batch.vertexCount = 0;
                } else {
                    batch.indexStart = range.firstFace * 3;
                    batch.indexCount = range.faceCount * 3;
                    batch.vertexStart = range.lowVertex;
                    batch.vertexCount = range.highVertex - range.lowVertex + 1;
                }
            }
            ++batchNumber;
        }
    }

    // Whatever went wrong above must not reach the device.
    qzSharedString problem = reduced.Problem();
    // The condition stops the loop at the first problem, whether Problem or a repeated corner
    // raised it. On failure reduced has already been overwritten and must not be used.
    for (size_t f = 0; problem.IsEmpty() && f < group.indices.size() / 3; ++f) {
        const uint32_t* c = &group.indices[3 * f];
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            problem = FormatString("triangle %u has a repeated corner", static_cast<unsigned>(f));
        }
    }
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls: the reduced mesh is not valid: %ls", model_->path.CStr(),
                      problem.CStr());
        return false;
    }
    return true;
}

std::unique_ptr<qzStaticMesh> qzMeshReducer::Reduce(float fraction) {
    qzModelFile reduced;
    if (!ReduceModel(fraction, reduced)) {
        return nullptr;
    }
    // Mesh data binds the current device; the reducer's is the one asked for.
    qzVideo* current = CurrentVideoDevice();
    SetCurrentVideoDevice(video);
    std::unique_ptr<qzStaticMesh> mesh(qzStaticMesh::CreateFromModel(reduced, u""));
    // Puts back the device that was current before, so the caller is not left on the reducer's.
    SetCurrentVideoDevice(current);
    return mesh;
}

std::unique_ptr<qzMeshReducer> CreateMeshReducer(qzVideo* video) {
    return std::make_unique<qzMeshReducer>(video);
}
