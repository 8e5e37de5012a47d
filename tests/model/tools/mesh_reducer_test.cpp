// The mesh reducer on a sphere and a grid of about 10,000 triangles: the vertex targets are met
// with no degenerate, flipped or doubled triangle, borders, seams and batches kept; what it
// refuses; repeated records made one; triangles with a repeated corner; wide indices; reductions
// that start afresh; and a reduced sphere drawn.
#include "model/tools/mesh_reducer.h"

#include "model/mesh/mesh.h"
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_device_fixture.h"
#include "tools/demo_meshes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

using Position = std::array<float, 3>;

// Builds the frame that the sphere and the grid fill in: one vertex group with one stream, and one
// material, part and node, but no vertices, indices or batches yet.
qzModelFile EmptyModel(const char16_t* path) {
    qzModelFile model(path);
    qzModelVertexGroup group;
    // The byte offsets 0, 12 and 24 put the position in values 0 to 2, the normal in 3 to 5 and
    // the texture coordinates in 6 and 7. The vertex lists below follow this order.
    group.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                      {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                      {0, 24, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
    group.streams.resize(1);
    model.vertexGroups.push_back(std::move(group));
    qzModelMaterial material;
    material.effectName = kDemoMeshEffect;
    model.materials.push_back(material);
    model.parts.emplace_back();
    qzModelNode node;
    node.name = u"Node";
    model.nodes.push_back(node);
    return model;
}

// Appends a triangle wound so that its turn points along `outward`, as the demo meshes wind.
void AddTriangle(qzModelVertexGroup& group, uint32_t a, uint32_t b, uint32_t c,
                 const Position& outward) {
    const float* pa = group.streams[0].vertices[a].values;
    const float* pb = group.streams[0].vertices[b].values;
    const float* pc = group.streams[0].vertices[c].values;
    const qzVector3 turn = Vector3Cross({pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]},
                                        {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]});
    // Swapping two corners reverses the turn. The corners must already be in the stream, since
    // their positions decide the order.
    if (turn.x * outward[0] + turn.y * outward[1] + turn.z * outward[2] < 0) {
        std::swap(b, c);
    }
    group.indices.insert(group.indices.end(), {a, b, c});
}

// Closes the current batch at the end of the index list, its vertex range from its indices.
void EndBatch(qzModelFile& model) {
    qzModelVertexGroup& group = model.vertexGroups[0];
    qzModelBatch batch;
    for (const qzModelPart& part : model.parts) {
        for (const qzModelBatch& b : part.batches) {
            // The new batch starts where the furthest earlier one ends, so batches follow each
            // other in the index list without gaps.
            batch.indexStart = std::max(batch.indexStart, b.indexStart + b.indexCount);
        }
    }
    batch.indexCount = static_cast<uint32_t>(group.indices.size()) - batch.indexStart;
    // The range starts inside out and is narrowed by the indices. Callers add triangles before
    // closing a batch, as with none the range would make no sense.
    uint32_t low = UINT32_MAX, high = 0;
    for (uint32_t i = batch.indexStart; i < group.indices.size(); ++i) {
        low = std::min(low, group.indices[i]);
        high = std::max(high, group.indices[i]);
    }
    batch.vertexStart = low;
    // Both ends belong to the range, hence the 1: indices from 3 to 10 give a start of 3 and a
    // count of 8.
    batch.vertexCount = high - low + 1;
    model.parts[0].batches.push_back(batch);
}

// A unit sphere of `stacks` rings of `slices` quads; the texture seam repeats its vertices, and
// the northern and southern halves are two batches.
qzModelFile MakeSphere(uint32_t stacks, uint32_t slices) {
    // The vertices are two poles and stacks - 1 rings of slices + 1 each. With 50 stacks and 100
    // slices that makes 2 + 49 * 101 = 4951.
    qzModelFile model = EmptyModel(u"Memory\\Sphere");
    qzModelVertexGroup& group = model.vertexGroups[0];
    auto& vertices = group.streams[0].vertices;
    const float pi = 3.14159265358979f;
    vertices.push_back({{0, 1, 0, 0, 1, 0, 0.5f, 0}});
    for (uint32_t i = 1; i < stacks; ++i) {
        const float polar = pi * static_cast<float>(i) / static_cast<float>(stacks);
        for (uint32_t j = 0; j <= slices; ++j) {
            // The remainder gives the last column the very angle of the first, so both ends of the
            // seam have the same position bit for bit. Only the texture coordinate differs, 0
            // against 1. An angle of 2 pi would be off by rounding, and comparing positions
            // exactly would then see two borders.
            const float around =
                2 * pi * static_cast<float>(j % slices) / static_cast<float>(slices);
            const float x = std::sin(polar) * std::cos(around), y = std::cos(polar),
                        z = std::sin(polar) * std::sin(around);
            // On a unit sphere about the origin, the position is also the normal.
            vertices.push_back({{x, y, z, x, y, z, static_cast<float>(j) / slices,
                                 static_cast<float>(i) / stacks}});
        }
    }
    vertices.push_back({{0, -1, 0, 0, -1, 0, 0.5f, 1}});
    const uint32_t south = static_cast<uint32_t>(vertices.size() - 1);
    // Vertex 0 is the north pole and ring 1 starts at vertex 1. With 100 slices, ring(2, 0) = 1 +
    // 1 * 101 + 0 = 102.
    const auto ring = [&](uint32_t i, uint32_t j) { return 1 + (i - 1) * (slices + 1) + j; };
    // The sum of the corners points from the centre of the sphere through the triangle. It is not
    // divided by three, because AddTriangle looks only at the sign of the product.
    const auto outward = [&](uint32_t a, uint32_t b, uint32_t c) {
        Position sum{};
        for (uint32_t v : {a, b, c}) {
            for (int k = 0; k < 3; ++k) {
                sum[k] += vertices[v].values[k];
            }
        }
        return sum;
    };
    const auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        AddTriangle(group, a, b, c, outward(a, b, c));
    };
    for (uint32_t i = 0; i < stacks; ++i) {
        // Closes the northern batch before the first southern triangle is added. The two halves
        // share the ring of vertices between them, so their vertex ranges overlap.
        if (i == stacks / 2) {
            EndBatch(model);
        }
        for (uint32_t j = 0; j < slices; ++j) {
            // Next to a pole a quad shrinks to one triangle. For 50 stacks and 100 slices the
            // count is 2 * 100 + 48 * 200 = 9800.
            if (i == 0) {
                add(0, ring(1, j), ring(1, j + 1));
            } else if (i == stacks - 1) {
                add(south, ring(i, j), ring(i, j + 1));
            } else {
                add(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1));
                add(ring(i, j), ring(i + 1, j + 1), ring(i + 1, j));
            }
        }
    }
    EndBatch(model);
    return model;
}

// A flat square of side 2 at height 0 facing up, `side` quads along each edge.
qzModelFile MakeGrid(uint32_t side) {
    qzModelFile model = EmptyModel(u"Memory\\Grid");
    qzModelVertexGroup& group = model.vertexGroups[0];
    for (uint32_t z = 0; z <= side; ++z) {
        for (uint32_t x = 0; x <= side; ++x) {
            // The texture coordinates run from 0 to 1, and 2 * u - 1 spreads them over -1 to 1 for
            // the position.
            const float u = static_cast<float>(x) / side, v = static_cast<float>(z) / side;
            group.streams[0].vertices.push_back({{2 * u - 1, 0, 2 * v - 1, 0, 1, 0, u, v}});
        }
    }
    for (uint32_t z = 0; z < side; ++z) {
        for (uint32_t x = 0; x < side; ++x) {
            // A row holds side + 1 vertices, so c lies one row beyond a. With side 4, x = 1 and z
            // = 2 the corners are a = 11, b = 12, c = 16 and d = 17.
            const uint32_t a = z * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            AddTriangle(group, a, b, d, {0, 1, 0});
            AddTriangle(group, a, d, c, {0, 1, 0});
        }
    }
    EndBatch(model);
    return model;
}

// The floats are returned untouched, so positions can be compared exactly and used as keys in
// sets.
Position PositionOf(const qzModelFile& model, uint32_t v) {
    const float* f = model.vertexGroups[0].streams[0].vertices[v].values;
    return {f[0], f[1], f[2]};
}

// Positions of the vertices on edges that one triangle alone uses (borders and seams).
std::set<Position> BorderPositions(const qzModelFile& model) {
    const std::vector<uint32_t>& indices = model.vertexGroups[0].indices;
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t t = 0; t < indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            // The smaller index goes first, so the two triangles beside an edge count the same
            // entry whichever way each runs along it. Edges are told apart by index, not by
            // position, which is why a seam with repeated vertices counts as a border.
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::set<Position> border;
    for (const auto& [edge, uses] : edges) {
        if (uses == 1) {
            // Positions are collected because a reduction may number its vertices anew.
            border.insert(PositionOf(model, edge.first));
            border.insert(PositionOf(model, edge.second));
        }
    }
    return border;
}

// Every triangle of the reduced model: three corners, an area, the same winding as the input
// (its turn along `outward` of its centre), each directed edge once; its borders are the
// input's; its batches cover every triangle once and their vertex ranges hold their corners.
void ExpectSoundReduction(const qzModelFile& input, const qzModelFile& reduced,
                          Position (*outward)(const Position& centre)) {
    // These assertions leave only this function when they fail; the rest of it indexes lists that
    // they have checked.
    ASSERT_TRUE(reduced.Problem().IsEmpty()) << std::string(reduced.Problem().NewNarrow().get());
    const std::vector<uint32_t>& indices = reduced.vertexGroups[0].indices;
    ASSERT_EQ(indices.size() % 3, 0u);
    std::set<std::pair<uint32_t, uint32_t>> directed;
    size_t degenerate = 0, flipped = 0, doubled = 0;
    for (size_t t = 0; t < indices.size(); t += 3) {
        const Position a = PositionOf(reduced, indices[t]), b = PositionOf(reduced, indices[t + 1]),
                       c = PositionOf(reduced, indices[t + 2]);
        const qzVector3 turn = Vector3Cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                                            {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        const Position out =
            outward({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3});
        const float along = turn.x * out[0] + turn.y * out[1] + turn.z * out[2];
        // Besides repeated corners, this counts slivers. The turn is twice the area long, so a
        // squared length below 1e-14 means an area under 5e-8.
        degenerate += indices[t] == indices[t + 1] || indices[t + 1] == indices[t + 2] ||
                      indices[t] == indices[t + 2] || Vector3Dot(turn, turn) < 1e-14f;
        // Written as a negation so that a NaN counts as flipped too.
        flipped += !(along > 0);
        for (int k = 0; k < 3; ++k) {
            // Neighbours that wind alike run along their common edge in opposite directions. A
            // direction seen twice therefore means a doubled triangle, a flipped one or more than
            // two triangles on one edge.
            doubled += !directed.insert({indices[t + k], indices[t + (k + 1) % 3]}).second;
        }
    }
    EXPECT_EQ(degenerate, 0u);
    EXPECT_EQ(flipped, 0u);
    EXPECT_EQ(doubled, 0u);
    // The sets must be equal, so a border may neither lose a vertex nor gain one through a new
    // hole.
    EXPECT_EQ(BorderPositions(reduced), BorderPositions(input));

    std::vector<int> cover(indices.size() / 3, 0);
    for (const qzModelBatch& batch : reduced.parts[0].batches) {
        EXPECT_GT(batch.indexCount, 0u);
        for (uint32_t i = batch.indexStart; i < batch.indexStart + batch.indexCount; ++i) {
            EXPECT_GE(indices[i], batch.vertexStart);
            EXPECT_LT(indices[i], batch.vertexStart + batch.vertexCount);
            ++cover[i / 3];
        }
    }
    // Three hits mean once for each index of the triangle. Fewer would leave it undrawn in part,
    // and more would mean overlapping batches.
    EXPECT_EQ(std::count(cover.begin(), cover.end(), 3),
              static_cast<long>(cover.size()));  // once, by its three indices
}

Position SphereOutward(const Position& centre) {
    return centre;
}
Position GridOutward(const Position&) {
    return {0, 1, 0};
}

TEST(MeshReducer, TakesSphereAndGridToTheirTargetsSoundly) {
    struct Case {
        const char* name;
        qzModelFile (*make)();
        Position (*outward)(const Position&);
        float fraction;
    };
    // The lambdas capture nothing, so they convert to the plain function pointers that Case holds.
    const auto sphere = [] { return MakeSphere(50, 100); };  // 9,800 triangles
    const auto grid = [] { return MakeGrid(70); };           // 9,800 triangles
    const Case cases[] = {
        {"sphere", sphere, SphereOutward, 0.5f}, {"sphere", sphere, SphereOutward, 0.25f},
        {"sphere", sphere, SphereOutward, 0.1f}, {"grid", grid, GridOutward, 0.5f},
        {"grid", grid, GridOutward, 0.25f},      {"grid", grid, GridOutward, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.fraction));
        const qzModelFile input = c.make();
        ASSERT_EQ(input.vertexGroups[0].indices.size(), 9800u * 3);
        qzMeshReducer reducer(nullptr);
        ASSERT_TRUE(reducer.LoadModel(input));
        const uint32_t vertices = input.vertexGroups[0].VertexCount();
        EXPECT_EQ(reducer.VertexCount(), vertices);
        LogCapture log;
        qzModelFile reduced;
        ASSERT_TRUE(reducer.ReduceModel(c.fraction, reduced));
        // The target is rounded down: a sphere of 4951 vertices at 0.25 gives 1237.75, so 1237.
        // The product is taken in double so that it matches this formula for each fraction.
        const uint32_t target =
            static_cast<uint32_t>(std::floor(static_cast<double>(vertices) * c.fraction));
        EXPECT_EQ(reduced.vertexGroups[0].VertexCount(), target);
        const size_t faces = reduced.vertexGroups[0].indices.size() / 3;
        // The log line counts faces, not vertices, so the number comes from the reduced index
        // list.
        EXPECT_EQ(log.Count(std::u16string(
                      FormatString(u"9800 reduced to %u", static_cast<unsigned>(faces)).View())),
                  1u);
        ExpectSoundReduction(input, reduced, c.outward);
    }
}

TEST(MeshReducer, RefusesWhatItCannotReduce) {
    qzModelFile noGroup(u"Memory\\NoGroup");
    qzModelFile noVertex = EmptyModel(u"Memory\\NoVertex");
    qzModelFile tooMany = EmptyModel(u"Memory\\TooMany");
    // One vertex beyond the limit of 65535 named in the message. The indices form a proper
    // triangle, leaving the count as the only reason to refuse.
    tooMany.vertexGroups[0].streams[0].vertices.resize(65536);
    tooMany.vertexGroups[0].indices = {0, 1, 65535};
    qzModelFile noPosition = MakeGrid(2);
    noPosition.path = u"Memory\\NoPosition";
    // EmptyModel puts the position first in the list, so this erases it and keeps the normal and
    // the texture coordinates.
    noPosition.vertexGroups[0].elements.erase(noPosition.vertexGroups[0].elements.begin());
    qzModelFile onlyDegenerate = MakeGrid(1);
    onlyDegenerate.path = u"Memory\\Flat";
    // Each of the two triangles repeats a corner, so none is left once such triangles are dropped.
    onlyDegenerate.vertexGroups[0].indices = {0, 0, 1, 2, 3, 3};
    onlyDegenerate.parts[0].batches[0].indexCount = 6;
    const std::pair<const qzModelFile*, const char16_t*> cases[] = {
        {&noGroup, u"Memory\\NoGroup cannot be reduced: it has no vertex group"},
        {&noVertex, u"Memory\\NoVertex cannot be reduced: it has no vertices"},
        {&tooMany,
         u"Memory\\TooMany cannot be reduced: 65536 vertices are more than 16-bit "
         u"indices address (65535)"},
        {&noPosition,
         u"Memory\\NoPosition cannot be reduced: its first stream has no float "
         u"position"},
        {&onlyDegenerate, u"Memory\\Flat cannot be reduced: it has no triangle"},
    };
    for (const auto& [model, message] : cases) {
        SCOPED_TRACE(std::string(model->path.NewNarrow().get()));
        LogCapture log;
        qzMeshReducer reducer(nullptr);
        EXPECT_FALSE(reducer.LoadModel(*model));
        EXPECT_EQ(log.Count(message), 1u);
        // A refused model leaves the reducer as if nothing had been loaded: no vertices, and a
        // reduction that returns null and says so.
        EXPECT_EQ(reducer.VertexCount(), 0u);
        EXPECT_EQ(reducer.Reduce(0.5f), nullptr);
        EXPECT_EQ(log.Count(u"The mesh reducer has no model loaded"), 1u);
    }

    qzMeshReducer reducer(nullptr);
    ASSERT_TRUE(reducer.LoadModel(MakeGrid(4)));
    LogCapture log;
    qzModelFile reduced;
    // Negative and NaN fractions are refused although a model is loaded. Zero is different: the
    // test with the corner-only square further down passes it and succeeds.
    EXPECT_FALSE(reducer.ReduceModel(-0.5f, reduced));
    EXPECT_FALSE(reducer.ReduceModel(std::nanf(""), reduced));
    EXPECT_EQ(log.Count(u"Memory\\Grid: -0.5 is no fraction to reduce to"), 1u);
    EXPECT_EQ(log.Count(u"Memory\\Grid: nan is no fraction to reduce to"), 1u);
}

TEST(MeshReducer, DropsTrianglesWithARepeatedCornerAndKeepsWideIndices) {
    // Corners repeated in each way a triangle can repeat them; no stand-in vertex is invented.
    qzModelFile model = MakeGrid(200);  // 40,401 vertices
    std::vector<uint32_t>& indices = model.vertexGroups[0].indices;
    const size_t faces = indices.size() / 3;
    // Four triangles that repeat the first two corners, the last two, all three, and the first and
    // third. The batch is stretched on the next line to take them in.
    indices.insert(indices.end(), {5, 5, 9, 1, 2, 2, 3, 3, 3, 40400, 7, 40400});
    model.parts[0].batches[0].indexCount = static_cast<uint32_t>(indices.size());
    qzMeshReducer reducer(nullptr);
    ASSERT_TRUE(reducer.LoadModel(model));
    // The faces from before the insertion: none of the four counts.
    EXPECT_EQ(reducer.FaceCount(), faces);

    qzModelFile kept;
    ASSERT_TRUE(reducer.ReduceModel(1.0f, kept));
    const std::vector<uint32_t>& out = kept.vertexGroups[0].indices;
    EXPECT_EQ(out.size(), faces * 3);
    // The highest index is 201 * 201 - 1 = 40400, above 32767, so an index squeezed through a
    // signed 16-bit number would show up here.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 40400u);
    // Every vertex keeps its record: the same corners by position as before.
    std::multiset<std::array<Position, 3>> before, after;
    // Only the first faces * 3 input indices are read, which leaves out the appended triangles.
    // The multisets allow the triangles to come in another order, but the corners within each must
    // keep theirs.
    for (size_t t = 0; t < faces * 3; t += 3) {
        before.insert({PositionOf(model, indices[t]), PositionOf(model, indices[t + 1]),
                       PositionOf(model, indices[t + 2])});
        after.insert(
            {PositionOf(kept, out[t]), PositionOf(kept, out[t + 1]), PositionOf(kept, out[t + 2])});
    }
    EXPECT_EQ(before, after);
}

TEST(MeshReducer, MakesRecordsEqualInEveryStreamOneVertex) {
    // Exporters repeat corners: copies equal byte for byte in every stream are one vertex, while
    // a copy that differs in the second stream alone stays a vertex of its own.
    qzModelFile model = MakeGrid(4);  // 25 vertices, 32 triangles
    qzModelVertexGroup& group = model.vertexGroups[0];
    group.elements.push_back({1, 0, kDeclFloat2, 0, kDeclUsageTexCoord, 1});
    // The second stream starts as a copy of the first, so at this point a record equal in one is
    // equal in both.
    group.streams.push_back(group.streams[0]);
    const uint32_t records = group.VertexCount();
    // Appends the record to all streams, since a vertex is the same index in each of them, and
    // returns the index of the copy.
    const auto copyOf = [&](uint32_t v) {
        for (qzModelStream& stream : group.streams) {
            stream.vertices.push_back(stream.vertices[v]);
        }
        return group.VertexCount() - 1;
    };
    // Every second index gets a fresh copy of its vertex, which makes 48 repeated records for the
    // 96 indices.
    for (size_t i = 0; i < group.indices.size(); i += 2) {
        group.indices[i] = copyOf(group.indices[i]);
    }
    // Index 1 was skipped by the loop above. Its copy is the last record of each stream, so back()
    // on the next line changes exactly that one.
    group.indices[1] = copyOf(group.indices[1]);
    group.streams[1].vertices.back().values[0] += 1.0f;
    // The copies stand at the end of the streams, outside the old range, so the batch is widened
    // to the whole group to keep the model valid.
    model.parts[0].batches[0].vertexStart = 0;
    model.parts[0].batches[0].vertexCount = group.VertexCount();
    ASSERT_TRUE(model.Problem().IsEmpty());

    qzMeshReducer reducer(nullptr);
    ASSERT_TRUE(reducer.LoadModel(model));
    // The 48 equal copies fold back into the 25 grid vertices, and the changed one stays: 26.
    EXPECT_EQ(reducer.VertexCount(), records + 1);
    EXPECT_EQ(reducer.FaceCount(), 32u);
    qzModelFile kept;
    ASSERT_TRUE(reducer.ReduceModel(1.0f, kept));
    EXPECT_EQ(kept.vertexGroups[0].VertexCount(), records + 1);
    EXPECT_EQ(kept.vertexGroups[0].indices.size(), 32u * 3);
}

TEST(MeshReducer, EveryReductionStartsFromTheLoadedMesh) {
    qzMeshReducer reducer(nullptr);
    ASSERT_TRUE(reducer.LoadModel(MakeSphere(20, 40)));
    qzModelFile half, quarter, halfAgain;
    ASSERT_TRUE(reducer.ReduceModel(0.5f, half));
    ASSERT_TRUE(reducer.ReduceModel(0.25f, quarter));
    // The same fraction again after a stronger reduction: if the quarter had worked on the loaded
    // mesh itself, this one could not match the first byte for byte.
    ASSERT_TRUE(reducer.ReduceModel(0.5f, halfAgain));
    EXPECT_LT(quarter.vertexGroups[0].VertexCount(), half.vertexGroups[0].VertexCount());
    EXPECT_EQ(half.ToBytes(), halfAgain.ToBytes());
    // The loaded path is followed by the vertex count reached: 2 + 19 * 41 = 781 vertices, and
    // half of that rounded down is 390.
    EXPECT_EQ(half.path.View(), u"Memory\\Sphere:390");
}

TEST(MeshReducer, AReducerOnTheListsALargerMeshLeftBehindReducesAsANewOneDoes) {
    const qzModelFile small = MakeSphere(20, 40);
    // The reducer lives only as long as the call, so its lists are free for the next reducer when
    // the lambda returns.
    const auto reduce = [](const qzModelFile& model, float fraction) {
        qzMeshReducer reducer(nullptr);
        qzModelFile reduced;
        EXPECT_TRUE(reducer.LoadModel(model));
        EXPECT_TRUE(reducer.ReduceModel(fraction, reduced));
        return reduced.ToBytes();
    };
    const auto before = reduce(small, 0.5f);
    reduce(MakeGrid(70), 0.1f);  // its reducer's lists are longer, and go to the next one
    EXPECT_EQ(reduce(small, 0.5f), before);
    // Two reducers at once: one takes the kept lists, the other makes its own.
    qzMeshReducer other(nullptr);
    // This reducer stays alive across the next call, so the reducer inside the lambda cannot work
    // on the same lists.
    ASSERT_TRUE(other.LoadModel(MakeGrid(70)));
    EXPECT_EQ(reduce(small, 0.5f), before);
}

TEST(MeshReducer, AModelBelowTheTargetOrWithBatchesOfOtherGroupsKeepsItsRanges) {
    // A second vertex group's batch names its own lists, which the reduction leaves alone.
    qzModelFile model = MakeGrid(10);
    model.vertexGroups.push_back(MakeGrid(1).vertexGroups[0]);
    qzModelBatch other;
    // The counts are those of the second group's own lists, a square of two triangles with six
    // indices and four vertices.
    other.vertexGroup = 1;
    other.indexCount = 6;
    other.vertexCount = 4;
    model.parts[0].batches.push_back(other);
    // The rest of the model goes into the copy as it is.
    model.helpers.push_back({u"Helper01", {1, 2, 3}, {}});
    model.helperGroups.push_back({0});
    model.lights.emplace_back().name = u"Lamp";
    model.markers.emplace_back().name = u"Mark";
    qzMeshReducer reducer(nullptr);
    ASSERT_TRUE(reducer.LoadModel(model));
    qzModelFile reduced;
    ASSERT_TRUE(reducer.ReduceModel(0.3f, reduced));
    // If the reduction rewrote this batch with ranges from the first group, it would point past
    // the end of its own short lists.
    EXPECT_EQ(reduced.parts[0].batches[1], other);
    EXPECT_EQ(reduced.vertexGroups[1].indices, model.vertexGroups[1].indices);
    EXPECT_EQ(reduced.materials.size(), model.materials.size());
    EXPECT_EQ(reduced.nodes.size(), model.nodes.size());
    ASSERT_EQ(reduced.helpers.size(), 1u);
    EXPECT_EQ(reduced.helpers[0].name.View(), u"Helper01");
    EXPECT_EQ(reduced.helperGroups, model.helperGroups);
    ASSERT_EQ(reduced.lights.size(), 1u);
    EXPECT_EQ(reduced.lights[0].name.View(), u"Lamp");
    ASSERT_EQ(reduced.markers.size(), 1u);
    EXPECT_EQ(reduced.markers[0].name.View(), u"Mark");
    // The first group's only batch must cover exactly the indices that are left after the
    // reduction.
    EXPECT_EQ(reduced.parts[0].batches[0].indexCount, reduced.vertexGroups[0].indices.size());
    // A corner-only square cannot lose a vertex: it is kept whole.
    ASSERT_TRUE(reducer.LoadModel(MakeGrid(1)));
    // The reducer is used again with another model, and a fraction of 0 asks for no vertices at
    // all. All four corners lie on the border, which must be kept, so the count stays at 4.
    ASSERT_TRUE(reducer.ReduceModel(0.0f, reduced));
    EXPECT_EQ(reduced.vertexGroups[0].VertexCount(), 4u);
}

// Adds nothing to MeshDevice; it gives the drawing test a suite name of its own.
class MeshReducerDrawing : public MeshDevice {};

TEST_F(MeshReducerDrawing, TheReducedSphereDraws) {
    const float colour[4] = {0.2f, 0.6f, 0.3f, 1.0f};
    // Sixteen bytes are the four floats of the colour. The value is set on the camera, which
    // becomes the mesh's parent below.
    camera.SetBytes(camera.Declare(u"Colour", kShaderVarVector4, false, true), colour, 16);
    std::unique_ptr<qzMeshReducer> reducer = CreateMeshReducer(video_.get());
    ASSERT_TRUE(reducer->LoadModel(MakeSphere(50, 100)));
    // Both meshes come from the one loaded sphere, and both are kept alive so that their data
    // pointers can be compared.
    std::unique_ptr<qzStaticMesh> tenth = reducer->Reduce(0.1f);
    std::unique_ptr<qzStaticMesh> half = reducer->Reduce(0.5f);
    ASSERT_NE(tenth, nullptr);
    ASSERT_NE(half, nullptr);
    EXPECT_NE(tenth->data, half->data);  // two reductions are never shared as one mesh
    tenth->SetParent(&camera);
    // A tilt of 0.6 radians, about 34 degrees, about the x axis, with no shift from the origin.
    const qzMatrix placement =
        MatrixFromQuaternionPosition(QuaternionFromAxisAngle({1, 0, 0}, 0.6f), {0, 0, 0});
    BeginFrame();
    tenth->Render(placement, 0, 0, nullptr);
    // EndFrame closes the frame begun above and hands over its pixels, so the drawing has to lie
    // between the two calls.
    ExpectGoldenImage(EndFrame(), kSize, kSize, "reduced_sphere");
}

}  // namespace
