// The garage statistics: the texts of the shared curve, the gear and suspension sliders on a
// career with a tournament car, and the speed graph with its upgrade preview drawn headless.
#include "frontend/career/car_statistics.h"

#include "app/engine.h"
#include "frontend/career/career.h"
#include "menu/menu_function.h"
#include "menu/menu_function_set.h"
#include "menu/menu_item.h"
#include "net/session/racing_tvl.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_screen_fixture.h"
#include "tests/temp_folder.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the garage statistics by sending menu messages to their functions and comparing the
// results with curves simulated separately. The functions communicate through globals: g_Career
// supplies the set-ups, g_SharedAccelerationCurve holds the curve that texts and graph show, and
// g_PreviewAccelerationCurve holds the upgrade preview. A slider change writes the tuning into a
// player record and recomputes the shared curve from it. The fixture therefore writes a vehicle
// type to disk before the career refers to it, and puts the shared curve back afterwards. The
// drawing tests add a small screen and read its pixels.
bool SameCurve(const qzAccelerationCurve& a, const qzAccelerationCurve& b) {
    // This is an exact comparison of bytes with no tolerance, so it suits curves produced by the
    // same computation from equal set-ups. Even 0.0f and -0.0f would count as different.
    return std::memcmp(&a, &b, sizeof(qzAccelerationCurve)) == 0;
}

// A data folder with one small vehicle type, "Coupe", and a career that owns two of them: the
// selected car 0 and the tournament car 1 of player 0, with an engine and a gearbox upgrade.
class CarStatistics : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Car types are released here and again in TearDown, so that a type loaded from one test's
        // folder does not serve the next test.
        ReleaseCarTypes();
        WriteType(u"Coupe");
        career_ = std::make_unique<qzCareer>();
        g_Career = career_.get();
        auto coupe = std::make_unique<qzCareerCar>();
        coupe->name = u"Coupe";
        coupe->typeNames = {u"Coupe"};
        coupe->engineUpgrades = {{1000.0f, 0.1f, 1.4f}};
        coupe->transmissionUpgrades = {{500.0f, 0.1f, 1.2f}};
        career_->cars.push_back(std::move(coupe));
        // The same definition is added twice, giving two records whose set-ups can be tuned apart.
        career_->AddPlayerCar(career_->cars[0].get());
        career_->AddPlayerCar(career_->cars[0].get());
        career_->selectedCar[0] = 0;
        career_->tournamentCar[0] = 1;
        // The shared curve is a global that the tests overwrite, so a copy is kept for TearDown to
        // restore.
        saved_ = std::make_unique<qzAccelerationCurve>(g_SharedAccelerationCurve);
    }
    void TearDown() override {
        g_SharedAccelerationCurve = *saved_;
        career_.reset();
        ReleaseCarTypes();
        TempFolderTest::TearDown();
    }

    void WriteType(const char16_t* name) {
        qzCarType type;
        type.name = name;
        type.forwardGearCount = 5;
        // One negative ratio for reverse and a zero for neutral precede the five forward gears, so
        // the list has forwardGearCount + 2 = 7 entries.
        type.gearRatios = {-3.2f, 0.0f, 3.3f, 2.1f, 1.5f, 1.15f, 0.9f};
        type.differentialRatio = 3.9f;
        type.transmissionEfficiency = 0.85f;
        type.torqueCurve = {0, 120, 170, 200, 220, 235, 240, 235, 220, 200, 170, 120, 60, 0};
        type.torqueScale = 1.0f;
        type.mass = 1200.0f;
        type.aeroFriction = 0.0004f;
        type.rollFriction = 0.5f;
        const std::vector<uint8_t> bytes = type.CacheBytes();
        const std::string narrow = qzSharedString(name).NewNarrow().get();
        // Building the string from a pair of iterators keeps the zero bytes of the binary data; a
        // C string would end at the first one.
        WriteHostFile(folder_ / "Vehicles" / (narrow + ".QZC"),
                      std::string(bytes.begin(), bytes.end()));
        WriteHostFile(folder_ / "Vehicles" / narrow / "Properties.XML",
                      "<Car><RamSettings RamTimer=\"1\"/><Skin Name=\"Red\"/></Car>");
    }

    // The curve the type draws for the set-up.
    static std::unique_ptr<qzAccelerationCurve> Simulated(const qzCarSetup& setup) {
        // The expected curve goes into its own object, so computing it does not disturb the shared
        // curve under test.
        auto curve = std::make_unique<qzAccelerationCurve>();
        CarTypeAt(FindCarTypeIndexByName(u"Coupe", false))
            ->SimulateAccelerationCurve(setup, *curve);
        return curve;
    }

    template <typename Function, typename Payload>
    static void Send(Function& function, const qzMessageKind<Payload>& kind, Payload* payload,
                     const qzPropertyList& parameters) {
        // ASSERT_TRUE needs a function that returns void, so results come back through the
        // payload. A failure leaves only Send; the calling helper goes on with the payload as it
        // stands.
        ASSERT_TRUE(SendToBinding(qzMenuFunctionBinding(&function, parameters), kind, payload));
    }

    static qzPropertyList Parameters(
        std::initializer_list<std::pair<const char16_t*, int>> values) {
        qzPropertyList parameters;
        for (const auto& [name, value] : values) {
            // Menu parameters are text, so the number 520 is stored as "520".
            parameters.Set(name, FormatString(u"%d", value));
        }
        return parameters;
    }

    template <typename Function>
    static std::u16string Text(const qzPropertyList& parameters, const char16_t* key = u"") {
        Function function;
        qzMenuTextMsg text;
        // The tests pass a format such as "%.1f km/h" as the key and expect it to be used as the
        // format itself.
        text.textKey = key;
        Send(function, qzMessages::qzMenuText, &text, parameters);
        return std::u16string(text.text.View());
    }

    template <typename Function>
    static float Value(const qzPropertyList& parameters, float preset) {
        Function function;
        qzMenuValueMsg value;
        // The preset shows whether the function answered: if 0.7 goes in and 0.7 comes out, the
        // value was left alone.
        value.value = preset;
        Send(function, qzMessages::qzMenuValue, &value, parameters);
        return value.value;
    }

    template <typename Function>
    static void Change(const qzPropertyList& parameters, float to) {
        Function function;
        qzMenuItemValueChangedMsg changed;
        changed.value = to;
        Send(function, qzMessages::qzMenuItemValueChanged, &changed, parameters);
    }

    // The reference points into the playerCars vector and is valid only while that vector keeps
    // its elements; the index is not checked.
    qzCarSetup& Setup(size_t car) { return career_->playerCars[car].setup; }

    std::unique_ptr<qzCareer> career_;
    std::unique_ptr<qzAccelerationCurve> saved_;
};

TEST_F(CarStatistics, TextsFormatTheSharedCurveAndShowNotReachedForAMissed250) {
    g_SharedAccelerationCurve.finalSpeed = 143.3f;
    g_SharedAccelerationCurve.times[0] = 12.5f;
    // A negative time means that the speed was not reached during the run.
    g_SharedAccelerationCurve.times[1] = -1.0f;
    g_SharedAccelerationCurve.times[2] = -1.0f;
    const qzPropertyList none;
    const qzPropertyList notReached = Parameters({{u"NotReached", 520}});
    EXPECT_EQ(Text<qzCarSpeed>(none, u"%.1f km/h"), u"143.3 km/h");
    EXPECT_EQ(Text<qzCarAccel0>(none, u"%.2f s"), u"12.50 s");
    // Unlike the 250 text, the 160 text formats a time that was never reached.
    EXPECT_EQ(Text<qzCarAccel1>(none, u"%.2f s"), u"-1.00 s");
    // The "NotReached" parameter is the key of the text to show instead; without it the key falls
    // back to 0, as the next check shows.
    EXPECT_EQ(Text<qzCarAccel2>(notReached, u"%.2f s"), u"520");
    EXPECT_EQ(Text<qzCarAccel2>(none, u"%.2f s"), u"0");
    g_SharedAccelerationCurve.times[2] = 21.0f;
    EXPECT_EQ(Text<qzCarAccel2>(notReached, u"%.1f s"), u"21.0 s");
    // A translated format asking for more than the one number stops there.
    EXPECT_EQ(Text<qzCarSpeed>(none, u"%.0f of %s %n"), u"143 of ");
}

TEST_F(CarStatistics, TuningTextsFollowTheSignOfTheDesignatedCarsTuning) {
    struct Case {
        float tuning;
        const char16_t* gear;
        const char16_t* suspension;
    };
    const qzPropertyList player = Parameters({{u"PlayerIndex", 0}});
    const qzPropertyList tournament = Parameters({{u"PlayerIndex", 0}, {u"Tournament", 1}});
    for (const Case& c :
         {Case{-0.5f, u"500", u"510"}, Case{0.0f, u"501", u"511"}, Case{0.25f, u"502", u"512"}}) {
        SCOPED_TRACE(c.tuning);
        // The two tunings go to different cars, gear to car 1 and suspension to car 0, so reading
        // the wrong car would give the neutral text 501 or 511.
        Setup(1).gearTuning = Setup(0).handlingTuning = c.tuning;
        EXPECT_EQ(Text<qzCarGear>(tournament), c.gear);
        EXPECT_EQ(Text<qzCarSuspension>(player), c.suspension);
        // The suspension ignores "Tournament"; the gear reads the selected car without it.
        EXPECT_EQ(Text<qzCarSuspension>(tournament), c.suspension);
        // Car 0's gear tuning is still 0 in all three cases, hence the neutral text.
        EXPECT_EQ(Text<qzCarGear>(player), u"501");
    }
}

TEST_F(CarStatistics, WithoutPlayerCarsTheSlidersKeepTheirValueAndIgnoreChanges) {
    career_->playerCars.clear();
    const qzPropertyList player = Parameters({{u"PlayerIndex", 0}});
    // A marker value: a recomputed curve would replace the 7.
    g_SharedAccelerationCurve.times[0] = 7.0f;
    // With no player cars the query is left unanswered and the preset comes back.
    EXPECT_FLOAT_EQ(Value<qzCarGear>(player, 0.7f), 0.7f);
    EXPECT_FLOAT_EQ(Value<qzCarSuspension>(player, -0.3f), -0.3f);
    Change<qzCarGear>(player, 0.5f);
    Change<qzCarSuspension>(player, 0.5f);
    EXPECT_FLOAT_EQ(g_SharedAccelerationCurve.times[0], 7.0f);
    // The default set-up the texts read stays untouched.
    EXPECT_EQ(Text<qzCarGear>(player), u"501");
    EXPECT_EQ(Text<qzCarSuspension>(player), u"511");
    // Without any career the texts still answer.
    career_.reset();
    EXPECT_EQ(Text<qzCarGear>(player), u"501");
}

TEST_F(CarStatistics, TheGearSliderTunesTheTournamentCarAndRecomputesItsCurve) {
    const qzPropertyList tournament = Parameters({{u"PlayerIndex", 0}, {u"Tournament", 1}});
    Setup(1).gearTuning = -0.25f;
    EXPECT_FLOAT_EQ(Value<qzCarGear>(tournament, 0.0f), -0.25f);
    Change<qzCarGear>(tournament, 0.75f);
    EXPECT_FLOAT_EQ(Setup(1).gearTuning, 0.75f);
    EXPECT_FLOAT_EQ(Setup(0).gearTuning, 0.0f);
    EXPECT_TRUE(SameCurve(g_SharedAccelerationCurve, *Simulated(Setup(1))));
    // The cars now differ in gear tuning, so this proves that the comparison above can tell their
    // curves apart.
    EXPECT_FALSE(SameCurve(g_SharedAccelerationCurve, *Simulated(Setup(0))));

    // The suspension acts on the selected car, whatever "Tournament" says.
    Change<qzCarSuspension>(tournament, -0.5f);
    EXPECT_FLOAT_EQ(Setup(0).handlingTuning, -0.5f);
    EXPECT_FLOAT_EQ(Setup(1).handlingTuning, 0.0f);
    // The shared curve has changed hands: it described car 1 after the gear change and describes
    // car 0 now.
    EXPECT_TRUE(SameCurve(g_SharedAccelerationCurve, *Simulated(Setup(0))));
    EXPECT_FLOAT_EQ(Value<qzCarSuspension>(tournament, 0.0f), -0.5f);
}

TEST_F(CarStatistics, AnIndexThatDesignatesNoCarChangesNothing) {
    // Only indices 0 and 1 exist, so 5 designates no record although the career does own cars.
    career_->selectedCar[0] = 5;
    const qzPropertyList player = Parameters({{u"PlayerIndex", 0}});
    g_SharedAccelerationCurve.times[0] = 7.0f;
    Change<qzCarGear>(player, 0.5f);
    Change<qzCarSuspension>(player, 0.5f);
    EXPECT_FLOAT_EQ(g_SharedAccelerationCurve.times[0], 7.0f);
    // The set-up returned for such an index must keep its zeros; a slider writing into it would
    // affect later readers.
    EXPECT_FLOAT_EQ(career_->GetPlayerCarSetup(0, false).gearTuning, 0.0f);
    EXPECT_FLOAT_EQ(career_->GetPlayerCarSetup(0, false).handlingTuning, 0.0f);
    // Here the preset is replaced by 0, read from the set-up returned for the bad index. With no
    // player cars at all, the preset would have stayed.
    EXPECT_FLOAT_EQ(Value<qzCarGear>(player, 0.7f), 0.0f);
}

TEST_F(CarStatistics, AMultiplayerSliderActsOnTheCareerCarAndSaysSoOnce) {
    LogCapture log;
    const qzPropertyList multiplayer = Parameters({{u"PlayerIndex", 0}, {u"MP", 1}});
    Change<qzCarGear>(multiplayer, 0.5f);
    Change<qzCarSuspension>(multiplayer, 0.25f);
    EXPECT_FLOAT_EQ(Value<qzCarGear>(multiplayer, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(Setup(0).handlingTuning, 0.25f);
    // Both changes went into car 0, so the curve must reflect gear tuning 0.5 together with
    // handling tuning 0.25.
    EXPECT_TRUE(SameCurve(g_SharedAccelerationCurve, *Simulated(Setup(0))));
    // The session sends the career's set-up: a change schedules the player record.
    ASSERT_NE(CreateRacingSession(), nullptr);
    // Starting from 0 makes it certain that the 0.1 read below was set by the slider change.
    RacingSession()->playerTimer = 0.0f;
    Change<qzCarGear>(multiplayer, 0.75f);
    EXPECT_FLOAT_EQ(RacingSession()->playerTimer, 0.1f);
    // The session is global, so it is destroyed here and later tests start without one.
    DestroyRacingSession();
}

TEST_F(CarStatistics, CurvesComeFromTheRecordsTypeOrStayForAnUnknownOne) {
    qzCareerCar& coupe = *career_->cars[0];
    EXPECT_EQ(CarTypeOfDefinition(&coupe, 0), CarTypeAt(FindCarTypeIndexByName(u"Coupe", false)));
    // The definition has a single type name, so index 1 is already past the end and gives null.
    EXPECT_EQ(CarTypeOfDefinition(&coupe, 1), nullptr);
    EXPECT_EQ(CarTypeOfDefinition(nullptr, 0), nullptr);

    auto curve = std::make_unique<qzAccelerationCurve>();
    // The engine level sets car 0 apart from car 1, so the two curve checks below use different
    // set-ups.
    Setup(0).engineLevel = 1;
    ComputeRecordCurve(career_->playerCars[0], *curve);
    EXPECT_TRUE(SameCurve(*curve, *Simulated(Setup(0))));
    ApplyCarByName(&coupe, Setup(1), *curve);
    EXPECT_TRUE(SameCurve(*curve, *Simulated(Setup(1))));

    // A damaged profile's type index reads nothing and leaves the curve.
    career_->playerCars[0].typeIndex = 3;
    // The marker 99 survives only if the curve is not written.
    curve->times[0] = 99.0f;
    ComputeRecordCurve(career_->playerCars[0], *curve);
    EXPECT_FLOAT_EQ(curve->times[0], 99.0f);
}

TEST_F(CarStatistics, RegisteringTwiceAddsNothingNew) {
    const auto ids = {qzCarGear::kTypeId,       qzCarSuspension::kTypeId, qzCarSpeed::kTypeId,
                      qzCarAccel0::kTypeId,     qzCarAccel1::kTypeId,     qzCarAccel2::kTypeId,
                      qzCarGraphRender::kTypeId};
    // The registry is shared by the whole process, so an earlier test may have registered these
    // functions already. The count of 7 is checked only when the gear function was not yet known.
    const bool first = FindMenuFunction(qzCarGear::kTypeId) == nullptr;
    qzMenuFunctionSet functions;
    const int32_t added = functions.RegisterMissing(CarStatisticsFunctions());
    if (first) {
        EXPECT_EQ(added, 7);
    }
    for (int32_t id : ids) {
        EXPECT_NE(FindMenuFunction(id), nullptr);
    }
    // All seven ids are found by now, so a second registration has nothing left to add.
    EXPECT_EQ(functions.RegisterMissing(CarStatisticsFunctions()), 0);
    functions.Release();
}

// An element that stands for the graph's rectangle.
class GraphArea : public qzGameMenuItem {
public:
    // Left, top, right and bottom: 80 units wide and 200 high, with the middle at y = (5 + 205) /
    // 2 = 105.
    qzFloatRect GetRect() override { return {10.0f, 5.0f, 90.0f, 205.0f}; }
};

class CarGraphDrawing : public MenuScreenTest<CarStatistics> {
protected:
    static constexpr int32_t kWidth = 100;
    static constexpr int32_t kHeight = 210;

    void SetUp() override {
        MenuScreenTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it must
        // be tested here before a screen is opened.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The virtual resolution equals the 100 by 210 target, so one menu unit is one pixel and
        // the tests can name pixels directly.
        g_Variables.Set(u"VirtualRTx", u"100", true);
        g_Variables.Set(u"VirtualRTy", u"210", true);
        OpenScreen(kWidth, kHeight);
    }
    void TearDown() override {
        // These variables are global too, so later tests get 800 by 600 instead of this tiny size.
        g_Variables.Set(u"VirtualRTx", u"800", true);
        g_Variables.Set(u"VirtualRTy", u"600", true);
        MenuScreenTest::TearDown();
    }

    std::vector<uint32_t> DrawGraph(const qzPropertyList& parameters) {
        // The frame is cleared to black, so a pixel that the graph does not touch reads as 0 once
        // its alpha is masked off.
        BeginFrame({0.0f, 0.0f, 0.0f, 1.0f});
        qzCarGraphRender graph;
        GraphArea area;
        qzMenuItemMsg end;
        end.item = &area;
        // EXPECT_TRUE is used because this function returns a value, which the ASSERT macros do
        // not allow.
        EXPECT_TRUE(SendToBinding(qzMenuFunctionBinding(&graph, parameters),
                                  qzMessages::qzMenuEndRender, &end));
        return Pixels();
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        // Pixels are stored row by row: (50, 105) is element 105 x 100 + 50 = 10550. The mask
        // drops the alpha byte.
        return pixels[static_cast<size_t>(y * kWidth + x)] & 0x00FFFFFFu;
    }
    static size_t Count(const std::vector<uint32_t>& pixels, uint32_t colour) {
        // Only exact colour matches count; a blended shade of the colour would not.
        return static_cast<size_t>(std::count_if(
            pixels.begin(), pixels.end(), [&](uint32_t p) { return (p & 0x00FFFFFFu) == colour; }));
    }
};

constexpr uint32_t kGreen = 0x00FF00u;
constexpr uint32_t kRed = 0xFF0000u;  // the read-back is 0xAARRGGBB

TEST_F(CarGraphDrawing, ASpeedOf200IsDrawnAtMidHeightOfA200UnitGraph) {
    // 555.56 in the simulation's unit shows as 200.
    std::fill(std::begin(g_SharedAccelerationCurve.speeds),
              std::end(g_SharedAccelerationCurve.speeds), 1.0f / 0.0018f);
    // Equal speeds throughout give a flat line, so one row of pixels is enough to check its height
    // and its thickness of one pixel.
    const std::vector<uint32_t> pixels = DrawGraph(qzPropertyList());
    EXPECT_EQ(At(pixels, 50, 105), kGreen);
    EXPECT_EQ(At(pixels, 50, 104), 0u);
    EXPECT_EQ(At(pixels, 50, 106), 0u);
    EXPECT_EQ(At(pixels, 10, 105), kGreen);
    // The rectangle runs from x = 10 to 90, so columns 9 and 91 lie just outside and must stay
    // black.
    EXPECT_EQ(At(pixels, 9, 105), 0u);
    EXPECT_EQ(At(pixels, 91, 105), 0u);
    // Red belongs to the upgrade preview, which was not asked for here.
    EXPECT_EQ(Count(pixels, kRed), 0u);
}

TEST_F(CarGraphDrawing, ThePreviewDrawsTheNextUpgradeWithoutChangingTheCar) {
    // A shared curve of zeros stays flat, so the rising red line can only come from the preview.
    std::fill(std::begin(g_SharedAccelerationCurve.speeds),
              std::end(g_SharedAccelerationCurve.speeds), 0.0f);
    const qzCarSetup before = Setup(1);
    const std::vector<uint32_t> pixels = DrawGraph(Parameters({{u"PlayerIndex", 0},
                                                               {u"Tournament", 1},
                                                               {u"EngineUpgrade", 1},
                                                               {u"TransmissionUpgrade", 1}}));
    EXPECT_GT(Count(pixels, kRed), 50u);
    // Comparing the whole set-up as bytes catches a change to any stored field, not just to the
    // two levels.
    EXPECT_EQ(before.ToBytes(), Setup(1).ToBytes());
    // The engine wins over the transmission: the preview is the tournament car one engine
    // level up.
    qzCarSetup next = before;
    // Only the engine level rises; the transmission stays at its old level although its upgrade
    // was requested as well.
    next.engineLevel = 1;
    EXPECT_TRUE(SameCurve(g_PreviewAccelerationCurve, *Simulated(next)));

    // At the highest level the preview stays within the set-up.
    Setup(0).transmissionLevel = qzCarSetup::kLevels - 1;
    DrawGraph(Parameters({{u"PlayerIndex", 0}, {u"TransmissionUpgrade", 1}}));
    // With no level left to add, the preview equals the curve of the car as it is. Without
    // "Tournament" that car is the selected car 0.
    EXPECT_TRUE(SameCurve(g_PreviewAccelerationCurve, *Simulated(Setup(0))));
    EXPECT_EQ(Setup(0).transmissionLevel, qzCarSetup::kLevels - 1);
}

}  // namespace
