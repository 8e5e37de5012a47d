/*
 * Turns a mesh stream into a model's lists, checks them, welds their vertices and turns them back
 * into bytes. Reading runs through one Reader that remembers its first failure, so Read can walk
 * the sections in file order and test for trouble near the end. Problem is the gate the other
 * steps share: Read asks it before the new lists replace the old ones, and ToBytes, WriteFile and
 * Merge ask it before they index vertices without further range checks. Merge rewrites the batches
 * part by part while the old vertex groups are still in place, then swaps in the single merged
 * group.
 */
#include "model/model_file.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "model/model_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

namespace {

// The smallest number of bytes one record of each list takes in the file, so that a count can
// be refused before anything is sized by it.
constexpr int64_t kElementBytes = 8;
// The flag byte and the stride. The vertex bytes are left out because a stream of zero vertices
// has none.
constexpr int64_t kStreamBytes = 1 + 4;
constexpr int64_t kMaterialBytes = 4 + 4;
constexpr int64_t kParameterBytes = 4 + 4 + 4;
// The 24-byte box, the length of the properties text and the batch count, so a part with empty
// text and no batches takes 32 bytes.
constexpr int64_t kPartBytes = 24 + 4 + 4;
constexpr int64_t kBatchBytes = 24;
// Name length, ten floats (position, rotation, third vector), the skipped word, properties length,
// part index and last word: 60 bytes when both texts are empty.
constexpr int64_t kNodeBytes = 4 + 40 + 4 + 4 + 4 + 4;
constexpr int64_t kHelperBytes = 4 + 24;
// Name length, kind, ten floats, two colours of four floats, four values, the flag byte and two
// words: 105 bytes with an empty name.
constexpr int64_t kLightBytes = 4 + 4 + 40 + 32 + 16 + 1 + 8;
constexpr int64_t kMarkerBytes = 4 + 1 + 40 + 16;

// Reads the file's values and remembers the first thing that went wrong; after that every
// count reads as 0, so the loops of the reader end at once.
class Reader {
public:
    explicit Reader(qzInputStream& stream) : stream_(stream) {}

    bool Ok() const { return problem_ == nullptr; }
    const char* Problem() const { return problem_; }
    // Keeps the first problem, since later ones are usually its consequences. The pointer is
    // stored without copying the text, so pass string literals or text that outlives the reader.
    void Fail(const char* problem) {
        if (!problem_) {
            problem_ = problem;
        }
    }
    int64_t Left() { return static_cast<int64_t>(stream_.Size()) - stream_.Tell(); }

    uint32_t U32() {
        const uint32_t value = stream_.ReadU32();
        Check();
        return value;
    }
    uint16_t U16() {
        const uint16_t value = stream_.ReadU16();
        Check();
        return value;
    }
    uint8_t U8() {
        const uint8_t value = stream_.ReadU8();
        Check();
        return value;
    }
    float Float() {
        const float value = stream_.ReadFloat();
        Check();
        return value;
    }
    // The components are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated, and the file order x, y, z must hold.
    qzVector3 Vector() {
        qzVector3 v;
        v.x = Float();
        v.y = Float();
        v.z = Float();
        return v;
    }
    qzQuaternion Rotation() {
        qzQuaternion q;
        q.x = Float();
        q.y = Float();
        q.z = Float();
        q.w = Float();
        return q;
    }
    qzSharedString Text() {
        qzSharedString text = stream_.ReadString();
        Check();
        return text;
    }
    // Leaves the target untouched when the count is zero or a read has already failed. The count
    // is compared with the bytes left before the stream is asked for them.
    void Bytes(void* target, int64_t count) {
        if (count <= 0 || !Ok()) {
            return;
        }
        if (count > Left() || stream_.ReadBytes(target, static_cast<int32_t>(count)) != count) {
            Fail("it is cut short");
        }
    }
    // A count of records that take at least `unitBytes` each in what is left of the file.
    uint32_t Count(int64_t unitBytes) {
        // The product is taken in 64 bits, so a large count cannot wrap to a small one. With 100
        // bytes left and records of at least 24 bytes, a count of 4 passes (96) and a count of 5
        // fails (120).
        const uint32_t count = U32();
        if (Ok() && static_cast<int64_t>(count) * unitBytes > Left()) {
            Fail("a count is larger than the rest of the file");
        }
        return Ok() ? count : 0;
    }

private:
    // Runs after the read, so the value just returned may be meaningless once this fails. Code
    // that sizes or indexes by a plain U32 has to ask Ok first; Count does that itself.
    void Check() {
        if (stream_.Failed()) {
            Fail("it is cut short");
        }
    }

    qzInputStream& stream_;
    const char* problem_ = nullptr;
};

// Reads one group in file order: elements, vertex count, streams, indices. False means the reader
// holds a problem and the group may be half filled, so the caller must give up the whole model.
bool ReadVertexGroup(Reader& in, qzModelVertexGroup& group) {
    group.elements.resize(in.Count(kElementBytes));
    for (qzVertexElement& element : group.elements) {
        element.stream = in.U16();
        element.offset = in.U16();
        element.type = in.U8();
        element.method = in.U8();
        element.usage = in.U8();
        element.usageIndex = in.U8();
    }
    // Read as a plain number because the room a vertex takes depends on the stride of each stream.
    // The check against the bytes left follows per stream, before its vertices are sized.
    const uint32_t vertexCount = in.U32();
    const uint32_t streamCount = in.Count(kStreamBytes);
    if (in.Ok() && streamCount == 0) {
        in.Fail("a vertex group has no stream");
    }
    group.streams.resize(streamCount);
    std::vector<uint8_t> scratch;
    for (qzModelStream& stream : group.streams) {
        in.U8();  // the dynamic flag means nothing to the tools
        stream.stride = in.U32();
        // Two 32-bit fields: their product always fits 64 unsigned bits, never a signed one.
        const uint64_t bytes = uint64_t{stream.stride} * vertexCount;
        // After a failed read the stride and the product mean nothing, so this test comes before
        // either is used.
        if (!in.Ok()) {
            return false;
        }
        // With a stride of 0 the byte total is 0 and would pass the size test below whatever the
        // vertex count, leaving the resize without any bound from the file.
        if (stream.stride == 0 && vertexCount > 0) {
            in.Fail("a stream has no bytes per vertex");
            return false;
        }
        // The clamp to 0 matters because a negative remainder would turn into a huge unsigned
        // number and let any size through.
        if (bytes > static_cast<uint64_t>(std::max<int64_t>(in.Left(), 0))) {
            in.Fail("a stream is larger than the rest of the file");
            return false;
        }
        stream.vertices.resize(vertexCount);
        // A stored vertex of 32 bytes has the size of the record in memory, so the block is read
        // straight into the list. Other strides go through the scratch buffer.
        if (stream.stride == sizeof(qzModelVertex)) {
            in.Bytes(stream.vertices.data(), static_cast<int64_t>(bytes));
            continue;
        }
        scratch.resize(static_cast<size_t>(bytes));
        in.Bytes(scratch.data(), static_cast<int64_t>(bytes));
        // At stride 24, vertex 2 starts at byte 48 of the scratch buffer, 24 bytes are copied and
        // the last two floats stay 0. At stride 40, 32 bytes are copied and the other 8 are
        // skipped.
        const size_t kept = std::min<size_t>(stream.stride, sizeof(qzModelVertex));
        for (uint32_t i = 0; i < vertexCount; ++i) {
            std::memcpy(stream.vertices[i].values, scratch.data() + size_t{i} * stream.stride,
                        kept);
        }
    }
    group.indices.resize(in.Count(4));
    for (uint32_t& index : group.indices) {
        index = in.U32();
    }
    return in.Ok();
}

// One float's place in the welding order: (0, hundredths) for ordinary numbers, (1, bits) for
// NaN, the infinities and numbers too large to count in hundredths.
struct QuantisedFloat {
    int kind;
    int64_t value;
    // Compares the members in the order they are declared, so `kind` decides first and ordinary
    // numbers sort before the special ones. Reordering the members would change the welding order.
    auto operator<=>(const QuantisedFloat&) const = default;
};

// Rounding to a grid keeps "equal" transitive, which a plain distance test would not. 0.118 and
// 0.123 both give 12 and match, while 0.124 gives 12 and 0.126 gives 13, so those two differ
// although they are closer together.
QuantisedFloat Quantise(float f) {
    // Below 1e15 the product stays under 1e17, well inside 64 bits. The finite test keeps NaN and
    // the infinities away from llround, whose result for them is unspecified.
    if (std::isfinite(f) && std::fabs(f) < 1e15f) {
        return {0, std::llround(static_cast<double>(f) * 100.0)};
    }
    return {1, std::bit_cast<uint32_t>(f)};
}

// A merged vertex: its record in every stream of the merged group, compared by the welding
// order stream by stream.
struct WeldKeyLess {
    bool operator()(const std::vector<qzModelVertex>& a,
                    const std::vector<qzModelVertex>& b) const {
        // The keys of one merge all have one record per merged stream, so the lengths are equal
        // and the first stream that differs decides.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            ModelVertexLess);
    }
};

}  // namespace

// Speaks for the whole group only when the streams are equally long, which Problem checks. Merge
// also uses it as the index of the next vertex to be added.
uint32_t qzModelVertexGroup::VertexCount() const {
    return streams.empty() ? 0 : static_cast<uint32_t>(streams[0].vertices.size());
}

bool ModelVertexLess(const qzModelVertex& a, const qzModelVertex& b) {
    for (int i = 0; i < 8; ++i) {
        const QuantisedFloat qa = Quantise(a.values[i]);
        const QuantisedFloat qb = Quantise(b.values[i]);
        if (qa != qb) {
            return qa < qb;
        }
    }
    // All eight floats agree after rounding, so neither record is less than the other, which is
    // how a sorted map recognises the same key.
    return false;
}

bool ModelFloatLess(float a, float b) {
    // Testing `a` first makes NaN against NaN false in both directions, so they count as equal. A
    // number against NaN then reaches the second test and is less.
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return a < b;
}

bool ModelTexCoordLess(const qzModelTexCoord& a, const qzModelTexCoord& b) {
    if (ModelFloatLess(a[0], b[0])) {
        return true;
    }
    // Asking the reverse question finds out whether the first floats are equivalent without using
    // ==, which would call two NaNs different. (0.5, 0.2) and (0.5, 0.7) pass both tests and are
    // ordered by their second floats.
    if (ModelFloatLess(b[0], a[0])) {
        return false;
    }
    return ModelFloatLess(a[1], b[1]);
}

bool qzModelFile::Load() {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    return Read(*stream, path);
}

bool qzModelFile::Read(qzInputStream& stream, const qzSharedString& name) {
    char magic[3] = {};
    if (stream.Size() < 10 || stream.ReadBytes(magic, 3) != 3 || magic[0] != 'Q' ||
        magic[1] != 'Z' || magic[2] != '2') {
        ConsolePrintf(&g_Console, "%ls is not a valid mesh", name.CStr());
        return false;
    }
    Reader in(stream);
    in.U32();
    const uint32_t version = in.U32();
    in.U32();  // the subversion: every part is read with box and properties text
    if (version != 3) {
        ConsolePrintfLevel1(&g_Console, "%ls is not a mesh", name.CStr());
        return false;
    }
    in.U32();
    in.Text();  // the header's properties mean nothing to the tools

    // The file is read into a separate model so that any failure can return with this one
    // untouched. It is given the same path, so the move at the end leaves the path as it was;
    // `name` serves the messages alone.
    qzModelFile model(path);
    // The smallest group is four counts: elements, vertices, streams and indices.
    model.vertexGroups.resize(in.Count(4 + 4 + 4 + 4));
    for (qzModelVertexGroup& group : model.vertexGroups) {
        // The vertices are the one list that may be far larger in memory than in the file.
        try {
            if (!ReadVertexGroup(in, group)) {
                break;
            }
        } catch (const std::bad_alloc&) {
            // A stride of 1 lets 1,000,000 vertices take 1 MB in the file and 32 MB in memory, so
            // passing the size test does not mean the list can be allocated. Recording a failure
            // makes the remaining counts read as 0, and control falls through to the common error
            // report.
            in.Fail("its vertices do not fit in memory");
            break;
        }
    }

    model.materials.resize(in.Count(kMaterialBytes));
    for (qzModelMaterial& material : model.materials) {
        material.effectName = in.Text();
        material.parameters.resize(in.Count(kParameterBytes));
        for (qzNamedEntry& parameter : material.parameters) {
            parameter.name = in.Text();
            parameter.kind = static_cast<int32_t>(in.U32());
            // A unit of one byte makes this the plain test that the parameter's data fits in the
            // rest of the file, before the buffer is sized.
            const uint32_t bytes = in.Count(1);
            parameter.data.ResizeFill(bytes, 0);
            in.Bytes(parameter.data.data, bytes);
        }
    }

    model.parts.resize(in.Count(kPartBytes));
    for (qzModelPart& part : model.parts) {
        uint8_t box[24];
        // The box is read just to get past it to the properties text; ToBytes computes a new one.
        in.Bytes(box, sizeof box);
        part.properties = in.Text();
        part.batches.resize(in.Count(kBatchBytes));
        for (qzModelBatch& batch : part.batches) {
            // The file puts the vertex range before the index range, while the struct declares
            // them the other way round. The fields are therefore read one by one and not as a
            // block.
            batch.vertexGroup = in.U32();
            batch.material = in.U32();
            batch.vertexStart = in.U32();
            batch.vertexCount = in.U32();
            batch.indexStart = in.U32();
            batch.indexCount = in.U32();
        }
    }

    model.nodes.resize(in.Count(kNodeBytes));
    for (qzModelNode& node : model.nodes) {
        node.name = in.Text();
        node.position = in.Vector();
        node.rotation = in.Rotation();
        node.third = in.Vector();
        in.U32();
        node.properties = in.Text();
        // The cast keeps the bit pattern, so a stored 0xFFFFFFFF becomes -1.
        node.part = static_cast<int32_t>(in.U32());
        node.secondValue = static_cast<int32_t>(in.U32());
    }

    model.helpers.resize(in.Count(kHelperBytes));
    for (qzModelHelper& helper : model.helpers) {
        helper.name = in.Text();
        helper.first = in.Vector();
        helper.second = in.Vector();
    }

    model.helperGroups.resize(in.Count(4));
    for (std::vector<uint32_t>& group : model.helperGroups) {
        // Nested lists are bounded twice: the outer count by the 4-byte count that each group
        // needs, and this one by the 4 bytes of each entry.
        group.resize(in.Count(4));
        for (uint32_t& helper : group) {
            helper = in.U32();
        }
    }

    // A file may end after the helper groups, and the lights and markers then stay empty. Without
    // the test for remaining bytes, reading the word would mark such a file as cut short.
    if (in.Ok() && in.Left() > 0) {
        in.U32();
        model.lights.resize(in.Count(kLightBytes));
        for (qzModelLight& light : model.lights) {
            light.name = in.Text();
            light.kind = static_cast<int32_t>(in.U32());
            light.position = in.Vector();
            light.rotation = in.Rotation();
            light.vector = in.Vector();
            for (float& value : light.colourA) {
                value = in.Float();
            }
            for (float& value : light.colourB) {
                value = in.Float();
            }
            for (float& value : light.values) {
                value = in.Float();
            }
            light.flag = in.U8() != 0;
            light.words[0] = in.U32();
            light.words[1] = in.U32();
        }
        if (in.Ok() && in.Left() > 0) {
            model.markers.resize(in.Count(kMarkerBytes));
            for (qzModelMarker& marker : model.markers) {
                marker.name = in.Text();
                marker.flag = in.U8() != 0;
                marker.position = in.Vector();
                marker.rotation = in.Rotation();
                marker.vector = in.Vector();
                // Stored floats 1, 2, 3, 4 end up as values {3, 4, 1, 2}.
                marker.values[2] = in.Float();
                marker.values[3] = in.Float();
                marker.values[0] = in.Float();
                marker.values[1] = in.Float();
            }
        }
    }

    // One test covers all the reads above, because the reader keeps its first problem and the
    // loops after it ran zero times.
    if (!in.Ok()) {
        ConsolePrintf(&g_Console, "%ls is not a valid model: %s", name.CStr(), in.Problem());
        return false;
    }
    // Asks the newly read model, not this one. The bytes were all there, but indices and batch
    // ranges may still point outside their groups.
    const qzSharedString problem = model.Problem();
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls is not a valid model: %ls", name.CStr(), problem.CStr());
        return false;
    }
    *this = std::move(model);
    return true;
}

// Returns the first inconsistency it meets, groups before parts. Code that indexes vertices by an
// index or a batch range relies on an empty answer, so a new kind of unchecked access needs its
// test here.
qzSharedString qzModelFile::Problem() const {
    for (size_t g = 0; g < vertexGroups.size(); ++g) {
        const qzModelVertexGroup& group = vertexGroups[g];
        if (group.streams.empty()) {
            return FormatString("vertex group %d has no stream", static_cast<int>(g));
        }
        const uint32_t vertexCount = group.VertexCount();
        for (size_t s = 0; s < group.streams.size(); ++s) {
            const qzModelStream& stream = group.streams[s];
            if (stream.vertices.size() != vertexCount) {
                return FormatString("stream %d of vertex group %d holds %u vertices, not %u",
                                    static_cast<int>(s), static_cast<int>(g),
                                    static_cast<unsigned>(stream.vertices.size()), vertexCount);
            }
            if (stream.stride == 0 && vertexCount > 0) {
                return FormatString("stream %d of vertex group %d has no bytes per vertex",
                                    static_cast<int>(s), static_cast<int>(g));
            }
        }
        for (uint32_t index : group.indices) {
            if (index >= vertexCount) {
                return FormatString("vertex group %d uses vertex %u of %u", static_cast<int>(g),
                                    index, vertexCount);
            }
        }
    }
    for (size_t p = 0; p < parts.size(); ++p) {
        for (size_t b = 0; b < parts[p].batches.size(); ++b) {
            const qzModelBatch& batch = parts[p].batches[b];
            // The group number is tested first, and && stops there, so the later terms do not
            // index a missing group. The sums are taken in 64 bits: a start of 0xFFFFFFFF plus a
            // count of 2 would wrap to 1 in 32 bits and look valid. An empty range that starts
            // exactly at the end passes.
            const bool inside = batch.vertexGroup < vertexGroups.size() &&
                                uint64_t{batch.indexStart} + batch.indexCount <=
                                    vertexGroups[batch.vertexGroup].indices.size() &&
                                uint64_t{batch.vertexStart} + batch.vertexCount <=
                                    vertexGroups[batch.vertexGroup].VertexCount();
            if (!inside) {
                return FormatString("batch %d of part %d lies outside its vertex group",
                                    static_cast<int>(b), static_cast<int>(p));
            }
        }
    }
    return {};
}

std::vector<uint8_t> qzModelFile::ToBytes() const {
    // The box loop below indexes groups, stream 0 and vertices without tests of its own, so an
    // inconsistent model has to stop here.
    if (!Problem().IsEmpty()) {
        return {};
    }
    qzMemoryOutputStream out;
    qzModelWriter writer(out, qzModelWriter::kLittleEndian);
    writer.Header();

    writer.U32(static_cast<uint32_t>(vertexGroups.size()));
    for (const qzModelVertexGroup& group : vertexGroups) {
        writer.Elements(group.elements);
        writer.U32(group.VertexCount());
        writer.U32(static_cast<uint32_t>(group.streams.size()));
        for (const qzModelStream& stream : group.streams) {
            writer.U8(0);
            writer.U32(stream.stride);
            if (stream.stride == sizeof(qzModelVertex)) {
                writer.Bytes(stream.vertices.data(),
                             stream.vertices.size() * sizeof(qzModelVertex));
                continue;
            }
            // A stream of another stride goes back at its own stride: the bytes the record
            // kept, then zeros for a vertex longer than a record.
            const uint32_t kept = std::min<uint32_t>(stream.stride, sizeof(qzModelVertex));
            static const uint8_t zeros[256] = {};
            for (const qzModelVertex& vertex : stream.vertices) {
                writer.Bytes(vertex.values, kept);
                // Pads in pieces no larger than the zero block. A stride of 300 writes the 32 kept
                // bytes, then 256 zeros, then 12; a stride of 24 leaves nothing to pad.
                for (uint32_t rest = stream.stride - kept; rest > 0;) {
                    const uint32_t piece = std::min<uint32_t>(rest, sizeof zeros);
                    writer.Bytes(zeros, piece);
                    rest -= piece;
                }
            }
        }
        writer.U32(static_cast<uint32_t>(group.indices.size()));
        for (uint32_t index : group.indices) {
            writer.U32(index);
        }
    }

    writer.Materials(materials);

    writer.U32(static_cast<uint32_t>(parts.size()));
    for (const qzModelPart& part : parts) {
        // Starts inside out so that ordinary coordinates replace both ends at the first vertex. A
        // part whose batches hold no vertices passes these start values on as its box.
        qzVector3 minimum(1e8f, 1e8f, 1e8f);
        qzVector3 maximum(-1e8f, -1e8f, -1e8f);
        for (const qzModelBatch& batch : part.batches) {
            // Positions are taken from the first three floats of stream 0. The whole vertex range
            // of the batch counts, including vertices that no index uses.
            const std::vector<qzModelVertex>& vertices =
                vertexGroups[batch.vertexGroup].streams[0].vertices;
            for (uint32_t i = 0; i < batch.vertexCount; ++i) {
                const float* p = vertices[batch.vertexStart + i].values;
                // The running value is the first argument on purpose: std::min and std::max return
                // it when the comparison with a NaN is false, so a NaN coordinate leaves the box
                // unchanged.
                minimum = qzVector3(std::min(minimum.x, p[0]), std::min(minimum.y, p[1]),
                                    std::min(minimum.z, p[2]));
                maximum = qzVector3(std::max(maximum.x, p[0]), std::max(maximum.y, p[1]),
                                    std::max(maximum.z, p[2]));
            }
        }
        writer.PartHead(minimum, maximum, part);
        for (const qzModelBatch& batch : part.batches) {
            writer.Batch(batch.vertexGroup, batch);
        }
    }

    writer.NodesAndHelpers(*this);
    return out.TakeBytes();
}

bool qzModelFile::WriteFile(const qzSharedString& target) const {
    // Checked before the target is opened, so a refused model does not touch an existing file. It
    // also means an inconsistent model is reported with its reason and not as an empty write.
    const qzSharedString problem = Problem();
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls not written: %ls", target.CStr(), problem.CStr());
        return false;
    }
    const std::vector<uint8_t> bytes = ToBytes();
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(target, -1);
    const int32_t size = static_cast<int32_t>(bytes.size());
    // A short write and a flush that returns anything but 0 both count as failure. The flush is
    // included because buffered bytes may fail only when they are pushed out.
    if (out->Write(bytes.data(), size) != size || out->Flush() != 0) {
        ConsolePrintf(&g_Console, "%ls was not written", target.CStr());
        return false;
    }
    return true;
}

bool qzModelFile::Save() const {
    return WriteFile(FormatString(u"%ls", path.CStr()));
}

bool qzModelFile::MergeVertexGroups() {
    return Merge(false);
}

bool qzModelFile::MergeVertexGroupsSplitLeafs() {
    return Merge(true);
}

// Walks the triangles of each batch, copies the vertices they use into one new group and points
// the batch at its new ranges. Vertices that no batch triangle uses are not carried over. The
// refusals come before the first change, so a false return leaves the model as it was.
bool qzModelFile::Merge(bool splitLeafs) {
    qzSharedString problem = Problem();
    if (problem.IsEmpty() && vertexGroups.empty()) {
        problem = u"it has no vertex group";
    }
    if (!problem.IsEmpty()) {
        ConsolePrintf(&g_Console, "%ls cannot be merged: %ls", path.CStr(), problem.CStr());
        return false;
    }

    // Every stream of the merged group receives the vertex's record of the same stream, so a
    // group of several streams keeps all of its data and stays writable.
    qzModelVertexGroup merged;
    // The first group sets the layout: its elements, its number of streams and their strides apply
    // to the vertices of all batches.
    merged.elements = vertexGroups[0].elements;
    merged.streams.resize(vertexGroups[0].streams.size());
    for (size_t s = 0; s < merged.streams.size(); ++s) {
        merged.streams[s].stride = vertexGroups[0].streams[s].stride;
    }
    const size_t streamCount = merged.streams.size();

    std::vector<qzModelVertex> key(streamCount);
    for (qzModelPart& part : parts) {
        // Decided per part, so one merge can weld some parts and split others.
        bool split = false;
        if (splitLeafs && qzPropertyList(part.properties, u"").Contains(u"LEAFS")) {
            std::fputs("Splitting...\n", stdout);
            split = true;
        }
        for (qzModelBatch& batch : part.batches) {
            const qzModelVertexGroup& source = vertexGroups[batch.vertexGroup];
            // A fresh map for each batch keeps vertices from being shared between batches. The
            // vertices of a batch therefore lie in one unbroken run from `firstVertex`, which is
            // what its vertex range has to describe.
            std::map<std::vector<qzModelVertex>, uint32_t, WeldKeyLess> welded;
            const uint32_t firstVertex = merged.VertexCount();
            const size_t firstIndex = merged.indices.size();
            // Works in whole triangles: a batch of 8 indices yields 2 triangles, and its new index
            // count is 6.
            const uint32_t triangles = batch.indexCount / 3;
            for (uint32_t t = 0; t < triangles; ++t) {
                for (uint32_t corner = 0; corner < 3; ++corner) {
                    // Stored indices count from the start of the group, not from the batch's first
                    // vertex, so `vertexStart` is not added.
                    const uint32_t index = source.indices[batch.indexStart + 3 * t + corner];
                    for (size_t s = 0; s < streamCount; ++s) {
                        // A source group with fewer streams than the first group gets zero records
                        // for the rest, so the merged streams stay equally long.
                        key[s] = s < source.streams.size() ? source.streams[s].vertices[index]
                                                           : qzModelVertex{};
                    }
                    const uint32_t next = merged.VertexCount();
                    if (!split) {
                        // For a quad with indices 0 1 2 0 2 3, four distinct corners and
                        // `firstVertex` 10, the welded indices are 10 11 12 10 12 13 with 4
                        // vertices; split, they are 10 to 15 with 6. A welded corner takes the
                        // exact floats of the first vertex that rounded the same way.
                        auto [at, added] = welded.try_emplace(key, next);
                        if (!added) {
                            merged.indices.push_back(at->second);
                            continue;
                        }
                    }
                    // A vertex goes into all streams at once. VertexCount looks at stream 0 alone,
                    // so a stream left out here would put the numbering and the data out of step.
                    for (size_t s = 0; s < streamCount; ++s) {
                        merged.streams[s].vertices.push_back(key[s]);
                    }
                    merged.indices.push_back(next);
                }
            }
            // Rewritten after the triangle loop, which still needs the old index range and group
            // number.
            batch.vertexGroup = 0;
            batch.vertexStart = firstVertex;
            batch.vertexCount = merged.VertexCount() - firstVertex;
            batch.indexStart = static_cast<uint32_t>(firstIndex);
            batch.indexCount = static_cast<uint32_t>(merged.indices.size() - firstIndex);
        }
    }
    // The old groups must live until the last batch is done, because `source` refers into them.
    // From here on the batches' group number 0 means the merged group.
    vertexGroups.clear();
    vertexGroups.push_back(std::move(merged));
    return true;
}
