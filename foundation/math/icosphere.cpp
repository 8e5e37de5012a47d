/*
 * Turns a fixed table of 12 vertices and 20 faces into a sphere mesh by recursive splitting.
 * Positions travel down the recursion, and only at depth 0 do they reach the shared vertex list,
 * where an exact search decides between reusing an index and adding a vertex. Both lists are only
 * appended to.
 */
#include "foundation/math/icosphere.h"

#include <bit>

namespace {

// The icosahedron's vertices are the cyclic permutations of (0, +-X, +-Z), with X and Z chosen
// so that they lie on the unit sphere; the exact bits keep meshes identical everywhere.
constexpr float kX = std::bit_cast<float>(0x3F069650u);  // 0.525731
constexpr float kZ = std::bit_cast<float>(0x3F59C440u);  // 0.850651

constexpr qzVector3 kIcosahedronVertices[12] = {
    {-kX, 0, kZ}, {kX, 0, kZ},   {-kX, 0, -kZ}, {kX, 0, -kZ}, {0, kZ, kX},  {0, kZ, -kX},
    {0, -kZ, kX}, {0, -kZ, -kX}, {kZ, kX, 0},   {-kZ, kX, 0}, {kZ, -kX, 0}, {-kZ, -kX, 0},
};

constexpr int kIcosahedronFaces[20][3] = {
    {0, 4, 1}, {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
    {5, 3, 8}, {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
    {0, 1, 6}, {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11},
};

void AddVertex(std::vector<qzVector3>& vertices, std::vector<int32_t>& indices,
               const qzVector3& p) {
    // Vertices already in the list when a build starts are searched too, so a second mesh reuses
    // equal ones.
    int32_t index = FindVertex(vertices, p);
    if (index < 0) {
        index = static_cast<int32_t>(vertices.size());
        vertices.push_back(p);
    }
    indices.push_back(index);
}

qzVector3 SphereMidpoint(const qzVector3& a, const qzVector3& b) {
    // Neighbouring faces walk a shared edge in opposite directions; a + b and b + a round alike,
    // so both get the same bits and the exact search merges them.
    return Vector3Normalized((a + b) * 0.5f);
}

}  // namespace

int32_t FindVertex(const std::vector<qzVector3>& vertices, const qzVector3& p) {
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (vertices[i] == p) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// a, b and c must not refer to elements of vertices: adding a may reallocate the list before b and
// c are read.
void SubdivideSphereTriangle(std::vector<qzVector3>& vertices, std::vector<int32_t>& indices,
                             const qzVector3& a, const qzVector3& b, const qzVector3& c,
                             int depth) {
    if (depth <= 0) {
        AddVertex(vertices, indices, a);
        AddVertex(vertices, indices, b);
        AddVertex(vertices, indices, c);
        return;
    }
    qzVector3 ab = SphereMidpoint(a, b);
    qzVector3 bc = SphereMidpoint(b, c);
    qzVector3 ac = SphereMidpoint(a, c);
    // The three corner triangles and the middle one keep the parent's winding; depth 2 ends in 4 x
    // 4 = 16 triangles and 48 indices.
    SubdivideSphereTriangle(vertices, indices, a, ab, ac, depth - 1);
    SubdivideSphereTriangle(vertices, indices, ab, b, bc, depth - 1);
    SubdivideSphereTriangle(vertices, indices, ab, bc, ac, depth - 1);
    SubdivideSphereTriangle(vertices, indices, ac, bc, c, depth - 1);
}

void BuildIcosphere(std::vector<qzVector3>& vertices, std::vector<int32_t>& indices, int depth) {
    // Faces are passed reversed: the table's cross products point into the sphere, the mesh's
    // point out.
    for (const auto& face : kIcosahedronFaces) {
        SubdivideSphereTriangle(vertices, indices, kIcosahedronVertices[face[2]],
                                kIcosahedronVertices[face[1]], kIcosahedronVertices[face[0]],
                                depth);
    }
}
