// Skinned meshes: the demo figure's body read back, each layout of the file, damaged files
// refused with their message (and a mutated-file run), sharing between instances, and the
// figure drawn by its skeleton at two times of its walk.
#include "model/mesh/soft_mesh.h"

#include "foundation/decoder_factory.h"
#include "foundation/memory_stream.h"
#include "fuzz/skinned_mesh_fuzz_entries.h"
#include "model/animation/animation.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_device_fixture.h"
#include "tests/temp_folder.h"
#include "tools/demo_figure.h"
#include "tools/skinned_mesh_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// The path serves as the data's name and appears in the messages; no file is opened. Damaged bytes
// still give an object, so the tests look at its lists without a null check.
std::unique_ptr<qzSoftMeshData> FromBytes(const std::vector<uint8_t>& bytes) {
    qzMemoryInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    return qzSoftMeshData::LoadFromStream(in, u"Models\\Body.QZM");
}

// Two boxes on bones 1 and 2: 48 vertices, 72 indices.
SkinnedMeshRecord TwoBoxes(uint32_t subversion = 4) {
    SkinnedMeshRecord mesh;
    mesh.subversion = subversion;
    mesh.effect = "Shaders\\Skin\\Skin.QZS";
    // The boxes reach from 0.5 to 1.5 and from 2 to 4 in height. Together they span 0.5 to 4,
    // which is the centre of 2.25 and the half extent of 1.75 that later tests expect.
    AddSkinnedBox(mesh, {0, 1, 0}, {0.5f, 0.5f, 0.5f}, 1, 0.1f, 0.2f);
    AddSkinnedBox(mesh, {0, 3, 0}, {0.5f, 1, 0.5f}, 2, 0.3f, 0.4f);
    return mesh;
}

// The folders are made first because an ofstream does not create them. Binary mode keeps a byte of
// value 10 from being expanded to two on Windows.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(SoftMeshData, TheDemoFigureBodyReadsWithItsCounts) {
    // The build's file is the builder's bytes.
    std::ifstream file(std::filesystem::path(QZ_DATA_DIR) / "Characters" / "Figure" / "Body.QZM",
                       std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function.
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
    const SkinnedMeshRecord record = DemoFigureBody();
    // An assertion that stops the test, because the checks below compare the loaded data with the
    // record and would mean nothing if the file came from other contents.
    ASSERT_EQ(stored, EncodeSkinnedMesh(record));

    LogCapture log;
    const auto data = FromBytes(stored);
    // A sound file of the current layout is read without a single message.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(data->name.View(), u"Models\\Body.QZM");
    ASSERT_EQ(data->vertexGroups.size(), 1u);
    const qzSkinnedVertexGroup& group = data->vertexGroups[0];
    EXPECT_EQ(group.vertexCount, 7u * 24u);
    EXPECT_EQ(group.indexCount, 7u * 36u);
    ASSERT_EQ(group.streams.size(), 1u);
    ASSERT_EQ(group.streams[0].vertices.size(), 7u * 24u);
    EXPECT_EQ(group.streams[0].vertexCount, 7 * 24);
    // Each box is carried by its own bone, 1 (hips) to 7 (right leg), and keeps its place.
    for (size_t v = 0; v < group.streams[0].vertices.size(); ++v) {
        const qzSkinnedVertex& vertex = group.streams[0].vertices[v];
        // With 24 vertices to a box, vertices 0 to 23 give bone 1, vertex 24 gives bone 2 and the
        // last one, 167, gives bone 7.
        EXPECT_EQ(vertex.bone, static_cast<int32_t>(v / 24) + 1) << v;
        EXPECT_EQ(vertex.position[1], record.vertices[v].position.y) << v;
        EXPECT_EQ(vertex.texCoord[0], record.vertices[v].u) << v;
    }
    ASSERT_EQ(data->materials.size(), 1u);
    EXPECT_EQ(data->materials[0].effectName.View(), u"Shaders\\Skin\\Skin.QZS");
    ASSERT_EQ(data->parts.size(), 1u);
    ASSERT_EQ(data->parts[0].batches.size(), 1u);
    EXPECT_EQ(data->parts[0].batches[0].indexCount, 7u * 36u);
    // Half of the height between them: (1.84 - 0.03) / 2 = 0.905.
    EXPECT_NEAR(data->parts[0].box.halfExtents.y, 0.905f, 1e-5f);  // feet at 0.03, head at 1.84
    ASSERT_EQ(data->nodes.size(), 1u);
    EXPECT_EQ(data->nodes[0].name.View(), u"Body");
    ASSERT_EQ(data->helpers.size(), 1u);
    EXPECT_EQ(data->helpers[0].name.View(), u"Head");
}

TEST(SoftMeshData, EachSubversionReadsItsPartsAndNodes) {
    struct Case {
        uint32_t subversion;
        bool box;
        size_t reexportNotes;
    };
    // Subversion 4 is the one that stores boxes. Subversion 2 asks for a re-export once, and 1 and
    // 0 ask twice.
    for (const Case c : {Case{4, true, 0}, Case{3, false, 0}, Case{2, false, 1}, Case{1, false, 2},
                         Case{0, false, 2}}) {
        LogCapture log;
        const auto data = FromBytes(EncodeSkinnedMesh(TwoBoxes(c.subversion)));
        EXPECT_EQ(log.Count(u"Please re-export Models\\Body.QZM"), c.reexportNotes) << c.subversion;
        // Comparing the total with the same number shows that the re-export notes are the whole
        // log and nothing else was complained about.
        EXPECT_EQ(log.Lines().size(), c.reexportNotes) << c.subversion;
        ASSERT_EQ(data->parts.size(), 1u) << c.subversion;
        ASSERT_EQ(data->nodes.size(), 1u) << c.subversion;
        EXPECT_EQ(data->nodes[0].part, 0) << c.subversion;
        ASSERT_EQ(data->parts[0].batches.size(), 1u) << c.subversion;
        EXPECT_EQ(data->parts[0].batches[0].indexCount, 72u) << c.subversion;
        // Without a stored box the extents stay zero; they are not worked out from the vertices.
        // Code that uses the box of an older file must expect an empty one at the origin.
        EXPECT_EQ(data->parts[0].box.halfExtents.y, c.box ? 1.75f : 0.0f) << c.subversion;
        EXPECT_EQ(data->nodes[0].box.centre.y, c.box ? 2.25f : 0.0f) << c.subversion;
    }
}

TEST(SoftMeshData, BoneIndicesAreTruncatedTowardZero) {
    SkinnedMeshRecord mesh = TwoBoxes();
    // Bones are stored as floats. 99.99 becomes 99, the highest bone accepted, and -0.5 becomes 0,
    // so a value just below zero passes while -1 is refused in the next test. What counts is the
    // range after truncation.
    mesh.vertices[0].bone = 2.9f;
    mesh.vertices[1].bone = 99.99f;
    mesh.vertices[2].bone = -0.5f;
    const auto data = FromBytes(EncodeSkinnedMesh(mesh));
    ASSERT_EQ(data->vertexGroups.size(), 1u);
    const auto& vertices = data->vertexGroups[0].streams[0].vertices;
    EXPECT_EQ(vertices[0].bone, 2);
    EXPECT_EQ(vertices[1].bone, 99);
    EXPECT_EQ(vertices[2].bone, 0);
}

TEST(SoftMeshData, DamagedFilesAreRefusedWithAMessage) {
    const std::u16string invalid = u"Models\\Body.QZM is not a valid mesh";
    // Each call starts from a fresh pair of boxes and applies one change, so a case fails for that
    // reason alone.
    auto with = [](auto change) {
        SkinnedMeshRecord mesh = TwoBoxes();
        change(mesh);
        return EncodeSkinnedMesh(mesh);
    };
    std::vector<uint8_t> wrongVersion = EncodeSkinnedMesh(TwoBoxes());
    // Byte 7 holds the version, 3 in a good file. The copy made for the wrong magic sets it back
    // to 3, so that its third letter is the one thing wrong with it.
    wrongVersion[7] = 2;
    std::vector<uint8_t> wrongMagic = wrongVersion;
    wrongMagic[7] = 3;
    wrongMagic[2] = '3';
    std::vector<uint8_t> hugeGroupCount = EncodeSkinnedMesh(TwoBoxes());
    // The group count follows the header and the empty properties text.
    for (int i = 0; i < 4; ++i) {
        // The four bytes read as the largest 32-bit count, which must be refused against the bytes
        // that are left before any memory is reserved for it.
        hugeGroupCount[23 + i] = 0xFF;
    }
    std::vector<uint8_t> cutInVertices = EncodeSkinnedMesh(TwoBoxes());
    // 48 vertices cannot fit in 200 bytes, as their positions alone take 576, so the cut falls
    // inside the vertex data.
    cutInVertices.resize(200);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::u16string message;
        // Vertex groups, parts and nodes are kept up to the section that fails. A bad batch leaves
        // the group but no part; a node naming a missing part leaves the group and the part but no
        // node.
        size_t groups;  // what the data keeps
        size_t parts;
        size_t nodes;
    };
    // The limits are tested one step over: index 48 with vertices 0 to 47, 73 indices in a batch
    // of a group that has 72, and part 1 where part 0 is the last. Another version has a message
    // of its own, so it can be told from damage.
    const Case cases[] = {
        {"shorter than a header", {'Q', 'Z', '2', 0, 0, 0, 0, 3, 0}, invalid, 0, 0, 0},
        {"another magic", wrongMagic, invalid, 0, 0, 0},
        {"another version", wrongVersion, u"Models\\Body.QZM is not a mesh", 0, 0, 0},
        {"a group count beyond the bytes", hugeGroupCount, invalid, 0, 0, 0},
        {"vertices cut short", cutInVertices, invalid, 0, 0, 0},
        {"a stride of 32", with([](SkinnedMeshRecord& m) { m.stride = 32; }), invalid, 0, 0, 0},
        {"a stride of 40", with([](SkinnedMeshRecord& m) { m.stride = 40; }), invalid, 0, 0, 0},
        {"bone 100", with([](SkinnedMeshRecord& m) { m.vertices[5].bone = 100.0f; }), invalid, 0, 0,
         0},
        {"bone -1", with([](SkinnedMeshRecord& m) { m.vertices[5].bone = -1.0f; }), invalid, 0, 0,
         0},
        {"a bone that is no number", with([](SkinnedMeshRecord& m) {
             // NaN compares false with both ends of a range, so a check that asks whether the
             // value is too small or too large would let it through, and converting it to an
             // integer is undefined.
             m.vertices[5].bone = std::numeric_limits<float>::quiet_NaN();
         }),
         invalid, 0, 0, 0},
        {"an index past the vertices", with([](SkinnedMeshRecord& m) { m.indices[7] = 48; }),
         invalid, 0, 0, 0},
        {"a batch past the indices", with([](SkinnedMeshRecord& m) { m.batchIndexCount = 73; }),
         invalid, 1, 0, 0},
        {"a node naming a missing part", with([](SkinnedMeshRecord& m) { m.nodePart = 1; }),
         invalid, 1, 1, 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const auto data = FromBytes(c.bytes);
        EXPECT_EQ(log.Count(c.message), 1u) << c.what;
        EXPECT_EQ(data->vertexGroups.size(), c.groups) << c.what;
        EXPECT_EQ(data->parts.size(), c.parts) << c.what;
        EXPECT_EQ(data->nodes.size(), c.nodes) << c.what;
    }

    // More vertices than the output buffer holds, though every byte is there.
    SkinnedMeshRecord big;
    // One vertex over the limit is refused and exactly the limit is accepted, so the bound itself
    // is a legal count. The vertices are complete, which leaves the count as the reason.
    big.vertices.resize(qzSoftMeshData::kOutputVertices + 1);
    LogCapture log;
    EXPECT_TRUE(FromBytes(EncodeSkinnedMesh(big))->vertexGroups.empty());
    EXPECT_EQ(log.Count(invalid), 1u);
    big.vertices.resize(qzSoftMeshData::kOutputVertices);
    EXPECT_EQ(FromBytes(EncodeSkinnedMesh(big))->vertexGroups.size(), 1u);
}

TEST(SoftMeshData, MutatedFilesNeitherCrashNorHang) {
    SkinnedMeshRecord textured = TwoBoxes(4);
    textured.texture = "Skin.dds";
    // The seeds cover different reading paths: the current layout with a texture variable, the
    // oldest subversion and one in between.
    const std::vector<std::vector<uint8_t>> seeds{EncodeSkinnedMesh(textured),
                                                  EncodeSkinnedMesh(TwoBoxes(0)),
                                                  EncodeSkinnedMesh(TwoBoxes(2))};
    LogCapture quiet;
    // A fixed start gives the same mutations on each run, so a crash can be repeated. The
    // generator is captured by reference and runs on from one seed file to the next.
    uint32_t random = 977;
    // The multiplication wraps in unsigned arithmetic, as intended. The low bits of such a
    // generator repeat after short cycles, which is why the callers shift the result right before
    // taking a remainder.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        // Cuts start with the empty file, and the step grows with the size so that no seed takes
        // more than 64 of them: 640 bytes give a step of 11 and 59 cuts.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64) {
            const std::vector<uint8_t> bytes(seed.begin(),
                                             seed.begin() + static_cast<ptrdiff_t>(cut));
            // Nothing is compared here. The test passes when the reader returns, whatever it made
            // of the bytes.
            skinned_mesh_fuzz::SkinnedMeshFile(bytes.data(), bytes.size());
        }
        for (int round = 0; round < 1500; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four edits to a fresh copy of the seed. They change bytes in place and leave
            // the length alone; shortened files are covered by the loop above.
            for (int edits = 1 + (next() >> 16) % 4; edits > 0; --edits) {
                const size_t at = (next() >> 8) % bytes.size();
                switch ((next() >> 16) % 3) {
                    case 0:
                        bytes[at] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
                        break;
                    case 1:
                        bytes[at] = static_cast<uint8_t>(next() >> 16);
                        break;
                    default:
                        // An absurd word where a count may stand.
                        for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) {
                            bytes[i] = 0xFF;
                        }
                        break;
                }
            }
            skinned_mesh_fuzz::SkinnedMeshFile(bytes.data(), bytes.size());
        }
    }
}

class SoftMeshes : public TempFolderTest {};

TEST_F(SoftMeshes, TexturesAreTakenAsTheirQztWhereOneExists) {
    // One byte is enough, because the test asks which name is kept and does not decode the
    // texture.
    WriteFile("Textures/Skin.QZT", {0});
    const std::vector<qzSharedString> folders = g_TextureFactory.folders;
    g_TextureFactory.folders = {u"Textures"};
    struct Case {
        std::string stored;
        std::string kept;
    };
    // Face.dds has no QZT beside it and keeps its name. The last two are shorter than a full
    // extension, so code that cuts four characters off the end must check the length first.
    for (const Case& c : {Case{"Skin.dds", "Skin.QZT"}, Case{"Face.dds", "Face.dds"},
                          Case{".dd", ".dd"}, Case{"", ""}}) {
        SkinnedMeshRecord mesh = TwoBoxes();
        mesh.texture = c.stored;
        // An empty name is written as a variable of no bytes.
        std::vector<uint8_t> bytes = EncodeSkinnedMesh(mesh);
        if (c.stored.empty()) {
            mesh.texture = "-";
            bytes = EncodeSkinnedMesh(mesh);
            // A variable's bytes follow their count, stored low byte first, so this is a count of
            // 1 and the dash itself. Setting the count to 0 and removing the dash leaves a
            // variable that is present but empty.
            const std::vector<uint8_t> dash{1, 0, 0, 0, '-'};
            const auto at = std::search(bytes.begin(), bytes.end(), dash.begin(), dash.end());
            ASSERT_NE(at, bytes.end());
            *at = 0;
            bytes.erase(at + 4);
        }
        const auto data = FromBytes(bytes);
        ASSERT_EQ(data->materials.size(), 1u) << c.stored;
        ASSERT_EQ(data->materials[0].parameters.size(), 1u) << c.stored;
        const qzByteArray& stored = data->materials[0].parameters[0].data;
        // The stored bytes are taken with their count, since a terminating zero is not part of
        // them.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data), stored.count), c.kept);
        EXPECT_EQ(data->nodes.size(), 1u) << c.stored;
    }
    g_TextureFactory.folders = folders;
}

TEST_F(SoftMeshes, InstancesShareDataByPathAndTheLastOneDeletesIt) {
    WriteFile("Characters/Figure/Body.QZM", EncodeSkinnedMesh(TwoBoxes()));
    // The ninth version in byte 7 of an otherwise plausible header, so the file is found but
    // refused.
    WriteFile("Characters/Figure/Broken.QZM", {'Q', 'Z', '2', 0, 0, 0, 0, 9, 0, 0, 0, 0});
    // A reference to the factory's own list, so each check below sees its current size.
    auto& loaded = SkinnedMeshFactory().loaded;
    {
        qzSoftMesh first(u"Characters\\Figure\\Body.QZM");
        qzSoftMesh second(u"characters\\figure\\body.qzm");
        // Copying an instance counts as a use of the data, which makes three with the two
        // spellings of the path above.
        const qzSoftMesh copy(first);
        EXPECT_TRUE(first.skinned);
        EXPECT_EQ(first.data, second.data);
        EXPECT_EQ(copy.data, first.data);
        EXPECT_EQ(first.data->useCount, 3);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(first.submeshes.size(), 1u);
        EXPECT_NEAR(first.bounds.halfExtents.y, 1.75f, 1e-6f);

        // A missing file: empty data of its own, not listed. A broken one: empty and listed.
        LogCapture log;
        qzSoftMesh missing(u"Characters\\Figure\\Nobody.QZM");
        EXPECT_EQ(log.Count(u"ResourceFactory: Resource ^1Characters\\Figure\\Nobody.QZM^7 not "
                            u"found!"),
                  1u);
        EXPECT_TRUE(missing.submeshes.empty());
        EXPECT_EQ(loaded.size(), 1u);
        qzSoftMesh broken(u"Characters\\Figure\\Broken.QZM");
        EXPECT_EQ(log.Count(u"Characters\\Figure\\Broken.QZM is not a mesh"), 1u);
        EXPECT_TRUE(static_cast<qzSoftMeshData*>(broken.data)->vertexGroups.empty());
        EXPECT_EQ(loaded.size(), 2u);
    }
    // The list is empty once the block has destroyed its meshes, so the broken file's entry goes
    // with its last user just as the good one does.
    EXPECT_TRUE(loaded.empty());
}

// The demo figure on a headless device, drawn by its skeleton.
class SkinnedFigure : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        // A skip in the base SetUp ends that function but not this one, so the state has to be
        // asked for here before more work is done without a device.
        if (IsSkipped()) {
            return;
        }
        const std::filesystem::path data(QZ_DATA_DIR);
        std::filesystem::create_directories("Shaders/Skin");
        std::filesystem::create_directories("Characters/Figure");
        // The paths are relative to the test's working folder. copy_file throws when its target
        // already exists, so each test needs a folder without these files.
        for (const char* name : {"Skin.QZS", "Skin.vsh", "Skin.psh"}) {
            std::filesystem::copy_file(data / "Shaders" / "Skin" / name,
                                       std::filesystem::path("Shaders/Skin") / name);
        }
        for (const char* name : {"Body.QZM", "Body.QZSK", "Walk.QZA"}) {
            std::filesystem::copy_file(data / "Characters" / "Figure" / name,
                                       std::filesystem::path("Characters/Figure") / name);
        }
        // The height of 0.95 is close to the middle of the figure, which reaches from 0.03 to
        // 1.84.
        SetCamera({0.0f, 0.95f, 3.0f});
    }

    void TearDown() override {
        // Checked before the base class takes the device down, when the meshes of the test body
        // are already destroyed; an entry left here is a mesh that was not released.
        EXPECT_TRUE(SkinnedMeshFactory().loaded.empty());
        MeshDevice::TearDown();
    }

    // The figure turned to show its side, after `seconds` of walking.
    std::vector<uint32_t> DrawWalking(float seconds) {
        // Mesh, skeleton and animation are made anew on each call, so the pose depends on the
        // given time alone and not on an earlier drawing.
        qzSoftMesh body(u"Characters\\Figure\\Body.QZM");
        body.SetParent(&camera);
        qzSkeleton skeleton(u"Characters\\Figure\\Body.QZSK", &body);
        qzAnimation walk(u"Characters\\Figure\\Walk.QZA", true);
        // The animation is bound, then started, and one Update carries it from the start to the
        // wanted time. The pose has to be set before Render, which draws the mesh by its bones.
        skeleton.BindAnimation(&walk);
        skeleton.PlayAnimation(&walk, 0.0f, -1, 0.0f, 1.0f);
        skeleton.Update(seconds);
        const qzMatrix world = MatrixFromAxisAnglePosition({0, 1, 0}, 1.1f, {0, 0, 0});
        BeginFrame();
        skeleton.Render(world, 0, 0);
        std::vector<uint32_t> pixels = EndFrame();
        // The skeleton was given the address of walk, and walk is destroyed first because it was
        // declared last. Unbinding here takes that address away in time.
        skeleton.UnbindAnimation(&walk);
        return pixels;
    }
};

TEST_F(SkinnedFigure, WithoutBoneMatricesForEveryBoneNothingIsDrawn) {
    BeginFrame();
    // A frame with nothing in it is the reference, so the checks below hold whatever the
    // background colour is.
    const std::vector<uint32_t> empty = EndFrame();
    qzSoftMesh body(u"Characters\\Figure\\Body.QZM");
    body.SetParent(&camera);
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        BeginFrame();
        // The mesh is drawn directly, with no skeleton to set its bone matrices. The second frame
        // shows that the refusal holds and is not a matter of the first draw.
        body.Render(kIdentityMatrix, 0, 0u, nullptr);
        EXPECT_EQ(EndFrame(), empty);
    }
    // A skeleton of two bones leaves the highest bone the vertices name (7) unset.
    SkeletonBoneRecord hips;
    hips.name = "Hips";
    hips.index = 1;
    hips.head = {0, 1, 0};
    hips.tail = {0, 1.1f, 0};
    SkeletonBoneRecord armature;
    armature.name = "Figure";
    armature.tail = {0, 0.1f, 0};
    armature.children = {hips};
    // The armature and its one child make two bones, while the body's vertices name bones 1 to 7.
    WriteFile("Characters/Figure/Short.QZSK", EncodeSkeleton({armature}, 3));
    qzSkeleton skeleton(u"Characters\\Figure\\Short.QZSK", &body);
    ASSERT_EQ(skeleton.BoneCount(), 2);
    skeleton.Update(0.1f);
    BeginFrame();
    skeleton.Render(kIdentityMatrix, 0, 0);
    EXPECT_EQ(EndFrame(), empty);
    // The log was opened before the first draw, so one message covers three refused draws: two
    // without a skeleton and one with the short one. The mesh reports the problem once instead of
    // each frame.
    EXPECT_EQ(log.Count(u"Characters\\Figure\\Body.QZM is not drawn: its skeleton does not set "
                        u"WorldArray[7]"),
              1u);
}

TEST_F(SkinnedFigure, TheWalkingFigureAtTwoTimes) {
    const std::vector<uint32_t> early = DrawWalking(0.1f);
    const std::vector<uint32_t> later = DrawWalking(0.6f);
    // Without this check a walk that does not move could pass, if both golden images had been
    // stored from the same frozen pose.
    EXPECT_NE(early, later);
    ExpectGolden(early, "figure_walking_0_1s");
    ExpectGolden(later, "figure_walking_0_6s");
}

}  // namespace
