/*
 * Pins down the byte layout that qzModelFile::ExportWiiBytes produces and the file that ExportWii
 * writes. One test spells out a whole small export with BigEndian and compares it byte for byte.
 * Others step through an export with Walker, which has to consume fields in file order because the
 * position of a later field depends on the counts before it. The remaining tests cover the 16-bit
 * limits with their error texts, and compare the triangles drawn by the demo car with those of its
 * model.
 */
#include "model/model_file.h"

#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tools/demo_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The eight values are position, normal and texture coordinate. The normal is fixed at 0, 1, 0, so
// however many vertices a test makes, the export holds a single normal.
qzModelVertex Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
    return {{x, y, z, 0.0f, 1.0f, 0.0f, u, v}};
}

// A model of one part with one batch over the given triangles.
qzModelFile OneBatch(std::vector<qzModelVertex> vertices, std::vector<uint32_t> indices) {
    qzModelFile model;
    qzModelVertexGroup group;
    group.streams.resize(1);
    group.streams[0].vertices = std::move(vertices);
    group.indices = std::move(indices);
    qzModelBatch batch;
    // Both counts must be read before the group is moved into the model, as the move leaves its
    // vectors unspecified.
    batch.indexCount = static_cast<uint32_t>(group.indices.size());
    batch.vertexCount = group.VertexCount();
    model.vertexGroups = {std::move(group)};
    model.parts.resize(1);
    model.parts[0].batches = {batch};
    return model;
}

class BigEndian {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    // Takes 32 bits but writes the low 16, so U32 can pass a shifted value straight in.
    void U16(uint32_t v) {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Float(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Floats(std::initializer_list<float> values) {
        for (float v : values) {
            Float(v);
        }
    }
    // A text is its byte count followed by the bytes, with no terminator, so an empty one is four
    // zero bytes.
    void Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    // Writes the element table that opens a display group: a count, then three elements of 8 bytes
    // (two 16-bit and four 8-bit numbers). The closing 3 counts the arrays that follow it:
    // positions, normals and texture coordinates.
    void Elements() {
        U32(3);
        for (std::array<uint32_t, 6> e :
             {std::array<uint32_t, 6>{0, 0, 2, 0, 0, 0}, std::array<uint32_t, 6>{1, 0, 2, 0, 3, 0},
              std::array<uint32_t, 6>{2, 0, 1, 0, 5, 0}}) {
            U16(e[0]);
            U16(e[1]);
            for (int i = 2; i < 6; ++i) {
                U8(static_cast<uint8_t>(e[i]));
            }
        }
        U32(3);
    }
    std::vector<uint8_t> bytes;
};

// Reads an exported file back: the tests walk it as a reader of the format would.
class Walker {
public:
    // Keeps a reference, so the vector must outlive the walker.
    explicit Walker(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Reading past the end gives 0 and sets failed instead of stopping, so a test has to check
    // failed once it is done.
    uint8_t U8() { return at_ < bytes_.size() ? bytes_[at_++] : (failed = true, 0); }
    uint32_t U16() { return (uint32_t{U8()} << 8) | U8(); }
    uint32_t U32() { return (U16() << 16) | U16(); }
    float Float() { return std::bit_cast<float>(U32()); }
    std::string Text() {
        std::string text(U32(), '\0');
        for (char& c : text) {
            c = static_cast<char>(U8());
        }
        return text;
    }
    // Moves on without a range check. Going too far shows up afterwards, through AtEnd or the next
    // U8.
    void Skip(size_t n) { at_ += n; }
    bool AtEnd() const { return at_ == bytes_.size(); }
    bool failed = false;

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// For models that must export: a reported problem fails the calling test and its text is printed.
std::vector<uint8_t> Export(const qzModelFile& model) {
    qzSharedString problem;
    std::vector<uint8_t> bytes = model.ExportWiiBytes(problem);
    EXPECT_TRUE(problem.IsEmpty()) << std::string(problem.NewNarrow().get());
    return bytes;
}

// The triangles 0 1 2 and 2 1 3 share an edge and come out as one strip, 0 1 2 3. As the whole
// vector is compared, extra bytes at the end would fail too.
TEST(ModelExport, TwoTrianglesByteByByte) {
    qzModelFile model = OneBatch({Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0),
                                  Vertex(0, 0, 1, 0, 1), Vertex(1, 0, 1, 1, 1)},
                                 {0, 1, 2, 2, 1, 3});
    qzModelMaterial material;
    material.effectName = u"Fx";
    qzNamedEntry texture;
    texture.name = u"T";
    texture.kind = 1;
    texture.data.Resize(2, reinterpret_cast<const uint8_t*>("ab"), 1);
    material.parameters = {texture};
    model.materials = {material};
    model.parts[0].properties = u"P";
    qzModelNode node;
    node.name = u"N";
    node.part = 0;
    node.secondValue = 5;
    node.position = {1, 2, 3};
    model.nodes = {node};
    model.helpers = {{u"H", {1, 2, 3}, {4, 5, 6}}};
    model.helperGroups = {{7}};

    BigEndian e;
    for (char c : std::string("QZ2")) {
        e.U8(static_cast<uint8_t>(c));
    }
    e.U32(0), e.U32(3), e.U32(4), e.U32(0), e.Text("");
    e.U32(1);  // display groups
    e.Elements();
    // Each array starts with a zero byte, its entry size in bytes and its entry count: here 12
    // bytes for three floats, four times.
    e.U8(0), e.U32(12), e.U32(4);
    e.Floats({0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1});
    e.U8(0), e.U32(12), e.U32(1);
    e.Floats({0, 1, 0});
    e.U8(0), e.U32(8), e.U32(4);
    e.Floats({0, 0, 1, 0, 0, 1, 1, 1});
    e.U32(1);  // display batches
    // The vertex group number, then the size of the drawing list including its padding.
    e.U32(0), e.U32(32);
    e.U8(0x9B), e.U16(4);
    // A corner is three 16-bit numbers, into positions, normals and texture coordinates. The
    // middle one stays 0 because the corners share one normal.
    for (uint32_t corner = 0; corner < 4; ++corner) {
        e.U16(corner), e.U16(0), e.U16(corner);
    }
    // Pads the list to 32 bytes: the command and corner count take 3, four corners take 4 * 6 =
    // 24, and 5 zeros fill the rest.
    for (int i = 0; i < 5; ++i) {
        e.U8(0);
    }
    // The texture parameter is its name, its kind, its data size and then the raw data.
    e.U32(1), e.Text("Fx"), e.U32(1), e.Text("T"), e.U32(1), e.U32(2), e.U8('a'), e.U8('b');
    e.U32(1);  // parts
    // The part's box as centre and half size: x and z run from 0 to 1, giving 0.5 and 0.5, while y
    // is flat at 0.
    e.Floats({0.5f, 0, 0.5f, 0.5f, 0, 0.5f});
    e.Text("P"), e.U32(1);
    // The final 6 is the model's index count for two separate triangles, although the strip lists
    // only four corners.
    e.U32(0), e.U32(0), e.U32(0), e.U32(4), e.U32(0), e.U32(6);
    e.U32(1), e.Text("N");
    e.Floats({1, 2, 3, 0, 0, 0, 1, 0, 0, 0});
    e.U32(0), e.Text(""), e.U32(0), e.U32(5);
    e.U32(1), e.Text("H"), e.Floats({1, 2, 3, 4, 5, 6});
    e.U32(1), e.U32(1), e.U32(7);
    EXPECT_EQ(Export(model), e.bytes);

    // The model is left as it was: its batch still names its vertex group.
    EXPECT_EQ(model.parts[0].batches[0].vertexGroup, 0u);
}

TEST(ModelExport, SharedEntriesEmptyPartsAndTheTrailer) {
    // Two corners differing only in their texture coordinate share position and normal.
    qzModelFile model = OneBatch({Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0),
                                  Vertex(0, 1, 0, 0, 1), Vertex(0, 0, 0, 0.5f, 0)},
                                 {0, 1, 2, 3, 2, 1});
    model.parts.resize(2);  // the second part has no batches
    qzModelMarker marker;
    marker.name = u"M";
    marker.values[0] = 1, marker.values[1] = 2, marker.values[2] = 3, marker.values[3] = 4;
    model.markers = {marker};

    const std::vector<uint8_t> bytes = Export(model);
    Walker w(bytes);
    // Passes the three letters, four 32-bit numbers and the length of an empty text.
    w.Skip(3 + 16 + 4);
    // One display group per part, counting the part without batches.
    EXPECT_EQ(w.U32(), 2u);
    // The element count, three elements of 8 bytes and the array count; the next skip passes the
    // first array's zero byte and entry size.
    w.Skip(4 + 3 * 8 + 4);
    w.Skip(1 + 4);
    EXPECT_EQ(w.U32(), 3u);  // positions
    w.Skip(3 * 12 + 1 + 4);
    EXPECT_EQ(w.U32(), 1u);  // normals
    w.Skip(12 + 1 + 4);
    EXPECT_EQ(w.U32(), 4u);  // texture coordinates
    w.Skip(4 * 8);
    // The empty part: its three elements and three empty arrays.
    EXPECT_EQ(w.U32(), 3u);
    w.Skip(3 * 8);
    EXPECT_EQ(w.U32(), 3u);
    for (uint32_t size : {12u, 12u, 8u}) {
        EXPECT_EQ(w.U8(), 0);
        EXPECT_EQ(w.U32(), size);
        EXPECT_EQ(w.U32(), 0u);
    }
    EXPECT_EQ(w.U32(), 1u);  // display batches
    w.Skip(4);
    const uint32_t listSize = w.U32();
    EXPECT_EQ(listSize % 32, 0u);
    w.Skip(listSize);
    EXPECT_EQ(w.U32(), 0u);  // materials
    EXPECT_EQ(w.U32(), 2u);  // parts
    // The first part's box of six floats, and the length of its empty properties text.
    w.Skip(24 + 4);
    EXPECT_EQ(w.U32(), 1u);
    // A batch record is six 32-bit numbers.
    w.Skip(24);
    // A part without vertices keeps a centre of zero and a negative half size.
    const float emptyBox[6] = {0, 0, 0, -1e8f, -1e8f, -1e8f};
    for (float value : emptyBox) {
        EXPECT_EQ(w.Float(), value);
    }
    EXPECT_EQ(w.Text(), "");
    EXPECT_EQ(w.U32(), 0u);
    EXPECT_EQ(w.U32(), 0u);  // nodes
    EXPECT_EQ(w.U32(), 0u);  // helpers
    EXPECT_EQ(w.U32(), 0u);  // helper groups
    // This number opens the trailer, which is followed by the light count and the marker count.
    EXPECT_EQ(w.U32(), 0xFFFFu);
    EXPECT_EQ(w.U32(), 0u);  // no lights
    EXPECT_EQ(w.U32(), 1u);
    EXPECT_EQ(w.Text(), "M");
    w.Skip(1 + 40);
    // The marker's values are written with the second pair first: 1, 2, 3, 4 comes out as 3, 4, 1,
    // 2.
    for (float value : {3.0f, 4.0f, 1.0f, 2.0f}) {
        EXPECT_EQ(w.Float(), value);
    }
    EXPECT_TRUE(w.AtEnd());
    EXPECT_FALSE(w.failed);

    // Without lights and markers the file ends after the helper groups.
    model.markers.clear();
    // The trailer that disappears: its opening number and two counts (4 each), the name "M" with
    // its length (5), then 1 + 40 skipped bytes and four floats, together 1 + 56.
    EXPECT_EQ(Export(model).size(), bytes.size() - 4 - 4 - 4 - 5 - 1 - 56);
}

TEST(ModelExport, SixteenBitNumbersAreNeverExceeded) {
    // Batches of separate triangles: each batch's list holds all of its corners.
    auto model = [](std::vector<uint32_t> batchTriangles, uint32_t reuse) {
        qzModelFile m;
        qzModelVertexGroup group;
        group.streams.resize(1);
        uint32_t vertex = 0;
        m.parts.resize(1);
        for (uint32_t triangles : batchTriangles) {
            qzModelBatch batch;
            batch.indexStart = static_cast<uint32_t>(group.indices.size());
            batch.indexCount = 3 * triangles;
            for (uint32_t i = 0; i < 3 * triangles; ++i) {
                group.indices.push_back(vertex);
                // The running number is the x coordinate, which makes each position distinct; a
                // float holds whole numbers of this size exactly.
                group.streams[0].vertices.push_back(Vertex(static_cast<float>(vertex), 0, 0));
                ++vertex;
            }
            m.parts[0].batches.push_back(batch);
        }
        // The last `reuse` corners repeat the first position.
        for (uint32_t i = 0; i < reuse; ++i) {
            group.streams[0].vertices[vertex - 1 - i] = Vertex(0, 0, 0);
        }
        m.vertexGroups = {std::move(group)};
        return m;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> batches;
        uint32_t reuse;
        std::u16string problem;
    };
    // 21845 triangles have 65535 corners, the most a 16-bit count holds. One more triangle in a
    // second batch makes 65538 vertices; repeating the first position twice leaves 65536
    // positions, numbered 0 to 65535, and repeating it once leaves one too many. The last case
    // breaks both limits, and the corner count is the one reported.
    const std::vector<Case> cases = {
        {"65,535 corners and 65,536 positions", {21845, 1}, 2, u""},
        {"65,537 positions",
         {21845, 1},
         1,
         u"part 0 needs 65537 distinct positions, normals or texture coordinates, more than "
         u"16-bit numbers reach"},
        {"65,538 corners in one list",
         {21846},
         0,
         u"part 0 has a primitive of 65538 corners, more than 16 bits count"},
    };
    for (const Case& c : cases) {
        const qzModelFile m = model(c.batches, c.reuse);
        qzSharedString problem;
        const std::vector<uint8_t> bytes = m.ExportWiiBytes(problem);
        EXPECT_EQ(problem.View(), c.problem) << c.name;
        // A failed export must return no bytes, and a successful one must return some.
        EXPECT_EQ(bytes.empty(), !c.problem.empty()) << c.name;
        if (!c.problem.empty()) {
            // Created anew for each failing case, so the count of 1 concerns this export alone.
            LogCapture log;
            EXPECT_FALSE(m.ExportWii(u"x.BIN"));
            EXPECT_EQ(log.Count(u"x.BIN not exported: " + c.problem), 1u) << c.name;
        }
    }
}

// The exported car draws the same triangles, corner positions and winding, as its model.
TEST(ModelExport, DemoCarDrawsItsTriangles) {
    const qzModelFile car = MakeDemoCar();
    const std::vector<uint8_t> bytes = Export(car);
    Walker w(bytes);
    w.Skip(3 + 16 + 4);
    ASSERT_EQ(w.U32(), car.parts.size());
    std::vector<std::vector<std::array<float, 3>>> positions(car.parts.size());
    for (auto& group : positions) {
        // Passes the element table plus the zero byte and entry size of the positions, stopping at
        // their count.
        w.Skip(4 + 3 * 8 + 4 + 1 + 4);
        group.resize(w.U32());
        for (auto& p : group) {
            // The braces matter: they guarantee that the three reads happen from left to right.
            p = {w.Float(), w.Float(), w.Float()};
        }
        w.Skip(1 + 4);
        // The count is read before Skip moves on, so the skip starts right behind it: 12 bytes per
        // normal, then the next array's zero byte and entry size.
        w.Skip(12 * w.U32() + 1 + 4);
        w.Skip(8 * w.U32());
    }
    using Corners = std::array<std::array<float, 3>, 3>;
    // Turns a triangle until its smallest corner comes first. Rotating keeps the winding, so a
    // flipped triangle still compares as different.
    auto canonical = [](Corners t) {
        while (t[0] > t[1] || t[0] > t[2]) {
            t = {t[1], t[2], t[0]};
        }
        return t;
    };
    std::vector<Corners> drawn;
    const uint32_t batchCount = w.U32();
    for (uint32_t b = 0; b < batchCount; ++b) {
        const uint32_t group = w.U32();
        ASSERT_LT(group, positions.size());
        uint32_t left = w.U32();
        while (left >= 3) {
            const uint8_t command = w.U8();
            // A zero where a command would stand is the start of the padding. One of the remaining
            // bytes has been read already, hence left - 1.
            if (command == 0) {
                w.Skip(left - 1);
                break;
            }
            ASSERT_TRUE(command == 0x9B || command == 0x93) << int{command};
            const uint32_t count = w.U16();
            std::vector<std::array<float, 3>> corners;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t position = w.U16();
                // The corner's normal and texture coordinate numbers, 2 bytes each.
                w.Skip(4);
                ASSERT_LT(position, positions[group].size());
                corners.push_back(positions[group][position]);
            }
            // 3 bytes for the command and its count, 6 for each corner. A strip of four in a
            // 32-byte list leaves 5, all padding.
            left -= 3 + 6 * count;
            const bool strip = command == 0x9B;
            for (size_t i = 0; i + 2 < corners.size(); i += strip ? 1 : 3) {
                // Every second triangle of a strip runs the other way round; swapping its first
                // two corners restores the winding of the source.
                const bool turn = strip && i % 2 == 1;
                drawn.push_back(canonical(
                    {corners[turn ? i + 1 : i], corners[turn ? i : i + 1], corners[i + 2]}));
            }
        }
    }
    std::vector<Corners> source;
    const qzModelVertexGroup& group = car.vertexGroups[0];
    for (uint32_t i = 0; i + 2 < group.indices.size(); i += 3) {
        Corners t;
        for (int k = 0; k < 3; ++k) {
            const float* v = group.streams[0].vertices[group.indices[i + k]].values;
            t[k] = {v[0], v[1], v[2]};
        }
        source.push_back(canonical(t));
    }
    // Strips reorder the triangles, so both sides are sorted. Duplicates stay in, and a triangle
    // drawn twice would still be noticed.
    std::sort(drawn.begin(), drawn.end());
    std::sort(source.begin(), source.end());
    EXPECT_EQ(drawn, source);
    EXPECT_FALSE(w.failed);
}

class ModelExportOnDisk : public TempFolderTest {};

TEST_F(ModelExportOnDisk, WritesUnderTheWriteFolder) {
    const std::filesystem::path out = UseWriteFolder("out");
    const qzModelFile car = MakeDemoCar();
    ASSERT_TRUE(car.ExportWii(u"Wii\\Car.BIN"));
    qzSharedString problem;
    // The bytes are turned into a string because the file's content is compared as one.
    EXPECT_EQ(ReadHostFile(out / "Wii" / "Car.BIN"), [&] {
        const std::vector<uint8_t> bytes = car.ExportWiiBytes(problem);
        return std::string(bytes.begin(), bytes.end());
    }());
}

}  // namespace
