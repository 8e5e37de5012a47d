// The writer of skinned mesh files, for the demo data set and the tests' fixtures. The engine
// reads the format and writes none; the layout is that of model/mesh/soft_mesh_data.h.
//
//     SkinnedMeshRecord mesh;
//     AddSkinnedBox(mesh, {0, 1.3f, 0}, {0.2f, 0.2f, 0.1f}, 2, 0.2f, 0.4f);
//     WriteFileBytes("Body.QZM", EncodeSkinnedMesh(mesh));
#pragma once

#include "foundation/math/vector3.h"

#include <cstdint>
#include <string>
#include <vector>

struct SkinnedVertexRecord {
    qzVector3 position;
    float bone = 0.0f;  // stored as a float; the reader truncates it toward zero
    qzVector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

// One vertex group of one stream, one material, one part of one batch drawing everything, and
// one node at the origin placing the part.
struct SkinnedMeshRecord {
    uint32_t subversion = 4;
    uint32_t stride = 36;  // written as given; the vertices are always written in 36 bytes
    std::string effect;
    std::string texture;  // a kind-1 material variable "Tex0" when not empty
    std::vector<SkinnedVertexRecord> vertices;
    std::vector<uint32_t> indices;
    qzVector3 boxCentre;
    qzVector3 boxHalfExtents;
    std::string partName = "Body";
    std::string nodeName = "Body";
    std::vector<std::string> helpers;  // each at the origin
    // What the node and the batch state, for fixtures of broken files: the part the node
    // names, and the batch's index count (-1: every index).
    uint32_t nodePart = 0;
    int64_t batchIndexCount = -1;
};

std::vector<uint8_t> EncodeSkinnedMesh(const SkinnedMeshRecord& mesh);

// Appends a box of 24 vertices and 12 triangles carried by `bone`, all of one texture
// coordinate, and widens the part's box to hold it.
void AddSkinnedBox(SkinnedMeshRecord& mesh, const qzVector3& centre, const qzVector3& halfExtents,
                   int32_t bone, float u, float v);
