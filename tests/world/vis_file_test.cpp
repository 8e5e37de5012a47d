// The visibility file: written and read back byte for byte in both byte orders, the older
// versions, ids re-based, and damaged headers and counts refused; a mutated-file run.
#include "world/visibility/vis_file.h"

#include "foundation/memory_stream.h"
#include "fuzz/vis_file_fuzz_entries.h"
#include "tests/log_capture.h"
#include "world/visibility/racing_scene.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Little-endian file bytes, field by field.
class Bytes {
public:
    // Copies exactly three bytes, so the literal's closing zero stays out of the file. Like the
    // other appenders it returns the object itself, so a test can chain calls in the order the
    // fields stand in the file.
    Bytes& Magic() { return Raw("QZ2", 3); }
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    // Shifting takes the lowest byte first whatever the byte order of the machine running the
    // test: 1000 (0x3E8) becomes E8 03 00 00.
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes& F(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    Bytes& Vec(float x, float y, float z) { return F(x).F(y).F(z); }
    Bytes& Raw(const void* data, size_t size) {
        auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// Stream buffer iterators do not skip white space, and binary mode leaves line ends alone, so the
// tests compare the exact bytes. A file that cannot be opened gives an empty vector, which then
// fails the size or content check.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class VisFileTest : public WorldTest {
protected:
    // Numbering starts at 1000 before the twenty things are added, so ids 1000 to 1019 exist; the
    // tests lean on that, using 1003 or 1019 as present and 1199 or 1500 as missing. Five road
    // nodes make 0 to 4 the valid indices and 5 the first one out of range.
    void SetUp() override {
        WorldTest::SetUp();
        writeFolder = UseWriteFolder("Written");
        level.entityManager = context.manager;
        context.manager->SetNextId(1000);
        for (int i = 0; i < 20; ++i) {
            context.manager->AddEntity(new vis_fuzz::Thing);
        }
        traffic.nodes.Resize(5);
        level.roadNetworks[0] = &traffic;
    }

    // Parses the bytes straight from memory, so damaged content needs no file on disk. The made-up
    // name matters because the reader puts it in its messages, and some tests compare those lines
    // whole.
    void Read(qzRacingScene& scene, const std::vector<uint8_t>& bytes) {
        qzMemoryInputStream in(bytes, u"Maps\\Test.QZV");
        scene.ReadVis(in, u"Maps\\Test.QZV");
    }

    std::filesystem::path writeFolder;
    qzCarNet traffic{qzBox{}, nullptr};
};

TEST_F(VisFileTest, AWrittenFileReadsBackByteForByteInBothByteOrders) {
    qzRacingScene scene(&level);
    scene.baseEntityId = 1000;
    scene.visEnabled = 0;
    scene.splitRangeStart = 3;
    scene.splitRangeEnd = 7;
    scene.compilePosition = 2;
    for (int i = 0; i < 3; ++i) {
        scene.visNodes.push_back(std::make_unique<qzVisNode>());
        qzVisNode& node = *scene.visNodes.back();
        node.index = i;
        node.position = {100.0f * i, 5.0f, -3.5f};
        node.radius = 40.0f + i;
        node.flag = i % 2;
    }
    qzVisNode& first = *scene.visNodes[0];
    qzVisRecord& normal = first.GetOrAddRecord(0);
    normal.entities = {context.manager->GetEntity(1003), nullptr, context.manager->GetEntity(1019)};
    normal.nodes = {scene.visNodes[2].get(), nullptr};
    first.GetOrAddRecord(1007).entities = {context.manager->GetEntity(1007)};
    first.trafficNodes = {&traffic.nodes[4], nullptr};
    first.trafficRegions = {scene.visNodes[1].get(), nullptr};

    ASSERT_TRUE(scene.SaveVis(u"Maps\\Out.QZV"));
    const std::vector<uint8_t> little = ReadBytes(writeFolder / "Maps" / "Out.QZV");
    const std::vector<uint8_t> big = ReadBytes(writeFolder / "Maps" / "Out.QZVWii");
    // Worked out: a 28 byte header, three nodes of 29 bytes (21 of head and two traffic counts),
    // two records of 12 bytes with four entity ids and two node ids, and four traffic entries: 28
    // + 87 + 48 + 16 = 179. A null takes four bytes like any other entry, so lists keep their
    // length and order.
    ASSERT_EQ(little.size(), 28u + 3 * (21 + 4 + 4) + (2 * 12 + 4 * 4 + 2 * 4) + 4 * 4);
    // The big-endian header is 31 bytes, each node head 20: three more bytes in the header
    // and three more a node, everything else as long.
    EXPECT_EQ(big.size(), little.size() + 3 + 3 * 3);
    EXPECT_EQ(big[6], 10);  // the version, most significant byte first
    EXPECT_EQ(little[3], 10);

    // Read back (the traffic regions are stored, the null entries stay null) and written again.
    LogCapture log;
    qzRacingScene again(&level);
    // With the same base id as the scene that wrote the file, the re-basing difference is 0 and
    // ids come back as they were; another value would shift them and break the byte comparison
    // below.
    again.baseEntityId = 1000;
    Read(again, little);
    ASSERT_EQ(again.visNodes.size(), 3u);
    EXPECT_EQ(again.visEnabled, 0);
    EXPECT_EQ(again.compilePosition, 2);
    EXPECT_EQ(again.visNodes[0]->FindVisibility(0).nodes[0], again.visNodes[2].get());
    EXPECT_EQ(again.visNodes[0]->trafficRegions[0], again.visNodes[1].get());
    EXPECT_EQ(again.visNodes[0]->trafficNodes[0], &traffic.nodes[4]);
    EXPECT_EQ(again.visNodes[0]->FindVisibility(1007).entities[0],
              context.manager->GetEntity(1007));
    ASSERT_TRUE(again.SaveVis(u"Maps\\Again.QZV"));
    EXPECT_EQ(ReadBytes(writeFolder / "Maps" / "Again.QZV"), little);
    EXPECT_EQ(ReadBytes(writeFolder / "Maps" / "Again.QZVWii"), big);
}

TEST_F(VisFileTest, OlderVersionsReadAsTheyWereWritten) {
    LogCapture log;
    traffic.nodes[1].position = {48, 0, 0};  // nearest to node 1 at x 50
    traffic.nodes[2].position = {25, 0, 0};  // halfway: the earlier node wins
    Bytes v7;
    v7.Magic().U32(7).U8(1).U32(4).U32(6).U32(1000).U32(2);  // no compile position
    v7.Vec(0, 5, 0).U8(1).U32(1).U32(0).U32(2).U32(1000).U32(1004).U32(1).U32(1);
    v7.U32(2).U32(1).U32(2);  // traffic nodes, no regions stored
    v7.Vec(50, 5, 0).U8(0).U32(0).U32(0);
    qzRacingScene scene(&level);
    scene.baseEntityId = 1000;
    scene.compilePosition = 9;
    Read(scene, v7.bytes);
    ASSERT_EQ(scene.visNodes.size(), 2u);
    EXPECT_EQ(scene.compilePosition, 9);  // not in the file: kept
    EXPECT_EQ(scene.splitRangeEnd, 6);
    const qzVisNode& node = *scene.visNodes[0];
    EXPECT_FLOAT_EQ(node.radius, -1.0f);
    EXPECT_EQ(node.FindVisibility(0).entities.size(), 2u);
    EXPECT_EQ(node.FindVisibility(0).nodes[0], scene.visNodes[1].get());
    // Version 7 stores no regions, so the reader picks one for each traffic node by distance.
    // Along x, road node 1 at 48 is 2 from node 1 and 48 from node 0; road node 2 at 25 is 25 from
    // both, and the lower index takes the tie.
    ASSERT_EQ(node.trafficRegions.size(), 2u);
    EXPECT_EQ(node.trafficRegions[0], scene.visNodes[1].get());
    EXPECT_EQ(node.trafficRegions[1], scene.visNodes[0].get());

    Bytes v5;
    v5.Magic().U32(5).U8(0).U32(0).U32(0).U32(1000).U32(1);
    // A version 5 node is shorter still: a position, then one plain list of entity ids, with no
    // flag, reference id, node list or traffic list. The ids all land in a single record.
    v5.Vec(1, 2, 3).U32(2).U32(1001).U32(1500);
    qzRacingScene old(&level);
    old.baseEntityId = 1000;
    log.Clear();
    Read(old, v5.bytes);
    ASSERT_EQ(old.visNodes.size(), 1u);
    ASSERT_EQ(old.visNodes[0]->records.size(), 1u);
    EXPECT_EQ(old.visNodes[0]->records[0].entities[0], context.manager->GetEntity(1001));
    EXPECT_EQ(old.visNodes[0]->records[0].entities[1], nullptr);  // no entity 1500, no line
    EXPECT_TRUE(old.visNodes[0]->trafficNodes.empty());
    // A missing id in a version 5 file becomes null silently, while a version 10 file logs a line
    // for it. The log was cleared before this read, so lines from the version 7 file do not count.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(VisFileTest, IdsAreReBasedByTheDifferenceOfBaseEntityIds) {
    LogCapture log;
    Bytes file;
    // The file's base id is 800 and the scene's 1000, so entity ids and reference ids move up by
    // 200. Reference id 0 is exempt and stays 0, and road node indices are not shifted.
    file.Magic().U32(10).U8(1).U32(0).U32(0).U32(0).U32(800).U32(1);
    file.Vec(0, 0, 0).U8(1).F(10).U32(2);
    file.U32(0).U32(2).U32(805).U32(999).U32(0);  // 805 -> 1005; 999 -> 1199: missing
    file.U32(803).U32(0).U32(0);                  // reference id 803 -> 1003
    file.U32(1).U32(5);                           // road node 5 of 5: out of range
    file.U32(1).U32(0);
    qzRacingScene scene(&level);
    scene.baseEntityId = 1000;
    Read(scene, file.bytes);
    const qzVisNode& node = *scene.visNodes[0];
    EXPECT_EQ(node.records[0].referenceId, 0);
    EXPECT_EQ(node.records[0].entities[0], context.manager->GetEntity(1005));
    EXPECT_EQ(node.records[0].entities[1], nullptr);
    EXPECT_EQ(node.records[1].referenceId, 1003);
    EXPECT_EQ(node.trafficNodes[0], nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Node 1199 can not be matched",
                                                        u"Node 5 can not be matched -> max = 5"}));
}

TEST_F(VisFileTest, ShortHeadersAndCountsThatCannotFitAreRefused) {
    LogCapture log;
    qzRacingScene scene(&level);
    scene.splitRangeStart = 42;
    Bytes nine;
    // Nine bytes, 3 + 4 + 1 + 1, are too few to be taken for a visibility file, although magic and
    // version are right. The 13 bytes of the next case get past that check and fail on the
    // incomplete header instead, with another message.
    nine.Magic().U32(10).U8(1).U8(0);
    Read(scene, nine.bytes);
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"Maps\\Test.QZV is not a visibility file"});

    Bytes cut;  // magic, version and a byte more: the rest of the header is missing
    cut.Magic().U32(10).U8(1).U32(7).U8(0);
    log.Clear();
    Read(scene, cut.bytes);
    EXPECT_EQ(scene.splitRangeStart, 42);  // nothing of a cut header is taken
    EXPECT_EQ(log.Lines(),
              std::vector<std::u16string>{u"Maps\\Test.QZV is damaged: its header is cut short"});

    Bytes huge;
    // The header is complete but claims 0x40000000 nodes with no byte following it. The count has
    // to be refused as a whole: no node may be made, and one line is logged.
    huge.Magic().U32(10).U8(1).U32(0).U32(0).U32(0).U32(0).U32(0x40000000);
    log.Clear();
    Read(scene, huge.bytes);
    EXPECT_TRUE(scene.visNodes.empty());
    ASSERT_EQ(log.Lines().size(), 1u);

    Bytes records;  // one node whose entity count runs past the end
    records.Magic().U32(10).U8(1).U32(0).U32(0).U32(0).U32(1000).U32(1);
    // The entity count claims 0x7FFFFFFF ids where 12 bytes are left, room for three. The damage
    // lies inside a node, so the node itself stays in the scene, and it is reported once.
    records.Vec(0, 0, 0).U8(1).F(1).U32(1).U32(0).U32(0x7FFFFFFF).U32(0).U32(0).U32(0);
    log.Clear();
    Read(scene, records.bytes);
    ASSERT_EQ(scene.visNodes.size(), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(VisFileTest, DamagedFilesNeitherCrashNorBreakTheReadersPromises) {
    LogCapture quiet;
    std::vector<std::vector<uint8_t>> seeds;
    Bytes v10;
    v10.Magic().U32(10).U8(1).U32(0).U32(2).U32(1).U32(1000).U32(2);
    v10.Vec(0, 5, 0).U8(1).F(100).U32(2).U32(0).U32(3).U32(1000).U32(1003).U32(1019).U32(2).U32(0);
    v10.U32(1).U32(1005).U32(1).U32(1001).U32(1).U32(1).U32(2).U32(0).U32(4).U32(2).U32(0).U32(1);
    v10.Vec(300, 5, 0).U8(0).F(100).U32(1).U32(0).U32(1).U32(1002).U32(1).U32(0).U32(1).U32(3);
    v10.U32(1).U32(0);
    seeds.push_back(v10.bytes);
    Bytes v5;
    v5.Magic().U32(5).U8(0).U32(0).U32(0).U32(1000).U32(2);
    v5.Vec(0, 0, 0).U32(2).U32(1000).U32(1010).Vec(10, 0, 0).U32(1).U32(1019);
    seeds.push_back(v5.bytes);

    // A fixed start value makes the run repeatable, so a failing mutation comes back on the next
    // run. The multiplication wraps modulo 2^32, as unsigned arithmetic does, and the uses below
    // shift the low bits away because in such a generator they repeat after short periods.
    uint32_t random = 4321;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        vis_fuzz::VisFile(seed.data(), seed.size());
        for (size_t cut = 0; cut < seed.size(); ++cut) {
            vis_fuzz::VisFile(seed.data(), cut);
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u, 9u}) {
            // Overwrites four bytes at each offset, not only where a field starts, since the
            // three-byte magic and the one-byte fields leave the counts unaligned. The values
            // include -1 and both ends of the signed range as well as small numbers that look
            // believable.
            for (size_t at = 0; at + 4 <= seed.size(); ++at) {
                std::vector<uint8_t> bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                vis_fuzz::VisFile(bytes.data(), bytes.size());
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            vis_fuzz::VisFile(bytes.data(), bytes.size());
        }
    }
    const char* texts[] = {
        "ENTITY qzBonus\r\nType 2\r\nVIS 800\r\n",
        "Animated 1\r\nR0 RotateY 0 90\r\nR1 SpawnEffect a 1 2 3\r\nR2 Wait -1\r\n",
        "Animated 1\r\nR0 SpawnEffect a 1 2 3\r\nR1 SpawnEffect b 1 2 3\r\n",
        "HP 5\r\nVISRANGE nonsense\r\n\x01\xff\r\n"};
    for (const char* text : texts) {
        const std::string seed(text);
        for (size_t cut = 0; cut <= seed.size(); ++cut) {
            vis_fuzz::PlacedObject(reinterpret_cast<const uint8_t*>(seed.data()), cut);
        }
    }
}

// Ids seen from at least five nodes are gathered three to a block; a node lists a block in place
// of its ids only when it sees the whole block.
TEST(GroupedNodes, IdsSeenFromManyNodesAreListedByBlock) {
    const std::vector<int32_t> common{4, 1, 2, 3};
    std::vector<std::vector<int32_t>> seen(5, common);
    seen[0].push_back(9);        // seen from one node: never in a block
    seen.push_back({3, 1, 77});  // sees part of the first block only
    seen.push_back({});          // a node never computed
    const qzGroupedNodes grouped = GroupNodeEntities(seen);
    // Ids 1 and 3 are seen from six nodes, 2 and 4 from five, yet the expected order is 1, 2, 3,
    // 4: so small a difference does not reorder them. Four ids in blocks of three leave a second
    // block with 4 alone.
    EXPECT_EQ(grouped.blocks, (std::vector<std::vector<int32_t>>{{1, 2, 3}, {4}}));
    ASSERT_EQ(grouped.nodes.size(), 7u);
    EXPECT_EQ(grouped.nodes[0].first, std::vector<int32_t>{9});
    EXPECT_EQ(grouped.nodes[0].second, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(grouped.nodes[4].first.empty());
    EXPECT_EQ(grouped.nodes[5].first, (std::vector<int32_t>{3, 1, 77}));  // record order kept
    EXPECT_TRUE(grouped.nodes[5].second.empty());
    EXPECT_TRUE(grouped.nodes[6].first.empty() && grouped.nodes[6].second.empty());

    // Seen from more nodes goes first: 8 is seen from 21 nodes and opens the first block.
    std::vector<std::vector<int32_t>> many(21, {8});
    for (int i = 0; i < 6; ++i) {
        many[i].insert(many[i].end(), {5, 6});
    }
    EXPECT_EQ(GroupNodeEntities(many).blocks, (std::vector<std::vector<int32_t>>{{8, 5, 6}}));
}

TEST_F(VisFileTest, TheGroupedListingNamesEachNodesIdsAndBlocks) {
    qzRacingScene scene(&level);
    for (int i = 0; i < 5; ++i) {
        scene.visNodes.push_back(std::make_unique<qzVisNode>());
        scene.visNodes.back()->index = i;
        // Five nodes share the three ids, which just reaches the number needed for a block, so
        // 1001 to 1003 become block 0. The null adds nothing to the listing, as the byte count
        // below shows.
        scene.visNodes.back()->GetOrAddRecord(0).entities = {
            context.manager->GetEntity(1001), nullptr, context.manager->GetEntity(1002),
            context.manager->GetEntity(1003)};
    }
    scene.visNodes[4]->GetOrAddRecord(0).entities.push_back(context.manager->GetEntity(1009));
    LogCapture log;
    ASSERT_TRUE(scene.WriteGroupedNodes());
    const std::vector<uint8_t> bytes = ReadBytes(writeFolder / "NodesOutPutBinary");
    // Per node: "Node" (4 + 4), its index (4), "Entities" (4 + 8), "BlockLocations" (4 + 14) and
    // block 0; the last node lists 1009 as well.
    ASSERT_EQ(bytes.size(), 5 * (8 + 4 + 12 + 18 + 4) + 4u);
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    // Each of the first four nodes takes 8 + 4 + 12 + 18 + 4 = 46 bytes, so the last starts at
    // 184; its extra id at offset 24 pushes the block label to 28 and the block number to 46.
    const size_t last = 4 * 46;
    EXPECT_EQ(word(last + 8), 4u);      // the node's index
    EXPECT_EQ(word(last + 24), 1009u);  // its one id left
    EXPECT_EQ(word(last + 28), 14u);    // "BlockLocations"
    EXPECT_EQ(word(last + 46), 0u);     // block 0
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().rfind(u"NodesOutPutBinary: 5 nodes, 1 blocks of entities", 0), 0u);
}

}  // namespace
