/*
 * Fills mesh records with boxes and turns a record into the bytes of a skinned mesh file.
 * AddSkinnedBox appends vertices and indices and keeps the record's bounding box in step with
 * them; EncodeSkinnedMesh then writes the record front to back through a ByteWriter. The file
 * holds counts but no offsets, so the order of the writes is the layout, and the record's
 * subversion decides the order and the fields of the last sections.
 */
#include "tools/skinned_mesh_writer.h"

#include <algorithm>
#include <bit>

namespace {

// Gathers the file in one growing vector. Numbers are split by shifts rather than copied from
// memory, so the bytes come out the same whatever the host's byte order.
class ByteWriter {
public:
    void U8(uint8_t value) { bytes.push_back(value); }
    // Low byte first: 0x01020304 goes out as 04 03 02 01.
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void Float(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Vector(const qzVector3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    // The length in bytes, then the characters with no terminator; an empty string is just four
    // zero bytes.
    void String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }

    std::vector<uint8_t> bytes;
};

void WriteBatch(ByteWriter& out, const SkinnedMeshRecord& mesh) {
    out.U32(1);
    out.U32(0);  // group
    out.U32(0);  // material (unused)
    out.U32(0);
    out.U32(static_cast<uint32_t>(mesh.vertices.size()));
    out.U32(0);
    // Any count from zero up is stated as given, even if it disagrees with the index list; only a
    // negative one takes the list's real size.
    out.U32(mesh.batchIndexCount >= 0 ? static_cast<uint32_t>(mesh.batchIndexCount)
                                      : static_cast<uint32_t>(mesh.indices.size()));
}

}  // namespace

std::vector<uint8_t> EncodeSkinnedMesh(const SkinnedMeshRecord& mesh) {
    ByteWriter out;
    out.U8('Q');
    out.U8('Z');
    out.U8('2');
    out.U32(0);
    out.U32(3);
    out.U32(mesh.subversion);
    out.U32(0);
    out.String("");

    // The vertex group, with the element list an exporter would store (the reader drops it).
    out.U32(1);
    out.U32(4);
    const uint8_t elements[4][8] = {{0, 0, 0, 0, 2, 0, 0, 0},
                                    {0, 0, 12, 0, 0, 0, 2, 0},
                                    {0, 0, 16, 0, 2, 0, 3, 0},
                                    {0, 0, 28, 0, 1, 0, 5, 0}};
    for (const auto& element : elements) {
        out.bytes.insert(out.bytes.end(), element, element + 8);
    }
    out.U32(static_cast<uint32_t>(mesh.vertices.size()));
    out.U32(1);
    out.U8(0);
    out.U32(mesh.stride);
    // Nine floats a vertex, 3 + 1 + 3 + 2, make the 36 bytes; the stride above does not change
    // what is written here.
    for (const SkinnedVertexRecord& v : mesh.vertices) {
        out.Vector(v.position);
        out.Float(v.bone);
        out.Vector(v.normal);
        out.Float(v.u);
        out.Float(v.v);
    }
    out.U32(static_cast<uint32_t>(mesh.indices.size()));
    for (uint32_t index : mesh.indices) {
        out.U32(index);
    }

    out.U32(1);
    out.String(mesh.effect);
    // This count has to agree with the block below: 1 announces exactly one variable, 0 none.
    out.U32(mesh.texture.empty() ? 0 : 1);
    if (!mesh.texture.empty()) {
        out.String("Tex0");
        out.U32(1);
        out.U32(static_cast<uint32_t>(mesh.texture.size()));
        out.bytes.insert(out.bytes.end(), mesh.texture.begin(), mesh.texture.end());
    }

    // Both layouts below use this one node record, so its bytes are the same in each. The second
    // zero vector and the 1 after it together make the rotation.
    auto node = [&]() {
        out.String(mesh.nodeName);
        out.Vector({});
        out.Vector({});
        out.Float(1.0f);  // rotation (0, 0, 0, 1)
        out.Vector({});
        out.U32(0);
        out.String("");
    };
    // Subversion 0 puts the node ahead of the batch and names no part. From 1 on the part comes
    // first and the node after it refers to it by number. Fields join with the subversion: 2 adds
    // the closing zero, 3 the part's name, 4 its box; so 3 writes the name and the zero but no
    // box.
    if (mesh.subversion == 0) {
        out.U32(1);
        node();
        WriteBatch(out, mesh);
    } else {
        out.U32(1);
        if (mesh.subversion >= 4) {
            out.Vector(mesh.boxCentre);
            out.Vector(mesh.boxHalfExtents);
        }
        if (mesh.subversion >= 3) {
            out.String(mesh.partName);
        }
        WriteBatch(out, mesh);
        out.U32(1);
        node();
        out.U32(mesh.nodePart);
        if (mesh.subversion >= 2) {
            out.U32(0);
        }
    }

    out.U32(static_cast<uint32_t>(mesh.helpers.size()));
    for (const std::string& helper : mesh.helpers) {
        out.String(helper);
        out.Vector({});
        out.Vector({});
    }
    return out.bytes;
}

void AddSkinnedBox(SkinnedMeshRecord& mesh, const qzVector3& centre, const qzVector3& halfExtents,
                   int32_t bone, float u, float v) {
    // Each face: its normal and two axes spanning it, corners in a fixed turn.
    struct Face {
        qzVector3 normal, a, b;
    };
    // In each row a x b equals the normal, so the one corner order below winds all six faces the
    // same way round their normals. Swapping a and b in a row would turn that face inside out.
    const Face faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                           {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto scaled = [&](const qzVector3& p) {
        return qzVector3{p.x * halfExtents.x, p.y * halfExtents.y, p.z * halfExtents.z};
    };
    for (const Face& face : faces) {
        // Faces share no vertices, since each corner needs the normal of its own face. Numbering
        // from the current size lets boxes be appended to a mesh that already has some.
        const auto first = static_cast<uint32_t>(mesh.vertices.size());
        for (const auto& corner : corners) {
            // A corner of the cube from -1 to 1, stretched and moved afterwards. With centre (0,
            // 1.3, 0) and half extents (0.2, 0.2, 0.1), the first corner (1, -1, -1) ends at (0.2,
            // 1.1, -0.1).
            const qzVector3 local{face.normal.x + corner[0] * face.a.x + corner[1] * face.b.x,
                                  face.normal.y + corner[0] * face.a.y + corner[1] * face.b.y,
                                  face.normal.z + corner[0] * face.a.z + corner[1] * face.b.z};
            const qzVector3 offset = scaled(local);
            SkinnedVertexRecord vertex;
            vertex.position = {centre.x + offset.x, centre.y + offset.y, centre.z + offset.z};
            vertex.bone = static_cast<float>(bone);
            vertex.normal = face.normal;
            vertex.u = u;
            vertex.v = v;
            mesh.vertices.push_back(vertex);
        }
        // Two triangles sharing the diagonal 0-2; the second face of an empty mesh gets 4, 5, 6
        // and 4, 6, 7.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
            mesh.indices.push_back(first + i);
        }
    }
    // The part's box grows to hold the new box.
    const qzVector3 low{centre.x - halfExtents.x, centre.y - halfExtents.y,
                        centre.z - halfExtents.z};
    const qzVector3 high{centre.x + halfExtents.x, centre.y + halfExtents.y,
                         centre.z + halfExtents.z};
    qzVector3 boxLow = low;
    qzVector3 boxHigh = high;
    // More than 24 vertices means the mesh held some before this call, so its old box is joined
    // in. For the first box the record's old values are ignored. Boxes spanning 0 to 2 and 4 to 6
    // on an axis give 0 to 6: centre 3, half extent 3.
    if (mesh.vertices.size() > 24) {
        const qzVector3& c = mesh.boxCentre;
        const qzVector3& h = mesh.boxHalfExtents;
        boxLow = {std::min(low.x, c.x - h.x), std::min(low.y, c.y - h.y),
                  std::min(low.z, c.z - h.z)};
        boxHigh = {std::max(high.x, c.x + h.x), std::max(high.y, c.y + h.y),
                   std::max(high.z, c.z + h.z)};
    }
    mesh.boxCentre = {(boxLow.x + boxHigh.x) * 0.5f, (boxLow.y + boxHigh.y) * 0.5f,
                      (boxLow.z + boxHigh.z) * 0.5f};
    mesh.boxHalfExtents = {boxHigh.x - mesh.boxCentre.x, boxHigh.y - mesh.boxCentre.y,
                           boxHigh.z - mesh.boxCentre.z};
}
