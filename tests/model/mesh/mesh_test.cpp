// Mesh instances on a headless device: sharing through the rigid mesh factory, index widths,
// pass masks, placement and the matrix history, and golden images of meshes drawn through the
// demo mesh effect.
#include "model/mesh/mesh.h"
#include "app/engine.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_device_fixture.h"
#include "video/formats/texture_decoders.h"
#include "video/shader_var_name.h"
#include "video/texture.h"

#include <cmath>
#include <cstring>

namespace {

qzMatrix Translation(float x, float y, float z) {
    return MatrixFromTranslation({x, y, z});
}

// The value is copied out with memcpy, so the result stays as it was when a later draw writes the
// variable again. A variable that is not found, or has no storage, gives a default-constructed
// matrix instead of a failure.
qzMatrix VariableMatrix(const qzShaderVarSet& set, int32_t id) {
    qzShaderVar* var = nullptr;
    qzMatrix m;
    if (set.Find(id, var) && var && var->Pointer()) {
        std::memcpy(m.m, var->Pointer(), sizeof m.m);
    }
    return m;
}

// The tolerance is absolute, and the check does not stop at the first mismatch: a wrong matrix
// lists each differing element with its index. Element i sits in row i / 4 and column i % 4, so 12
// to 14 hold the translation in the row-vector layout.
void ExpectMatrix(const qzMatrix& a, const qzMatrix& b, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << what << " element " << i;
    }
}

// A unit cube around the origin with normals, each face in its own colour.
MeshFileWriter Cube() {
    // The fields take 12, 12 and 4 bytes, so they start at 0, 12 and 24. The element declarations
    // further down repeat these offsets by hand and have to change together with this struct,
    // whose bytes are copied straight into the stream.
    struct Vertex {
        float p[3];
        float n[3];
        uint32_t colour;
    };
    // For each face u and v are chosen so that u cross v gives n, for example Y cross Z is X in
    // the first row. That gives the six faces one winding as seen from outside; swapping u and v
    // in a row would turn that face inside out.
    static const struct {
        float n[3];
        float u[3];
        float v[3];
        uint32_t colour;
    } faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0xFFE04040u},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0xFF40E040u},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0xFF4040E0u},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0xFFE0E040u},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0xFFE040E0u},
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 0xFF40E0E0u},
    };
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    for (const auto& f : faces) {
        // Taken before the four corners are added, so it is the index of this face's first vertex:
        // 0 for the first face, 4 for the second, 20 for the last.
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        // The pairs walk around the face's edge. For the first face, (-1, -1) gives 0.5 * (1, -1,
        // -1) = (0.5, -0.5, -0.5) and the next corner moves along u to (0.5, 0.5, -0.5). Corners
        // are not shared between faces, since each face needs its own normal and colour.
        for (const auto& [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            Vertex v{};
            for (int k = 0; k < 3; ++k) {
                v.p[k] = 0.5f * (f.n[k] + a * f.u[k] + b * f.v[k]);
                v.n[k] = f.n[k];
            }
            v.colour = f.colour;
            vertices.push_back(v);
        }
        // Two triangles along the diagonal from corner 0 to corner 2, both in the order of the
        // corner walk. The second face, with base 4, gets 4, 5, 6, 4, 6, 7.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
            indices.push_back(base + i);
        }
    }
    MeshFileWriter w;
    MeshFileWriter::Group g;
    g.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                  {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                  {0, 24, kDeclColour, 0, kDeclUsageColour, 0}};
    g.vertexCount = static_cast<uint32_t>(vertices.size());
    MeshFileWriter::Stream s;
    s.stride = sizeof(Vertex);
    s.bytes.resize(vertices.size() * sizeof(Vertex));
    std::memcpy(s.bytes.data(), vertices.data(), s.bytes.size());
    g.streams.push_back(s);
    g.indices = indices;
    w.groups.push_back(g);
    w.materials.push_back({"Shaders\\Mesh\\Mesh.QZS", {}});
    // The box must agree with the vertices, which lie 0.5 from the origin on each axis. The batch
    // covers the whole group: 24 vertices from six faces of four corners, and 36 indices from six
    // faces of two triangles. The 36 is written out, so a change to the faces must be repeated
    // here.
    w.parts.push_back({{0, 0, 0, 0.5f, 0.5f, 0.5f}, "", {{0, 0, 0, g.vertexCount, 0, 36}}});
    // The rotation is the identity quaternion with w last, and the position is zero, so the node
    // leaves the cube where its vertices put it. The final 0 names the one part added above.
    w.nodes.push_back({"Box", {}, {0, 0, 0, 1}, {}, "", 0});
    return w;
}

using MeshInstances = MeshDevice;

TEST_F(MeshInstances, InstancesShareDataByPathAndSuffix) {
    WriteMesh("Quad.QZM", MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu));
    auto first = std::make_unique<qzStaticMesh>(u"Quad.QZM");
    // The path differs from the first one in case alone and still finds the same data; the name
    // checked below keeps the spelling that loaded it.
    auto second = std::make_unique<qzStaticMesh>(u"quad.qzm");
    // The suffix is part of the key, so the same file loaded with one gets data of its own and the
    // factory lists two entries.
    auto other = std::make_unique<qzStaticMesh>(u"Quad.QZM", u"_Blue");
    EXPECT_EQ(first->data, second->data);
    EXPECT_NE(first->data, other->data);
    EXPECT_EQ(first->data->useCount, 2);
    EXPECT_EQ(RigidMeshFactory().loaded.size(), 2u);
    EXPECT_EQ(first->data->name.View(), u"Models\\Quad.QZM");
    ASSERT_EQ(first->effects.size(), 1u);
    ASSERT_NE(first->effects[0], nullptr);
    // Effects belong to the instance although the data is shared. Each one has its mesh as parent,
    // which a single shared effect could not have for two meshes.
    EXPECT_NE(first->effects[0].get(), second->effects[0].get());
    EXPECT_EQ(first->effects[0]->Parent(), first.get());

    // A clone counts as another user of the data but gets its own submesh list, so hiding a
    // submesh of the original afterwards does not reach it.
    std::unique_ptr<qzStaticMesh> clone(first->Clone());
    EXPECT_EQ(clone->data, first->data);
    EXPECT_EQ(first->data->useCount, 3);
    first->submeshes[0].hidden = true;
    EXPECT_FALSE(clone->submeshes[0].hidden);
    EXPECT_EQ(clone->FindSubmesh(u"QUAD"), &clone->submeshes[0]);
    EXPECT_EQ(clone->FindSubmesh(u"Wheel"), nullptr);

    // These three were the users of one entry, so releasing the last of them drops it and the
    // suffixed entry alone is left.
    first.reset();
    second.reset();
    clone.reset();
    EXPECT_EQ(RigidMeshFactory().loaded.size(), 1u);
    other.reset();
}

TEST_F(MeshInstances, MissingAndBrokenFilesGiveEmptyOrSharedData) {
    LogCapture log;
    qzStaticMesh missing(u"Nowhere.QZM");
    EXPECT_EQ(log.Count(u"ResourceFactory: Resource ^1Nowhere.QZM^7 not found!"), 1u);
    EXPECT_TRUE(missing.submeshes.empty());
    EXPECT_TRUE(RigidMeshFactory().loaded.empty());
    EXPECT_EQ(missing.bounds.centre, (qzVector3{0, 0, 0}));
    // With no submeshes the bounds are an inverted box, its half extents negative. Code that reads
    // them as a size has to allow for that.
    EXPECT_EQ(missing.bounds.halfExtents, (qzVector3{-1e8f, -1e8f, -1e8f}));
    const qzMatrix identity = kIdentityMatrix;
    // Drawing a mesh without submeshes has to return quietly, even outside a frame, because no
    // BeginFrame has been called here.
    missing.Render(identity, 0, 0, nullptr);
    std::unique_ptr<qzStaticMesh> copy(missing.Clone());
    // Data made for a missing file is not in the factory's list, yet a clone still shares it with
    // its original instead of looking the file up again.
    EXPECT_EQ(copy->data, missing.data);

    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // mesh below opens the file.
    std::ofstream("Models/Broken.QZM") << "QZ2 but nothing else";
    qzStaticMesh broken(u"Broken.QZM");
    qzStaticMesh again(u"Broken.QZM");
    EXPECT_EQ(broken.data, again.data);
    // One message for two instances shows that the file was read once: unlike a missing file, a
    // broken one leaves its empty data listed, and the second instance takes it from there.
    EXPECT_EQ(log.Count(u"Models\\Broken.QZM is not a mesh"), 1u);
}

TEST_F(MeshInstances, IndexBuffersWidenAboveTheSixteenBitRange) {
    // With 65536 vertices the highest index is 65535, the largest sixteen-bit value. One more
    // vertex makes index 65536 possible, which needs the wide buffer.
    for (const uint32_t vertexCount : {65536u, 65537u}) {
        MeshFileWriter w;
        MeshFileWriter::Group g;
        g.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0}};
        g.vertexCount = vertexCount;
        g.streams.push_back({0, 12, std::vector<uint8_t>(size_t{12} * vertexCount)});
        // The highest index stands in the middle, where the check through IndexPointer(1) reads it
        // back. Cut down to sixteen bits in the second round it would come back as 0.
        g.indices = {0, vertexCount - 1, 1};
        w.groups.push_back(g);
        // Both rounds write the same file name. The mesh of the first round is destroyed at the
        // end of its pass and takes the listed data with it, so the second round reads the new
        // file.
        WriteMesh("Wide.QZM", w);
        qzStaticMesh mesh(u"Wide.QZM");
        auto* data = static_cast<qzStaticMeshData*>(mesh.data);
        ASSERT_EQ(data->vertexGroups.size(), 1u);
        ASSERT_NE(data->vertexGroups[0].indexBuffer, nullptr);
        EXPECT_EQ(data->vertexGroups[0].indexBuffer->Is16Bit(), vertexCount == 65536u);
        qzIndexBuffer& indices = *data->vertexGroups[0].indexBuffer;
        // The range is a start and a count, three indices from 0. The pointer is read between Lock
        // and Unlock.
        ASSERT_NE(indices.Lock({0, 3}, kLockRead), nullptr);
        EXPECT_EQ(*indices.IndexPointer(1), vertexCount - 1);
        indices.Unlock();
    }
}

// Sixteen-bit indices are narrowed many at a time: whole steps and the indices after the last
// one keep their values, and an index past the vertices is refused wherever it stands.
TEST_F(MeshInstances, SixteenBitIndicesKeepTheirValuesAndAreCheckedEverywhere) {
    constexpr uint32_t kVertices = 65536;
    // 37 and 40003 are odd, so any even step width leaves indices over after the last whole step,
    // while 16 can divide into whole steps with nothing left.
    for (const uint32_t count : {16u, 37u, 40003u}) {
        // -1 stands for a file without a bad index; the others put one at the start, inside and at
        // the very end. Position 20 lies outside the 16-index file, so that combination counts as
        // a good file too.
        for (const int32_t bad : {-1, 0, 20, static_cast<int32_t>(count) - 1}) {
            SCOPED_TRACE(testing::Message() << count << " indices, bad at " << bad);
            MeshFileWriter w;
            MeshFileWriter::Group g;
            g.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0}};
            g.vertexCount = kVertices;
            g.streams.push_back({0, 12, std::vector<uint8_t>(size_t{12} * kVertices)});
            for (uint32_t i = 0; i < count; ++i) {
                // The multiplier is odd, so no value repeats within a file and an index read from
                // the wrong place shows up. Index 9 gives 71271 % 65536 = 5735. The largest
                // product, 40002 * 7919, still fits in 32 bits.
                g.indices.push_back(i * 7919u % kVertices);
            }
            if (bad >= 0 && static_cast<uint32_t>(bad) < count) {
                // This is one past the last vertex, and its low sixteen bits are 0. A check made
                // after narrowing would see a valid index, so the loader has to test the wide
                // value.
                g.indices[static_cast<size_t>(bad)] = kVertices;
            }
            w.groups.push_back(g);
            WriteMesh("Narrow.QZM", w);
            auto data = qzStaticMeshData::Load(u"Models\\Narrow.QZM", u"");
            ASSERT_NE(data, nullptr);
            if (bad >= 0 && static_cast<uint32_t>(bad) < count) {
                // One bad index costs the whole vertex group, but Load still returns an object,
                // which is why the null check comes before this.
                EXPECT_TRUE(data->vertexGroups.empty());
                continue;
            }
            ASSERT_EQ(data->vertexGroups.size(), 1u);
            qzIndexBuffer& indices = *data->vertexGroups[0].indexBuffer;
            ASSERT_TRUE(indices.Is16Bit());
            ASSERT_NE(indices.Lock({0, static_cast<int32_t>(count)}, kLockRead), nullptr);
            // Mismatches are counted and checked once, so a broken conversion reports one number
            // instead of up to 40003 separate failures.
            uint32_t wrong = 0;
            for (uint32_t i = 0; i < count; ++i) {
                wrong += *indices.IndexPointer(static_cast<int32_t>(i)) != g.indices[i];
            }
            indices.Unlock();
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_F(MeshInstances, PassMasksDecideWhatIsDrawn) {
    WriteMesh("Quad.QZM", MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu));
    qzStaticMesh mesh(u"Quad.QZM");
    mesh.SetParent(&camera);
    // The mesh has one submesh, and its bit 0 is set because its effect can draw pass 0.
    EXPECT_EQ(mesh.GetPassMask(0), 1u);
    const qzMatrix m = kIdentityMatrix;

    BeginFrame();
    // The counter is compared with its value here, not with zero. The checks below then expect it
    // to rise by one for each draw that goes through, and to stay put for the refused ones.
    const uint32_t before = video_->drawCalls;
    mesh.Render(m, 3, 0, nullptr);  // the effect has no pass 3
    EXPECT_EQ(video_->drawCalls, before);
    // A pass that draws nothing also leaves the matrix history alone.
    EXPECT_TRUE(mesh.currentMatrices.empty());
    mesh.Render(m, 3, 0, mesh.effects[0].get());  // an override effect draws every submesh
    EXPECT_EQ(video_->drawCalls, before + 1);
    mesh.Render(m, 0, 0, nullptr);
    EXPECT_EQ(video_->drawCalls, before + 2);
    // The hidden draw and the unplaced one after it are judged together by the next count, which
    // must still stand at two.
    mesh.submeshes[0].hidden = true;
    mesh.Render(m, 0, 0, nullptr);
    mesh.submeshes[0].hidden = false;
    mesh.submeshes[0].matrixIndex = 1;  // only one matrix is given: not placed, not drawn
    mesh.Render(m, 0, 0, nullptr);
    EXPECT_EQ(video_->drawCalls, before + 2);
    mesh.submeshes[0].placementMode = 0;  // drawn at its node, whatever the matrices
    mesh.Render(m, 0, 0, nullptr);
    EXPECT_EQ(video_->drawCalls, before + 3);
    EndFrame();
    // Once validated, the mask is kept for the pass id.
    mesh.GetPassMask(0);
    EXPECT_EQ(mesh.cachedPassId, 0);
}

// An effect given another parent between draws (a shared override, a caller's own use) is
// handed the mesh again by the next draw, which finds "World" through it.
TEST_F(MeshInstances, EachDrawMakesTheMeshItsEffectsParent) {
    WriteMesh("Quad.QZM", MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu));
    qzStaticMesh mesh(u"Quad.QZM");
    qzStaticMesh other(u"Quad.QZM");
    mesh.SetParent(&camera);
    other.SetParent(&camera);
    qzShaderInstance* effect = mesh.effects[0].get();
    // Declared after the meshes, so it is destroyed before the effect that points to it for a
    // while. The last draw has made the mesh the parent again by then, and no pointer to it is
    // left behind.
    qzShaderVarSet elsewhere;

    BeginFrame();
    const uint32_t before = video_->drawCalls;
    mesh.Render(kIdentityMatrix, 0, 0, nullptr);
    effect->SetParent(&elsewhere);
    mesh.Render(kIdentityMatrix, 0, 0, nullptr);
    EXPECT_EQ(effect->Parent(), &mesh);
    other.Render(kIdentityMatrix, 0, 0, effect);  // as the other mesh's override
    EXPECT_EQ(effect->Parent(), &other);
    mesh.Render(kIdentityMatrix, 0, 0, nullptr);
    EXPECT_EQ(effect->Parent(), &mesh);
    // Four Render calls gave four draws, so the changes of parent did not cause any of them to be
    // skipped.
    EXPECT_EQ(video_->drawCalls, before + 4);
    EndFrame();
}

TEST_F(MeshInstances, PlacementModesAndThePreviousFramesMatrices) {
    MeshFileWriter w = MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu);
    w.nodes[0].position = {1, 0, 0};
    w.nodes[0].rotation = {0, 0, 0.70710678f, 0.70710678f};  // a quarter turn about Z
    WriteMesh("Quad.QZM", w);
    qzStaticMesh mesh(u"Quad.QZM");
    mesh.SetParent(&camera);
    const qzMatrix local =
        MatrixFromQuaternionPosition(qzQuaternion(0, 0, 0.70710678f, 0.70710678f), {1, 0, 0});
    const qzMatrix a = Translation(0, 2, 0);
    const qzMatrix b = Translation(0, 5, 0);
    qzShaderInstance* effect = mesh.effects[0].get();

    BeginFrame();
    // Mode 1 applies the node's transform first and then the given matrix: the origin goes to (1,
    // 0, 0) and on to (1, 2, 0). Mode -1 applies the given matrix first, so its 2 along Y is
    // turned onto the X axis by the node. Mode 7 ignores the given matrix. The quarter turn makes
    // the two orders differ.
    const struct {
        int32_t mode;
        qzMatrix world;
    } modes[] = {
        {1, MatrixMultiply(local, a)},
        {-1, MatrixMultiply(a, local)},
        {7, local},
    };
    for (const auto& c : modes) {
        mesh.submeshes[0].placementMode = c.mode;
        mesh.Render(a, 0, 0, effect);
        // The matrices are read from the mesh's own variable set, which is where the effect finds
        // them through its parent.
        ExpectMatrix(VariableMatrix(mesh, mesh.worldId), c.world, "World");
    }
    mesh.submeshes[0].placementMode = 1;
    mesh.Render(a, 0, 0, effect);
    // There is no earlier frame yet, so the previous matrix is the current one and the mesh
    // appears to stand still.
    ExpectMatrix(VariableMatrix(mesh, mesh.prevWorldId), MatrixMultiply(local, a),
                 "first frame PrevWorld");
    EndFrame();

    // Draws before this step belong to the first frame. After it, a becomes the history and b the
    // current matrix, so the node's origin moves from (1, 2, 0) to (1, 5, 0).
    g_Engine.ExecutePendingCommands();  // the next frame
    BeginFrame();
    mesh.Render(b, 0, 0, effect);
    ExpectMatrix(VariableMatrix(mesh, mesh.worldId), MatrixMultiply(local, b), "World");
    ExpectMatrix(VariableMatrix(mesh, mesh.prevWorldId), MatrixMultiply(local, a), "PrevWorld");
    // Later passes of the same frame keep the same history.
    mesh.Render(b, 0, 0, effect);
    ExpectMatrix(VariableMatrix(mesh, mesh.prevWorldId), MatrixMultiply(local, a), "PrevWorld");
    // More matrices than before grow the lists; the new ones have no history yet.
    const qzMatrix two[2] = {b, a};
    mesh.submeshes[0].matrixIndex = 1;
    // The submesh now asks for matrix 1 and this call supplies one matrix, so it is not placed.
    // The call after it supplies two, and the submesh takes two[1], which is a; without history
    // its previous matrix is a as well.
    mesh.Render(two[0], 0, 0, effect);
    mesh.RenderInstances(two, 2, 0, 0, effect);
    ExpectMatrix(VariableMatrix(mesh, mesh.prevWorldId), MatrixMultiply(local, a), "grown list");
    EXPECT_EQ(mesh.previousMatrices.size(), 2u);
    EndFrame();
}

TEST_F(MeshInstances, ABoxDrawnWithTheMeshEffectAtAFixedCamera) {
    WriteMesh("Cube.QZM", Cube());
    qzStaticMesh cube(u"Cube.QZM");
    cube.SetParent(&camera);
    ASSERT_NE(cube.effects[0], nullptr);
    // Checked before the image so that a shader that failed to build is reported as such, not as a
    // picture that differs.
    ASSERT_TRUE(cube.effects[0]->HasAllPrograms());
    qzQuaternion turn = QuaternionFromAxisAngle({0, 1, 0}, 0.6f);
    QuaternionRotateWorldAxis(turn, {1, 0, 0}, 0.5f);
    const qzMatrix placement = MatrixFromQuaternionPosition(turn, {0, 0, 0});
    BeginFrame();
    cube.Render(placement, 0, 0, nullptr);
    ExpectGolden(EndFrame(), "box_at_fixed_camera");
}

TEST_F(MeshInstances, OneInstanceDrawnAtTwoWorldTransforms) {
    WriteMesh("Quad.QZM", MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFC040u));
    qzStaticMesh quad(u"Quad.QZM");
    quad.SetParent(&camera);
    BeginFrame();
    // Both draws go through one instance in one frame. Each has to use the World set for it; if
    // the draws shared the last value, a single quad would appear.
    quad.Render(Translation(-0.7f, 0.4f, 0), 0, 0, nullptr);
    quad.Render(Translation(0.6f, -0.5f, -1), 0, 0, nullptr);
    ExpectGolden(EndFrame(), "quad_twice");
}

// The texture object behind a material's texture variable, or null.
void* MaterialTexture(const qzMeshData& data, const char16_t* variable) {
    qzShaderVar* var = nullptr;
    // The order of the tests matters: the material list must have an entry before its effect is
    // touched, and the effect must exist before it is searched.
    if (data.materials.empty() || !data.materials[0].effect ||
        !data.materials[0].effect->Find(GetShaderVarId(variable), var) || !var || !var->Pointer()) {
        return nullptr;
    }
    // The native object is compared, not the qzTexture, because each material holds its own handle
    // even when the texture behind it is shared.
    return static_cast<qzTexture*>(var->data.pointer)->GetNative();
}

// Hands back the texture handle the material's variable holds: object variables free their
// objects only through the operations a device installs (SetShaderObjectOps), and none does yet.
void ReleaseMaterialTexture(qzMeshData& data, const char16_t* variable) {
    const int32_t id = GetShaderVarId(variable);
    qzShaderVar* var = nullptr;
    if (data.materials.empty() || !data.materials[0].effect ||
        !data.materials[0].effect->Find(id, var) || !var) {
        return;
    }
    // The pointer is taken out before the variable is cleared, and the variable is cleared before
    // the delete, so the effect does not hold a dangling pointer in between. A null handle passes
    // through harmlessly.
    auto* handle = static_cast<qzTexture*>(var->data.pointer);
    data.materials[0].effect->SetPointer(id, nullptr);
    delete handle;
}

TEST_F(MeshInstances, MeshesNamingOneTextureShareItsObject) {
    RegisterTextureDecoders();
    // The folder list is global, so the test keeps the old one and puts it back at the end for the
    // tests that follow.
    const std::vector<qzSharedString> textureFolders = g_TextureFactory.folders;
    g_TextureFactory.folders = {u"Textures"};
    std::filesystem::create_directories("Textures");
    const std::vector<uint8_t> png = qz::platform::EncodePngBytes({0xFF336699u}, 1, 1);
    std::ofstream("Textures/Wood.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const auto textured = [](const char* file) {
        MeshFileWriter w = MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu);
        w.materials[0].parameters.push_back(
            {"DiffuseTex", static_cast<uint32_t>(kNamedEntryTexture), file});
        return w;
    };
    // The first two names differ in case alone and must lead to one texture. No file is written
    // for the last two, and their names differ so that the fallback is what they have in common.
    WriteMesh("Table.QZM", textured("Wood.png"));
    WriteMesh("Chair.QZM", textured("wood.PNG"));
    WriteMesh("Lamp.QZM", textured("Brass.png"));
    WriteMesh("Stool.QZM", textured("Iron.png"));
    {
        qzStaticMesh table(u"Table.QZM");
        qzStaticMesh chair(u"Chair.QZM");
        void* wood = MaterialTexture(*table.data, u"DiffuseTex");
        ASSERT_NE(wood, nullptr);
        EXPECT_EQ(MaterialTexture(*chair.data, u"DiffuseTex"), wood);
        // Files that are not there share the device's fallback instead of drawing unbound.
        qzStaticMesh lamp(u"Lamp.QZM");
        qzStaticMesh stool(u"Stool.QZM");
        void* missing = MaterialTexture(*lamp.data, u"DiffuseTex");
        ASSERT_NE(missing, nullptr);
        EXPECT_NE(missing, wood);
        EXPECT_EQ(MaterialTexture(*stool.data, u"DiffuseTex"), missing);
        // The release happens while the meshes are alive, since they keep the materials that hold
        // the handles. Each of the four has its own handle to delete, although there are two
        // texture objects behind them.
        for (qzStaticMesh* mesh : {&table, &chair, &lamp, &stool}) {
            ReleaseMaterialTexture(*mesh->data, u"DiffuseTex");
        }
    }
    g_TextureFactory.folders = textureFolders;
}

TEST(MeshTransforms, InversesAndTheShadowProjection) {
    qzQuaternion q = QuaternionFromAxisAngle({0.3f, 0.9f, 0.1f}, 0.8f);
    // The axis above is not of unit length, so the quaternion is normalized before it is used as a
    // rotation.
    QuaternionNormalize(q);
    qzMatrix m = MatrixFromQuaternionPosition(q, {1, -2, 3});
    m.PreScale({2, 2, 2});
    ExpectMatrix(MatrixMultiply(InvertMatrix(m), m), kIdentityMatrix, "InvertMatrix");
    // The result drops the translation but undoes the scale of 2 along with the rotation: a vector
    // sent through m and then through it comes back with its own length.
    qzMatrix rotation = InvertRotation(m);
    EXPECT_EQ(MatrixTranslation(rotation), (qzVector3{0, 0, 0}));
    const qzVector3 v = m.TransformVector({1, 2, 3});
    const qzVector3 back = rotation.TransformVector(v);
    EXPECT_NEAR(back.x, 1, 1e-4f);
    EXPECT_NEAR(back.y, 2, 1e-4f);
    EXPECT_NEAR(back.z, 3, 1e-4f);
    // The second row is twice the first, so there is no inverse. InvertMatrix then returns its
    // input and InvertRotation the identity; neither reports the failure, so a caller that may
    // pass such a matrix has to check for itself.
    const qzMatrix singular{1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(InvertMatrix(singular), singular, "singular InvertMatrix");
    ExpectMatrix(InvertRotation(singular), kIdentityMatrix, "singular InvertRotation");

    // A point light above the ground plane y = 0 throws (1, 1, 0) onto (2, 0, 0).
    qzMatrix shadow;
    PlanarShadowMatrix(shadow, {0, 2, 0}, qzPlane(0, 1, 0, 0));
    const float p[4] = {1, 1, 0, 1};
    float out[4] = {};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c] += p[r] * shadow.m[4 * r + c];  // the row-vector layout
        }
    }
    // The projection is homogeneous, so the coordinates mean something after division by the
    // fourth one. The line from (0, 2, 0) through (1, 1, 0) falls by 1 for each 1 along X and
    // reaches y = 0 at x = 2.
    EXPECT_NEAR(out[0] / out[3], 2.0f, 1e-5f);
    EXPECT_NEAR(out[1] / out[3], 0.0f, 1e-5f);
}

}  // namespace
