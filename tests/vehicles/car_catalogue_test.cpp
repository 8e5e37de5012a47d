/*
 * Writes vehicle types to a temporary folder, has the catalogue load them and checks what it holds
 * afterwards. Each type is a binary cache file plus an XML description, and the loader combines
 * the two: the mass comes from the first, skins and ram settings from the second. The catalogue is
 * shared by the whole process, so the fixture empties it around each test. Later tests cover types
 * that are refused, loading on first lookup and rereading the descriptions by console command.
 */
#include "vehicles/types/car_catalogue.h"
#include "foundation/mlp.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A data folder with vehicle types written by the type's own writer.
class CarCatalogue : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // An earlier test in the same process may have filled the catalogue, and a filled one is
        // not built again.
        ReleaseCarTypes();
    }
    void TearDown() override {
        ReleaseCarTypes();
        TempFolderTest::TearDown();
    }

    void WriteType(const char16_t* name, float mass, const std::string& xml) {
        qzCarType type;
        type.name = name;
        type.forwardGearCount = 1;
        type.gearRatios = {-3, 0, 3};
        type.differentialRatio = 4;
        type.transmissionEfficiency = 0.8f;
        type.torqueCurve = {100, 200};
        type.mass = mass;
        const std::vector<uint8_t> bytes = type.CacheBytes();
        // The std::string copies the characters before the temporary narrow buffer is released at
        // the end of the statement.
        const std::string narrow = qzSharedString(name).NewNarrow().get();
        WriteHostFile(folder_ / "Vehicles" / (narrow + ".QZC"),
                      std::string(bytes.begin(), bytes.end()));
        WriteHostFile(folder_ / "Vehicles" / narrow / "Properties.XML", xml);
    }

    static std::string Xml(const char* ramTimer, const char* skin) {
        return std::string("<Car><RamSettings RamTimer=\"") + ramTimer + "\"/><Skin Name=\"" +
               skin + "\"/><ChassisModel FileName=\"M.QZM\"/></Car>";
    }
};

TEST_F(CarCatalogue, TypesLoadInNameOrderAndAreFoundByName) {
    // Zebra is written first and still comes second. Sorting ignores case, since by character code
    // 'Z' (0x5A) would precede 'a' (0x61); the lookup below does respect case, so "zebra" is not
    // found.
    WriteType(u"Zebra", 1000, Xml("1", "Z"));
    WriteType(u"alpha", 1200, Xml("1", "A"));
    LoadCarTypes();
    ASSERT_EQ(CarTypeCount(), 2);
    EXPECT_EQ(CarTypeAt(0)->name.View(), u"alpha");
    EXPECT_EQ(CarTypeAt(1)->name.View(), u"Zebra");
    EXPECT_FLOAT_EQ(CarTypeAt(0)->mass, 1200);
    EXPECT_EQ(CarTypeAt(1)->skins.at(0).name.View(), u"Z");
    EXPECT_EQ(CarTypeAt(2), nullptr);
    EXPECT_EQ(CarTypeAt(-1), nullptr);

    struct Case {
        const char16_t* name;
        int32_t index;
    };
    for (const Case& c : {Case{u"Zebra", 1}, Case{u"alpha", 0}, Case{u"zebra", -1}, Case{u"", -1},
                          Case{u"Nobody", -1}}) {
        EXPECT_EQ(FindCarTypeIndexByName(c.name, false), c.index)
            << qzSharedString(c.name).NewNarrow().get();
    }
    for (int i = 0; i < 20; ++i) {
        // With true as the second argument an unknown name yields some valid index instead of -1.
        // Repeating the call gives a varying choice a chance to leave the range.
        const int32_t any = FindCarTypeIndexByName(u"Nobody", true);
        EXPECT_GE(any, 0);
        EXPECT_LT(any, 2);
    }
    // A second build changes nothing.
    qzCarType* first = CarTypeAt(0);
    LoadCarTypes();
    EXPECT_EQ(CarTypeCount(), 2);
    EXPECT_EQ(CarTypeAt(0), first);
}

TEST_F(CarCatalogue, UnusableTypesAreLeftOut) {
    LogCapture log;
    WriteType(u"Good", 1000, Xml("1", "G"));
    WriteType(u"Massless", 0, Xml("1", "M"));
    WriteType(u"NoRam", 900, Xml("0", "N"));
    // Three bytes are too short to supply a mass, so it stays at 0 and the type is reported like
    // Massless.
    WriteHostFile(folder_ / "Vehicles" / "Stub.QZC", "QZ2");
    LoadCarTypes();
    ASSERT_EQ(CarTypeCount(), 1);
    EXPECT_EQ(CarTypeAt(0)->name.View(), u"Good");
    EXPECT_EQ(log.Count(u"Vehicle type Massless is not used: its mass is not above 0"), 1u);
    EXPECT_EQ(log.Count(u"Vehicle type NoRam is not used: its ram timer is not above 0"), 1u);
    EXPECT_EQ(log.Count(u"Vehicle type Stub is not used: its mass is not above 0"), 1u);
}

TEST_F(CarCatalogue, AnEmptyFolderLeavesAnEmptyCatalogue) {
    // Even with the fallback allowed, an empty catalogue has no index to give.
    EXPECT_EQ(FindCarTypeIndexByName(u"Anything", true), -1);
    EXPECT_EQ(CarTypeCount(), 0);
    WriteType(u"Late", 1000, Xml("1", "L"));
    // No explicit load is needed: the lookup builds the catalogue itself, and the empty result of
    // the earlier lookup does not stop it from looking again.
    EXPECT_EQ(FindCarTypeIndexByName(u"Late", false), 0);
}

TEST_F(CarCatalogue, CarRefreshReadsTheChangedDescriptions) {
    WriteType(u"Runner", 1000, Xml("1.5", "Before"));
    qzMLP commands;
    RegisterVehicleCommands(commands);
    LoadCarTypes();
    WriteHostFile(folder_ / "Vehicles" / "Runner" / "Properties.XML",
                  "<Car><RamSettings RamTimer=\"0\" RamForce=\"5\"/><Skin Name=\"After\"/>"
                  "<Skin Name=\"Second\"/><ChassisModel FileName=\"N.QZM\"/><Camera/></Car>");
    // Capturing starts after the first load, so the counts below cover the refresh alone.
    LogCapture log;
    EXPECT_TRUE(commands.TryRunCommand(u"CARREFRESH", u""));
    const qzCarType& type = *CarTypeAt(0);
    ASSERT_EQ(type.skins.size(), 2u);
    EXPECT_EQ(type.skins[0].name.View(), u"After");
    // Models are appended to, not replaced.
    ASSERT_EQ(type.chassisModels.size(), 2u);
    EXPECT_EQ(type.chassisModels[1].path.View(), u"N.QZM");
    // A ram timer of 0 would be divided by: the old ram settings stay.
    EXPECT_FLOAT_EQ(type.ramTimer, 1.5f);
    // RamForce 5 is refused along with the bad timer: the ram settings are taken together or not
    // at all.
    EXPECT_FLOAT_EQ(type.ramForce, 0.0f);
    EXPECT_EQ(log.Count(u"Vehicle type Runner keeps its ram settings: its new ram timer is not "
                        u"above 0"),
              1u);
    EXPECT_EQ(log.Count(u"Runner: 2 chassis models, 2 skins, 0 part groups, 0 decal slots, "
                        u"1 cameras, 0 engine sounds, 0 weapons"),
              1u);
    EXPECT_EQ(log.Count(u"CARREFRESH read the description files of 1 vehicle types"), 1u);
}

}  // namespace
