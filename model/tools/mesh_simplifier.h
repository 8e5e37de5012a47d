// The edge-collapse simplifier behind the mesh reducer: takes an indexed triangle mesh down to a
// number of vertices by moving vertices onto neighbours, cheapest error first.
//
//     qzSimplifyInput input;
//     input.vertices = records; input.vertexCount = count; input.stride = 8;
//     input.position = 0; input.attributes = {3, 4, 5, 6, 7};   // normal, texture coordinate
//     input.indices = indices; input.faceGroups = batchOfEachFace;
//     qzSimplifiedMesh out = SimplifyMesh(input, count / 4);
//
// Each step is a half-edge collapse: a vertex u is removed and its triangles take a neighbour
// v in its place. No vertex record is made or changed, so the caller's records are copied, not
// interpolated, and every kept index names one of the input records.
//
// The error of a collapse u -> v has two terms. The first is u's quadric at v: the sum of the
// squared distances to the planes of every triangle u has absorbed, each weighted by its area.
// Each vertex keeps its quadric about its own position, so the numbers stay small and floats
// hold them; positions are scaled to the unit box first. The second is the attributes' (all
// other float elements: normals, texture coordinates) squared distance between u and v, times
// the area u stands for, with attributes weighted by half, so that smearing a normal or a
// texture coordinate over a large region costs like moving the surface over it and geometry
// still leads.
//
// What is never collapsed, so that it stays exactly as it was:
// - vertices on a border (an edge used by one triangle); a texture seam, where one position has
//   two records, is such a border at the level of records, so seams stay closed;
// - vertices whose triangles belong to more than one group (batch boundaries);
// - vertices that are not one closed fan of triangles, and edges used by more than two.
// A collapse is refused when it would flip or flatten a triangle (its normal turning by more
// than 60 degrees in the step or ending more than 75 degrees from where the triangle first
// faced, or its area vanishing) or join two surfaces (the two end points share other
// neighbours than the two opposite corners of their edge), so the result has no degenerate,
// flipped or non-manifold triangle that the input did not have.
//
// The work runs in passes: every candidate edge is costed (an edge keeps its costs while nothing
// at its ends changed), the costs are sorted, and the cheapest collapses are done together as
// long as none meets a vertex whose triangles an earlier collapse of the pass changed the list
// of. Costs far above the pass's goal wait for the next pass, so the order stays close to the
// cheapest first. When nothing can be
// collapsed any more the mesh stays above the target; the result says how many vertices it
// uses. Triangles with a repeated index are dropped first. Pure computation, any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct qzSimplifyInput {
    const float* vertices = nullptr;  // vertexCount records of `stride` floats
    uint32_t vertexCount = 0;
    uint32_t stride = 0;                   // floats per record
    uint32_t position = 0;                 // the float of x in a record; y and z follow
    std::vector<uint32_t> attributes;      // floats of a record that are attributes, at most 5
    std::span<const uint32_t> indices;     // three per triangle, each below vertexCount
    std::span<const uint32_t> faceGroups;  // one per triangle, or empty for one group
};

struct qzSimplifiedMesh {
    std::vector<uint32_t> indices;     // into the input's records
    std::vector<uint32_t> faceGroups;  // one per kept triangle (0 when the input gave none)
    uint32_t vertexCount = 0;          // distinct records the indices use
};

inline constexpr uint32_t kSimplifyMaxAttributes = 5;

// The working lists of a simplification, kept between runs by a caller that simplifies one mesh
// many times (a reducer making several levels of detail), so later runs reuse their storage.
// A workspace let go hands its lists to the next one made (one set is kept for the process, any
// thread): a tool reduces mesh after mesh, and on a large mesh the first touch of fresh memory
// costs the kernel more than the simplification itself.
class qzSimplifyWorkspace {
public:
    qzSimplifyWorkspace();
    ~qzSimplifyWorkspace();
    struct Buffers;
    std::unique_ptr<Buffers> buffers;
};

// The input's indices must lie below its vertex count and at most kSimplifyMaxAttributes
// attributes are used (later ones are ignored). Without a workspace the run makes its own.
qzSimplifiedMesh SimplifyMesh(const qzSimplifyInput& input, uint32_t targetVertexCount,
                              qzSimplifyWorkspace* workspace = nullptr);
