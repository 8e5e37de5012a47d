// The world file reader over small files from the test writer: every section read back, the
// skipping reads landing where the full reads do, the header's refusals, and damaged counts
// and indices refused or dropped with their messages.
#include "world/load/world_file.h"
#include "foundation/memory_stream.h"
#include "tests/log_capture.h"
#include "tools/world_file_writer.h"
#include "world/roads/car_net.h"
#include "world/roads/connection_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks that a world file survives the trip from the test writer through the reader, and that
// damaged files are handled in one of two ways. Encoded bytes, some of them altered afterwards,
// reach the reader through a memory stream, and ReadAll then collects what comes out into a
// ReadBack. The stream only moves forward, so sections have to be consumed in file order, each
// either read or skipped. A header or count that cannot be right closes the reader with one logged
// message, while a bad index is repaired or dropped and reading goes on. LogCapture lets the tests
// compare those messages.
std::unique_ptr<qzWorldFileReader> ReaderOver(const std::vector<uint8_t>& bytes) {
    return std::make_unique<qzWorldFileReader>(
        std::make_unique<qzMemoryInputStream>(bytes, u"Maps\\Test.QZW"), u"Maps\\Test.QZW");
}

// Everything of a file, read the way the drawn world reads it.
struct ReadBack {
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;
    qzBox bounds;
    qzWorldRoadNetworks networks;
    qzPathNodeArray pathNodes;
    ConnectionNet connection;
    std::vector<qzDecoRoute> routes;
    uint32_t routeCount = 0;
    std::vector<qzWorldRenderMesh> meshes;
    std::vector<qzWorldMaterial> materials;
    std::vector<qzWorldMeshGroup> groups;
    std::vector<qzWorldPlacedObject> objects;
    std::vector<qzWorldMarkerRecord> markers;
    std::vector<qzWorldLightRecord> lights;
    bool allRead = false;
};

void ReadAll(qzWorldFileReader& reader, ReadBack& r) {
    // The results are joined with & and not &&, so a failed read does not stop the later ones from
    // being called. The damage tests depend on this: they check that a reader which has refused
    // the file gives nothing more and logs no second refusal.
    r.allRead = reader.ReadCollisionVertices(r.vertices) &
                reader.ReadCollisionTriangles(r.corners) & reader.ReadWorldBounds(r.bounds);
    // Reading the roads returns the networks themselves and no success flag, and it takes the
    // bounds read just before. A refusal here shows up in allRead only because the reads that
    // follow then fail, as the road node count case below expects.
    r.networks = reader.ReadRoadNetworks(r.bounds, nullptr);
    r.allRead =
        r.allRead & reader.ReadPathNodes(r.pathNodes) & reader.ReadConnectionNet(&r.connection) &
        reader.ReadDecoRoutes(&r.routes, r.routeCount) & reader.ReadRenderMeshes(&r.meshes) &
        reader.ReadMaterials(&r.materials) & reader.ReadMeshGroups(&r.groups) &
        reader.ReadPlacedObjects(r.objects) & reader.ReadMarkers(r.markers) &
        reader.SkipOrientedMarkers() & reader.ReadStaticLights(r.lights);
}

// Widens byte by byte without decoding anything, so the text has to be plain ASCII.
std::u16string Line(const char* text) {
    std::u16string line;
    for (const char* c = text; *c != '\0'; ++c) {
        line.push_back(static_cast<char16_t>(*c));
    }
    return line;
}

// Matches the start only, because callers leave out the end of the message. A line shorter than
// the prefix compares as different, and an empty log gives false.
bool AnyLineStartsWith(const LogCapture& log, const char* start) {
    const std::u16string prefix = Line(start);
    for (const std::u16string& line : log.Lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// Copies the value in the host's byte order. It uses memcpy because a count can sit at any offset,
// such as 15 for the first one. Nothing is checked here: the caller must make sure that at + 4
// does not pass the end.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

TEST(WorldFile, EverySectionReadsBackAsWritten) {
    const TestWorld world = SampleWorld();
    auto reader = ReaderOver(EncodeWorld(world));
    ASSERT_TRUE(reader->IsOpen());
    ReadBack r;
    ReadAll(*reader, r);
    EXPECT_TRUE(r.allRead);

    EXPECT_EQ(r.vertices, world.vertices);
    EXPECT_EQ(r.corners, world.corners);
    EXPECT_EQ(r.bounds, world.bounds);

    ASSERT_EQ(r.pathNodes.count, 3u);
    EXPECT_EQ(r.pathNodes[1].position, (qzVector3{2, 0, 2}));
    ASSERT_EQ(r.pathNodes[1].links.size(), 2u);
    // Links are compared by address: the file names nodes by index, and the reader turns each
    // index into a pointer to a node of the same array.
    EXPECT_EQ(r.pathNodes[1].links[0], &r.pathNodes[0]);
    EXPECT_EQ(r.pathNodes[1].links[1], &r.pathNodes[2]);

    ASSERT_EQ(r.connection.nodes.count, 2u);
    EXPECT_EQ(r.connection.nodes[1].speed, 7.5f);
    EXPECT_EQ(r.connection.nodes[1].links[0], &r.connection.nodes[0]);
    EXPECT_EQ(r.connection.nodes[0].flags, 0u);

    EXPECT_EQ(r.routeCount, 2u);
    ASSERT_EQ(r.routes.size(), 2u);
    EXPECT_EQ(r.routes[0].modelLetter, 2u);
    EXPECT_EQ(r.routes[0].nodes, (std::vector<uint32_t>{0, 1, 0}));
    // A route without nodes keeps its place in the list and is included in routeCount.
    EXPECT_TRUE(r.routes[1].nodes.empty());

    ASSERT_EQ(r.meshes.size(), 1u);
    const qzWorldRenderMesh& mesh = r.meshes[0];
    ASSERT_EQ(mesh.elements.size(), 2u);
    EXPECT_EQ(mesh.elements[1].offset, 12);
    EXPECT_EQ(mesh.elements[1].usage, 5);
    EXPECT_EQ(mesh.vertexCount, 3u);
    ASSERT_EQ(mesh.streams.size(), 2u);
    EXPECT_EQ(mesh.streams[0].bytes, world.meshes[0].streams[0].bytes);
    EXPECT_EQ(mesh.streams[1].dynamic, 1);
    EXPECT_EQ(mesh.streams[1].stride, 4u);
    EXPECT_EQ(mesh.indices, world.meshes[0].indices);

    // The type-2 property's seven bytes are skipped: the texture named after it still reads.
    ASSERT_EQ(r.materials.size(), 2u);
    EXPECT_EQ(r.materials[0].effect.View(), u"Road.QZS");
    EXPECT_EQ(r.materials[0].technique.View(), u"Lit");
    ASSERT_EQ(r.materials[0].properties.size(), 3u);
    // The leading space and trailing tab come back unchanged, so the reader does not trim property
    // values. Code that uses them as paths has to deal with that itself.
    EXPECT_EQ(r.materials[0].properties[0].value.View(), u" Tex\\Road.QZT\t");
    EXPECT_EQ(r.materials[0].properties[1].type, 2u);
    EXPECT_TRUE(r.materials[0].properties[1].value.IsEmpty());
    EXPECT_EQ(r.materials[0].properties[2].value.View(), u"Tex\\Grit.QZT");
    EXPECT_TRUE(r.materials[1].technique.IsEmpty());

    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].bounds, world.groups[0].bounds);
    EXPECT_EQ(r.groups[0].value, 77u);
    ASSERT_EQ(r.groups[0].submeshes.size(), 2u);
    EXPECT_EQ(r.groups[0].submeshes[0].material, 1);
    EXPECT_EQ(r.groups[0].submeshes[1].material, -1);  // no material, still drawn
    EXPECT_EQ(r.groups[0].submeshes[1].renderMesh, 0u);
    EXPECT_EQ(r.groups[0].submeshes[1].firstIndex, 3u);
    // A submesh without a mesh stays in its group, marked with kNoMesh, so the positions of its
    // neighbours do not shift.
    EXPECT_EQ(r.groups[1].submeshes[0].renderMesh, qzWorldSubmesh::kNoMesh);

    ASSERT_EQ(r.objects.size(), 2u);
    EXPECT_EQ(r.objects[0].name.View(), u"Bench");
    EXPECT_EQ(r.objects[0].properties.View(), u"ENTITY qzDecoration\nHP 5\n");
    EXPECT_EQ(r.objects[0].orientation, (qzQuaternion{0, 0.6f, 0, 0.8f}));
    EXPECT_EQ(r.objects[0].slotCount, 2u);
    EXPECT_EQ(r.objects[1].meshGroup, 1u);

    ASSERT_EQ(r.markers.size(), 2u);
    EXPECT_EQ(r.markers[0].name.View(), u"SOUNDBirds");
    EXPECT_EQ(r.markers[0].b, (qzVector3{3, 4, 0}));

    ASSERT_EQ(r.lights.size(), 2u);
    EXPECT_EQ(r.lights[0].kind, 3u);
    EXPECT_EQ(r.lights[0].position, (qzVector3{1, 20, 3}));
    EXPECT_EQ(r.lights[0].orientation, (qzQuaternion{0, 0, 0.6f, 0.8f}));
    EXPECT_EQ(r.lights[0].diffuse[0], 0.5f);
    EXPECT_EQ(r.lights[0].specular[3], 2.0f);
    EXPECT_EQ(r.lights[0].outerConeDegrees, 20.0f);
    EXPECT_EQ(r.lights[0].farDistance, 100.0f);
    EXPECT_EQ(r.lights[0].shadowMode, -2);
    EXPECT_EQ(r.lights[0].shadowMapWidth, 512);
    EXPECT_EQ(r.lights[0].shadowMapHeight, 1024);
    EXPECT_EQ(r.lights[1].kind, 0u);  // kind 1 stays omni
}

// The base world skips what it does not draw; the client reads it. Both must arrive at the
// placed objects at the same byte.
TEST(WorldFile, SkippedSectionsAdvanceAsReadOnesDo) {
    const std::vector<uint8_t> bytes = EncodeWorld(SampleWorld());
    auto reader = ReaderOver(bytes);
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;
    qzBox bounds;
    qzPathNodeArray pathNodes;
    uint32_t routeCount = 0;
    ASSERT_TRUE(reader->ReadCollisionVertices(vertices));
    ASSERT_TRUE(reader->ReadCollisionTriangles(corners));
    ASSERT_TRUE(reader->ReadWorldBounds(bounds));
    // The result is not needed, but the call is: it moves the stream past both networks to the
    // path nodes.
    reader->ReadRoadNetworks(bounds, nullptr);
    ASSERT_TRUE(reader->ReadPathNodes(pathNodes));
    // A null target selects the skipping form, which has to work through the same variable-length
    // records without storing them.
    EXPECT_TRUE(reader->ReadConnectionNet(nullptr));
    EXPECT_TRUE(reader->ReadDecoRoutes(nullptr, routeCount));
    // The count is delivered even when the routes themselves are skipped.
    EXPECT_EQ(routeCount, 2u);
    EXPECT_TRUE(reader->ReadRenderMeshes(nullptr));
    EXPECT_TRUE(reader->ReadMaterials(nullptr));
    EXPECT_TRUE(reader->ReadMeshGroups(nullptr));
    std::vector<qzWorldPlacedObject> objects;
    ASSERT_TRUE(reader->ReadPlacedObjects(objects));
    ASSERT_EQ(objects.size(), 2u);
    // This name comes from the second record, so it reads correctly only if the skips above
    // consumed the exact number of bytes and the first object's strings were passed in full.
    EXPECT_EQ(objects[1].name.View(), u"Lamp");
    std::vector<qzWorldMarkerRecord> markers;
    std::vector<qzWorldLightRecord> lights;
    EXPECT_TRUE(reader->ReadMarkers(markers));
    EXPECT_TRUE(reader->SkipOrientedMarkers());
    EXPECT_TRUE(reader->ReadStaticLights(lights));
    EXPECT_EQ(lights.size(), 2u);
}

// Uses the other way into the same sections: a Begin call reads the count, then one call per
// record follows. The caller must make exactly count record calls before the next Begin, since
// that call takes its count from wherever the stream stands.
TEST(WorldFile, RecordByRecordReadsMatchTheListReads) {
    auto reader = ReaderOver(EncodeWorld(SampleWorld()));
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;
    qzBox bounds;
    qzPathNodeArray pathNodes;
    uint32_t routeCount = 0;
    // These calls only move the stream to the render meshes. Their results are not checked here,
    // as other tests cover them.
    reader->ReadCollisionVertices(vertices);
    reader->ReadCollisionTriangles(corners);
    reader->ReadWorldBounds(bounds);
    reader->ReadRoadNetworks(bounds, nullptr);
    reader->ReadPathNodes(pathNodes);
    reader->ReadConnectionNet(nullptr);
    reader->ReadDecoRoutes(nullptr, routeCount);
    uint32_t count = 0;
    ASSERT_TRUE(reader->BeginRenderMeshes(count));
    ASSERT_EQ(count, 1u);
    qzWorldRenderMesh mesh;
    ASSERT_TRUE(reader->ReadRenderMesh(&mesh));
    EXPECT_EQ(mesh.indices.size(), 6u);
    ASSERT_TRUE(reader->BeginMaterials(count));
    ASSERT_EQ(count, 2u);
    // Skips the first material, which holds three properties, one of them of type 2. Finding
    // Plain.QZS next shows that the skip covered the whole record.
    ASSERT_TRUE(reader->ReadMaterial(nullptr));
    qzWorldMaterial material;
    ASSERT_TRUE(reader->ReadMaterial(&material));
    EXPECT_EQ(material.effect.View(), u"Plain.QZS");
    ASSERT_TRUE(reader->BeginMeshGroups(count));
    qzWorldMeshGroup group;
    ASSERT_TRUE(reader->ReadMeshGroup(&group));
    // The sample has two groups. This one is skipped to bring the stream to the object count.
    ASSERT_TRUE(reader->ReadMeshGroup(nullptr));
    ASSERT_TRUE(reader->BeginPlacedObjects(count));
    qzWorldPlacedObject object;
    // Starts as true so that the check below proves ReadPlacedObject wrote the flag and did not
    // just leave it alone.
    bool dropped = true;
    ASSERT_TRUE(reader->ReadPlacedObject(object, dropped));
    EXPECT_FALSE(dropped);
    EXPECT_EQ(object.name.View(), u"Bench");
}

// The message is the complete log line, compared as a whole and not as a prefix.
struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
};

// Two different messages are expected: a file that is too short or has another magic is "not a
// valid world", while one with a version that is not accepted is "not a world". Versions on both
// sides are refused, so a newer file is not read as if it were compatible.
TEST(WorldFile, HeaderRefusalsSayWhy) {
    TestWorld older;
    older.version = 4;
    TestWorld newer;
    newer.version = 6;
    const std::vector<uint8_t> version4 = EncodeWorld(older);
    const std::vector<uint8_t> version6 = EncodeWorld(newer);
    std::vector<uint8_t> badMagic = EncodeWorld(TestWorld{});
    // Changes a single byte inside the magic and leaves the rest of the file intact, so nothing
    // else can cause the refusal.
    badMagic[2] = '3';
    const std::vector<uint8_t> whole = EncodeWorld(TestWorld{});
    // Nine bytes keep the magic but stop short of the 15-byte header, and get the plain message. A
    // cut at 12 bytes, tested further down, gets a longer one that says where the file ends.
    const HeaderCase cases[] = {
        {"nine bytes with the magic",
         {whole.begin(), whole.begin() + 9},
         "Maps\\Test.QZW is not a valid world"},
        {"empty", {}, "Maps\\Test.QZW is not a valid world"},
        {"another magic", badMagic, "Maps\\Test.QZW is not a valid world"},
        {"version 4", version4, "Maps\\Test.QZW is not a world"},
        {"version 6", version6, "Maps\\Test.QZW is not a world"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to exist before the reader, because the refusal is logged while the reader is being
        // constructed. A new capture for each case also starts the counts from zero.
        LogCapture log;
        auto reader = ReaderOver(c.bytes);
        EXPECT_FALSE(reader->IsOpen());
        EXPECT_EQ(log.Count(Line(c.message)), 1u);
        ReadBack r;
        ReadAll(*reader, r);
        EXPECT_FALSE(r.allRead);
        EXPECT_TRUE(r.vertices.empty());
        EXPECT_EQ(r.networks.firstRead, nullptr);  // the road step makes none without a file
        EXPECT_EQ(log.Lines().size(), 1u);         // nothing more is said
    }
}

// This constructor takes only a path and opens the file itself. A file that cannot be found gives
// the same message as one with a bad header.
TEST(WorldFile, MissingFileIsNotAValidWorld) {
    LogCapture log;
    qzWorldFileReader reader(u"Maps\\NoSuchWorld.QZW");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(log.Count(u"Maps\\NoSuchWorld.QZW is not a valid world"), 1u);
}

// A file whose header is complete and accepted but which ends in the middle of the header's
// last field is refused at the first section.
TEST(WorldFile, ShortHeaderAfterTheVersionIsRefusedAtOnce) {
    std::vector<uint8_t> bytes = EncodeWorld(TestWorld{});
    // Leaves 12 of the header's 15 bytes.
    bytes.resize(12);
    LogCapture log;
    auto reader = ReaderOver(bytes);
    EXPECT_FALSE(reader->IsOpen());
    EXPECT_TRUE(AnyLineStartsWith(log, "Maps\\Test.QZW is not a valid world: it ends inside"));
}

// Offsets of counts in the sample world's file, found by writing it up to that section.
size_t OffsetAfter(const TestWorld& full, int sections) {
    TestWorld cut = full;
    // The tests have no else, so every section numbered above the argument is emptied. With 6,
    // sections 1 to 6 stay full and 7 to 10 are cleared.
    if (sections < 1)
        cut.vertices.clear(), cut.corners.clear(), cut.bounds = {};
    if (sections < 2)
        cut.firstNetwork.clear(), cut.secondNetwork.clear();
    if (sections < 3)
        cut.pathNodes.clear();
    if (sections < 4)
        cut.connectionNodes.clear();
    if (sections < 5)
        cut.routes.clear();
    if (sections < 6)
        cut.meshes.clear();
    if (sections < 7)
        cut.materials.clear();
    if (sections < 8)
        cut.groups.clear();
    if (sections < 9)
        cut.objects.clear();
    if (sections < 10)
        cut.markers.clear(), cut.orientedMarkers.clear(), cut.lights.clear();
    // Every section left out is its empty count; the ones after the cut add nothing but 4-byte
    // counts, so the section's own start is the length minus those counts.
    const size_t emptyCounts[] = {0, 4 + 4 + 24, 8, 4, 4, 4, 4, 4, 4, 4, 12};
    // Adds up the empty sections behind the wanted one. For sections = 6 that is 4 + 4 + 4 + 12 =
    // 24 bytes, so the result is the offset of the material count. The table repeats the writer's
    // layout: a new section or a changed empty size must be entered here too, or the damage tests
    // will overwrite the wrong bytes.
    size_t tail = 0;
    for (int s = sections + 1; s <= 10; ++s) {
        tail += emptyCounts[s];
    }
    return EncodeWorld(cut).size() - tail;
}

struct DamageCase {
    const char* name;
    int section;       // the damaged count opens this section (1 = collision)
    size_t extra;      // bytes into the section
    uint32_t value;    // written there
    const char* says;  // the message's start after the path
};

TEST(WorldFile, CountsPastTheEndAreRefusedBeforeAnythingIsSized) {
    const TestWorld world = SampleWorld();
    // Offsets inside a section's first record follow the writer's layout.
    const DamageCase cases[] = {
        {"vertex count", 1, 0, 0xFFFFFFFFu, "4294967295 collision vertices do not fit"},
        {"triangle count", 1, 4 + 48, 0x40000000u, "1073741824 collision triangles do not fit"},
        {"road node count", 2, 0, 0x7FFFFFFFu, "2147483647 road nodes do not fit"},
        {"road link count", 2, 4 + 22, 0xFFFFFFF0u, "4294967280 links of one of the road nodes"},
        {"path node count", 3, 0, 0x10000000u, "268435456 path nodes do not fit"},
        {"connection link count", 4, 4 + 16, 0x20000000u,
         "536870912 links of one of the connection"},
        {"route node count", 5, 4 + 4, 0x30000000u, "805306368 nodes of one of the deco routes"},
        {"vertex element count", 6, 4, 0x08000000u, "134217728 vertex elements of a render mesh"},
        {"stream stride", 6, 4 + 4 + 16 + 4 + 4 + 1, 0x00100000u,
         "3 vertices of 1048576 bytes do not fit"},
        {"material count", 7, 0, 0x01000000u, "16777216 materials do not fit"},
        {"effect name length", 7, 4, 0x7FFFFFF0u, "it ends inside a material"},
        {"submesh count", 8, 4 + 28, 0x00200000u, "2097152 submeshes of a mesh group"},
        {"marker count", 10, 0, 0xFFFFFFFFu, "4294967295 markers do not fit"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = EncodeWorld(world);
        // Section 1 starts right after the 15-byte header.
        const size_t at = (c.section == 1 ? 15 : OffsetAfter(world, c.section - 1)) + c.extra;
        // PutU32 does not check its range, so a wrong offset has to end the test here, before it
        // writes past the buffer.
        ASSERT_LE(at + 4, bytes.size());
        PutU32(bytes, at, c.value);
        LogCapture log;
        auto reader = ReaderOver(bytes);
        ReadBack r;
        ReadAll(*reader, r);
        EXPECT_FALSE(r.allRead);
        // The refusal closes the reader although the header was accepted. That is why the
        // remaining reads return nothing.
        EXPECT_FALSE(reader->IsOpen());
        const std::string start = std::string("Maps\\Test.QZW is not a valid world: ") + c.says;
        EXPECT_TRUE(AnyLineStartsWith(log, start.c_str())) << log.Lines().back().size();
        // Refused once; the sections after it read nothing.
        size_t refusals = 0;
        for (const std::u16string& line : log.Lines()) {
            refusals += line.find(u"is not a valid world") != std::u16string::npos;
        }
        EXPECT_EQ(refusals, 1u);
        // The lights are the last section read, so they would show it if reading had gone on after
        // the refusal.
        EXPECT_TRUE(r.lights.empty());
        // A road network refused or never reached still answers with its two default nodes.
        if (r.networks.firstRead) {
            EXPECT_GE(r.networks.firstRead->nodes.count, 1u);
            EXPECT_GE(r.networks.secondRead->nodes.count, 1u);
        }
    }
}

TEST(WorldFile, TruncatedFilesEndTheReadingWithAMessage) {
    const std::vector<uint8_t> bytes = EncodeWorld(SampleWorld());
    // The header takes 15 bytes and the vertex count 4, so a length of 20 ends one byte into the
    // first vertex. The four vertices end at 67, so 60 cuts the last of them. The final length
    // lacks just one byte of the file's last section.
    for (size_t length : {size_t{20}, size_t{60}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        LogCapture log;
        auto reader = ReaderOver({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)});
        ReadBack r;
        ReadAll(*reader, r);
        EXPECT_FALSE(r.allRead);
        EXPECT_TRUE(AnyLineStartsWith(log, "Maps\\Test.QZW is not a valid world: "));
    }
}

// Unlike a bad count, a bad index leaves the stream in step, so the reader mends or drops the
// entry, carries on and still reports success. Each kind of damage is added to a sound sample,
// which lets the checks below tell repaired entries from untouched ones.
TEST(WorldFile, BadIndicesAreDroppedAndTheRestLoads) {
    TestWorld world = SampleWorld();
    world.corners.push_back(0);
    world.corners.push_back(9);  // no vertex 9
    world.corners.push_back(1);
    world.firstNetwork[0].links.push_back(3);  // no node 3
    world.pathNodes[2].links = {0, 1000};
    world.meshes[0].indices.push_back(3);  // no vertex 3
    qzWorldRenderMesh hollow;
    hollow.indices = {0, 0};  // a mesh without vertices has no valid index
    world.meshes.push_back(hollow);
    // A range is valid when first + count does not pass the size. Vertices 2 and 3 fail because 2
    // + 2 > 3, and indices 5 to 7 fail because 5 + 3 > 7, the seventh index being the one pushed
    // above.
    world.groups[0].submeshes.push_back({0, 2, 0, 3, 0, 6});   // no material 2
    world.groups[0].submeshes.push_back({1, 0, 0, 3, 0, 6});   // mesh 1 has nothing
    world.groups[0].submeshes.push_back({0, 0, 2, 2, 0, 6});   // vertices 2..3 of 3
    world.groups[0].submeshes.push_back({0, 0, 0, 3, 5, 3});   // indices 5..7 of 7
    world.objects.push_back({"Lost", "", {}, {}, 2, 0, 1});    // no group 2
    world.objects.push_back({"Greedy", "", {}, {}, 0, 2, 2});  // slots 2..3 of 3
    // Ends exactly at the limit, 2 + 1 = 3, and must be kept. It guards against a check that is
    // one too strict.
    world.objects.push_back({"Last", "", {}, {}, 0, 2, 1});    // slot 2 of 3
    LogCapture log;
    auto reader = ReaderOver(EncodeWorld(world));
    ReadBack r;
    ReadAll(*reader, r);
    EXPECT_TRUE(r.allRead);

    // The bad triangle is set to 0, 0, 0 and not removed, so triangles keep their numbers.
    ASSERT_EQ(r.corners.size(), 9u);
    EXPECT_EQ((std::vector<uint32_t>(r.corners.begin() + 6, r.corners.end())),
              (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(r.networks.firstRead->nodes[0].links.size(), 2u);
    EXPECT_EQ(r.pathNodes[2].links.size(), 1u);
    // In a mesh with vertices a bad index becomes 0, which keeps the index count and with it the
    // submesh ranges. The mesh without vertices loses its indices, since even 0 would name nothing
    // there.
    EXPECT_EQ(r.meshes[0].indices.back(), 0u);
    EXPECT_TRUE(r.meshes[1].indices.empty());
    const std::vector<qzWorldSubmesh>& submeshes = r.groups[0].submeshes;
    ASSERT_EQ(submeshes.size(), 6u);
    // A missing material alone costs only the material, and the mesh is still drawn. A missing
    // mesh or a bad range clears the mesh in the loop below. All four submeshes keep their places.
    EXPECT_EQ(submeshes[2].material, -1);
    EXPECT_EQ(submeshes[2].renderMesh, 0u);
    for (size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(submeshes[i].renderMesh, qzWorldSubmesh::kNoMesh) << i;
    }
    // Objects, in contrast, are removed: 2 from the sample plus 3 added, less 2 dropped. Last
    // therefore moves up to index 2.
    ASSERT_EQ(r.objects.size(), 3u);
    EXPECT_EQ(r.objects[2].name.View(), u"Last");
    EXPECT_EQ(r.markers.size(), 2u);

    // Each kind of damage is reported in one line with its total, however many entries it hit. The
    // 3 mesh indices are one from mesh 0 and two from the hollow mesh.
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW: 1 collision triangles name missing vertices and are "
                        u"left without area"),
              1u);
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW: 1 road links name nodes outside their network and are "
                        u"dropped"),
              1u);
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW: 1 path links name nodes outside their list and are "
                        u"dropped"),
              1u);
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW: 3 render mesh indices name missing vertices and are "
                        u"set to 0 or dropped"),
              1u);
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW: 4 submeshes name missing meshes, ranges or materials "
                        u"and are cleared"),
              1u);
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW: 2 placed objects name missing mesh groups or "
                        u"collision slots and are dropped"),
              1u);
}

// The three corners fit in the file, yet the section is refused and not mended: with no vertices,
// even a corner set to 0 would name nothing. An empty vertex list is no error by itself, so that
// first read succeeds. The message counts triangles, and three corners make one.
TEST(WorldFile, TrianglesWithoutVerticesAreRefused) {
    TestWorld world;
    world.corners = {0, 0, 0};
    LogCapture log;
    auto reader = ReaderOver(EncodeWorld(world));
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;
    EXPECT_TRUE(reader->ReadCollisionVertices(vertices));
    EXPECT_FALSE(reader->ReadCollisionTriangles(corners));
    EXPECT_EQ(log.Count(u"Maps\\Test.QZW is not a valid world: 1 collision triangles have no "
                        u"vertices"),
              1u);
}

}  // namespace
