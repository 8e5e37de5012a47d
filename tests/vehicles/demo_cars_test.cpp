// The demo cars as the build writes them into data/Vehicles, read back through the catalogue,
// the mesh loader and the sound decoders.
#include "audio/sound_decoders.h"
#include "model/mesh/mesh.h"
#include "tests/log_capture.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Loads the demo cars' data and checks that the catalogue, meshes, acceleration figures and sounds
// agree with one another. The fixture moves the process into the data folder and releases the car
// types, and each test then calls LoadCarTypes itself before it looks a type up by name. Catalogue
// entries are shared and some tests change them in place, so the types are released again after
// each test and the old working directory is restored.
class DemoCars : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        // The catalogue outlives a single test, so types loaded earlier in the same process must
        // not reach the exact count checked below.
        ReleaseCarTypes();
    }
    // GoogleTest runs this even after a fatal assertion in the test body, so the process-wide
    // directory is put back on failure too.
    void TearDown() override {
        ReleaseCarTypes();
        std::filesystem::current_path(previous_);
    }

    std::filesystem::path previous_;
};

TEST_F(DemoCars, BothLoadThroughTheCatalogue) {
    // Must exist before LoadCarTypes, because the lines it gathers during loading are searched at
    // the end.
    LogCapture log;
    LoadCarTypes();
    ASSERT_EQ(CarTypeCount(), 2);
    const qzCarType* hauler = CarTypeAt(FindCarTypeIndexByName(u"Hauler", false));
    const qzCarType* runner = CarTypeAt(FindCarTypeIndexByName(u"Runner", false));
    ASSERT_NE(hauler, nullptr);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->forwardGearCount, 6);
    EXPECT_EQ(hauler->forwardGearCount, 4);
    EXPECT_GT(hauler->mass, runner->mass);
    EXPECT_EQ(runner->WhyUnusable(), nullptr);
    EXPECT_EQ(runner->chassisModels.size(), 1u);
    EXPECT_EQ(runner->chassisModels[0].path.View(), u"Vehicles\\Runner\\Chassis1.QZM");
    EXPECT_EQ(runner->skins.size(), 2u);
    // Fatal on a wrong size, since both elements are indexed below.
    ASSERT_EQ(runner->cameras.size(), 2u);
    // The chase camera's placement comes from 1.CAM, its follow values from the element.
    EXPECT_FLOAT_EQ(runner->cameras[0].Position.z, 124.0f);
    // The expected angle is 72 degrees in radians, about 1.2566.
    EXPECT_FLOAT_EQ(runner->cameras[0].Data[1].FOV, 72.0f * 0.017453293f);
    EXPECT_FALSE(runner->cameras[1].EntityVisible);
    EXPECT_EQ(runner->partGroups.size(), 1u);
    EXPECT_FLOAT_EQ(runner->weapons[0].chances[0], 0.75f);
    // The search is case-sensitive: a line with "Missing" or "Error" would pass.
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"missing"), std::u16string::npos);
        EXPECT_EQ(line.find(u"error"), std::u16string::npos);
    }
}

TEST_F(DemoCars, ChassisMeshesGiveTheCachedPointsAndBounds) {
    LoadCarTypes();
    for (const char16_t* name : {u"Runner", u"Hauler"}) {
        qzCarType& type = *CarTypeAt(FindCarTypeIndexByName(name, false));
        qzStaticMesh mesh(type.chassisModels[0].path);
        ASSERT_NE(mesh.FindSubmesh(u"CAR_BODY"), nullptr);
        for (const char16_t* wheel : {u"WHEEL_1", u"WHEEL_2", u"WHEEL_3", u"WHEEL_4"}) {
            EXPECT_NE(mesh.FindSubmesh(wheel), nullptr);
        }
        // Works on the catalogue's own entry, not a copy, so the points found in the mesh stay in
        // the type until TearDown.
        type.ResolveModelNodes(mesh);
        EXPECT_EQ(type.headlights.size(), 2u);
        EXPECT_EQ(type.brakeLights.size(), 2u);
        EXPECT_EQ(type.trailPoints.size(), 2u);
        EXPECT_TRUE(type.hasDriverSeat);

        // The cache file holds what the mesh gives.
        const qzVector3 cachedCentre = type.bodyBoxCentre;
        const float cachedRadius = type.wheelRadii[0];
        // Overwrites the bounds in the type, so the cached values had to be copied first;
        // otherwise the comparison would be of the new values with themselves.
        type.RecomputeBounds();
        EXPECT_EQ(type.bodyBoxCentre, cachedCentre);
        EXPECT_FLOAT_EQ(type.wheelRadii[0], cachedRadius);
        // Wheels stand on the ground; the front axle is towards -z.
        EXPECT_FLOAT_EQ(type.wheelPositions[0].y, type.wheelRadii[0]);
        EXPECT_LT(type.firstAxleMidpoint.z, type.secondAxleMidpoint.z);
        // At the world's 20 units a metre: between 4 and 5.5 metres long, about 2 wide.
        EXPECT_GT(type.bodyBoxHalfSize.z, 40.0f);
        EXPECT_LT(type.bodyBoxHalfSize.z, 55.0f);
        // A half width of 17 to 21 units is a full width of 34 to 42, or 1.7 to 2.1 metres.
        EXPECT_NEAR(type.bodyBoxHalfSize.x, 19.0f, 2.0f);
    }
}

TEST_F(DemoCars, GarageCurvesTellTheCarsApart) {
    LoadCarTypes();
    // Both cars run with the same default set-up, so any difference comes from their types.
    const qzCarSetup setup;
    auto runner = std::make_unique<qzGarageStatistics>();
    auto hauler = std::make_unique<qzGarageStatistics>();
    CarTypeAt(FindCarTypeIndexByName(u"Runner", false))->SimulateAccelerationCurve(setup, *runner);
    CarTypeAt(FindCarTypeIndexByName(u"Hauler", false))->SimulateAccelerationCurve(setup, *hauler);
    // Checked before the comparison because a zero time for the runner would pass as the faster
    // one.
    ASSERT_GT(runner->times[0], 0.0f);
    ASSERT_GT(hauler->times[0], 0.0f);
    EXPECT_LT(runner->times[0], hauler->times[0]);
    EXPECT_GT(runner->finalSpeed, hauler->finalSpeed);
    // The menus' figures were written from the same run.
    EXPECT_FLOAT_EQ(CarTypeAt(FindCarTypeIndexByName(u"Runner", false))->time0To100,
                    runner->times[0]);
}

TEST_F(DemoCars, EngineAndHornSoundsDecode) {
    // Needed before OpenSoundStream, which relies on the registered decoders.
    RegisterSoundDecoders();
    LoadCarTypes();
    for (int32_t i = 0; i < CarTypeCount(); ++i) {
        const qzCarType& type = *CarTypeAt(i);
        ASSERT_EQ(type.engineSounds.size(), 1u);
        for (const qzSharedString& file : {type.engineSounds[0].fileName, type.hornSound}) {
            qzSharedString path;
            std::unique_ptr<qzSoundStream> sound = OpenSoundStream(file, path);
            ASSERT_NE(sound, nullptr) << file.NewNarrow().get();
            sound->Open();
            // Read after Open; the lower limit also catches a file that opens but holds almost no
            // sound.
            EXPECT_GT(sound->Length(), 0.3f) << file.NewNarrow().get();
        }
    }
}

}  // namespace
