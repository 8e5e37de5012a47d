// Menus for the tests: menu files in a fresh data folder, a test element kind with a rectangle
// that can hold children and include files, a recording menu function, and a video device that
// only has to exist (live menus without one stay empty).
#pragma once

#include "app/engine.h"
#include "foundation/engine_class.h"
#include "menu/button.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "tests/stub_video.h"
#include "tests/temp_folder.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// A box of fixed size at its "Pos": "Box" w, h. Kind names nested in it create children it
// owns; "File" Name includes a file into it.
class qzTestBox : public qzButton {
    QZ_CLASS(qzTestBox, qzButton, QZ_ON(qzMessages::qzMenuSwitchMessage, OnSwitch))
public:
    ~qzTestBox() override {
        for (qzGameMenuItem* child : children) {
            delete child;
        }
    }
    qzFloatRect GetRect() override { return {x, y, x + width, y + height}; }
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override {
        if (qzButton::ParseElement(context, name, attributes)) {
            return true;
        }
        if (AsciiEqualsNoCase(name, "Box")) {
            for (const char** a = attributes; a[0]; a += 2) {
                if (AsciiEqualsNoCase(a[0], "w"))
                    width = MenuAttributeText(a[1]).ToFloat();
                if (AsciiEqualsNoCase(a[0], "h"))
                    height = MenuAttributeText(a[1]).ToFloat();
            }
            return true;
        }
        if (AsciiEqualsNoCase(name, "File")) {
            for (const char** a = attributes; a[0]; a += 2) {
                if (AsciiEqualsNoCase(a[0], "Name"))
                    LoadMenuFile(context, MenuAttributeText(a[1]));
            }
            return true;
        }
        if (qzGameMenuItem* child = CreateMenuElement(name)) {
            children.push_back(child);
            context.stack.back() = child;
            return true;
        }
        return false;
    }
    void OnSwitch(qzMenuSwitchMsg* message) { message->overlapping += overlapping; }

    float width = 0.0f;
    float height = 0.0f;
    int32_t overlapping = 0;
    std::vector<qzGameMenuItem*> children;
};

// Counts what it receives and answers qzMenuEnabled with `answer`.
class qzTestRecorder : public qzEntity {
    QZ_CLASS(qzTestRecorder, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuItemInit, OnInit),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate))
public:
    void OnClicked(qzMenuMessage* m) {
        ++clicks;
        last = m->parameters;
        kinds.emplace_back(m->parameters.Get(u"Kind").Text().View());
    }
    void OnEnabled(qzMenuEnabledMsg* m) {
        ++enabledQueries;
        m->enabled = answer;
    }
    void OnActivate(qzMenuMessage* m) {
        ++activations;
        last = m->parameters;
    }
    void OnInit(qzMenuItemMsg*) { ++inits; }
    void OnUpdate(qzGameMenuUpdateMsg* m) {
        ++updates;
        if (m->parameters)
            m->parameters->Set(u"Seen", u"1");
    }

    int clicks = 0;
    int enabledQueries = 0;
    int activations = 0;
    int inits = 0;
    int updates = 0;
    uint8_t answer = 1;
    qzPropertyList last;
    std::vector<std::u16string> kinds;
};

// A mask image: an uncompressed 8-bit grey TGA, bottom row first, the left half of each row
// painted. Masks are cached by name for the life of the process: give each test's mask file a
// name of its own.
inline std::string HalfMask(int width, int height) {
    std::string tga(18, '\0');
    tga[2] = 3;
    tga[12] = static_cast<char>(width);
    tga[14] = static_cast<char>(height);
    tga[16] = 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            tga.push_back(x < width / 2 ? '\xFF' : '\0');
        }
    }
    return tga;
}

// The text after one to eight random edits (a byte changed, a run cut out, a run of it copied
// in); never empty.
inline std::string MutatedText(std::string bytes, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes.erase(at, 1 + random() % 6);
                break;
            default:
                bytes.insert(at, bytes.substr(random() % bytes.size(), random() % 12));
        }
        if (bytes.empty())
            bytes = "<";
    }
    return bytes;
}

class MenuTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        static bool kindsRegistered = false;
        if (!kindsRegistered) {
            RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzTestBox>>());
            kindsRegistered = true;
        }
        RegisterMenuFunctionByName(&recorder_, u"Record");
    }
    void TearDown() override {
        g_RootMenu = nullptr;
        ClearMenuCache();
        MenuPreloadList().clear();
        DeleteMenuRootsIf([](qzGameMenuItem*) { return true; });
        UnregisterMenuFunctionByName(u"Record");
        SetMenuClock(nullptr);
        TempFolderTest::TearDown();
    }
    void WriteMenu(const std::string& name, const std::string& text) {
        WriteHostFile(folder_ / "Menu" / name, text);
    }
    std::vector<qzGameMenuItem*> Load(const char16_t* name, bool caching = true) {
        std::vector<qzGameMenuItem*> roots;
        LoadMenu(roots, name, caching, qzPropertyList());
        return roots;
    }
    static qzTestBox* Box(qzEntity* element) { return static_cast<qzTestBox*>(element); }

    qzTestRecorder recorder_;
};

// A test with a video device attached to the engine, for live menus.
class LiveMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        g_Engine.Attach(&video_, nullptr, nullptr);
    }
    void TearDown() override {
        g_Engine.Attach(nullptr, nullptr, nullptr);
        MenuTest::TearDown();
    }
    StubVideo video_;
};
