// The start trigger's record across data versions, what it publishes, the start-settings reader,
// and its record under damage.
#include "mission/core/start_trigger.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "fuzz/start_trigger_fuzz_entries.h"
#include "mission/core/mission_factory.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "tests/temp_folder.h"
#include "tools/demo_missions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Builds start-trigger records in memory, either through the writer or byte by byte, reads them
// back with qzSerializeLoad and compares the fields. RoundTrip uses two managers, one to write
// from and one to read into, so the object under test comes out of the bytes alone. A reader knows
// the mission classes only after RegisterMissionObjectCreators and AddMissionObjectCreators have
// run, in that order. Triggers and the settings reader publish into the global
// g_MissionStartSettings, which outlives a test, so the tests that change it restore or reset it
// at their end.
class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x10000); }
    int32_t NewId() override { return TakeNextId(); }
};

// Gives the fields values that differ from what an unread field shows: the older-version test
// expects 0 for pauseOnStart, respect and fastLoad and the World map for worldFile when a record
// lacks them. The caller hands the object to a manager and does not delete it.
qzStartTrigger* MakeTrigger() {
    auto* trigger = new qzStartTrigger;
    trigger->worldFile = u"Maps\\Demo.QZW";
    trigger->loadingMenu = u"Menu\\Race.qzmenu";
    trigger->textureFolder = u"Tex";
    trigger->pauseOnStart = 1;
    trigger->allowStart = 1;
    trigger->respect = 7;
    trigger->money = 900;
    trigger->aiMode = 4;
    trigger->playOnce = 0;
    trigger->fastLoad = 1;
    trigger->teams.push_back({1, 12, {u"Runner", u"Hauler"}});
    // Slot 2 instead of slot 0, so a reader that miscounts the slots is noticed.
    trigger->forcedCars[2] = {u"Runner", 5};
    return trigger;
}

// Written at `version` and read back with the full-load flag as given.
qzStartTrigger* RoundTrip(int32_t version, bool fullLoad, Manager*& out) {
    auto* source = new Manager;
    const int32_t id = source->AddEntity(MakeTrigger());
    qzMemoryOutputStream bytes;
    qzSerializeSave writer;
    writer.SetEntityManager(source);
    writer.SetDataVersion(version);
    // EXPECT and not ASSERT, because the gtest ASSERT macros return without a value and this
    // function returns a pointer.
    EXPECT_TRUE(writer.WriteDumpTo(bytes, {id}));
    source->Release();
    RegisterMissionObjectCreators();
    out = new Manager;
    qzSerializeLoad reader;
    reader.SetEntityManager(out);
    AddMissionObjectCreators(reader);
    qzMemoryInputStream in(bytes.TakeBytes(), u"Test.qzScript");
    std::vector<int32_t> roots;
    reader.ReadDumpFrom(in, roots, fullLoad);
    // A failed read is not reported here: no root, or a root of another class, gives nullptr. The
    // trigger belongs to `out`, so callers finish with it before they release that manager.
    return roots.empty() ? nullptr : dynamic_cast<qzStartTrigger*>(out->GetEntity(roots[0]));
}

TEST(QzStartTrigger, TheNewestRecordKeepsEverySetting) {
    Manager* manager = nullptr;
    qzStartTrigger* read = RoundTrip(qzStartTrigger::kDataVersion, true, manager);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->worldFile.View(), u"Maps\\Demo.QZW");
    EXPECT_EQ(read->textureFolder.View(), u"Tex");
    EXPECT_EQ(read->pauseOnStart, 1);
    EXPECT_EQ(read->money, 900);
    EXPECT_EQ(read->aiMode, 4);
    EXPECT_EQ(read->playOnce, 0);
    EXPECT_EQ(read->fastLoad, 1);
    ASSERT_EQ(read->teams.size(), 1u);
    EXPECT_EQ(read->teams[0].cars[1].View(), u"Hauler");
    EXPECT_EQ(read->forcedCars[2].colour, 5);
    manager->Release();
}

// Each version reads the fields it holds, in the record's order, and nothing else.
TEST(QzStartTrigger, OlderDataVersionsHoldTheirOwnFields) {
    struct Case {
        int32_t version;
        bool hasPause, hasWorld, hasRush, hasFastLoad;
    };
    // The versions sit on the edges of the rules below: 19 is just under the pause byte (20), 34
    // to 36 surround the one version without the rush block, 36 is the first with a world map and
    // 68 the first with the fast-load byte.
    const Case cases[] = {
        {19, false, false, false, false}, {34, true, false, true, false},
        {35, true, false, false, false},  {36, true, true, true, false},
        {68, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A file of that version, made by hand: the writer always writes the newest record.
        std::vector<uint8_t> record;
        // Low byte first: 36 becomes 24 00 00 00 in hex. It always appends to `record`, which the
        // header step further down relies on.
        auto put32 = [&record](int32_t v) {
            for (int i = 0; i < 4; ++i)
                record.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // A length word, then the characters without a terminator: "Image" takes 4 + 5 bytes.
        auto putString = [&](const char* text) {
            put32(static_cast<int32_t>(std::strlen(text)));
            for (const char* p = text; *p; ++p)
                record.push_back(static_cast<uint8_t>(*p));
        };
        if (c.version >= 20)
            record.push_back(1);  // pause on start
        record.push_back(1);      // allow start
        put32(3);                 // name number
        put32(4);                 // description number
        putString("Internal");
        putString("Image");
        if (c.version >= 36)
            putString("Maps\\Other.QZW");
        if (c.version >= 68)
            record.push_back(1);
        if (c.version >= 40)
            putString("Menu\\Loading.qzMenu");
        if (c.version >= 64)
            putString("Textures");
        record.push_back(0);  // multiplay
        put32(0);             // teams
        if (c.version >= 25 && c.version != 35) {
            // The first word, 11, is the respect checked below. The block is 49 bytes: four words,
            // one byte and four pairs of name and number.
            put32(11), put32(12), put32(13), put32(1), record.push_back(0);
            for (int i = 0; i < 4; ++i)
                putString(""), put32(0);
        }
        put32(0), put32(0), put32(0), put32(0), put32(0);  // box rectangle, no targets
        std::vector<uint8_t> file = {'Q', 'Z', '2'};
        std::vector<uint8_t> header;
        // put32 can write only to `record`, so the two vectors trade places while the header is
        // written and trade back afterwards.
        std::swap(header, record);
        put32(0), put32(5), put32(c.version), put32(1), put32(0), put32(qzStartTrigger::kTypeId);
        std::swap(header, record);
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), record.begin(), record.end());
        RegisterMissionObjectCreators();
        Manager* manager = new Manager;
        qzSerializeLoad reader;
        reader.SetEntityManager(manager);
        AddMissionObjectCreators(reader);
        qzMemoryInputStream in(file, u"Old.qzScript");
        std::vector<int32_t> roots;
        EXPECT_TRUE(reader.ReadDumpFrom(in, roots, true));
        ASSERT_EQ(roots.size(), 1u);
        auto* read = dynamic_cast<qzStartTrigger*>(manager->GetEntity(roots[0]));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->pauseOnStart, c.hasPause ? 1 : 0);
        EXPECT_EQ(read->allowStart, 1);
        EXPECT_EQ(read->worldFile.View(), c.hasWorld ? u"Maps\\Other.QZW" : u"Maps\\World.QZW");
        EXPECT_EQ(read->respect, c.hasRush ? 11 : 0);
        EXPECT_EQ(read->fastLoad, c.hasFastLoad ? 1 : 0);
        // Together with the true result above, no bytes left means the reader took exactly the
        // fields of that version: one field too many or too few would shift what follows.
        EXPECT_EQ(reader.BytesLeft(), 0);
        manager->Release();
    }
}

TEST(QzStartTrigger, PublishesItsSettingsAndReplacesALoadingMenuOfAnotherKind) {
    const qzMissionStartSettings saved = g_MissionStartSettings;
    qzStartTrigger trigger;
    trigger.worldFile = u"Maps\\Demo.QZW";
    trigger.loadingMenu = u"Menu\\Race.qzmenu";
    trigger.money = 50;
    int32_t sender = 0;
    trigger.OnTriggerMessage(&sender);
    EXPECT_EQ(g_MissionStartSettings.worldMap.View(), u"Maps\\Demo.QZW");
    EXPECT_EQ(g_MissionStartSettings.loadingMenu.View(), u"Menu\\Race.qzmenu");
    EXPECT_EQ(g_MissionStartSettings.money, 50);
    // The .qzmenu name above was kept as written. A .png name gives the standard menu, not the one
    // published a moment ago.
    trigger.loadingMenu = u"Menu\\Race.png";
    trigger.OnTriggerMessage(&sender);
    EXPECT_EQ(g_MissionStartSettings.loadingMenu.View(), u"Menu\\Loading.qzMenu");
    g_MissionStartSettings = saved;
}

class StartSettingsReader : public TempFolderTest {};

TEST_F(StartSettingsReader, PublishesTheScriptsWorldAndSaysWhenTheScriptIsMissing) {
    qzDirectoryFS folder(u"");
    MountFileSystem(&folder, true);
    {
        // The inner scope closes the stream, and so flushes it, before the script is read. Binary
        // mode keeps the bytes from newline translation.
        std::ofstream file("Demo.qzScript", std::ios::binary);
        const std::vector<uint8_t> bytes = DemoRaceMission();
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Starts from the defaults, so the world map checked after the failed read is a known one.
    g_MissionStartSettings = qzMissionStartSettings();
    EXPECT_FALSE(ReadMissionStartSettings(u"Missing.qzScript"));
    EXPECT_EQ(g_MissionStartSettings.worldMap.View(), u"Maps\\World.QZW");
    EXPECT_TRUE(ReadMissionStartSettings(u"Demo.qzScript"));
    EXPECT_EQ(g_MissionStartSettings.worldMap.View(), u"Maps\\Demo.QZW");
    RegisterMissionObjectCreators();
    const int32_t count = MissionObjectCreatorCount();
    // Registering again must add nothing, since tests and helpers call it freely.
    RegisterMissionObjectCreators();
    EXPECT_EQ(MissionObjectCreatorCount(), count);
    // The file system is a local object and has to be unmounted before it goes out of scope.
    UnmountFileSystem(&folder);
    g_MissionStartSettings = qzMissionStartSettings();
}

// Checks no result: it passes if every damaged input is read without a crash. First come all
// lengths from 0 to the whole seed, then 256 copies with flipped bits.
TEST(StartTriggerFuzz, DamagedRecordsAreReadSafely) {
    const std::vector<uint8_t> seed = DemoRaceMission();
    ASSERT_FALSE(seed.empty());
    uint32_t random = 1234;
    // A fixed start and wrapping unsigned arithmetic give the same damage on each run. Callers
    // shift the low bits away because they repeat after short periods in such a generator.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
        start_trigger_fuzz::StartTrigger(seed.data(), cut);
    }
    for (int round = 0; round < 256; ++round) {
        std::vector<uint8_t> bytes = seed;
        // One to four flips. The first draw is 266623053; shifted by 16 it is 4068, whose
        // remainder by 4 is 0, so the first round flips one bit.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            bytes[(next() >> 8) % bytes.size()] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        start_trigger_fuzz::StartTrigger(bytes.data(), bytes.size());
    }
    g_MissionStartSettings = qzMissionStartSettings();
}

}  // namespace
