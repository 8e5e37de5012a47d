// The mission script file: exact bytes of small dumps and their big-endian copies, round trips
// of shared, cyclic and dangling references, the header checks, and damaged files.
#include "foundation/memory_stream.h"
#include "fuzz/mission_script_fuzz_entries.h"
#include "tests/log_capture.h"
#include "tests/mission/mission_fixture.h"
#include "tests/temp_folder.h"
#include "tools/demo_missions.h"

#include <bit>
#include <functional>

using namespace mission_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Turns small entity graphs into script bytes with qzSerializeSave and reads them back with
// qzSerializeLoad into a second manager. Dump and Load are the two halves that the tests share,
// while Header and PutWord build expected or damaged files by hand. A reference starts with an
// instance number: a new number is followed by a class id and the fields, with targets nested
// inside, and a number seen before stands alone. The file holds no entity ids, so loaded graphs
// are followed through the ids in roots and Targets.
Bytes Dump(qzEntityManager* manager, const std::vector<int32_t>& roots, bool swap = false,
           int32_t dataVersion = kNewestDataVersion) {
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(dataVersion);
    writer.SetSwap(swap);
    qzMemoryOutputStream out;
    EXPECT_TRUE(writer.WriteDumpTo(out, roots));
    return out.TakeBytes();
}

// Takes the result of one Load. It has a manager of its own, apart from the one that wrote the
// bytes, so loaded entities cannot be confused with the originals, and it releases that manager at
// the end of the scope.
struct Loaded {
    Manager* manager = new Manager;
    std::vector<int32_t> roots;
    bool whole = false;
    ~Loaded() { manager->Release(); }
    template <class Class = qzTrigger>
    Class* Get(int32_t id) const {
        return static_cast<Class*>(manager->GetEntity(id));
    }
};

// The creators are registered before the reading, since a class id without one stops it. The
// stream's name appears in the reader's messages, which the tests match word for word.
void Load(Loaded& loaded, const Bytes& bytes, qzLevelMLP* owner = nullptr) {
    qzSerializeLoad reader;
    reader.SetEntityManager(loaded.manager);
    reader.SetOwner(owner);
    RegisterTestCreators(reader);
    qzMemoryInputStream in(bytes, u"Test.qzScript");
    loaded.whole = reader.ReadDumpFrom(in, loaded.roots, true);
}

// Shifting gives little-endian bytes on any host; a negative number arrives as its two's
// complement, so -1 becomes four bytes of 0xFF.
void PutWord(Bytes& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

// A magic of 3 bytes and four words, 19 bytes in all. The root count comes last, at offset 3 + 3 *
// 4 = 15; the caller appends the records, if there are to be some.
Bytes Header(int32_t formatVersion, int32_t roots) {
    Bytes bytes = {'Q', 'Z', '2'};
    PutWord(bytes, 0);
    PutWord(bytes, formatVersion);
    PutWord(bytes, kNewestDataVersion);
    PutWord(bytes, roots);
    return bytes;
}

TEST_F(MissionTest, BaseRecordDumpIsFortySevenBytesAndItsBigEndianCopyReversesEveryWord) {
    qzTrigger* trigger = Add<qzTrigger>();
    trigger->SetBoxRect({1, 2, 3, 4});
    const Bytes little = Dump(manager, {trigger->GetEntityId()});
    Bytes expected = Header(5, 1);
    // The record in words: instance number 0, class id, the four box values, target count 0. With
    // the header that is 19 + 7 * 4 = 47 bytes.
    for (uint32_t word : {0u, static_cast<uint32_t>(qzTrigger::kTypeId), 1u, 2u, 3u, 4u, 0u}) {
        PutWord(expected, word);
    }
    EXPECT_EQ(little, expected);
    ASSERT_EQ(little.size(), 47u);

    const Bytes big = Dump(manager, {trigger->GetEntityId()}, true);
    ASSERT_EQ(big.size(), little.size());
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 3), Bytes(little.begin(), little.begin() + 3));
    // Words start right after the 3-byte magic, which is not reversed. The reverse range covers
    // the same word backwards: for at = 3 of 47 bytes, rbegin + 40 is byte 6 and the range runs
    // down to byte 3.
    for (size_t at = 3; at < little.size(); at += 4) {
        EXPECT_EQ(Bytes(big.begin() + at, big.begin() + at + 4),
                  Bytes(little.rbegin() + (little.size() - at - 4),
                        little.rbegin() + (little.size() - at)))
            << "word at " << at;
    }
}

TEST_F(MissionTest, BigEndianCopyKeepsBytesAndStringCharacters) {
    Record* record = Add<Record>();
    record->text = qzSharedString(u"abc");
    record->flag = 0xA5;
    const Bytes little = Dump(manager, {record->GetEntityId()});
    const Bytes big = Dump(manager, {record->GetEntityId()}, true);
    ASSERT_EQ(big.size(), little.size());
    // Header (19), instance and class id (8): then the string's count, its three characters
    // as they are, and the byte as it is.
    const size_t count = 27;
    EXPECT_EQ(Bytes(big.begin() + count, big.begin() + count + 4), (Bytes{0, 0, 0, 3}));
    EXPECT_EQ(Bytes(little.begin() + count, little.begin() + count + 4), (Bytes{3, 0, 0, 0}));
    // Three characters and one byte fill exactly four bytes, so a copy that reversed them as if
    // they were a word would give A5, c, b, a here.
    EXPECT_EQ(Bytes(big.begin() + count + 4, big.begin() + count + 8),
              (Bytes{'a', 'b', 'c', 0xA5}));
    EXPECT_EQ(Bytes(little.begin() + count + 4, little.begin() + count + 8),
              (Bytes{'a', 'b', 'c', 0xA5}));
}

TEST_F(MissionTest, RecordsRoundTripWithRenumberedTargetsInOrder) {
    Record* root = Add<Record>();
    Record* x = Add<Record>();
    qzTrigger* y = Add<qzTrigger>();
    root->text = qzSharedString(u"Caf\u00e9 \u00ff");
    root->flag = 3;
    root->position = {1.5f, -2.0f, 1e30f};
    root->rotation = {0.0f, 0.5f, 0.0f, 0.75f};
    root->speed = 27.777777f;
    root->SetBoxRect({-10, 20, 300, -4000});
    // Three targets: x, y, x again (the third is a number alone).
    root->Targets() = {x->GetEntityId(), y->GetEntityId(), x->GetEntityId()};
    x->text = qzSharedString(u"");
    const Bytes bytes = Dump(manager, {root->GetEntityId()});

    Log().clear();
    Loaded loaded;
    Load(loaded, bytes, &game);
    ASSERT_TRUE(loaded.whole);
    ASSERT_EQ(loaded.roots.size(), 1u);
    Record* back = loaded.Get<Record>(loaded.roots[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTypeId(), Record::kTypeId);
    EXPECT_EQ(back->text.View(), u"Caf\u00e9 \u00ff");
    EXPECT_EQ(back->flag, 3);
    EXPECT_EQ(back->position.z, 1e30f);
    EXPECT_EQ(back->rotation.w, 0.75f);
    EXPECT_EQ(back->speed, 27.777777f);
    EXPECT_EQ(back->GetBoxRect(), (qzIntRect{-10, 20, 300, -4000}));
    EXPECT_EQ(back->GetOwner(), &game);
    ASSERT_EQ(back->Targets().size(), 3u);
    EXPECT_EQ(back->Targets()[0], back->Targets()[2]);
    ASSERT_NE(loaded.Get(back->Targets()[0]), nullptr);
    EXPECT_EQ(loaded.Get(back->Targets()[0])->GetTypeId(), Record::kTypeId);
    EXPECT_EQ(loaded.Get(back->Targets()[1])->GetTypeId(), qzTrigger::kTypeId);
    EXPECT_EQ(loaded.Get(back->Targets()[1])->GetOwner(), &game);
    // Ids come from the manager, the root first; objects join the scene as their records end.
    EXPECT_EQ(back->GetEntityId(), 0x10000);
    // 65537 is x, nested in the root 65536, so its record ends first. The plain trigger y leaves
    // no line in this log.
    EXPECT_EQ(Log(), (std::vector<std::string>{"scene 65537", "scene 65536"}));
    // Written again, the graph gives the same bytes.
    EXPECT_EQ(Dump(loaded.manager, loaded.roots), bytes);
}

TEST_F(MissionTest, SharedCyclicAndDanglingReferencesRoundTrip) {
    qzTrigger* a = Add<qzTrigger>();
    qzTrigger* b = Add<qzTrigger>();
    qzTrigger* gone = Add<qzTrigger>();
    const int32_t goneId = gone->GetEntityId();
    manager->DestroyEntityById(goneId, 1);
    a->Targets() = {b->GetEntityId(), goneId, 0};
    b->Targets() = {a->GetEntityId()};
    // The same root twice; a null root.
    const Bytes bytes = Dump(manager, {a->GetEntityId(), 0, a->GetEntityId()});

    // a: #0 class; b: #1 class, its target a as #0; gone: #2 class 0; 0: #3 class 0.
    Bytes expected = Header(5, 3);
    const uint32_t id = qzTrigger::kTypeId;
    // In order: a with 3 targets; inside it b with 1 target, the bare 0 for a; then 2, 0 for the
    // destroyed entity and 3, 0 for the null one; back at the roots, 4, 0 for the null root and a
    // bare 0 for a. A null takes a fresh number, a repeated object does not.
    for (uint32_t word :
         {0u, id, 0u, 0u, 0u, 0u, 3u, 1u, id, 0u, 0u, 0u, 0u, 1u, 0u, 2u, 0u, 3u, 0u, 4u, 0u, 0u}) {
        PutWord(expected, word);
    }
    EXPECT_EQ(bytes, expected);

    Loaded loaded;
    Load(loaded, bytes);
    ASSERT_TRUE(loaded.whole);
    ASSERT_EQ(loaded.roots.size(), 3u);
    EXPECT_EQ(loaded.roots[0], loaded.roots[2]);
    EXPECT_EQ(loaded.roots[1], 0);
    qzTrigger* a2 = loaded.Get(loaded.roots[0]);
    ASSERT_EQ(a2->Targets().size(), 3u);
    qzTrigger* b2 = loaded.Get(a2->Targets()[0]);
    ASSERT_NE(b2, nullptr);
    // b's target was read while a's own record was still open, so a must have had its id under
    // number 0 by then.
    EXPECT_EQ(b2->Targets(), std::vector<int32_t>{a2->GetEntityId()});
    EXPECT_EQ(a2->Targets()[1], 0);
    EXPECT_EQ(a2->Targets()[2], 0);
    EXPECT_EQ(loaded.manager->EntityCount(), 2u);
}

TEST_F(MissionTest, StringsTakeTheirCountAndOneByteACharacter) {
    Record* record = Add<Record>();
    const size_t base = Dump(manager, {record->GetEntityId()}).size();
    record->text = qzSharedString(u"abc");
    // The count word is there for empty text as well, so three characters add 3 bytes, not 7.
    EXPECT_EQ(Dump(manager, {record->GetEntityId()}).size(), base + 3);
    // Characters beyond 255 keep their low byte.
    record->text = qzSharedString(u"\u0141");
    const Bytes bytes = Dump(manager, {record->GetEntityId()});
    Loaded loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.Get<Record>(loaded.roots[0])->text.View(), u"\u0041");
}

TEST_F(MissionTest, HeaderChecks) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Whether the refusal is logged. Bytes that lack the magic or end inside the header are
        // refused silently; a right magic with another format version gets the message.
        bool message;
    };
    Bytes wrongMagic = Header(5, 0);
    wrongMagic[2] = '3';
    const Case cases[] = {
        {"empty", {}, false},
        {"nine bytes", Bytes{'Q', 'Z', '2', 0, 0, 0, 0, 5, 0}, false},
        {"other magic", wrongMagic, false},
        {"format 4", Header(4, 0), true},
        {"format 6", Header(6, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture console;
        Loaded loaded;
        // Filled beforehand to show that a refused header empties the list.
        loaded.roots = {1, 2};
        Load(loaded, c.bytes);
        EXPECT_FALSE(loaded.whole);
        EXPECT_TRUE(loaded.roots.empty());
        EXPECT_EQ(console.Count(u"Test.qzScript is not a serialisation dump"), c.message ? 1u : 0u);
        EXPECT_EQ(console.Lines().size(), c.message ? 1u : 0u);
    }
}

TEST_F(MissionTest, UnknownClassStopsTheReadingWithItsMessage) {
    Bytes bytes = Header(5, 2);
    // A complete record of an unknown class, with 9s for its box, then a good trigger. A record
    // holds no length, so the reader cannot step over the first one to reach the second.
    for (uint32_t word : {0u, static_cast<uint32_t>(HashName("qzNoSuchClass")), 9u, 9u, 9u, 9u, 0u,
                          1u, static_cast<uint32_t>(qzTrigger::kTypeId), 0u, 0u, 0u, 0u, 0u}) {
        PutWord(bytes, word);
    }
    LogCapture console;
    Loaded loaded;
    Load(loaded, bytes);
    EXPECT_FALSE(loaded.whole);
    EXPECT_EQ(loaded.roots, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(loaded.manager->EntityCount(), 0u);
    EXPECT_EQ(console.Count(u"Unknown ClassID while reading Test.qzScript"), 1u);
}

TEST_F(MissionTest, DamagedFilesStopWithoutReadingPastTheEnd) {
    qzTrigger* root = Add<qzTrigger>();
    Record* record = Add<Record>();
    record->text = qzSharedString(u"hello");
    root->Targets() = {record->GetEntityId()};
    // The offsets patched below follow from the layout: the root's target count comes after
    // header, number, class and box, 19 + 8 + 16 = 43, and the record's text after 47 + 8 = 55.
    const Bytes good = Dump(manager, {root->GetEntityId()});

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char16_t* line;
    };
    // Counts are signed: 0xFFFFFFFF is -1 and fails as negative, while 0x7FFFFFFF and 0x00100000
    // stay positive and fail against the bytes left.
    auto setWord = [](Bytes& bytes, size_t at, uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
        }
    };
    // Root count at 15; the root's target count at 43; the record's string count at 55.
    const Case cases[] = {
        {"cut short", [](Bytes& b) { b.erase(b.end() - 3, b.end()); },
         u"Test.qzScript is damaged: it ends inside a record; the rest of it was not read"},
        {"huge root count", [&](Bytes& b) { setWord(b, 15, 0x7FFFFFFF); },
         u"Test.qzScript is damaged: a count is larger than the data left; the rest of it was "
         u"not read"},
        {"negative target count", [&](Bytes& b) { setWord(b, 43, 0xFFFFFFFF); },
         u"Test.qzScript is damaged: a count is negative; the rest of it was not read"},
        {"huge string", [&](Bytes& b) { setWord(b, 55, 0x00100000); },
         u"Test.qzScript is damaged: a count is larger than the data left; the rest of it was "
         u"not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        LogCapture console;
        Loaded loaded;
        Load(loaded, bytes);
        EXPECT_FALSE(loaded.whole);
        EXPECT_EQ(console.Lines(), std::vector<std::u16string>{c.line});
    }
}

TEST_F(MissionTest, ChainsDeeperThanAScriptMayHoldAreNeitherWrittenNorRead) {
    // A chain that fits is written and read back whole.
    std::vector<qzTrigger*> chain;
    // One object more than allowed: the dump from chain[1] holds kMaxReferenceNesting objects and
    // fits, the one from chain[0] holds one more and does not.
    for (int i = 0; i < kMaxReferenceNesting + 1; ++i) {
        chain.push_back(Add<qzTrigger>());
        if (i > 0) {
            chain[i - 1]->Targets() = {chain[i]->GetEntityId()};
        }
    }
    const Bytes fits = Dump(manager, {chain[1]->GetEntityId()});
    Loaded loaded;
    Load(loaded, fits);
    EXPECT_TRUE(loaded.whole);
    EXPECT_EQ(loaded.manager->EntityCount(), static_cast<size_t>(kMaxReferenceNesting));

    LogCapture console;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    qzMemoryOutputStream out;
    EXPECT_FALSE(writer.WriteDumpTo(out, {chain[0]->GetEntityId()}));
    // The same chain as a file (written by hand: one more link) is refused by the reader.
    Bytes deep = fits;
    // Cuts 20 bytes, four box words and the count of 0. They belong to the innermost trigger,
    // because each record encloses the next and ends with its target.
    deep.erase(deep.end() - (4 * 4 + 4),
               deep.end());  // the last record's box and empty target count
    // ...replaced by a target count of one and one more record.
    for (uint32_t word : {0u, 0u, 0u, 0u, 1u}) {
        PutWord(deep, word);
    }
    // The instance numbers in fits run from 0 to kMaxReferenceNesting - 1, so this is the next
    // unused one; a number already seen would be taken for a reference without a record.
    PutWord(deep, kMaxReferenceNesting);
    PutWord(deep, qzTrigger::kTypeId);
    for (uint32_t word : {0u, 0u, 0u, 0u, 0u}) {
        PutWord(deep, word);
    }
    Loaded refused;
    Load(refused, deep);
    EXPECT_FALSE(refused.whole);
    EXPECT_EQ(console.Count(u"Test.qzScript is damaged: objects are nested deeper than a mission "
                            u"script may hold; the rest of it was not read"),
              1u);
}

class MissionFileTest : public TempFolderTest {};

TEST_F(MissionFileTest, DumpsGoThroughTheFileSystemAndFailedWritesAreReported) {
    Manager* manager = new Manager;
    qzTrigger* trigger = new qzTrigger;
    trigger->SetBoxRect({5, 6, 7, 8});
    manager->AddEntity(trigger);
    UseWriteFolder("w");
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    // The path is taken relative to the write folder, which is why the reading below has to name w
    // itself.
    EXPECT_TRUE(writer.WriteDumpOfRoot(u"Scripts\\Mission.qzScript", trigger->GetEntityId()));

    Manager* into = new Manager;
    qzSerializeLoad reader;
    reader.SetEntityManager(into);
    RegisterTestCreators(reader);
    std::vector<int32_t> roots;
    EXPECT_TRUE(reader.ReadDump(u"w\\Scripts\\Mission.qzScript", roots, true));
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(static_cast<qzTrigger*>(into->GetEntity(roots[0]))->GetBoxRect(),
              (qzIntRect{5, 6, 7, 8}));
    // A missing file: no roots, no message.
    {
        LogCapture console;
        // roots still holds the entity of the reading before, so the next check shows that a
        // missing file clears it.
        EXPECT_FALSE(reader.ReadDump(u"Missing.qzScript", roots, true));
        EXPECT_TRUE(roots.empty());
        EXPECT_TRUE(console.Lines().empty());
    }
    // A write that cannot land is not taken for success.
    {
        // A write folder whose place is taken by a plain file.
        WriteHostFile(folder_ / "blocked", "");
        UseWriteFolder("blocked");
        LogCapture console;
        qzSerializeSave second;
        second.SetEntityManager(manager);
        EXPECT_FALSE(second.WriteDumpOfRoot(u"Mission.qzScript", trigger->GetEntityId()));
        EXPECT_EQ(console.Count(u"Failed writing Mission.qzScript"), 1u);
    }
    into->Release();
    manager->Release();
}

// The reader over the seeds and fixed mutations of them (cuts, absurd words, flipped bits).
TEST_F(MissionTest, MutatedScriptsNeitherCrashNorLeak) {
    Record* root = Add<Record>();
    Record* other = Add<Record>();
    qzTrigger* plain = Add<qzTrigger>();
    root->text = qzSharedString(u"seed");
    // Covers a self reference and, through other, a cycle and a null.
    root->Targets() = {other->GetEntityId(), plain->GetEntityId(), root->GetEntityId()};
    other->Targets() = {root->GetEntityId(), 0};
    std::vector<Bytes> seeds = {Dump(manager, {root->GetEntityId()}),
                                Dump(manager, {plain->GetEntityId(), root->GetEntityId()})};
    // The fuzz entry knows its own record class too.
    mission_fuzz::Manager* fuzzManager = new mission_fuzz::Manager;
    auto* fuzzRecord = new mission_fuzz::Record;
    fuzzRecord->name = qzSharedString(u"fuzz");
    fuzzRecord->values = {1.0f, 2.0f};
    fuzzManager->AddEntity(fuzzRecord);
    // The id comes from the manager, so the record is added before it can list itself.
    fuzzRecord->alternates = {fuzzRecord->GetEntityId()};
    seeds.push_back(Dump(fuzzManager, {fuzzRecord->GetEntityId()}));
    fuzzManager->Release();
    // One object of every mission class, and the demo race.
    seeds.push_back(MissionObjectsSampleMission());
    seeds.push_back(DemoRaceMission());

    uint32_t random = 12345;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    auto run = [](const Bytes& bytes) { mission_fuzz::MissionScript(bytes.data(), bytes.size()); };
    LogCapture quiet;
    for (const Bytes& seed : seeds) {
        run(seed);
        // The step grows with the seed so that there are at most 24 cuts: 47 bytes give a step of
        // 2 and cuts at 0, 2 and so on to 46. The 1 keeps the step above zero for seeds under 24
        // bytes.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 24) {
            run(Bytes(seed.begin(), seed.begin() + cut));
        }
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00100000u, 1u}) {
            // Starts behind the magic, without which the reader would stop at the header. After a
            // text whose length is no multiple of four, a patch may span two fields.
            for (size_t at = 3; at + 4 <= seed.size(); at += 4) {
                Bytes bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                run(bytes);
            }
        }
        for (int round = 0; round < 64; ++round) {
            Bytes bytes = seed;
            // One to four flips, drawn from the higher bits because the low bits of such a
            // generator repeat after few steps. Two flips may meet on one bit and cancel.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            run(bytes);
        }
    }
}

}  // namespace
