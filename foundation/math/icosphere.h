// A unit-sphere triangle mesh made by subdividing an icosahedron, used for light volumes,
// debug spheres and sky domes. Each level of depth splits every triangle into four, pushing
// the new edge midpoints out onto the sphere; vertices shared by neighbouring triangles are
// merged when they are bit-for-bit equal, which holds for the midpoints of shared edges.
//
// For every triangle (a, b, c) of the mesh, (b - a) x (c - a) points out of the sphere.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vector3.h"

// Appends the mesh of the given depth (0 is the icosahedron: 12 vertices, 20 triangles) to the
// lists. The index search is linear, so keep depths small (4 gives 5120 triangles).
void BuildIcosphere(std::vector<qzVector3>& vertices, std::vector<int32_t>& indices, int depth);

// One step of the subdivision: the triangle (a, b, c) split depth more times.
void SubdivideSphereTriangle(std::vector<qzVector3>& vertices, std::vector<int32_t>& indices,
                             const qzVector3& a, const qzVector3& b, const qzVector3& c, int depth);

// The index of the first vertex exactly equal to p, or -1.
int32_t FindVertex(const std::vector<qzVector3>& vertices, const qzVector3& p);
