// The car statistics dialog ("PUSHMENU CarStats") as the player sees it: the real menu file and
// the demo's language table and coupe, on a career that owns the coupe with an engine upgrade to
// come, drawn on the headless device at 800 x 600 and compared with its golden image.
#include "app/engine.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/career.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_function_set.h"
#include "program/demo_menu_functions.h"
#include "tests/golden_image.h"
#include "tests/program/menu_drawing_fixture.h"
#include "tools/demo_language.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts up the real menu over a career made by hand. The career and the acceleration curve are
// reached through globals, so the fixture owns the one and saves the other.
class CarStatsMenu : public MenuDrawingTest {
protected:
    CarStatsMenu() : MenuDrawingTest({"CarStats.qzMenu"}, Input::kNone) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        MenuDrawingTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A link, so the demo's vehicle files are reached from the test's folder without copying
        // them.
        fs::create_directory_symlink(fs::absolute(kDemoData / "Vehicles"), folder_ / "Vehicles");
        const std::vector<uint8_t> language = DemoLanguageTable();
        WriteHostFile(folder_ / "Misc" / "English.QZL",
                      std::string(language.begin(), language.end()));
        g_Engine.Language().LoadFile(u"Misc\\English.QZL");
        ReleaseCarTypes();

        career_ = std::make_unique<qzCareer>();
        // The global only points at the career; the fixture keeps the ownership.
        g_Career = career_.get();
        auto runner = std::make_unique<qzCareerCar>();
        runner->name = u"Runner";
        runner->typeNames = {u"Runner"};
        runner->engineUpgrades = {{3000.0f, 0.15f, 1.1f}, {6500.0f, 0.2f, 1.22f}};
        career_->cars.push_back(std::move(runner));
        // The player's car is made from the career car, which must therefore be in the list first.
        career_->AddPlayerCar(career_->cars[0].get());
        // Drawing the menu overwrites the shared curve; TearDown puts this copy back for later
        // tests.
        saved_ = std::make_unique<qzAccelerationCurve>(g_SharedAccelerationCurve);

        RegisterDemoMenuFunctions(g_Engine);
        functions_.RegisterMissing(CarStatisticsFunctions());
        menu_ = std::make_unique<qzMenu>(u"CarStats.qzMenu", false, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    void TearDown() override {
        // The menu goes first, while the device, the menu functions and the career are still
        // there.
        menu_.reset();
        MenuDrawingTest::TearDown();
        career_.reset();
        // Empty when SetUp stopped early, and then there is no curve to put back.
        if (saved_) {
            g_SharedAccelerationCurve = *saved_;
        }
        g_Engine.Language().LoadFile(u"");
    }
    // Counterpart of the two registrations in SetUp, the demo's functions and the fixture's own
    // set.
    void ReleaseMenuFunctions() override {
        ReleaseDemoMenuFunctions();
        functions_.Release();
        ReleaseCarTypes();
    }
    // Advances the menu by one sixtieth of a second and draws it over a fixed background, so each
    // call gives a new frame.
    std::vector<uint32_t> Frame() {
        menu_->Update(1.0f / 60.0f, 0);
        BeginFrame({0.1f, 0.12f, 0.16f, 1.0f});
        menu_->Render(0.0f, 0.0f);
        return Pixels();
    }

    std::unique_ptr<qzMenu> menu_;
    std::unique_ptr<qzCareer> career_;
    std::unique_ptr<qzAccelerationCurve> saved_;
    qzMenuFunctionSet functions_;
};

TEST_F(CarStatsMenu, ShowsTheCareerCarsFiguresGraphAndTuning) {
    // Set before the first frame, so the sliders pick up the tuning and the curve is computed with
    // it.
    career_->playerCars[0].setup.gearTuning = -0.5f;
    const std::vector<uint32_t> pixels = Frame();
    // The sliders report their values as they are drawn, which recomputes the career car's curve.
    auto expected = std::make_unique<qzAccelerationCurve>();
    // Computed straight from the career car, as the reference for what the sliders caused. The
    // comparison covers the whole object, so near values are not enough.
    ComputeRecordCurve(career_->playerCars[0], *expected);
    EXPECT_EQ(std::memcmp(expected.get(), &g_SharedAccelerationCurve, sizeof(*expected)), 0);
    // Keeps two empty curves from passing as equal.
    EXPECT_GT(g_SharedAccelerationCurve.finalSpeed, 100.0f);
    // Draws a second frame, when the shared curve is already the car's, and compares that one.
    ExpectGoldenImage(Frame(), 800, 600, "demo_car_stats");
}

}  // namespace
