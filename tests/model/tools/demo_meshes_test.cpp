/*
 * Checks the generated demo meshes as model files: their sizes, the way their triangles face, the
 * sharing of vertices, and the copies on disk. Meshes lists the car, the ground and the prop with
 * the extents they should have, and the first two tests walk that list. The last test adds the sky
 * and compares the bytes of freshly made models with the files in the data folder.
 */
#include "tools/demo_meshes.h"

#include "foundation/math/vector3.h"
#include "foundation/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

struct DemoMesh {
    const char* name;
    qzModelFile model;
    qzVector3 size;  // extents over all parts as placed by the nodes
};

std::vector<DemoMesh> Meshes() {
    return {{"car", MakeDemoCar(), {1.8f, 1.6f, 4.2f}},
            {"ground", MakeDemoGround(), {20.0f, 0.0f, 20.0f}},
            {"prop", MakeDemoProp(), {0.5f, 0.7f, 0.5f}}};
}

TEST(DemoMeshes, AreWritableModelsOfTheirSize) {
    for (DemoMesh& mesh : Meshes()) {
        const qzModelFile& model = mesh.model;
        EXPECT_TRUE(model.Problem().IsEmpty()) << mesh.name;
        ASSERT_EQ(model.vertexGroups.size(), 1u) << mesh.name;
        for (const qzModelMaterial& material : model.materials) {
            EXPECT_EQ(material.effectName.View(), u"Shaders\\Mesh\\Mesh.QZS");
        }
        // The bounds start inside out, so the first vertex sets both low and high.
        qzVector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        const qzModelVertexGroup& group = model.vertexGroups[0];
        for (const qzModelNode& node : model.nodes) {
            // An assertion that ends the test, because the part number is used as an index on the
            // next line.
            ASSERT_LT(static_cast<size_t>(node.part), model.parts.size());
            for (const qzModelBatch& batch : model.parts[node.part].batches) {
                EXPECT_LT(batch.material, model.materials.size());
                for (uint32_t i = 0; i < batch.vertexCount; ++i) {
                    // The batch's range counts from the start of the one vertex group asserted
                    // above. Only the node's position is added, so a node that turned or scaled
                    // its part would not be measured properly here.
                    const float* v = group.streams[0].vertices[batch.vertexStart + i].values;
                    const qzVector3 p(v[0] + node.position.x, v[1] + node.position.y,
                                      v[2] + node.position.z);
                    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
                }
            }
        }
        EXPECT_NEAR(high.x - low.x, mesh.size.x, 1e-4f) << mesh.name;
        EXPECT_NEAR(high.y - low.y, mesh.size.y, 1e-4f) << mesh.name;
        EXPECT_NEAR(high.z - low.z, mesh.size.z, 1e-4f) << mesh.name;
        EXPECT_NEAR(low.y, 0.0f, 1e-4f) << mesh.name << " stands on the ground";

        // Written and read back, the model holds the same vertices and indices.
        const std::vector<uint8_t> bytes = model.ToBytes();
        qzMemoryInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        qzModelFile loaded;
        ASSERT_TRUE(loaded.Read(stream, u"demo"));
        EXPECT_EQ(loaded.vertexGroups[0].indices, group.indices);
        // Writing the loaded model again and comparing bytes also covers the fields that the test
        // does not name.
        EXPECT_EQ(loaded.ToBytes(), bytes);
    }
}

// Seen from the side its normal points to, every triangle winds clockwise: its corners' cross
// product in file order points along the normal, and equal corners were welded.
TEST(DemoMeshes, TrianglesFaceOutwardAndShareCorners) {
    for (DemoMesh& mesh : Meshes()) {
        const qzModelVertexGroup& group = mesh.model.vertexGroups[0];
        // Three indices make a triangle; the bound i + 2 keeps the reads inside the list even if
        // its length were no multiple of three.
        for (size_t i = 0; i + 2 < group.indices.size(); i += 3) {
            const float* a = group.streams[0].vertices[group.indices[i]].values;
            const float* b = group.streams[0].vertices[group.indices[i + 1]].values;
            const float* c = group.streams[0].vertices[group.indices[i + 2]].values;
            const qzVector3 turn = Vector3Cross(qzVector3(b[0] - a[0], b[1] - a[1], b[2] - a[2]),
                                                qzVector3(c[0] - a[0], c[1] - a[1], c[2] - a[2]));
            // Values 3 to 5 of a vertex are its normal, here that of the first corner. A triangle
            // without area has a zero cross product and fails as well, since 0 is not greater than
            // 0.
            EXPECT_GT(Vector3Dot(turn, qzVector3(a[3], a[4], a[5])), 0.0f)
                << mesh.name << " triangle " << i / 3;
        }
        // Without shared corners there would be one vertex for each index, so a smaller count
        // proves that some were welded.
        EXPECT_LT(group.VertexCount(), group.indices.size()) << mesh.name;
    }
}

// The build writes the demo meshes into the data folder with the tool: the same bytes.
TEST(DemoMeshes, TheBuildWroteThemIntoTheDataFolder) {
    const std::filesystem::path folder =
        std::filesystem::path(QZ_TEST_DATA_DIR).parent_path().parent_path() / "data" / "Meshes";
    const std::vector<std::pair<const char*, qzModelFile>> files = {
        {"Car.QZM", MakeDemoCar()},
        {"Ground.QZM", MakeDemoGround()},
        {"Prop.QZM", MakeDemoProp()},
        {"Sky.QZM", MakeDemoSky()}};
    for (const auto& [name, model] : files) {
        // A missing file is not reported by itself: the stream yields no bytes, and the comparison
        // below fails against the model's.
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, model.ToBytes()) << name;
    }
}

}  // namespace
