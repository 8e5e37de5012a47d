// What the program's drawing tests stand on: the headless screen of the menu tests
// (tests/menu/menu_screen_fixture.h) at 800 x 600 on a fresh data folder that also holds the
// demo's fonts, its menu pictures and the menu files a test names, with the fonts loaded and
// (for tests driven by host events) the input system attached. A fixture that builds on it
// returns from its own set-up when `IsSkipped()` or `HasFatalFailure()`.
#pragma once

#include "foundation/decoder_factory.h"
#include "input/di8_input.h"
#include "menu/menu_loader.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_injection.h"
#include "tests/menu/menu_screen_fixture.h"
#include "tests/temp_folder.h"
#include "tools/demo_menu_images.h"
#include "video/font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class MenuDrawingTest : public MenuScreenTest<TempFolderTest> {
protected:
    enum class Input { kNone, kHostEvents };

    // Files and folders below the demo's "Menu" folder to copy into the test's.
    MenuDrawingTest(std::vector<std::string> menus, Input input)
        : menus_(std::move(menus)), withInput_(input == Input::kHostEvents) {}

    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        namespace fs = std::filesystem;
        MenuScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        g_TextureFactory.folders = {u"Textures", u"Menu\\Images"};
        fs::create_directories(folder_ / "Menu" / "Images");
        fs::create_directories(folder_ / "Fonts");
        for (const std::string& menu : menus_) {
            fs::copy(kDemoData / "Menu" / menu, folder_ / "Menu" / menu);
        }
        fs::copy_file(kDemoData / "Fonts" / "Fonts.qzFont", folder_ / "Fonts" / "Fonts.qzFont");
        std::string failed;
        ASSERT_TRUE(WriteDemoMenuImages((folder_ / "Menu" / "Images").string(), failed)) << failed;

        // The host pointer is the process's: a test before this one may have left it anywhere,
        // over an element it would light up. Every test starts with it in the top left corner.
        qz::platform::DiscardPostedEvents();
        qz::platform::SetCursorPosition(0, 0);
        OpenScreen(800, 600);
        if (HasFatalFailure()) {
            return;
        }
        if (withInput_) {
            input_ = std::make_unique<qzDI8Input>();
            input_->Init(nullptr, false);
            g_Engine.Attach(video_.get(), nullptr, input_.get());
        }
        g_Variables.Set(u"FontSize", u"256", true);
        LoadFonts(video_.get());
    }
    // A fixture drops what it made of the menus before this runs.
    void TearDown() override {
        ClearMenuCache();
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
        ReleaseMenuFunctions();
        ReleaseFonts();
        g_Variables.Set(u"FontSize", u"1024", true);
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input_.reset();
        g_TextureFactory.folders.clear();
        qz::platform::DiscardPostedEvents();
        MenuScreenTest::TearDown();
    }
    // Unregisters the menu functions the fixture registered, once no menu is left to use them.
    virtual void ReleaseMenuFunctions() {}

    std::unique_ptr<qzDI8Input> input_;

private:
    std::vector<std::string> menus_;
    bool withInput_;
};
