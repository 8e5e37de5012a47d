// The editable model: a mesh file (".QZM", the layout model/mesh reads at run time) read into
// plain lists that the content tools change and write back.
//
//     qzModelFile model(u"Meshes\\Car.QZM");
//     if (!model.Load()) { ... logged; the model is unchanged ... }
//     model.MergeVertexGroups();            // one vertex group, equal vertices welded per batch
//     model.WriteFile(u"Meshes\\Car2.QZM"); // under the write folder
//
// The file, all numbers little-endian, strings a 32-bit byte count and one byte per character:
// "QZ2", a word, version 3, subversion, a word, the properties text; vertex groups (elements,
// vertex count, streams with a dynamic flag, a stride and stride x vertex count bytes, 32-bit
// indices); materials (effect name, parameters of name, kind and bytes); parts (box, properties
// text, batches); nodes; helpers; helper groups; then, only while bytes remain, a word and the
// lights, then the markers.
//
// What the model keeps and drops: the header properties text and the stream flags are dropped
// (written empty and 0); every part is read with its box and properties text whatever the
// subversion says (written as subversion 4); the part box is skipped on reading and computed
// from the batches' vertex ranges on writing; lights and markers are read but never written.
//
// A vertex record is 32 bytes, eight floats as far as the tools care (position, normal,
// texture coordinate). A stream whose stated stride is not 32 is read at its own stride: each
// record keeps the first 32 bytes of its vertex (zeros after a shorter one), and the stream is
// written back at its stride, so a stream of 24 bytes per vertex stays one.
//
// Reading is bounded by the file: every count is checked against the bytes left before any
// storage is sized, and the model is taken only when the whole file reads and its indices and
// batch ranges lie inside their vertex groups. A file that fails any test is reported on the
// console and leaves the model as it was. Writing and the merges check the same consistency
// first and refuse a model that fails it, so a model built in memory cannot make them read
// outside its lists.
//
// The welding of the merges compares vertices by their floats rounded to hundredths, which is
// an ordering a sorted map can rely on: two records weld when every float rounds to the same
// hundredth, and records 0.02 or more apart in any float never weld.
//
// Writing goes through `qzModelWriter` (model/model_writer.h), which the big-endian export of
// the model tools shares.
//
// Content-tool code: progress goes to the process's standard output ("Splitting...").
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/named_entry.h"
#include "video/vertex_format.h"

#include <array>
#include <cstdint>
#include <vector>

class qzInputStream;

// One vertex of a stream: 32 bytes, copied bit for bit.
struct qzModelVertex {
    float values[8] = {};
};
static_assert(sizeof(qzModelVertex) == 32);

struct qzModelStream {
    uint32_t stride = 32;  // bytes per vertex in the file
    std::vector<qzModelVertex> vertices;
};

struct qzModelVertexGroup {
    std::vector<qzVertexElement> elements;
    std::vector<uint32_t> indices;  // three per triangle
    std::vector<qzModelStream> streams;

    // The first stream's record count; 0 without streams.
    uint32_t VertexCount() const;
};

struct qzModelMaterial {
    qzSharedString effectName;
    std::vector<qzNamedEntry> parameters;
};

// One draw range of a part. Fields in the order of the model, not of the file.
struct qzModelBatch {
    uint32_t vertexGroup = 0;
    uint32_t material = 0;  // 0xFFFFFFFF kept as read
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;

    bool operator==(const qzModelBatch&) const = default;
};

struct qzModelPart {
    qzSharedString properties;  // the key LEAFS asks the split merge for unshared corners
    std::vector<qzModelBatch> batches;
};

struct qzModelNode {
    qzSharedString name;
    qzSharedString properties;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 third;
    int32_t part = 0;
    int32_t secondValue = 0;  // the node's last word, carried unchanged
};

struct qzModelHelper {
    qzSharedString name;  // kept as read, digits included
    qzVector3 first;
    qzVector3 second;
};

struct qzModelLight {
    qzSharedString name;
    int32_t kind = 0;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 vector;
    float colourA[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colourB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float values[4] = {};
    bool flag = false;
    uint32_t words[2] = {};
};

struct qzModelMarker {
    qzSharedString name;
    bool flag = false;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 vector;
    float values[4] = {};  // first to fourth; the file stores third, fourth, first, second
};

using qzModelTexCoord = std::array<float, 2>;

class qzModelFile {
public:
    qzModelFile() = default;
    explicit qzModelFile(const qzSharedString& path) : path(path) {}

    // Reads the file named by the path through the mounted file systems. False (with a console
    // line) when it is missing or not a readable model; the model is then unchanged.
    bool Load();
    // The same from an open stream; `name` is what the console lines call it.
    bool Read(qzInputStream& stream, const qzSharedString& name);

    // Writes the model under the write folder. False, with a console line, when the model is
    // not consistent or the file could not be written.
    bool WriteFile(const qzSharedString& path) const;
    bool Save() const;
    // The bytes `WriteFile` writes; empty when the model is not consistent.
    std::vector<uint8_t> ToBytes() const;

    // Replace all vertex groups by one, welding equal vertices per batch and rewriting every
    // batch's ranges. The split form gives every corner of a part whose properties hold LEAFS a
    // vertex of its own. False, with a console line and nothing changed, when the model has no
    // vertex group or is not consistent.
    bool MergeVertexGroups();
    bool MergeVertexGroupsSplitLeafs();

    // Writes the model as a big-endian display-list file for the second console build (layout
    // in model/tools/model_export.cpp): per part, its distinct positions, normals and texture
    // coordinates in three arrays with 16-bit numbers, and per batch a display list of
    // triangle strips and lists. The model itself is not changed. False, with a console line,
    // when the model is not consistent, a part needs more than 65,536 entries in an array or
    // a primitive more than 65,535 corners, or the file could not be written.
    bool ExportWii(const qzSharedString& path) const;
    // The bytes `ExportWii` writes; empty, with `problem` set, when it refuses.
    std::vector<uint8_t> ExportWiiBytes(qzSharedString& problem) const;

    // Why the model cannot be written or merged: empty when every group has a stream, every
    // stream as many records as the first, every index a vertex of its group and every batch
    // ranges inside its group.
    qzSharedString Problem() const;

    qzSharedString path;
    std::vector<qzModelVertexGroup> vertexGroups;
    std::vector<qzModelMaterial> materials;
    std::vector<qzModelPart> parts;
    std::vector<qzModelNode> nodes;
    std::vector<qzModelHelper> helpers;
    std::vector<std::vector<uint32_t>> helperGroups;
    std::vector<qzModelLight> lights;
    std::vector<qzModelMarker> markers;

private:
    bool Merge(bool splitLeafs);
};

// The welding order of the merges: the records' floats rounded to hundredths, compared in
// order (non-finite and huge values by their bits). A strict weak ordering for every input.
bool ModelVertexLess(const qzModelVertex& a, const qzModelVertex& b);
// Exact comparison of two texture coordinates, first float first. Every NaN sorts after all
// numbers and equal to the other NaNs, and -0 equals 0, so any values can key a sorted map.
bool ModelTexCoordLess(const qzModelTexCoord& a, const qzModelTexCoord& b);
// The same exact order for one float.
bool ModelFloatLess(float a, float b);
