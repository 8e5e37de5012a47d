// The profile menus: the list of saved profiles, creating one under the first free name, the
// selection's colour and the buttons that need it, deleting the file, and the difficulty.
#include "frontend/profile_menus.h"

#include "app/engine.h"
#include "frontend/career/career.h"
#include "frontend/career/profile_file.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "tools/demo_career.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An empty string may have a null CStr(), and building a std::u16string from null is undefined, so
// null is turned into empty text. This lets a cleared selection be compared with u"".
std::u16string U16(const qzSharedString& text) {
    return text.CStr() != nullptr ? std::u16string(text.CStr()) : std::u16string();
}

class ProfileMenusTest : public RaceTest {
protected:
    // The template and the demo career files are written before any function is used, as creating
    // a profile starts a career. The selected path and the difficulty are globals that outlive a
    // test, so both are set back to their starting values here.
    void SetUp() override {
        RaceTest::SetUp();
        RegisterMenuElementKinds();
        fs::create_directories("Menu");
        fs::copy_file(fs::path(QZ_DATA_DIR) / "Menu" / "Profile_Template.qzMenu",
                      "Menu/Profile_Template.qzMenu");
        int count = 0;
        const qzDemoCareerFile* files = DemoCareerFiles(count);
        for (int i = 0; i < count; ++i) {
            WriteHostFile(files[i].fileName, files[i].text);
        }
        fs::create_directories("Write/Misc");
        LoadProfileFunctions();
        SelectedProfilePath() = u"";
        ChosenDifficulty() = 1.0f;
    }
    // Releases the career that creating a profile leaves in g_Career, and does so before the base
    // fixture takes down what it set up.
    void TearDown() override {
        ReleaseProfileFunctions();
        ReleaseCareer();
        RaceTest::TearDown();
    }
    // The content is a dummy letter, because these tests depend only on a profile file's name and
    // existence and never load one.
    static void Touch(const std::string& name) { std::ofstream("Write/Misc/" + name) << "x"; }

    // The request points at this object's own element and rows, so a List must stay where it was
    // made. The destructor deletes the rows still in the vector; those the function takes out are
    // no longer its concern.
    struct List {
        List() {
            request.item = &element;
            request.rows = &rows;
        }
        ~List() {
            for (qzGameMenuItem* row : rows) {
                delete row;
            }
        }
        // Works only for rows built from the template, whose first child is a text button. The
        // bare panels that a test puts in by hand have no children to read.
        std::u16string Label(size_t i) const {
            auto* panel = static_cast<qzPanel*>(rows[i]);
            return U16(static_cast<qzTextButton*>(panel->children[0])->request.text);
        }
        qzPanel element;
        std::vector<qzGameMenuItem*> rows;
        qzMenuItemUpdateItemsMsg request;
    };
    static void Click(const char16_t* name, qzPropertyList parameters = {}) {
        qzMenuClickedMsg click(nullptr);
        click.parameters = std::move(parameters);
        SendMessageTo(FindMenuFunctionByName(name), qzMessages::qzMenuClicked, &click);
    }
    // The query names no row, so the answer depends on the function's own state, such as whether a
    // profile is selected.
    static bool Enabled(const char16_t* name) {
        qzMenuEnabledMsg query;
        SendMessageTo(FindMenuFunctionByName(name), qzMessages::qzMenuEnabled, &query);
        return query.enabled != 0;
    }
};

TEST_F(ProfileMenusTest, ASecondRunRegistersNothingNewAndReleaseTakesEveryFunctionOut) {
    // The copy holds ids and pointers, so the comparison also fails if a second run puts a new
    // object under an old id.
    const std::map<int32_t, qzEntity*> registered = MenuFunctionRegistry();
    LoadProfileFunctions();
    EXPECT_TRUE(MenuFunctionRegistry() == registered);
    ReleaseProfileFunctions();
    for (const char16_t* name : {u"qzProfiles", u"qzCreateProfile", u"qzDeleteProfile",
                                 u"qzLoadProfile", u"qzProfileName", u"qzDifficulty"}) {
        EXPECT_EQ(FindMenuFunctionByName(name), nullptr);
    }
    LoadProfileFunctions();  // what the fixture's tear-down releases
    EXPECT_EQ(FindMenuFunctionByName(u"qzProfileName"), &ProfileNameField());
}

TEST_F(ProfileMenusTest, TheListShowsEveryProfileInOrderAndDropsRowsItNoLongerNeeds) {
    List list;
    for (int i = 0; i < 5; ++i) {
        list.rows.push_back(new qzPanel);
    }
    SendMessageTo(FindMenuFunctionByName(u"qzProfiles"), qzMessages::qzMenuItemUpdateItems,
                  &list.request);
    EXPECT_TRUE(list.rows.empty());  // no profile files

    for (const char* name : {"Zed.ZRW", "Racer.ZRW", "mo.ZRW"}) {
        Touch(name);
    }
    SendMessageTo(FindMenuFunctionByName(u"qzProfiles"), qzMessages::qzMenuItemUpdateItems,
                  &list.request);
    // The files were made as Zed, Racer, mo and are listed as mo, Racer, Zed. Case is ignored: by
    // plain character codes the lower-case "mo" would come last.
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.Label(0), u"mo");
    EXPECT_EQ(list.Label(1), u"Racer");
    // A row's name is the path with its folder and extension but without the "Write" root, while
    // its label is the bare profile name. The third row sits at 2 * 26 = 52.
    EXPECT_EQ(U16(list.rows[1]->internalName), u"Misc\\Racer.ZRW");
    EXPECT_EQ(static_cast<qzPanel*>(list.rows[2])->y, 2.0f * 26.0f);

    // The selection: its colour ignores case; load and delete need one.
    EXPECT_FALSE(Enabled(u"qzLoadProfile"));
    qzMenuItemSelectionChangedMsg change;
    change.row = list.rows[1];
    SendMessageTo(FindMenuFunctionByName(u"qzProfiles"), qzMessages::qzMenuItemSelectionChanged,
                  &change);
    EXPECT_EQ(U16(SelectedProfilePath()), u"Misc\\Racer.ZRW");
    SelectedProfilePath() = u"misc\\racer.zrw";
    qzMenuColorMsg colour;
    colour.item = list.rows[1];
    // The colour text gives red 1 and green 0.5, so a green of 0.5 shows that the row was
    // recognised as selected in spite of the lower-case path.
    colour.parameters.Set(u"SelectedColor", u"1,0.5");
    SendMessageTo(FindMenuFunctionByName(u"qzProfiles"), qzMessages::qzMenuColor, &colour);
    EXPECT_EQ(colour.colour.g, 0.5f);
    EXPECT_TRUE(Enabled(u"qzLoadProfile"));
    EXPECT_TRUE(Enabled(u"qzDeleteProfile"));

    // The exact spelling is put back before deleting, since a case-sensitive file system would not
    // find the file under the lower-case path.
    SelectedProfilePath() = u"Misc\\Racer.ZRW";
    // Deleting removes the file and the selection; the buttons then report disabled and grey.
    Click(u"qzDeleteProfile");
    EXPECT_FALSE(fs::exists("Write/Misc/Racer.ZRW"));
    EXPECT_EQ(U16(SelectedProfilePath()), u"");
    EXPECT_FALSE(Enabled(u"qzDeleteProfile"));
    qzMenuColorMsg grey;
    SendMessageTo(FindMenuFunctionByName(u"qzLoadProfile"), qzMessages::qzMenuColor, &grey);
    EXPECT_EQ(grey.colour.r, 0.5f);
}

TEST_F(ProfileMenusTest, CreatingTakesTheFirstFreeNameAndStartsANewCareerWithTheDifficulty) {
    Touch("Racer.ZRW");
    Touch("Racer_2.ZRW");
    Click(u"qzDifficulty", [] {
        qzPropertyList p;
        p.Set(u"Val", u"2");
        return p;
    }());
    EXPECT_EQ(ChosenDifficulty(), 2.0f);
    // The blanks and the tab are trimmed, which leaves "Racer". Racer.ZRW and Racer_2.ZRW are
    // taken, so the file becomes Racer_3.ZRW, while the player's name stays "Racer" without the
    // number.
    ProfileNameField().editBuffer.text = u"  Racer \t";
    Click(u"qzCreateProfile");
    EXPECT_EQ(U16(SelectedProfilePath()), u"Misc\\Racer_3.ZRW");
    // Creating clears the field, and so the second click further down is an attempt with an empty
    // name.
    EXPECT_EQ(U16(ProfileNameField().editBuffer.text), u"");
    ASSERT_NE(g_Career, nullptr);
    EXPECT_EQ(U16(g_Career->playerName), u"Racer");
    EXPECT_EQ(g_Career->difficulty, 2.0f);
    EXPECT_FALSE(fs::exists("Write/Misc/Racer_3.ZRW"));  // written only when saved

    // An empty name creates nothing; the difficulty list's key and a chosen row.
    Click(u"qzCreateProfile");
    EXPECT_EQ(U16(SelectedProfilePath()), u"Misc\\Racer_3.ZRW");
    g_Career->difficulty = 1.0f;
    qzMenuItemInitSelectionMsg init;
    SendMessageTo(FindMenuFunctionByName(u"qzDifficulty"), qzMessages::qzMenuItemInitSelection,
                  &init);
    // The key is the career's difficulty with two decimals, so 1 becomes "1.00". In the other
    // direction a row's name is read as a number, and "0.5" sets 0.5.
    EXPECT_EQ(U16(init.selection), u"1.00");
    qzPanel row;
    row.internalName = u"0.5";
    qzMenuItemSelectionChangedMsg change;
    change.row = &row;
    SendMessageTo(FindMenuFunctionByName(u"qzDifficulty"), qzMessages::qzMenuItemSelectionChanged,
                  &change);
    EXPECT_EQ(g_Career->difficulty, 0.5f);
    qzMenuColorMsg colour;
    colour.parameters.Set(u"Val", u"0");
    colour.parameters.Set(u"SelectedColor", u"0,0,0");
    // The difficulty is 0.5 at this point. Were it cut down to 0, it would match "Val" and give
    // the black selected colour; red staying at 1 shows that it does not.
    SendMessageTo(FindMenuFunctionByName(u"qzDifficulty"), qzMessages::qzMenuColor, &colour);
    EXPECT_EQ(colour.colour.r, 1.0f);  // no integer "Val" is 0.5

    // Every name up to _99 taken: refused, the selection stays.
    Touch("Full.ZRW");
    // Together with Full.ZRW these 98 files take all 99 names that are tried.
    for (int i = 2; i <= 99; ++i) {
        Touch("Full_" + std::to_string(i) + ".ZRW");
    }
    LogCapture log;
    ProfileNameField().editBuffer.text = u"Full";
    Click(u"qzCreateProfile");
    EXPECT_EQ(U16(SelectedProfilePath()), u"Misc\\Racer_3.ZRW");
    // Checks only that the refusal is logged, whatever its wording.
    ASSERT_FALSE(log.Lines().empty());
}

}  // namespace
