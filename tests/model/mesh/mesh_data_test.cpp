// Mesh files read without a device: every section field by field, the loader's messages, the
// trailing optional sections, damaged counts, strides, ranges and indices, and mutated files.
#include "model/mesh/mesh_data.h"
#include "foundation/memory_stream.h"
#include "model/mesh/mesh_services.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

namespace {

// Builds mesh files in memory, loads them without a device and checks both the data that comes
// back and the messages logged on the way. Most tests start from FullFile or from the plain Quad,
// change one thing in the description, turn it into bytes and pass them through FromBytes, which
// wraps them in a memory stream. FromBytes uses the fixed name Models\Test.QZM, so the expected
// messages can spell it out. A LogCapture must exist before the load whose messages it counts. The
// last test goes through a real file in a temporary folder instead.
std::unique_ptr<qzStaticMeshData> FromBytes(const std::vector<uint8_t>& bytes,
                                            const qzSharedString& suffix = u"") {
    qzMemoryInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    return qzStaticMeshData::LoadFromStream(in, u"Models\\Test.QZM", suffix);
}

// Every section, with values that show each field's place.
MeshFileWriter FullFile() {
    // Quad supplies a valid group of 4 vertices and 6 indices with one material, part and node.
    // The lines below add to it or replace pieces, so the indices and ranges they use have to fit
    // that group.
    MeshFileWriter w = MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFF00FF00u);
    w.properties = "Mass 12";
    // One parameter of kind 1 and one of kind 2, because the loader is expected to keep the bytes
    // of the first and drop those of the second.
    w.materials[0].parameters = {{"DiffuseTex", 1, "wood.tga"}, {"Shine", 2, "abcd"}};
    w.materials.push_back({"Other.QZS", {}});
    w.parts[0].box = {1, 2, 3, 0.5f, 0.25f, 0.125f};
    // The ranges end exactly at the group's limits: vertices 1 + 3 = 4 of 4 and indices 3 + 3 = 6
    // of 6. One more in either count would get the file refused.
    w.parts[0].batches.push_back({0, 0xFFFFFFFFu, 1, 3, 3, 3});
    // Half a turn about Z: the part's box centre (1, 2, 3) lands at (-1, -2, 3) + position.
    w.nodes[0] = {"Body", {10, 0, 0}, {0, 0, 1, 0}, {7, 8, 9}, "ENTITY Sound", 0};
    w.helpers = {{"HeadLight_01", {1, 2, 3}, {4, 5, 6}}, {"Exhaust", {}, {}}};
    MeshFileWriter::Light light;
    light.name = "Lamp";
    light.kind = 2;
    light.position = {1, 2, 3};
    light.colourA = {0.5f, 0.5f, 0.5f, 1};
    light.values = {1, 2, 3, 4};
    light.flag = 1;
    light.words = {7, 9};
    // Lights have to be set for the markers below to reach the file, since the writer puts markers
    // out only after a lights section.
    w.lights = std::vector<MeshFileWriter::Light>{light};
    MeshFileWriter::Marker marker;
    marker.name = "Blink";
    marker.flag = 1;
    // File order is third, fourth, first, second, so these load as 10, 20, 1/4 and 40.
    marker.fileValues = {4, 40, 10, 20};
    w.markers = std::vector<MeshFileWriter::Marker>{marker};
    return w;
}

TEST(MeshFile, EverySectionIsReadFieldByField) {
    auto data = FromBytes(FullFile().Bytes(), u"_Red");
    // The suffix is appended to the path as it stands, extension included.
    EXPECT_EQ(data->name.View(), u"Models\\Test.QZM_Red");
    EXPECT_EQ(data->properties.Get(u"Mass").GetInt(0), 12);
    EXPECT_EQ(data->video, nullptr);

    ASSERT_EQ(data->vertexGroups.size(), 1u);
    const qzVertexGroup& group = data->vertexGroups[0];
    EXPECT_EQ(group.vertexCount, 4u);
    EXPECT_EQ(group.indexCount, 6u);
    ASSERT_EQ(group.elements.size(), 2u);
    // The colour follows a float3 position of 3 * 4 = 12 bytes; with its own 4 bytes this gives
    // the stride of 16 checked below.
    EXPECT_EQ(group.elements[1].offset, 12);
    EXPECT_EQ(group.elements[1].usage, kDeclUsageColour);
    EXPECT_EQ(group.strides, std::vector<uint32_t>{16});

    ASSERT_EQ(data->materials.size(), 2u);
    const auto& parameters = data->materials[0].parameters;
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(std::string(parameters[0].data.begin(), parameters[0].data.end()), "wood.tga");
    EXPECT_EQ(parameters[1].kind, 2);
    EXPECT_EQ(parameters[1].data.count, 0u);  // only textures keep their bytes
    EXPECT_EQ(data->materials[1].effectName.View(), u"Other.QZS");

    ASSERT_EQ(data->parts.size(), 1u);
    ASSERT_EQ(data->parts[0].batches.size(), 2u);
    const qzMeshBatch& second = data->parts[0].batches[1];
    EXPECT_EQ(second.material, 0u);  // 0xFFFFFFFF stands for material 0
    EXPECT_EQ(second.firstVertex, 1u);
    EXPECT_EQ(second.vertexCount, 3u);
    EXPECT_EQ(second.firstIndex, 3u);
    EXPECT_EQ(second.indexCount, 3u);

    ASSERT_EQ(data->nodes.size(), 1u);
    const qzMeshNode& node = data->nodes[0];
    EXPECT_EQ(node.name.View(), u"Body");
    EXPECT_EQ(node.third, (qzVector3{7, 8, 9}));
    EXPECT_EQ(node.properties.View(), u"ENTITY Sound");
    // The half turn takes the part's centre (1, 2, 3) to (-1, -2, 3), and the node's position (10,
    // 0, 0) moves that to (9, -2, 3). The comparison has a tolerance because the rotation is
    // computed in floats.
    EXPECT_NEAR(node.box.centre.x, 9.0f, 1e-5f);
    EXPECT_NEAR(node.box.centre.y, -2.0f, 1e-5f);
    EXPECT_NEAR(node.box.centre.z, 3.0f, 1e-5f);
    // A half turn about Z leaves the box aligned with the same axes, so the half extents come out
    // as they went in.
    EXPECT_NEAR(node.box.halfExtents.x, 0.5f, 1e-5f);
    EXPECT_NEAR(node.box.halfExtents.y, 0.25f, 1e-5f);

    ASSERT_EQ(data->helpers.size(), 2u);
    // Stored as "HeadLight_01"; the loader strips the name as
    // HelperNamesLoseTrailingDigitsAndUnderscores shows.
    EXPECT_EQ(data->helpers[0].name.View(), u"HeadLight");
    EXPECT_EQ(data->helpers[0].second, (qzVector3{4, 5, 6}));

    ASSERT_EQ(data->lights.size(), 1u);
    const qzMeshLight& light = data->lights[0];
    EXPECT_EQ(light.name.View(), u"Lamp");
    EXPECT_EQ(light.kind, 2u);
    EXPECT_EQ(light.colourA[0], 0.5f);
    EXPECT_EQ(light.values[3], 4.0f);
    EXPECT_TRUE(light.flag);
    EXPECT_EQ(light.words[1], 9u);

    ASSERT_EQ(data->markers.size(), 1u);
    const qzMeshMarker& marker = data->markers[0];
    EXPECT_EQ(marker.values[0], 10.0f);
    EXPECT_EQ(marker.values[1], 20.0f);
    EXPECT_EQ(marker.values[2], 0.25f);  // stored as 4, flag set: its reciprocal
    EXPECT_EQ(marker.values[3], 40.0f);
}

TEST(MeshFile, TheLoaderReportsBadHeadersAndKeepsItsName) {
    const std::vector<uint8_t> full = FullFile().Bytes();
    MeshFileWriter badMagic = FullFile();
    badMagic.magic = "QZ3";
    MeshFileWriter badVersion = FullFile();
    badVersion.version = 4;
    const struct {
        // Two different messages are expected: a file that is too short or has the wrong magic is
        // "not a valid mesh", while a readable header with the wrong version is "not a mesh". Nine
        // bytes is one short of the size test.
        std::vector<uint8_t> bytes;
        const char16_t* message;
    } cases[] = {
        {std::vector<uint8_t>(full.begin(), full.begin() + 9),
         u"Models\\Test.QZM is not a valid mesh"},
        {{}, u"Models\\Test.QZM is not a valid mesh"},
        {badMagic.Bytes(), u"Models\\Test.QZM is not a valid mesh"},
        {badVersion.Bytes(), u"Models\\Test.QZM is not a mesh"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto data = FromBytes(c.bytes);
        // The size is streamed to tell the cases apart when one fails. The name checked next is
        // set even when nothing else could be read.
        EXPECT_EQ(log.Count(c.message), 1u) << c.bytes.size();
        EXPECT_EQ(data->name.View(), u"Models\\Test.QZM");
        EXPECT_TRUE(data->vertexGroups.empty());
        EXPECT_TRUE(data->nodes.empty());
    }
    // Ten bytes pass the size test; the version read from them is wrong.
    LogCapture log;
    // The magic takes bytes 0 to 2 and a zero word bytes 3 to 6, which leaves 2, 0, 0 as the first
    // three bytes of the version. Its low byte is 2 where a good file has 3.
    FromBytes({'Q', 'Z', '2', 0, 0, 0, 0, 2, 0, 0});
    EXPECT_EQ(log.Count(u"Models\\Test.QZM is not a mesh"), 1u);
}

TEST(MeshFile, OldSubversionsAndHelperGroups) {
    MeshFileWriter old = MeshFileWriter::Quad("E.QZS", 0);
    // With subversion 2 the writer leaves out both the part boxes and the part properties, as
    // files of that age do.
    old.subversion = 2;
    // A second part makes the count below meaningful: the re-export message is expected once for
    // each of the two parts.
    old.parts.push_back(old.parts[0]);
    {
        LogCapture log;
        auto data = FromBytes(old.Bytes());
        EXPECT_EQ(log.Count(u"Please re-export Models\\Test.QZM"), 2u);
        ASSERT_EQ(data->nodes.size(), 1u);
        // Without part boxes a node's box is the point at its position.
        EXPECT_EQ(data->nodes[0].box, qzBox{});
    }
    MeshFileWriter grouped = FullFile();
    // One group naming helpers 0 and 1. Helper groups come after the helpers and before the
    // lights, so the loader stops between them: nodes and helpers stay, while the lights and
    // markers that FullFile has are not read.
    grouped.helperGroups = {{0, 1}};
    LogCapture log;
    auto data = FromBytes(grouped.Bytes());
    EXPECT_EQ(log.Count(u"Models\\Test.QZM has 1 helper groups. Aborting"), 1u);
    EXPECT_EQ(data->helpers.size(), 2u);
    EXPECT_EQ(data->nodes.size(), 1u);
    EXPECT_TRUE(data->lights.empty());
    EXPECT_TRUE(data->markers.empty());
}

TEST(MeshFile, LightsAndMarkersAreOptionalAtTheEnd) {
    MeshFileWriter none = FullFile();
    // This removes the markers from the file too, although they are still set in the description,
    // because the writer nests them in the lights section.
    none.lights.reset();
    auto plain = FromBytes(none.Bytes());
    EXPECT_EQ(plain->helpers.size(), 2u);
    EXPECT_TRUE(plain->lights.empty());
    EXPECT_TRUE(plain->markers.empty());

    MeshFileWriter lightsOnly = FullFile();
    // The file now ends right after the last light, without even a marker count, and that must not
    // count as damage.
    lightsOnly.markers.reset();
    auto lit = FromBytes(lightsOnly.Bytes());
    EXPECT_EQ(lit->lights.size(), 1u);
    EXPECT_TRUE(lit->markers.empty());
}

TEST(MeshFile, HelperNamesLoseTrailingDigitsAndUnderscores) {
    const struct {
        const char16_t* stored;
        const char16_t* kept;
    } cases[] = {
        {u"HeadLight_01", u"HeadLight"},
        {u"Rear2Light_3", u"Rear2Light"},
        {u"_12_", u""},
        {u"Wheel", u"Wheel"},
        {u"", u""},
    };
    // Characters go from the end until one is neither a digit nor an underscore: "Rear2Light_3"
    // loses "_3" and stops at the t, so the inner 2 survives, while "_12_" has nothing to stop at
    // and becomes empty.
    for (const auto& c : cases) {
        EXPECT_EQ(StripHelperName(c.stored).View(), c.kept);
    }
}

// Each damage makes the rest of the file "not a valid mesh"; what came before it stays.
TEST(MeshFile, DamagedCountsRangesAndIndicesAreRefused) {
    const struct {
        const char* what;
        // Changes the description before it is turned into bytes, so the file has the usual layout
        // around one wrong value. A stride of 15, for example, is one short of the colour's end at
        // 12 + 4 = 16.
        std::function<void(MeshFileWriter&)> damage;
        // What was read in full before the damage. A bad group is itself not kept, giving 0 and 0;
        // a bad batch loses its part but not the group, giving 1 and 0; a bad node leaves both,
        // giving 1 and 1.
        size_t groupsKept;
        size_t partsKept;
    } cases[] = {
        {"element past the stride", [](MeshFileWriter& w) { w.groups[0].streams[0].stride = 15; },
         0, 0},
        {"vertex bytes beyond the file", [](MeshFileWriter& w) { w.groups[0].vertexCount = 1000; },
         0, 0},
        {"index past the vertices", [](MeshFileWriter& w) { w.groups[0].indices[4] = 4; }, 0, 0},
        {"batch of a missing group", [](MeshFileWriter& w) { w.parts[0].batches[0][0] = 1; }, 1, 0},
        {"batch of a missing material", [](MeshFileWriter& w) { w.parts[0].batches[0][1] = 1; }, 1,
         0},
        {"batch vertices past the group", [](MeshFileWriter& w) { w.parts[0].batches[0][3] = 5; },
         1, 0},
        {"batch indices past the group",
         [](MeshFileWriter& w) { w.parts[0].batches[0][4] = 0xFFFFFFFFu; }, 1, 0},
        {"node of a missing part", [](MeshFileWriter& w) { w.nodes[0].part = 1; }, 1, 1},
    };
    // The first index of 0xFFFFFFFF is chosen to catch a 32-bit sum: adding the count of 6 wraps
    // round to 5, which would seem to fit a group of 6 indices. The range has to be checked
    // without that overflow.
    for (const auto& c : cases) {
        MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0);
        c.damage(w);
        LogCapture log;
        auto data = FromBytes(w.Bytes());
        EXPECT_EQ(log.Count(u"Models\\Test.QZM is not a valid mesh"), 1u) << c.what;
        EXPECT_EQ(data->vertexGroups.size(), c.groupsKept) << c.what;
        EXPECT_EQ(data->parts.size(), c.partsKept) << c.what;
        EXPECT_TRUE(data->nodes.empty()) << c.what;
    }
    // Huge counts in every later section are refused before anything is allocated.
    std::vector<uint8_t> bytes = MeshFileWriter::Quad("E.QZS", 0).Bytes();
    bytes.resize(bytes.size() - 8);  // drop the helper and helper-group counts
    // Low byte first this reads as 0x7FFFFFFF helpers, the largest positive signed 32-bit number,
    // with no bytes behind it.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) {
        bytes.push_back(b);
    }
    LogCapture log;
    auto data = FromBytes(bytes);
    EXPECT_EQ(log.Count(u"Models\\Test.QZM is not a valid mesh"), 1u);
    // The node section comes before the damaged count, so its node is kept.
    EXPECT_EQ(data->nodes.size(), 1u);
    EXPECT_TRUE(data->helpers.empty());
}

TEST(MeshFile, AMarkerPeriodOfZeroStaysZero) {
    MeshFileWriter w = FullFile();
    (*w.markers)[0].fileValues[0] = 0;
    auto data = FromBytes(w.Bytes());
    ASSERT_EQ(data->markers.size(), 1u);
    // The marker's flag is set, so a plain reciprocal would give infinity here; zero has to be
    // passed through.
    EXPECT_EQ(data->markers[0].values[2], 0.0f);
}

TEST(MeshFile, MutatedFilesNeitherCrashNorHang) {
    const std::vector<uint8_t> seed = FullFile().Bytes();
    // A fixed seed makes the same 4000 files on every run, so a failure can be repeated.
    std::mt19937 random(19);
    LogCapture quiet;
    for (int run = 0; run < 4000; ++run) {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The bytes can't run out between edits: truncation below keeps at + 1 bytes, at least
            // one, so this never divides by zero.
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                    break;
                case 2:
                    bytes.resize(at + 1);
                    break;
                default:
                    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at),
                                 static_cast<uint8_t>(random()));
                    break;
            }
        }
        auto data = FromBytes(bytes);
        // Whatever a mutated file leaves behind, code that uses the nodes relies on their part
        // being a valid index. The cast would turn a negative part into a huge number, which fails
        // the check as well.
        for (const qzMeshNode& node : data->nodes) {
            ASSERT_LT(static_cast<size_t>(node.part), data->parts.size());
        }
    }
}

class MeshFileOnDisk : public TempFolderTest {};

TEST_F(MeshFileOnDisk, LoadReadsThroughTheFileSystems) {
    const std::vector<uint8_t> bytes = FullFile().Bytes();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Load opens the file.
    std::ofstream("Test.QZM", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto data = qzStaticMeshData::Load(u"Test.QZM", u"");
    EXPECT_EQ(data->nodes.size(), 1u);
    EXPECT_EQ(data->markers.size(), 1u);
    // Created after the good load so that it counts just the messages of the missing file, which
    // is reported in the same words as a damaged one.
    LogCapture log;
    auto missing = qzStaticMeshData::Load(u"Absent.QZM", u"");
    EXPECT_EQ(log.Count(u"Absent.QZM is not a valid mesh"), 1u);
}

}  // namespace
