// The photo browser, the update notice and the mission score table with its service client.
#include "frontend/career/photo_score_menus.h"
#include "foundation/property_list.h"
#include "menu/menu_element_kinds.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "tests/local_http_server.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "vehicles/drivers/human_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Covers the menu functions that list and delete photos, an update notice, and a score table
// filled over HTTP. The photo functions work together through SelectedPhotoPath(): listing sets it
// to the first file, a selection changes it, and deleting uses it up. For scores a click sends the
// query, and the next item update takes the reply and builds the rows, so the test waits for the
// client between the two. Rows come from a template with three text children. ChildText casts to
// that shape without a check, so a changed template has to keep it.
std::u16string ChildText(qzGameMenuItem* row, size_t index) {
    auto* child = static_cast<qzTextButton*>(static_cast<qzPanel*>(row)->children[index]);
    return std::u16string(child->request.text.View());
}

class PhotoScoreMenus : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterMenuElementKinds();
        // The chosen path is shared by the whole program, so it is reset here and in TearDown to
        // keep one test's choice out of the next.
        SelectedPhotoPath() = u"";
        // The score table fills the three children with number, name and score; the photo list
        // puts the file's name in the first. The height of 30 sets the distance between rows.
        WriteHostFile(folder_ / "Menu" / "Row.qzMenu",
                      "<qzPanel><Size x=\"200\" y=\"30\"/><qzTextButton/><qzTextButton/>"
                      "<qzTextButton/></qzPanel>");
    }
    void TearDown() override {
        // The functions hand over plain pointers, so the rows left from the last update are
        // deleted here.
        for (qzGameMenuItem* row : rows_) {
            delete row;
        }
        SelectedPhotoPath() = u"";
        // The variable outlives the test, while the server it names is gone when the test ends.
        g_Variables.Set(u"DALO_HOST", u"", true);
        TempFolderTest::TearDown();
    }
    // Whatever is not a qzPhotos is taken for a qzPlayerScore without a check, so no third kind of
    // function may be passed.
    void Update(qzEntity& function) {
        qzMenuItemUpdateItemsMsg items;
        items.rows = &rows_;
        items.parameters.Set(u"Template", u"Row.qzMenu");
        if (auto* photos = dynamic_cast<qzPhotos*>(&function)) {
            photos->OnUpdateItems(&items);
        } else {
            static_cast<qzPlayerScore&>(function).OnUpdateItems(&items);
        }
    }

    std::vector<qzGameMenuItem*> rows_;
};

TEST_F(PhotoScoreMenus, PhotosAreListedByNameTheFirstIsChosenAndDrawnInTheSelectedColour) {
    // Written in reverse order to show that the list is sorted. The contents are no pictures:
    // listing goes by the file name and decodes nothing.
    WriteHostFile(folder_ / "Photos" / "b.PNG", "not a picture");
    WriteHostFile(folder_ / "Photos" / "a.PNG", "not a picture");
    WriteHostFile(folder_ / "Photos" / "notes.txt", "");
    qzPhotos photos;
    Update(photos);
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0]->internalName.View(), u"Photos\\a.PNG");
    EXPECT_EQ(rows_[1]->internalName.View(), u"Photos\\b.PNG");
    // The row shows the name without folder and extension, while internalName keeps the whole path
    // for the selection.
    EXPECT_EQ(ChildText(rows_[1], 0), u"b");
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows_[1])->y, 30.0f);  // one row's height down
    EXPECT_EQ(SelectedPhotoPath().View(), u"Photos\\a.PNG");

    qzMenuColorMsg colour;
    // These components are fractions from 0 to 1, unlike the 0 to 255 of the opponent colours.
    colour.parameters.Set(u"SelectedColor", u"1,0.5,0");
    // The item tells the function which row is being drawn. It is compared with the chosen path,
    // so the same parameters leave rows_[1] at its preset colour.
    colour.item = rows_[0];
    photos.OnColor(&colour);
    EXPECT_EQ(colour.colour.g, 0.5f);
    EXPECT_EQ(colour.colour.a, 1.0f);  // components not given stay
    qzMenuColorMsg other;
    other.parameters.Set(u"SelectedColor", u"1,0.5,0");
    other.item = rows_[1];
    photos.OnColor(&other);
    EXPECT_EQ(other.colour.g, 1.0f);

    qzMenuItemSelectionChangedMsg choice;
    choice.row = rows_[1];
    photos.OnSelectionChanged(&choice);
    EXPECT_EQ(SelectedPhotoPath().View(), u"Photos\\b.PNG");
}

TEST_F(PhotoScoreMenus, DeletingRemovesTheChosenFileAndDisablesTheButtonUntilTheNextList) {
    WriteHostFile(folder_ / "Photos" / "a.PNG", "x");
    WriteHostFile(folder_ / "Photos" / "b.PNG", "x");
    qzPhotos photos;
    qzDeletePhoto erase;
    // Listing comes first because it chooses a.PNG; the delete button works on that choice and has
    // no list of its own.
    Update(photos);
    qzMenuEnabledMsg enabled;
    erase.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 1);
    qzMenuMessage click;
    erase.OnClicked(&click);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Photos" / "a.PNG"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Photos" / "b.PNG"));
    EXPECT_TRUE(SelectedPhotoPath().IsEmpty());
    // The message still says 1 from the earlier query, so the function has to write the 0 itself.
    erase.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);
    Update(photos);
    // One row and not three: an update replaces the rows of the one before.
    EXPECT_EQ(rows_.size(), 1u);
    EXPECT_EQ(SelectedPhotoPath().View(), u"Photos\\b.PNG");

    // A path that would leave the photo folder deletes nothing and is said on the console.
    WriteHostFile(folder_ / "keep.PNG", "x");
    // Set by hand, since listing the folder would not produce such a path. It begins with the
    // right folder but leads back out to keep.PNG.
    SelectedPhotoPath() = u"Photos\\..\\keep.PNG";
    LogCapture log;
    erase.OnClicked(&click);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "keep.PNG"));
    EXPECT_EQ(log.Count(u"^1qzDeletePhoto: Photos\\..\\keep.PNG is not a photo: nothing was "
                        u"deleted"),
              1u);
    // The folder is compared without regard to case. After it there must be one plain file name:
    // not empty, not "..", with no further separator of either kind and no drive colon.
    const struct {
        const char16_t* path;
        bool photo;
    } paths[] = {{u"Photos\\a.PNG", true},     {u"photos\\A b.png", true},
                 {u"Photos\\", false},         {u"Photos\\..", false},
                 {u"Photos\\x\\a.PNG", false}, {u"Photos\\/etc/passwd", false},
                 {u"Other\\a.PNG", false},     {u"Photos\\C:a.PNG", false}};
    for (const auto& item : paths) {
        // The label for a failed case takes five characters of the path; the shortest path here
        // has seven.
        EXPECT_EQ(IsPhotoPath(item.path), item.photo) << std::string(item.path, item.path + 5);
    }
}

TEST_F(PhotoScoreMenus, TheUpdateNoticeStaysDisabledAndInvisibleWithoutASession) {
    qzRacingUpdates updates;
    qzMenuEnabledMsg enabled;
    updates.OnEnabled(&enabled);
    EXPECT_EQ(enabled.enabled, 0);
    qzMenuColorMsg colour;
    updates.OnColor(&colour);
    // A colour message starts out opaque, so the function hides the notice by setting alpha to 0.
    EXPECT_EQ(colour.colour.a, 0.0f);
}

TEST_F(PhotoScoreMenus, EntriesStandByScoreWithTheOwnEntryAheadOfEqualOnes) {
    std::vector<qzScoreEntry> entries;
    // The own entry goes in first, which is the harder order: the equal scores that follow must
    // not pass it.
    InsertScoreEntry(entries, {u"Type your name", u"300", {1, 0, 0, 1}, 1});
    // 500 goes to the front, and each 300 goes behind the own 300, giving 500, own 300, 300, 300.
    for (const char16_t* score : {u"500", u"300", u"300"}) {
        InsertScoreEntry(entries, {u"x", score, {1, 1, 1, 1}, 0});
    }
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].score.View(), u"500");
    EXPECT_EQ(entries[1].ownEntry, 1);
    EXPECT_EQ(entries[2].score.View(), u"300");
    EXPECT_EQ(entries[3].score.View(), u"300");
}

TEST_F(PhotoScoreMenus, AScoreQueryAsksTheServiceAndTheRowsAreNumberedFromTheRank) {
    LocalHttpServer server;
    server.Answer("/Dalo_GetScores.php",
                  "<OnGetScores Rank=\"41\"><Entry Name=\"Ann\" Score=\"500\"/>"
                  "<Entry Name=\"Bob\" Score=\"400\"/><Entry Name=\"Cy\" Score=\"100\"/>"
                  "<Odd/></OnGetScores>");
    server.Answer("/Dalo_AddScore.php", "<OnAddScore/>");
    g_Variables.Set(u"DALO_HOST", qzSharedString::FromNarrow(server.BaseUrl().c_str()), true);
    qzPlayerScore score;

    // The game's score is shared state. It is both shown through the %d of the text key and sent
    // with the query.
    GameScore() = 300;
    qzMenuTextMsg text;
    text.textKey = u"Score: %d";
    score.OnText(&text);
    EXPECT_EQ(text.text.View(), u"Score: 300");

    qzMenuMessage click;
    click.parameters.Set(u"AddScore", u"1");
    // A space, an ampersand and an equals sign, which must arrive as %20, %26 and %3D so that the
    // script stays one parameter.
    click.parameters.Set(u"Script", u"Demo Run&x=1");
    score.OnClicked(&click);
    // Zero before any reply has come: the click itself has moved the 300 into the query and the
    // own entry.
    EXPECT_EQ(GameScore(), 0);
    // The request runs apart from the test, so the server's list can be compared only after this
    // wait.
    ASSERT_TRUE(score.client.WaitForRequests(5000));
    EXPECT_EQ(server.Targets(),
              std::vector<std::string>{"/Dalo_GetScores.php?Score=300&Script=Demo%20Run%26x%3D1"});
    Update(score);  // takes the reply first
    // Three received entries and the own one; the unknown element Odd adds no row.
    ASSERT_EQ(rows_.size(), 4u);
    // Own entry at index 2 (500, 400, own 300, 100): rows 40. to 43.
    EXPECT_EQ(ChildText(rows_[0], 0), u"40.");
    EXPECT_EQ(ChildText(rows_[0], 1), u"Ann");
    // The own row gets the rank plus one, 41 + 1 = 42, and the others are counted from it: 40 two
    // rows up, 43 one row down.
    EXPECT_EQ(ChildText(rows_[2], 0), u"42.");
    EXPECT_EQ(ChildText(rows_[2], 1), u"");  // nothing typed yet
    EXPECT_EQ(ChildText(rows_[2], 2), u"300");
    // The name child of the own row has a colour without green, which sets it apart from the other
    // entries.
    auto* own = static_cast<qzButton*>(static_cast<qzPanel*>(rows_[2])->children[1]);
    EXPECT_EQ(own->normalColour.g, 0.0f);
    EXPECT_EQ(ChildText(rows_[3], 0), u"43.");

    // The typed name goes out encoded, so it cannot add a parameter.
    score.receiver.text = u"A&Score=9";
    score.SubmitTypedName();
    ASSERT_TRUE(score.client.WaitForRequests(5000));
    ASSERT_EQ(server.Targets().size(), 2u);
    // The 300 was kept from the click, as GameScore() has been 0 since then.
    EXPECT_EQ(server.Targets()[1], "/Dalo_AddScore.php?Score=300&Name=A%26Score%3D9&Script=");
    Update(score);
    // The reply to the added score carries no Rank, and the rank from the earlier query has to
    // survive it.
    EXPECT_EQ(score.client.rank, 41);

    // Without "AddScore" only received entries show, the first numbered rank + 1.
    qzMenuMessage plain;
    plain.parameters.Set(u"AddScore", u"0");
    // Here the score to ask about comes from the parameter, not from GameScore().
    plain.parameters.Set(u"Score", u"7");
    score.OnClicked(&plain);
    ASSERT_TRUE(score.client.WaitForRequests(5000));
    EXPECT_EQ(server.Targets().back(), "/Dalo_GetScores.php?Score=7&Script=");
    Update(score);
    // The own entry of the first query is gone: a new query starts the table afresh.
    ASSERT_EQ(rows_.size(), 3u);
    // With no own entry to count from, numbering starts at 41 + 1 = 42.
    EXPECT_EQ(ChildText(rows_[0], 0), u"42.");
    EXPECT_EQ(ChildText(rows_[2], 1), u"Cy");
}

}  // namespace
