// Airplane and ship types read from their folders: the sorted registry, the keys and their
// defaults, damaged files, missing cameras, the look-up by name id and its fallback, and the
// reader over damaged text.
#include "aircraft/plane_ship_types.h"

#include "foundation/name_hash.h"
#include "fuzz/plane_type_fuzz_entries.h"
#include "tests/log_capture.h"
#include "tools/sound_writers.h"
#include "vehicles/types/cam_mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

// A fresh data folder, the current one while a test runs.
class TypeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The registries are global and filled once, so they are emptied before the test as well
        // as after it. Otherwise types from another test's folder would be found.
        ReleasePlaneShipTypes();
        previous_ = std::filesystem::current_path();
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folder.
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_planes_" + std::to_string(seed()) + "_" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        // The type folders are looked up by relative paths such as "Planes", so the new folder has
        // to be the current one.
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        ReleasePlaneShipTypes();
        // The current folder is changed back before the removal, because Windows refuses to delete
        // a folder that a process is working in.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    void Write(const std::string& path, const std::string& text) const {
        std::filesystem::create_directories((folder_ / path).parent_path());
        // A failed ASSERT leaves only this helper, not the test that called it. It is still
        // reported as a failure.
        ASSERT_TRUE(WriteFileBytes((folder_ / path).string(), {text.begin(), text.end()}));
    }
    // A type folder with the four camera files, the n-th placed n units up (none: skipped).
    void WriteType(const std::string& folder, int skipCamera = 0) const {
        std::filesystem::create_directories(folder_ / folder);
        // The files are numbered from 1 and the records from 0, so k.CAM belongs to cameras[k -
        // 1]. The height k shows which file a record came from, and the depth of 10 tells a record
        // that was read from a default one.
        for (int k = 1; k <= 4; ++k) {
            if (k == skipCamera) {
                continue;
            }
            qzCamMode camera;
            camera.Position = {0.0f, static_cast<float>(k), 10.0f};
            const std::vector<uint8_t> bytes = CameraViewBytes(camera, false);
            ASSERT_TRUE(
                WriteFileBytes((folder_ / folder / (std::to_string(k) + ".CAM")).string(), bytes));
        }
    }
    // The look-ups take a whole spawn record; the tests set only its type name.
    static qzVehicleSpawnData Named(const char16_t* name) {
        qzVehicleSpawnData data;
        data.typeName = name;
        return data;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

std::string Narrow(const qzSharedString& text) {
    // The narrow copy is a temporary that lives until the end of this expression, so the string
    // has to copy it here.
    return std::string(text.NewNarrow().get());
}

TEST_F(TypeFolder, PlaneTypesAreSortedNamedAndFoundByCaseSensitiveNameId) {
    // Written in reverse order, so finding Alpha first shows the sorting and not the order of
    // creation.
    WriteType("Planes/B17");
    WriteType("Planes/Alpha");
    LoadPlaneTypes();
    ASSERT_EQ(PlaneTypes().size(), 2u);
    EXPECT_EQ(Narrow(PlaneTypes()[0].name), "Alpha");
    EXPECT_EQ(Narrow(PlaneTypes()[0].folder), "Planes\\Alpha");
    EXPECT_EQ(Narrow(PlaneTypes()[1].name), "B17");
    EXPECT_EQ(Narrow(PlaneTypes()[1].engineSound), "Planes\\B17\\Engine.WAV");
    EXPECT_EQ(PlaneTypes()[1].nameId, HashString(qzSharedString(u"B17")));

    EXPECT_EQ(FindPlaneType(Named(u"B17")), &PlaneTypes()[1]);
    EXPECT_EQ(FindPlaneType(Named(u"alpha")), &PlaneTypes()[0]);  // no match: the first
    EXPECT_EQ(FindPlaneType(Named(u"b17")), &PlaneTypes()[0]);
    EXPECT_EQ(FindPlaneType(Named(u"")), &PlaneTypes()[0]);

    // Filled once: a new folder is not seen until the registry is released.
    WriteType("Planes/Zeta");
    // A second load with types already present does nothing, so Zeta stays unknown.
    LoadPlaneTypes();
    EXPECT_EQ(PlaneTypes().size(), 2u);
}

TEST_F(TypeFolder, WithoutPropertiesAPlaneTypeHasTheDefaults) {
    WriteType("Planes/Plain");
    LoadPlaneTypes();
    ASSERT_EQ(PlaneTypes().size(), 1u);
    const qzAirPlaneType& type = PlaneTypes()[0];
    EXPECT_EQ(type.bomber, 0);
    EXPECT_FLOAT_EQ(type.speed, 1.0f);
    EXPECT_FLOAT_EQ(type.upDown, 1.0f);
    EXPECT_FLOAT_EQ(type.leftRight, 1.0f);
    EXPECT_FLOAT_EQ(type.rollSpeed, 1.0f);
    EXPECT_FLOAT_EQ(type.retargetTimer, 5.0f);
    EXPECT_FLOAT_EQ(type.trailSize, 2.0f);
    EXPECT_FLOAT_EQ(type.trailAlpha, 1.0f);
    EXPECT_FLOAT_EQ(type.hudColor[0], 1.0f);
    EXPECT_FLOAT_EQ(type.hudColor[1], 0.0f);
    EXPECT_EQ(Narrow(type.hudRadar), "Checkpoint.QZT");
}

TEST_F(TypeFolder, PlaneKeysAreReadWithoutRegardToCase) {
    WriteType("Planes/Bomber");
    // Element, keys and the value "bomber" are cased unlike the names in the other files, and the
    // plane element sits below a root. The unknown key and the "Other" element with its Speed of
    // 99 must have no effect.
    Write("Planes/Bomber/Properties.XML",
          "<Root><plane attackmode=\"bomber\" SPEED=\"  1.5x\" UpDown=\"0.25\" LeftRight=\"abc\" "
          "RollSpeed=\"2\" RetargetTimer=\"7\" TrailSize=\"3\" TrailAlpha=\"0.5\" "
          "HUDColorG=\"255\" HUDColorB=\"51\" HUDRadar=\"Dot.QZT\" Speed=\"0.3\" Unknown=\"9\"/>"
          "<Other Speed=\"99\"/></Root>");
    LoadPlaneTypes();
    const qzAirPlaneType& type = PlaneTypes()[0];
    EXPECT_EQ(type.bomber, 1);
    EXPECT_FLOAT_EQ(type.speed, 0.3f);  // the repeated key wins; "1.5x" read as 1.5 before it
    EXPECT_FLOAT_EQ(type.upDown, 0.25f);
    // A key whose text is not a number gives 0. It does not fall back to the default of 1 that a
    // missing key would leave.
    EXPECT_FLOAT_EQ(type.leftRight, 0.0f);  // no number
    EXPECT_FLOAT_EQ(type.rollSpeed, 2.0f);
    EXPECT_FLOAT_EQ(type.retargetTimer, 7.0f);
    EXPECT_FLOAT_EQ(type.trailSize, 3.0f);
    EXPECT_FLOAT_EQ(type.trailAlpha, 0.5f);
    // Colours are written from 0 to 255 and held from 0 to 1: 255 / 255 = 1 and 51 / 255 = 0.2.
    // Red has no key here and keeps its default of 1.
    EXPECT_FLOAT_EQ(type.hudColor[0], 1.0f);  // red kept
    EXPECT_FLOAT_EQ(type.hudColor[1], 1.0f);
    EXPECT_FLOAT_EQ(type.hudColor[2], 0.2f);
    EXPECT_EQ(Narrow(type.hudRadar), "Dot.QZT");

    qzAirPlaneType fighter;
    // Above, the repeated key hides how the first value was read, so it is checked alone here: the
    // leading blank is skipped and reading stops at the "x". Here the plane element is also the
    // root.
    const std::string text = "<Plane AttackMode=\"Fighter\" Speed=\" 1.5x\"/>";
    EXPECT_TRUE(ParsePlaneTypeXml(fighter, text.data(), text.size()));
    EXPECT_EQ(fighter.bomber, 0);
    EXPECT_FLOAT_EQ(fighter.speed, 1.5f);
}

TEST_F(TypeFolder, ADamagedFileKeepsWhatWasReadAndSaysSoOnce) {
    WriteType("Planes/Broken");
    // The first element is complete and its values stay. The second breaks off before the value of
    // RollSpeed, so that field keeps its default of 1.
    Write("Planes/Broken/Properties.XML", "<Plane Speed=\"2\" UpDown=\"3\"/><Plane RollSpeed=");
    WriteType("Ships/Leaky");
    Write("Ships/Leaky/Properties.XML", "<Ship Steer=\"4\"/><<");
    LogCapture log;
    LoadPlaneTypes();
    LoadShipTypes();
    EXPECT_FLOAT_EQ(PlaneTypes()[0].speed, 2.0f);
    EXPECT_FLOAT_EQ(PlaneTypes()[0].upDown, 3.0f);
    EXPECT_FLOAT_EQ(PlaneTypes()[0].rollSpeed, 1.0f);
    EXPECT_FLOAT_EQ(ShipTypes()[0].steer, 4.0f);
    EXPECT_EQ(log.Count(u"qzAirPlaneType reading error"), 1u);
    EXPECT_EQ(log.Count(u"qzShipType reading error"), 1u);
}

TEST_F(TypeFolder, AMissingCameraFileLeavesItsRecordDefaultAndIsReportedOnce) {
    // Leaves out 3.CAM, which belongs to the record with index 2. The file after it must still
    // land in index 3 and not move up.
    WriteType("Planes/Gap", 3);
    LogCapture log;
    LoadPlaneTypes();
    const qzAirPlaneType& type = PlaneTypes()[0];
    EXPECT_FLOAT_EQ(type.cameras[0].Position.y, 1.0f);
    EXPECT_FLOAT_EQ(type.cameras[1].Position.y, 2.0f);
    EXPECT_FLOAT_EQ(type.cameras[2].Position.y, 0.0f);
    EXPECT_FLOAT_EQ(type.cameras[3].Position.y, 4.0f);
    for (int k = 0; k < 4; ++k) {
        // Each of the four records gets its index as mode, the one without a file included.
        EXPECT_EQ(type.cameras[k].Mode, k);
    }
    // The list has a fixed length and only four files exist. A depth of 0, where the files say 10,
    // shows that the remaining records were not filled.
    for (int k = 4; k < kFixedCameraCount; ++k) {
        EXPECT_FLOAT_EQ(type.cameras[k].Position.z, 0.0f) << k;
    }
    EXPECT_EQ(log.Count(u"Planes\\Gap\\3.CAM is missing!"), 1u);
}

TEST_F(TypeFolder, ShipTypesReadTheirKeysAndKeepNeutralValuesWithoutThem) {
    WriteType("Ships/Patrol");
    // UpDown is a key of the planes; here it stands among the ship's keys and must not disturb
    // them.
    Write(
        "Ships/Patrol/Properties.XML",
        "<Ship Speed=\"0.2\" Steer=\"0.4\" ExplodeWhileSinking=\"0.5\" SinkRotSpeed=\"0.3\" "
        "TargetCenter=\"1\" TrailSize=\"3\" HUDColorR=\"0\" HUDRadar=\"Boat.QZT\" UpDown=\"9\"/>");
    WriteType("Ships/Barge");
    LoadShipTypes();
    ASSERT_EQ(ShipTypes().size(), 2u);
    // Barge was written second but sorts first. It has no Properties.XML, so it shows the defaults
    // of a ship, which are not those of a plane: green is 1 here and 0 there.
    const qzShipType& barge = ShipTypes()[0];
    EXPECT_EQ(Narrow(barge.name), "Barge");
    EXPECT_FLOAT_EQ(barge.speed, 1.0f);
    EXPECT_FLOAT_EQ(barge.steer, 1.0f);
    EXPECT_FLOAT_EQ(barge.hudColor[1], 1.0f);
    EXPECT_EQ(Narrow(barge.hudRadar), "");
    const qzShipType& patrol = ShipTypes()[1];
    EXPECT_FLOAT_EQ(patrol.speed, 0.2f);
    EXPECT_FLOAT_EQ(patrol.steer, 0.4f);
    EXPECT_FLOAT_EQ(patrol.explodeWhileSinking, 0.5f);
    EXPECT_FLOAT_EQ(patrol.sinkRotSpeed, 0.3f);
    EXPECT_FLOAT_EQ(patrol.targetCenter, 1.0f);
    EXPECT_FLOAT_EQ(patrol.trailSize, 3.0f);
    EXPECT_FLOAT_EQ(patrol.hudColor[0], 0.0f);
    EXPECT_EQ(Narrow(patrol.hudRadar), "Boat.QZT");
    EXPECT_EQ(FindShipType(Named(u"Patrol")), &ShipTypes()[1]);
    // An unknown name gives the first type in sorted order, which is Barge.
    EXPECT_EQ(FindShipType(Named(u"Tanker")), &ShipTypes()[0]);
}

TEST_F(TypeFolder, NoFolderMeansNoTypeAndTheNextLookUpLooksAgain) {
    // An empty result is not remembered. The registry counts as filled only once it holds a type,
    // so the folder written below is found without a release in between.
    EXPECT_EQ(FindPlaneType(Named(u"Any")), nullptr);
    EXPECT_EQ(FindShipType(Named(u"Any")), nullptr);
    WriteType("Planes/Late");
    ASSERT_NE(FindPlaneType(Named(u"Any")), nullptr);
    EXPECT_EQ(Narrow(FindPlaneType(Named(u"Any"))->name), "Late");
}

TEST(PlaneTypeFuzz, DamagedFilesAreReadSafely) {
    // One seed for each kind of type. The second holds the bytes FF FE inside a value, so the
    // reader also meets text that is not ASCII.
    const std::string seeds[] = {
        "<?xml version=\"1.0\"?>\r\n<Plane AttackMode=\"Bomber\" Speed=\"0.3\" UpDown=\"0.6\" "
        "HUDColorR=\"230\" HUDRadar=\"Checkpoint.QZT\"/>\r\n",
        "<Ship Speed=\"0.2\" Steer=\"0.4\" SinkRotSpeed=\"0.3\" HUDRadar=\"\xff\xfe\"/>"};
    // A fixed start value makes every run produce the same damaged files. The sequence carries on
    // from one seed to the next, so the two get different flips.
    uint32_t random = 7;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::string& seed : seeds) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(seed.data());
        // Every length from the empty text to the complete one, so the text ends once at each
        // possible place.
        for (size_t cut = 0; cut <= seed.size(); ++cut) {
            plane_type_fuzz::PropertiesFile(bytes, cut);
        }
        for (int round = 0; round < 256; ++round) {
            std::string text = seed;
            // One to four single-bit flips in a copy of the seed; the damage does not build up
            // from round to round.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                text[(next() >> 8) % text.size()] ^= static_cast<char>(1 << ((next() >> 16) % 8));
            }
            plane_type_fuzz::PropertiesFile(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size());
        }
    }
    // A null pointer with length 0 is a valid empty input, and the reader must not touch the
    // pointer.
    plane_type_fuzz::PropertiesFile(nullptr, 0);
}

}  // namespace
