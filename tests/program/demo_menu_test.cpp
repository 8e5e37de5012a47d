// The demo's options dialog as the player sees it: the real menu file, pictures and menu
// functions, drawn on the headless device at 800 x 600 and driven through host mouse events,
// compared with golden images (tests/golden_image.h) in its states: as opened, with the track
// list scrolled, with the car list open and with the effects volume slider moved (an unsaved
// change), then saved; and the garage screen that the front menu's Garage button opens, with
// the demo's first car in the garage preview.
#include "foundation/decoder_factory.h"
#include "foundation/time_scale.h"
#include "frontend/car_customisation_registrar.h"
#include "frontend/career/career.h"
#include "frontend/career/career_data_file.h"
#include "frontend/career/garage_render.h"
#include "frontend/career/race_selection.h"
#include "frontend/options/config_func.h"
#include "frontend/options_registrar.h"
#include "frontend/single_race_menus.h"
#include "menu/functions/text_functions.h"
#include "menu/key_control.h"
#include "menu/list_box.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_function_set.h"
#include "menu/multi_list.h"
#include "model/mesh/mesh_services.h"
#include "net/online/car_config.h"
#include "platform/input/input_injection.h"
#include "program/demo_menu_functions.h"
#include "tests/golden_image.h"
#include "tests/program/menu_drawing_fixture.h"
#include "tools/demo_career.h"
#include "tools/demo_language.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DemoOptionsDialog : public MenuDrawingTest {
protected:
    DemoOptionsDialog() : MenuDrawingTest({"Options.qzMenu"}, Input::kHostEvents) {}

    void SetUp() override {
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        RegisterDemoMenuFunctions(g_Engine);
        // The starting values of the demo's configuration.
        for (const auto& [name, value] : kStartValues) {
            saved_.emplace_back(name, g_Variables.Get(name).Text());
            g_Variables.Set(name, value, true);
        }
        LoadOptions();
        // As the front menu's Options button does before it opens the dialog.
        qzPropertyList tracking;
        tracking.Set(u"TRACKCHANGES", u"1");
        qzMenuClickedMsg click(nullptr);
        SendClickToBinding(qzMenuFunctionBinding(qzSharedString(u"qzConfigChanged"), tracking),
                           &click);
        menu_ = std::make_unique<qzMenu>(u"Options.qzMenu", false, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    void TearDown() override {
        menu_.reset();
        MenuDrawingTest::TearDown();
    }
    void ReleaseMenuFunctions() override {
        ReleaseOptionFunctions();
        for (const auto& [name, value] : saved_) {
            g_Variables.Set(name, value, true);
        }
        ReleaseDemoMenuFunctions();
        g_EffectSoundTimeScale.SetScale(1.0f);
        EffectsVolume().SetScale(1.0f);
        g_MusicTimeScale.SetScale(1.0f);
    }

    // One engine frame: input, update, and the picture it draws.
    std::vector<uint32_t> Frame() {
        input_->Update(1.0f / 60.0f);
        menu_->HandleInput();
        menu_->Update(1.0f / 60.0f, 0);
        BeginFrame({0.1f, 0.12f, 0.16f, 1.0f});
        menu_->Render(0.0f, 0.0f);
        return Pixels();
    }
    void MoveTo(int32_t x, int32_t y) {
        qz::platform::PostMouseMotion(x, y, x - pointerX_, y - pointerY_);
        pointerX_ = x;
        pointerY_ = y;
        Frame();
    }
    void Button(bool down) {
        qz::platform::PostMouseButton(0, down, pointerX_, pointerY_);
        Frame();
    }
    template <typename Kind>
    Kind* Child() {
        for (qzGameMenuItem* child : static_cast<qzPanel*>(menu_->root)->children) {
            if (child->IsKindOf(Kind::kTypeId)) {
                return static_cast<Kind*>(child);
            }
        }
        return nullptr;
    }

    static constexpr std::pair<const char16_t*, const char16_t*> kStartValues[] = {
        {u"FXVolume", u"1"},
        {u"MusicVolume", u"0.8"},
        {u"Brightness", u"0"},
        {u"ShadowQuality", u"0"},
        {u"TextureQuality", u"0"}};
    std::vector<std::pair<const char16_t*, qzSharedString>> saved_;
    std::unique_ptr<qzMenu> menu_;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
};

TEST(DemoMenuFunctions, ReleaseTakesOutTheNamesRegisterPutIn) {
    const char16_t* const kNames[] = {u"DemoTracks", u"DemoQuit",   u"DemoBack",
                                      u"DemoCars",   u"DemoGarage", u"DemoGarageCars"};
    qzKeyControl first;  // registered first under "DemoQuit", so it keeps the name
    RegisterMenuFunctionByName(&first, u"DemoQuit");
    RegisterDemoMenuFunctions(g_Engine);
    for (size_t i = 0; i < std::size(kNames); ++i) {
        EXPECT_NE(FindMenuFunctionByName(kNames[i]), nullptr) << i;
    }
    ReleaseDemoMenuFunctions();
    for (size_t i = 0; i < std::size(kNames); ++i) {
        EXPECT_EQ(FindMenuFunctionByName(kNames[i]), i == 1 ? &first : nullptr) << i;
    }
    UnregisterMenuFunctionByName(u"DemoQuit");
}

TEST_F(DemoOptionsDialog, ItsStatesDrawAsThePlayerLeavesThem) {
    Frame();  // texts are measured at their first draw
    ExpectGoldenImage(Frame(), 800, 600, "demo_options");

    // The wheel over the track list scrolls it by one amount.
    auto* tracks = Child<qzMultiList>();
    ASSERT_NE(tracks, nullptr);
    MoveTo(250, 200);
    qz::platform::PostMouseWheel(-1);
    Frame();
    EXPECT_GT(tracks->panel.scrollBar.positionY, 0.0f);
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_list_scrolled");

    // A press on the car box opens its list over the dialog.
    auto* cars = Child<qzListBox>();
    ASSERT_NE(cars, nullptr);
    MoveTo(520, 150);
    Button(true);
    Button(false);
    ASSERT_TRUE(cars->IsOpen(&menu_->dialogStack));
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_list_box_open");
    // Choosing a row closes it and shows the choice.
    MoveTo(440, 210);
    Button(true);
    Button(false);
    EXPECT_FALSE(cars->IsOpen(&menu_->dialogStack));

    // Dragging the effects volume bar to its quarter sets the variable and the volume, and
    // marks the options unsaved.
    MoveTo(430, 226);
    Button(true);
    MoveTo(460, 300);
    Button(false);
    EXPECT_EQ(g_Variables.Get(u"FXVolume").Text().View(), u"0.250000");
    EXPECT_FLOAT_EQ(EffectsVolume().OwnScale(), 0.25f);
    ASSERT_NE(ConfigChangeTracker(), nullptr);
    EXPECT_TRUE(ConfigChangeTracker()->changed);
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_slider_moved");

    // "Save" writes Config.cfg and the unsaved line goes.
    MoveTo(458, 520);
    Button(true);
    Button(false);
    EXPECT_FALSE(ConfigChangeTracker()->changed);
    EXPECT_NE(ReadHostFile(folder_ / "write" / "Config.cfg").find("VAR FXVolume 0.250000\r\n"),
              std::string::npos);
    ExpectGoldenImage(Frame(), 800, 600, "demo_options_saved");
}

// The garage screen from the front menu: G opens it with the garage preview made on the way,
// showing the demo's first car in the demo garage; Escape closes it again.
class DemoGarageScreen : public MenuDrawingTest {
protected:
    DemoGarageScreen() : DemoGarageScreen({"Front.qzMenu", "Garage.qzMenu"}) {}
    // The front menu with another dialog's files.
    explicit DemoGarageScreen(std::vector<std::string> menus)
        : MenuDrawingTest(std::move(menus), Input::kHostEvents) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The garage's room, the cars and their effects come from the demo data.
        for (const char* folder : {"Models", "Vehicles", "Textures", "Shaders"}) {
            fs::create_directory_symlink(fs::absolute(kDemoData / folder), folder_ / folder);
        }
        SetCurrentVideoDevice(video_.get());  // the meshes draw on it, as in the program
        shaderFolders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders", u"Shaders\\Sprite", u"Shaders\\Utils"};
        g_TextureFactory.folders = {u"Textures", u"Menu\\Images"};
        RegisterDemoMenuFunctions(g_Engine);
        menu_ = std::make_unique<qzMenu>(u"Front.qzMenu", false, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    void TearDown() override {
        menu_.reset();
        MenuDrawingTest::TearDown();
        g_ShaderFactory.folders = shaderFolders_;
    }
    void ReleaseMenuFunctions() override {
        ReleaseDemoMenuFunctions();
        ReleaseGarageRender();
        ReleaseCarTypes();
        SetCurrentVideoDevice(nullptr);
    }
    std::vector<uint32_t> Frame() {
        input_->Update(1.0f / 60.0f);
        menu_->HandleInput();
        menu_->Update(1.0f / 60.0f, 0);
        BeginFrame({0.1f, 0.12f, 0.16f, 1.0f});
        menu_->Render(0.0f, 0.0f);
        return Pixels();
    }
    void Press(int32_t code) {
        ASSERT_TRUE(qz::platform::PostKey(code, true));
        Frame();
        ASSERT_TRUE(qz::platform::PostKey(code, false));
        Frame();
    }

    std::unique_ptr<qzMenu> menu_;
    std::vector<qzSharedString> shaderFolders_;
};

TEST_F(DemoGarageScreen, GarageOpensWithTheFirstCarAndEscapeClosesIt) {
    constexpr int32_t kEscape = 1, kG = 34;
    Frame();
    ASSERT_EQ(menu_->dialogStack.size(), 1u);
    EXPECT_EQ(CurrentGarageRender(), nullptr);
    Press(kG);
    ASSERT_EQ(menu_->dialogStack.size(), 2u);
    qzGarageRender* garage = CurrentGarageRender();
    ASSERT_NE(garage, nullptr);
    ASSERT_NE(garage->Slot(0).type, nullptr);
    EXPECT_EQ(garage->Cameras().size(), 2u);
    ExpectGoldenImage(Frame(), 800, 600, "demo_garage");
    EXPECT_GT(garage->ImagesRendered(), 0);
    Press(kEscape);
    EXPECT_EQ(menu_->dialogStack.size(), 1u);
}

// The front menu's Single race (S): the dialog with the configured car (the first type, since
// the configuration names none) in the garage preview, its paint, the licence plate, the race
// mode, difficulty and spoiler rows, the first track's picture and the track list with the
// demo's two tracks; Escape closes it again.
class DemoSingleRaceScreen : public DemoGarageScreen {
protected:
    DemoSingleRaceScreen()
        : DemoGarageScreen({"Front.qzMenu", "SingleRace.qzMenu", "SingleRace_CarTemplate.qzMenu",
                            "SingleRace_TrackTemplate.qzMenu", "SP_Garage_SkinTemplate.qzMenu"}) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        g_Variables.Set(u"CAR", u"", true);
        g_Variables.Set(u"LicensePlate", u"QZ-001", true);
        SingleRace() = qzSingleRaceState();
        DemoGarageScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The track rows list the tracks whose scripts exist; their names are language texts.
        fs::create_directory_symlink(fs::absolute(kDemoData / "Scripts"), folder_ / "Scripts");
        const std::vector<uint8_t> language = DemoLanguageTable();
        WriteHostFile(folder_ / "Misc" / "English.QZL",
                      std::string(language.begin(), language.end()));
        g_Engine.Language().LoadFile(u"Misc\\English.QZL");
        RegisterCarCustomisationFunctions();
    }
    void TearDown() override {
        DemoGarageScreen::TearDown();
        g_Engine.Language().LoadFile(u"");
        g_Variables.Set(u"CAR", u"", true);
        g_Variables.Set(u"LicensePlate", u"", true);
    }
    void ReleaseMenuFunctions() override {
        ReleaseCarCustomisationFunctions();
        DemoGarageScreen::ReleaseMenuFunctions();
    }
};

TEST_F(DemoSingleRaceScreen, OpensWithTheFirstCarAndItsTracks) {
    constexpr int32_t kEscape = 1, kS = 31;
    Frame();
    Press(kS);
    ASSERT_EQ(menu_->dialogStack.size(), 2u);
    qzGarageRender* garage = CurrentGarageRender();
    ASSERT_NE(garage, nullptr);
    ASSERT_NE(garage->Slot(0).type, nullptr);
    EXPECT_EQ(garage->Slot(0).type->name.View(), qzCarConfig::GetCar().View());
    Frame();
    ExpectGoldenImage(Frame(), 800, 600, "demo_single_race");
    Press(kEscape);
    EXPECT_EQ(menu_->dialogStack.size(), 1u);
}

// The career dialog over a new demo career: its races (the demo race chosen, the locked chase
// after it) with the chosen race's panel, the money, its buttons and the round back button.
class DemoCareerDialog : public MenuDrawingTest {
protected:
    DemoCareerDialog()
        : MenuDrawingTest({"Career.qzMenu", "CareerRaceRow.qzMenu", "Default_RaceWindow.qzMenu"},
                          Input::kNone) {}

    void SetUp() override {
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::vector<uint8_t> language = DemoLanguageTable();
        WriteHostFile(folder_ / "Misc" / "English.QZL",
                      std::string(language.begin(), language.end()));
        g_Engine.Language().LoadFile(u"Misc\\English.QZL");
        RegisterDemoMenuFunctions(g_Engine);
        functions_.RegisterMissing(RaceSelectionFunctions());
        RegisterMenuFunction(&textKey_);
        g_Career = &career_;
        int count = 0;
        const qzDemoCareerFile* files = DemoCareerFiles(count);
        for (int i = 0; i < count; ++i) {
            ReadCareerDataText(career_, files[i].text.data(),
                               static_cast<int32_t>(files[i].text.size()),
                               qzSharedString::FromNarrow(files[i].fileName));
        }
        career_.currentRace = u"Demo";
        career_.money = 3000;
        menu_ = std::make_unique<qzMenu>(u"Career.qzMenu", false, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    void TearDown() override {
        menu_.reset();
        MenuDrawingTest::TearDown();
        g_Career = nullptr;
        g_Engine.Language().LoadFile(u"");
    }
    void ReleaseMenuFunctions() override {
        ReleaseDemoMenuFunctions();
        UnregisterMenuFunctionObject(&textKey_);
        functions_.Release();
    }

    qzCareer career_;
    qzMenuFunctionSet functions_;
    qzTextKey textKey_;
    std::unique_ptr<qzMenu> menu_;
};

TEST_F(DemoCareerDialog, ShowsTheCurrentRaceAndTheMoney) {
    menu_->Update(1.0f / 60.0f, 0);
    BeginFrame({0.1f, 0.12f, 0.16f, 1.0f});
    menu_->Render(0.0f, 0.0f);
    ExpectGoldenImage(Pixels(), 800, 600, "demo_career");
}

// The demo's front menu from the keyboard: its buttons' keys open the dialogs and Escape closes
// them again.
class DemoFrontMenu : public MenuDrawingTest {
protected:
    DemoFrontMenu()
        : MenuDrawingTest({"Front.qzMenu", "Options.qzMenu", "About.qzMenu", "Career.qzMenu",
                           "MP_Lobby.qzMenu", "MP_ServerRow.qzMenu"},
                          Input::kHostEvents) {}

    void SetUp() override {
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        RegisterDemoMenuFunctions(g_Engine);
        RegisterMenuFunction(&pushLink_);
        menu_ = std::make_unique<qzMenu>(u"Front.qzMenu", false, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    void TearDown() override {
        menu_.reset();
        MenuDrawingTest::TearDown();
    }
    void ReleaseMenuFunctions() override {
        UnregisterMenuFunctionObject(&pushLink_);
        ReleaseDemoMenuFunctions();
    }
    void Frame() {
        input_->Update(1.0f / 60.0f);
        menu_->HandleInput();
        menu_->Update(1.0f / 60.0f, 0);
    }
    void Press(int32_t code) {
        ASSERT_TRUE(qz::platform::PostKey(code, true));
        Frame();
        ASSERT_TRUE(qz::platform::PostKey(code, false));
        Frame();
        Frame();  // a pushed dialog activates itself at its next update
    }

    qzPushLinkFunc pushLink_;
    std::unique_ptr<qzMenu> menu_;
};

TEST_F(DemoFrontMenu, ItsKeysOpenTheDialogsAndEscapeClosesThem) {
    constexpr int32_t kEscape = 1, kO = 24, kA = 30, kC = 46, kM = 50;
    Frame();
    ASSERT_EQ(menu_->dialogStack.size(), 1u);
    for (int32_t key : {kO, kA, kC, kM}) {
        Press(key);
        ASSERT_EQ(menu_->dialogStack.size(), 2u) << key;
        EXPECT_NE(menu_->dialogStack.back(), menu_->root) << key;
        Press(kEscape);
        EXPECT_EQ(menu_->dialogStack.size(), 1u) << key;
    }
}

}  // namespace
