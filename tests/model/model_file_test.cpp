/*
 * Checks how a qzModelFile is written, read, merged and ordered, mostly against byte buffers held
 * in memory. SampleModel supplies a filled model, ToBytes or WriteFile turns it into the file
 * layout, ReadBytes or Load brings it back, and ExpectSameLists compares the two sides. Other
 * tests build or damage the bytes by hand with the Append helpers, so the reader is also tested on
 * layouts the writer does not produce. Many offsets and expected numbers are counted from the
 * exact contents of SampleModel, so changing that model means recounting them.
 */
#include "model/model_file.h"

#include "foundation/memory_stream.h"
#include "fuzz/model_fuzz_entries.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Eight floats make a 32-byte record: position in slots 0 to 2, then the fixed values 0, 1, 0,
// then u and v in slots 6 and 7. Tests that read values[1] are therefore looking at y.
qzModelVertex Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
    return {{x, y, z, 0.0f, 1.0f, 0.0f, u, v}};
}

// Two vertex groups (the second with two streams, one of 24 bytes per vertex), two materials,
// two parts, nodes, helpers and helper groups: every list the writer writes.
qzModelFile SampleModel() {
    qzModelFile model(u"Sample.QZM");
    qzModelVertexGroup quad;
    quad.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
    quad.streams.resize(1);
    quad.streams[0].vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0, 1), Vertex(0, 1, 0, 0, 1),
                                Vertex(1, 1, 0, 1, 1)};
    // Six corners over four vertices, so the valid indices are 0 to 3. The refusal tests put a 4
    // here, the smallest index that is out of range.
    quad.indices = {0, 1, 2, 2, 1, 3};
    qzModelVertexGroup tri;
    tri.elements = {{0, 0, 2, 0, 0, 0}, {1, 0, 4, 0, 10, 0}};
    tri.streams.resize(2);
    tri.streams[0].vertices = {Vertex(-2, 0, 5), Vertex(3, 4, -1), Vertex(0, 7, 2)};
    // At 24 bytes per vertex only the first six floats of a record reach the file. The records
    // below leave the last two at zero, so a round trip loses nothing and the full-record
    // comparison can still match.
    tri.streams[1].stride = 24;
    tri.streams[1].vertices = {{{1, 2, 3, 4, 5, 6}}, {{7, 8, 9, 10, 11, 12}}, {{13}}};
    // The corners run backwards so that a merge, which copies vertices in corner order, gives a
    // different order from the stored one.
    tri.indices = {2, 1, 0};
    model.vertexGroups = {quad, tri};

    qzModelMaterial paint;
    paint.effectName = u"Shaders\\Mesh\\Mesh.QZS";
    qzNamedEntry texture;
    texture.name = u"Tex0";
    texture.kind = 1;
    // 7 is the length of the text without its ending zero, so the block holds the characters
    // alone.
    texture.data.Resize(7, reinterpret_cast<const uint8_t*>("Car.dds"), 1);
    qzNamedEntry colour;
    colour.name = u"Colour";
    colour.kind = 3;
    colour.data.Resize(4, reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04"), 1);
    paint.parameters = {texture, colour};
    qzModelMaterial plain;
    plain.effectName = u"Plain";
    model.materials = {paint, plain};

    qzModelPart body;
    body.properties = u"ENTITY Wheel\r";
    // A batch starts with its vertex group; its last four numbers are first index, index count,
    // first vertex and vertex count. The second batch carries 0xFFFFFFFF in its second field, a
    // value that must come through both writing and merging unchanged.
    body.batches = {{0, 0, 0, 6, 0, 4}, {1, 0xFFFFFFFFu, 0, 3, 0, 3}};
    qzModelPart empty;
    model.parts = {body, empty};

    qzModelNode node;
    node.name = u"Body";
    node.properties = u"MASS 1200\r";
    node.position = {1, 2, 3};
    node.rotation = {0, 0.7071f, 0, 0.7071f};
    node.third = {4, 5, 6};
    node.part = 1;
    node.secondValue = -7;
    model.nodes = {node, qzModelNode{}};
    model.helpers = {{u"Wheel_01", {1, 0, 0}, {0, 1, 0}}, {u"42", {}, {}}};
    model.helperGroups = {{0, 1}, {}};
    return model;
}

// Compares list by list, checking each size before indexing into the other model. A failed ASSERT
// leaves only this function, so the calling test goes on after it. Lights and markers are not
// compared; tests that care about them look at them directly.
void ExpectSameLists(const qzModelFile& a, const qzModelFile& b) {
    ASSERT_EQ(a.vertexGroups.size(), b.vertexGroups.size());
    for (size_t g = 0; g < a.vertexGroups.size(); ++g) {
        const qzModelVertexGroup& x = a.vertexGroups[g];
        const qzModelVertexGroup& y = b.vertexGroups[g];
        EXPECT_EQ(x.elements, y.elements);
        EXPECT_EQ(x.indices, y.indices);
        ASSERT_EQ(x.streams.size(), y.streams.size());
        for (size_t s = 0; s < x.streams.size(); ++s) {
            EXPECT_EQ(x.streams[s].stride, y.streams[s].stride);
            ASSERT_EQ(x.streams[s].vertices.size(), y.streams[s].vertices.size());
            // Bytes are compared instead of floats, over the whole record and not just the stride.
            // A negative zero would count as different from zero, and a NaN with the same bits as
            // equal.
            EXPECT_EQ(0, std::memcmp(x.streams[s].vertices.data(), y.streams[s].vertices.data(),
                                     x.streams[s].vertices.size() * sizeof(qzModelVertex)))
                << "group " << g << " stream " << s;
        }
    }
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t m = 0; m < a.materials.size(); ++m) {
        EXPECT_EQ(a.materials[m].effectName.View(), b.materials[m].effectName.View());
        ASSERT_EQ(a.materials[m].parameters.size(), b.materials[m].parameters.size());
        for (size_t p = 0; p < a.materials[m].parameters.size(); ++p) {
            const qzNamedEntry& x = a.materials[m].parameters[p];
            const qzNamedEntry& y = b.materials[m].parameters[p];
            EXPECT_EQ(x.name.View(), y.name.View());
            EXPECT_EQ(x.kind, y.kind);
            ASSERT_EQ(x.data.count, y.data.count);
            // The size test keeps memcmp away from the pointers of an empty block, since memcmp
            // requires valid pointers even for a length of zero.
            EXPECT_EQ(0, x.data.count ? std::memcmp(x.data.data, y.data.data, x.data.count) : 0);
        }
    }
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (size_t p = 0; p < a.parts.size(); ++p) {
        EXPECT_EQ(a.parts[p].properties.View(), b.parts[p].properties.View());
        EXPECT_EQ(a.parts[p].batches, b.parts[p].batches);
    }
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t n = 0; n < a.nodes.size(); ++n) {
        const qzModelNode& x = a.nodes[n];
        const qzModelNode& y = b.nodes[n];
        EXPECT_EQ(x.name.View(), y.name.View());
        EXPECT_EQ(x.properties.View(), y.properties.View());
        EXPECT_EQ(x.position, y.position);
        EXPECT_EQ(0, std::memcmp(&x.rotation, &y.rotation, sizeof x.rotation));
        EXPECT_EQ(x.third, y.third);
        EXPECT_EQ(x.part, y.part);
        EXPECT_EQ(x.secondValue, y.secondValue);
    }
    ASSERT_EQ(a.helpers.size(), b.helpers.size());
    for (size_t h = 0; h < a.helpers.size(); ++h) {
        EXPECT_EQ(a.helpers[h].name.View(), b.helpers[h].name.View());
        EXPECT_EQ(a.helpers[h].first, b.helpers[h].first);
        EXPECT_EQ(a.helpers[h].second, b.helpers[h].second);
    }
    EXPECT_EQ(a.helperGroups, b.helperGroups);
}

// Reads from memory under the fixed name test.QZM, which is why the expected log lines in the
// damage tests begin with that name.
bool ReadBytes(qzModelFile& model, const std::vector<uint8_t>& bytes) {
    qzMemoryInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    return model.Read(stream, u"test.QZM");
}

// Copies the four bytes because fields in this format are not aligned: the first group's element
// count sits at offset 27. There is no range check, so the caller must leave four bytes after the
// offset.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t at) {
    float value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Writes the lowest byte first, whatever the host's own byte order: 0x0102 becomes 02 01 00 00.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void AppendFloat(std::vector<uint8_t>& bytes, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendU32(bytes, bits);
}

// Text is a four-byte length followed by one byte per character, with no ending zero. "Lamp" takes
// 4 + 4 = 8 bytes.
void AppendText(std::vector<uint8_t>& bytes, const std::string& text) {
    AppendU32(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

class ModelFileOnDisk : public TempFolderTest {};

TEST_F(ModelFileOnDisk, WrittenThenLoadedGivesTheSameLists) {
    UseWriteFolder("out");
    const qzModelFile model = SampleModel();
    ASSERT_TRUE(model.WriteFile(u"Meshes\\Sample.QZM"));

    // WriteFile was given a path inside the write folder, while loading needs the folder in front:
    // Meshes\Sample.QZM is written and out\Meshes\Sample.QZM is read.
    qzModelFile loaded(u"out\\Meshes\\Sample.QZM");
    ASSERT_TRUE(loaded.Load());
    ExpectSameLists(model, loaded);
    EXPECT_EQ(loaded.path.View(), u"out\\Meshes\\Sample.QZM");
    EXPECT_TRUE(loaded.lights.empty());
    EXPECT_TRUE(loaded.markers.empty());
}

TEST_F(ModelFileOnDisk, MissingFileAndRefusedWriteAreReported) {
    UseWriteFolder("out");
    LogCapture log;
    qzModelFile model(u"Nowhere.QZM");
    EXPECT_FALSE(model.Load());
    EXPECT_EQ(log.Count(u"Nowhere.QZM is not a valid mesh"), 1u);

    qzModelFile broken = SampleModel();
    // The quad has four vertices, so index 4 is one past the last. The message must name the
    // group, the index and the vertex count, and no file may be left in the write folder.
    broken.vertexGroups[0].indices[2] = 4;
    EXPECT_FALSE(broken.WriteFile(u"Broken.QZM"));
    EXPECT_EQ(log.Count(u"Broken.QZM not written: vertex group 0 uses vertex 4 of 4"), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out" / "Broken.QZM"));
}

TEST(ModelFile, HeaderAndPartBoxesByteByByte) {
    const std::vector<uint8_t> bytes = SampleModel().ToBytes();
    ASSERT_GT(bytes.size(), 40u);
    const std::vector<uint8_t> header = {'Q', 'Z', '2', 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0,
                                         0,   0,   0,   0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 27), header);
    // The first group: 3 elements, then the vertex count and one stream with flag 0, stride 32.
    EXPECT_EQ(U32At(bytes, 27), 3u);
    // The element count at 27 takes four bytes and each element eight, so this is 31 + 24 = 55.
    // From there the vertex count is at 55, the stream count at 59, the flag byte at 63 and the
    // stride at 64.
    const size_t afterElements = 31 + 3 * 8;
    EXPECT_EQ(U32At(bytes, afterElements), 4u);
    EXPECT_EQ(U32At(bytes, afterElements + 4), 1u);
    EXPECT_EQ(bytes[afterElements + 8], 0);
    EXPECT_EQ(U32At(bytes, afterElements + 9), 32u);

    // The tail of the file: parts with their computed boxes, nodes, helpers, helper groups.
    qzModelFile noMeshes = SampleModel();
    // Emptied lists still write their four-byte counts, so exactly 12 bytes follow the last part
    // and the parts can be found by counting back from the end.
    noMeshes.nodes.clear();
    noMeshes.helpers.clear();
    noMeshes.helperGroups.clear();
    const std::vector<uint8_t> file = noMeshes.ToBytes();
    // From the end: u32 0 helper groups, u32 0 helpers, u32 0 nodes, then the empty part
    // (box, empty text, no batches), then the body's two batches.
    const size_t emptyPart = file.size() - 12 - (24 + 4 + 4);
    // A box is stored as centre and half size. With no vertices to widen it, the box is still
    // inside out, from 1e8 down to -1e8, which gives centre 0 and half size -1e8 on each axis.
    const float emptyBox[6] = {0, 0, 0, -1e8f, -1e8f, -1e8f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(FloatAt(file, emptyPart + 4 * i), emptyBox[i]) << i;
    }
    const size_t bodyBatches = emptyPart - 2 * 24;
    const uint32_t secondBatch[6] = {1, 0xFFFFFFFFu, 0, 3, 0, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(U32At(file, bodyBatches + 24 + 4 * i), secondBatch[i]) << i;
    }
    // Going back from the batches: four bytes of batch count, the text with its length (4 + 13,
    // the 13 counting the carriage return), then 24 bytes of box.
    const size_t bodyBox = bodyBatches - 4 - (4 + 13) - 24;
    // Positions of the quad (0..1, 0..1, 0) and the triangle (-2..3, 0..7, -1..5).
    const float box[6] = {0.5f, 3.5f, 2.0f, 2.5f, 3.5f, 3.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(FloatAt(file, bodyBox + 4 * i), box[i]) << i;
    }
}

TEST(ModelFile, IndicesAboveSixteenBitsSurvive) {
    // 65536 vertices have 65535 as their last index, the largest that fits in 16 bits. With 65537
    // the last index is 65536, which would wrap to 0 if it were cut to 16 bits. Half of either
    // count is 32768, which would turn negative as a signed 16-bit number.
    for (uint32_t vertexCount : {65536u, 65537u}) {
        qzModelFile model;
        qzModelVertexGroup group;
        group.streams.resize(1);
        group.streams[0].vertices.resize(vertexCount);
        group.streams[0].vertices.back() = Vertex(9, 9, 9);
        group.indices = {0, vertexCount - 1, vertexCount / 2};
        model.vertexGroups = {group};
        model.parts.resize(1);
        model.parts[0].batches = {{0, 0, 0, 3, 0, vertexCount}};
        qzModelFile loaded;
        ASSERT_TRUE(ReadBytes(loaded, model.ToBytes()));
        EXPECT_EQ(loaded.vertexGroups[0].indices, group.indices) << vertexCount;
        EXPECT_EQ(loaded.vertexGroups[0].streams[0].vertices.back().values[0], 9.0f);
    }
}

TEST(ModelFile, StreamsOfOtherStridesKeepWhatFits) {
    // One group, two streams of 24 and 40 bytes per vertex: each record keeps its own vertex's
    // bytes, the next vertex does not slide into it.
    std::vector<uint8_t> bytes = {'Q', 'Z', '2'};
    for (uint32_t word : {0u, 3u, 4u, 0u, 0u, 1u, 0u, 2u, 2u}) {
        AppendU32(bytes, word);  // header, no text, 1 group, no elements, 2 vertices, 2 streams
    }
    for (uint32_t stride : {24u, 40u}) {
        bytes.push_back(1);
        AppendU32(bytes, stride);
        for (uint32_t vertex = 0; vertex < 2; ++vertex) {
            for (uint32_t f = 0; f < stride / 4; ++f) {
                // The hundreds name the vertex and the rest the float within it, so a value that
                // lands in the wrong place shows where it came from.
                AppendFloat(bytes, static_cast<float>(100 * vertex + f));
            }
        }
    }
    for (uint32_t word : {0u, 0u, 0u, 0u, 0u, 0u}) {
        AppendU32(bytes, word);  // indices, materials, parts, nodes, helpers, helper groups
    }
    qzModelFile model;
    ASSERT_TRUE(ReadBytes(model, bytes));
    const qzModelStream& short_ = model.vertexGroups[0].streams[0];
    const qzModelStream& long_ = model.vertexGroups[0].streams[1];
    EXPECT_EQ(short_.stride, 24u);
    EXPECT_EQ(long_.stride, 40u);
    // 24 bytes are six floats, so the last two slots stay zero. A 40-byte vertex has ten floats,
    // of which 108 and 109 do not fit and are dropped.
    const float shortSecond[8] = {100, 101, 102, 103, 104, 105, 0, 0};
    const float longSecond[8] = {100, 101, 102, 103, 104, 105, 106, 107};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(short_.vertices[1].values[f], shortSecond[f]) << f;
        EXPECT_EQ(long_.vertices[1].values[f], longSecond[f]) << f;
    }
    // Written back at their strides: the same layout, with the flag dropped and the 8 bytes a
    // record cannot hold written as zeros.
    const std::vector<uint8_t> written = model.ToBytes();
    ASSERT_EQ(written.size(), bytes.size());
    qzModelFile again;
    ASSERT_TRUE(ReadBytes(again, written));
    ExpectSameLists(model, again);
}

TEST(ModelFile, LightsAndMarkersAreReadWhileBytesRemain) {
    qzModelFile sample = SampleModel();
    std::vector<uint8_t> bytes = sample.ToBytes();
    qzModelFile model;
    ASSERT_TRUE(ReadBytes(model, bytes));
    EXPECT_TRUE(model.lights.empty());

    // The sample's bytes end after the helper groups and already read as a complete model. What
    // follows is one zero word, then a light count of one.
    AppendU32(bytes, 0);
    AppendU32(bytes, 1);
    AppendText(bytes, "Lamp");
    AppendU32(bytes, 2);
    // Each float equals its own position, so the checks below prove the layout: rotation.w is the
    // seventh float and holds 6, colourB ends at 17 and values at 21.
    for (int f = 0; f < 22; ++f) {
        AppendFloat(bytes, static_cast<float>(f));
    }
    bytes.push_back(1);
    AppendU32(bytes, 11);
    AppendU32(bytes, 12);
    ASSERT_TRUE(ReadBytes(model, bytes));
    ASSERT_EQ(model.lights.size(), 1u);
    EXPECT_TRUE(model.markers.empty());
    const qzModelLight& lamp = model.lights[0];
    EXPECT_EQ(lamp.name.View(), u"Lamp");
    EXPECT_EQ(lamp.kind, 2);
    EXPECT_EQ(lamp.rotation.w, 6.0f);
    EXPECT_EQ(lamp.colourB[3], 17.0f);
    EXPECT_EQ(lamp.values[3], 21.0f);
    EXPECT_TRUE(lamp.flag);
    EXPECT_EQ(lamp.words[1], 12u);

    AppendU32(bytes, 1);
    AppendText(bytes, "Start");
    bytes.push_back(1);
    for (int f = 0; f < 10; ++f) {
        AppendFloat(bytes, 0.0f);
    }
    // The file holds these two pairs the other way round: 3, 4, 1, 2 in the bytes is expected as
    // 1, 2, 3, 4 in the marker.
    for (float value : {3.0f, 4.0f, 1.0f, 2.0f}) {
        AppendFloat(bytes, value);
    }
    ASSERT_TRUE(ReadBytes(model, bytes));
    ASSERT_EQ(model.markers.size(), 1u);
    const float inOrder[4] = {1, 2, 3, 4};  // kept as read, also with the flag set
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.markers[0].values[i], inOrder[i]);
    }
}

TEST(ModelFile, DamagedFilesAreRefusedAndLeaveTheModel) {
    const std::vector<uint8_t> good = SampleModel().ToBytes();
    // Returns a copy of the good bytes with four of them overwritten, so one case cannot affect
    // the next. Writing 0x00335A51 at 0 gives Q, Z, 3 and a zero, which changes only the third
    // letter.
    auto with = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const size_t firstIndexCount = 31 + 24 + 8 + 1 + 4 + 4 * 32;
    // Guards the offset: if the sample's first group changes, the test stops here instead of
    // damaging some other field.
    ASSERT_EQ(U32At(good, firstIndexCount), 6u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::u16string message;
    };
    // The sizes are picked to defeat narrow arithmetic as well as to be too large. 0x10000000
    // vertices of 32 bytes make 2^33 bytes, which is 0 when cut to 32 bits and would then seem to
    // fit.
    const std::vector<Case> cases = {
        {"nine bytes", {'Q', 'Z', '2', 0, 0, 0, 0, 3, 0}, u"test.QZM is not a valid mesh"},
        {"bad magic", with(0, 0x00335A51), u"test.QZM is not a valid mesh"},
        {"version 2", with(7, 2), u"test.QZM is not a mesh"},
        {"cut short",
         {good.begin(), good.end() - 3},
         u"test.QZM is not a valid model: it is cut short"},
        {"group count", with(23, 0x7FFFFFFF),
         u"test.QZM is not a valid model: a count is larger than the rest of the file"},
        {"vertex count", with(31 + 24, 0x10000000),
         u"test.QZM is not a valid model: a stream is larger than the rest of the file"},
        // A product past 63 bits: read as a signed size it turned negative and passed.
        {"stride times vertex count",
         [&] {
             // 0xFFFFFFFF times 0x80000001 is 2^63 + 2^31 - 1, just past the largest signed 64-bit
             // number, though it still fits unsigned.
             std::vector<uint8_t> bytes = with(31 + 24, 0xFFFFFFFF);
             const uint32_t stride = 0x80000001;
             std::memcpy(bytes.data() + 31 + 24 + 9, &stride, 4);
             return bytes;
         }(),
         u"test.QZM is not a valid model: a stream is larger than the rest of the file"},
        {"stride 0", with(31 + 24 + 9, 0),
         u"test.QZM is not a valid model: a stream has no bytes per vertex"},
        {"index past the vertices", with(firstIndexCount + 4 + 4, 4),
         u"test.QZM is not a valid model: vertex group 0 uses vertex 4 of 4"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The model starts out filled, so a reader that cleared or replaced a list before finding
        // the damage would be caught by the comparison below.
        qzModelFile model = SampleModel();
        EXPECT_FALSE(ReadBytes(model, c.bytes)) << c.name;
        EXPECT_EQ(log.Count(c.message), 1u) << c.name;
        ExpectSameLists(model, SampleModel());
    }

    // Ten bytes pass the size test and fail on what follows.
    LogCapture log;
    qzModelFile model;
    EXPECT_FALSE(ReadBytes(model, {'Q', 'Z', '2', 0, 0, 0, 0, 3, 0, 0}));
    EXPECT_EQ(log.Count(u"test.QZM is not a valid model: it is cut short"), 1u);
}

TEST(ModelFile, MergeWeldsNearVerticesWithinEachBatch) {
    qzModelFile model;
    qzModelVertexGroup group;
    group.streams.resize(1);
    group.streams[0].vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0),
                                 Vertex(0.004f, 0, 0), Vertex(1, 0.02f, 0)};
    // Corners 3 and 0 weld (0.004 apart); 4 stays apart from 1 (0.02 apart).
    group.indices = {0, 1, 2, 3, 4, 2};
    model.vertexGroups = {group, group};
    model.parts.resize(2);
    // Both batches of the first part draw the same corners from equal groups. They show that
    // welding stops at the batch border: the second batch gets vertices 4 to 6 and does not reuse
    // 0 to 2.
    model.parts[0].batches = {{0, 0, 0, 6, 0, 5}, {1, 0, 0, 3, 0, 3}};
    model.parts[1].properties = u"LEAFS 1\r";
    model.parts[1].batches = {{1, 0, 0, 6, 0, 5}};

    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.MergeVertexGroupsSplitLeafs());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Splitting...\n");
    ASSERT_EQ(model.vertexGroups.size(), 1u);
    const qzModelVertexGroup& merged = model.vertexGroups[0];
    // Batch 1: 4 distinct vertices; batch 2 (same records, another batch): 3 more; the leaf
    // part: 6 corners of their own.
    EXPECT_EQ(merged.VertexCount(), 4u + 3u + 6u);
    // Corner 3 becomes 0 by welding and corner 4 becomes the fourth vertex, 3. The indices count
    // from the start of the merged group, not from each batch's first vertex.
    EXPECT_EQ(merged.indices,
              (std::vector<uint32_t>{0, 1, 2, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(model.parts[0].batches[0], (qzModelBatch{0, 0, 0, 6, 0, 4}));
    EXPECT_EQ(model.parts[0].batches[1], (qzModelBatch{0, 0, 6, 3, 4, 3}));
    EXPECT_EQ(model.parts[1].batches[0], (qzModelBatch{0, 0, 9, 6, 7, 6}));
    EXPECT_EQ(merged.streams[0].vertices[3].values[1], 0.02f);
    EXPECT_FALSE(model.ToBytes().empty());

    qzModelFile plain = model;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(plain.MergeVertexGroups());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ModelFile, MergeKeepsEveryStreamAndRefusesWhatItCannotMerge) {
    qzModelFile model = SampleModel();
    ASSERT_TRUE(model.MergeVertexGroups());
    const qzModelVertexGroup& merged = model.vertexGroups[0];
    ASSERT_EQ(merged.streams.size(), 1u);  // the first group's layout
    // The merged group takes the streams of the first group, so the triangle's second stream is
    // gone.
    EXPECT_EQ(merged.VertexCount(), 4u + 3u);
    // The triangle's corners (2, 1, 0) come over in corner order.
    EXPECT_EQ(merged.streams[0].vertices[4].values[1], 7.0f);
    EXPECT_EQ(model.parts[0].batches[1], (qzModelBatch{0, 0xFFFFFFFFu, 6, 3, 4, 3}));

    // A two-stream first group keeps both streams in step.
    qzModelFile twoStreams = SampleModel();
    std::swap(twoStreams.vertexGroups[0], twoStreams.vertexGroups[1]);
    for (qzModelBatch& batch : twoStreams.parts[0].batches) {
        // Swaps 0 and 1, so each batch still points at its own geometry after the groups change
        // places. The quad's batch still comes first and fills merged vertices 0 to 3.
        batch.vertexGroup ^= 1;
    }
    ASSERT_TRUE(twoStreams.MergeVertexGroups());
    const qzModelVertexGroup& both = twoStreams.vertexGroups[0];
    ASSERT_EQ(both.streams.size(), 2u);
    EXPECT_EQ(both.streams[1].vertices.size(), both.streams[0].vertices.size());
    EXPECT_EQ(both.streams[1].vertices[0].values[0], 0.0f);  // the quad had no second stream
    // Merged vertex 4 is the triangle's first corner, its old vertex 2, whose second-stream record
    // starts with 13.
    EXPECT_EQ(both.streams[1].vertices[4].values[0], 13.0f);
    EXPECT_FALSE(twoStreams.ToBytes().empty());

    LogCapture log;
    qzModelFile empty(u"Empty.QZM");
    EXPECT_FALSE(empty.MergeVertexGroups());
    EXPECT_EQ(log.Count(u"Empty.QZM cannot be merged: it has no vertex group"), 1u);
    qzModelFile noStream(u"NoStream.QZM");
    noStream.vertexGroups.resize(1);
    EXPECT_FALSE(noStream.MergeVertexGroupsSplitLeafs());
    EXPECT_EQ(log.Count(u"NoStream.QZM cannot be merged: vertex group 0 has no stream"), 1u);
    // A refused merge must leave the group list as it was.
    EXPECT_EQ(noStream.vertexGroups.size(), 1u);
}

TEST(ModelFile, OrderingsAreStrictWeakForAnyFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Steps of 0.006 catch a comparison by plain tolerance. With a limit of 0.01, 0 would equal
    // 0.006 and 0.006 would equal 0.012, yet 0 would differ from 0.012. Sorting and ordered
    // containers have undefined behaviour with such an ordering.
    const std::vector<qzModelVertex> records = {
        Vertex(0, 0, 0),   Vertex(0.004f, 0, 0), Vertex(0.006f, 0, 0), Vertex(0.012f, 0, 0),
        Vertex(nan, 0, 0), Vertex(inf, 0, 0),    Vertex(-inf, 0, 0),   Vertex(-0.0f, 1e30f, 0)};
    // Irreflexive, asymmetric, and equivalence transitive over every triple.
    auto equivalent = [](const qzModelVertex& a, const qzModelVertex& b) {
        return !ModelVertexLess(a, b) && !ModelVertexLess(b, a);
    };
    for (const qzModelVertex& a : records) {
        EXPECT_FALSE(ModelVertexLess(a, a));
        for (const qzModelVertex& b : records) {
            EXPECT_FALSE(ModelVertexLess(a, b) && ModelVertexLess(b, a));
            for (const qzModelVertex& c : records) {
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
                if (ModelVertexLess(a, b) && ModelVertexLess(b, c)) {
                    EXPECT_TRUE(ModelVertexLess(a, c));
                }
            }
        }
    }
    EXPECT_TRUE(equivalent(records[0], records[1]));
    EXPECT_FALSE(equivalent(records[0], records[3]));

    // The second coordinate decides when the first ones tie. NaN sorts after ordinary numbers and
    // is not less than itself, and negative zero does not sort before zero.
    EXPECT_TRUE(ModelTexCoordLess({0, 1}, {0, 2}));
    EXPECT_FALSE(ModelTexCoordLess({0, 2}, {0, 1}));
    EXPECT_TRUE(ModelTexCoordLess({0, 0.0001f}, {nan, 0}));
    EXPECT_FALSE(ModelTexCoordLess({nan, 5}, {nan, 5}));
    EXPECT_FALSE(ModelTexCoordLess({-0.0f, 0}, {0.0f, 0}));
}

// Nothing is asserted about results, since a changed file may still be valid. The test passes when
// each call returns without a crash.
TEST(ModelFile, MutatedFilesNeverBreakTheReader) {
    std::vector<std::vector<uint8_t>> seeds = {SampleModel().ToBytes()};
    qzModelFile merged = SampleModel();
    merged.MergeVertexGroups();
    seeds.push_back(merged.ToBytes());
    // A fixed start value makes each run try the same changes, so a failure can be repeated. The
    // picks below shift the number right because the low bits of such a generator repeat after few
    // steps.
    uint32_t random = 97531;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        model_fuzz::ModelFile(seed.data(), seed.size());
        // The step keeps this to about 40 lengths at most for any seed size, starting with an
        // empty input.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 40) {
            model_fuzz::ModelFile(seed.data(), cut);
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u}) {
            // Four-byte writes every three bytes overlap by one, so they reach fields at any
            // alignment with a third of the runs that every offset would need.
            for (size_t at = 0; at + 4 <= seed.size(); at += 3) {
                std::vector<uint8_t> bytes = seed;
                std::memcpy(bytes.data() + at, &absurd, 4);
                model_fuzz::ModelFile(bytes.data(), bytes.size());
            }
        }
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four single-bit flips per round. Two may hit the same bit and cancel out,
            // which is harmless here.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            model_fuzz::ModelFile(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
