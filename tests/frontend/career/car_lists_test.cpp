// The garage's and the shop's lists on a small career: the shop list's order and its rows, its
// scroll buttons, the player's car rows after a sale, and the tournament selection.
#include "frontend/career/car_lists.h"
#include "frontend/career/career.h"
#include "menu/image_button.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Sends menu messages by hand to the list functions and checks what they leave in the career and
// in the rows. SetUp publishes a career of three cars through g_Career and writes the two row
// templates to the test folder. Items then hands rows_ to a list function, which fills or updates
// it. Since rows_ and the career outlive a call, a second Items call shows how an existing list is
// brought up to date.
class CarLists : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterMenuElementKinds();
        career_ = std::make_unique<qzCareer>();
        g_Career = career_.get();
        for (const char16_t* name : {u"One", u"Two", u"Three"}) {
            auto car = std::make_unique<qzCareerCar>();
            car->name = name;
            // The name is also the first type name here; the shop test later breaks this match on
            // purpose.
            car->typeNames = {name};
            car->buy = 100.0f;
            career_->cars.push_back(std::move(car));
        }
        // Three text buttons come before the image button, so the lock image is child 3 of a card
        // row.
        WriteHostFile(folder_ / "Menu" / "Card.qzMenu",
                      "<qzPanel><Size x=\"50\" y=\"20\"/><qzTextButton/><qzTextButton/>"
                      "<qzTextButton/><qzImageButton/></qzPanel>");
        WriteHostFile(folder_ / "Menu" / "Row.qzMenu", "<qzTextButton/>");
    }
    void TearDown() override {
        // The list functions only get a pointer to rows_, so the fixture deletes the rows, and
        // does so while the career still exists.
        for (qzGameMenuItem* row : rows_) {
            delete row;
        }
        g_Career = nullptr;
        career_.reset();
        TempFolderTest::TearDown();
    }
    template <typename Function>
    void Items(const qzPropertyList& parameters) {
        // A new function object for each call means that nothing can be carried over except
        // through rows_ and the career.
        Function function;
        qzMenuItemUpdateItemsMsg items;
        items.rows = &rows_;
        items.parameters = parameters;
        SendMessageTo(&function, qzMessages::qzMenuItemUpdateItems, &items);
    }

    std::unique_ptr<qzCareer> career_;
    std::vector<qzGameMenuItem*> rows_;
};

TEST_F(CarLists, TheShopListsTheAvailableCarsFirstAndMarksTheLockedOnes) {
    career_->availableCars = {career_->cars[0].get(), career_->cars[1].get()};
    qzPropertyList parameters;
    parameters.Set(u"Template", u"Card.qzMenu");
    Items<qzAvailableCars>(parameters);
    ASSERT_EQ(career_->shopList.size(), 3u);
    EXPECT_EQ(career_->shopList[2].name.View(), u"Three");
    EXPECT_EQ(career_->shopList[2].available, 0);
    // The lookup ignores case: "two" finds the entry "Two" at index 1.
    EXPECT_EQ(FindShopEntry(u"two"), 1);
    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_EQ(rows_[2]->internalName.View(), u"Three");
    auto* lock = static_cast<qzImageButton*>(TemplateRowChild(rows_[2], 3));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->imageIndex, 1);
    EXPECT_EQ(static_cast<qzImageButton*>(TemplateRowChild(rows_[0], 3))->imageIndex, 0);

    // An available car whose name is not its first type is listed twice.
    career_->cars[0]->typeNames = {u"Other"};
    Items<qzAvailableCars>(parameters);
    // The two available cars come first, then "One" again, since "Other" does not match its name,
    // and then "Three": 2 + 2 entries.
    EXPECT_EQ(career_->shopList.size(), 4u);

    // Choosing a row makes its car the shop's active car (the list is now Other, Two, Other,
    // Three).
    ASSERT_EQ(rows_.size(), 4u);
    qzAvailableCars function;
    qzMenuItemSelectionChangedMsg choice;
    choice.row = rows_[3];
    SendMessageTo(&function, qzMessages::qzMenuItemSelectionChanged, &choice);
    // Row 3 is the locked car "Three", so a choice is accepted for a car that is not available.
    EXPECT_EQ(career_->activeAvailableCar, career_->cars[2].get());
}

TEST_F(CarLists, ShopScrollingStopsAtTheEndLessTheLimit) {
    // Only the number of entries matters here. With 6 entries and a limit of 3 the last scroll
    // position is 6 - 3 = 3.
    career_->shopList.resize(6);
    qzPropertyList parameters;
    parameters.Set(u"Amount", u"1");
    parameters.Set(u"Limit", u"3");
    struct Case {
        int32_t position;
        bool next;
        bool previous;
    } cases[] = {{0, true, false}, {2, true, true}, {3, false, true}};
    for (const Case& c : cases) {
        career_->shopScroll = c.position;
        qzNextAvailableCar next;
        qzPrevAvailableCar previous;
        qzMenuEnabledMsg a, b;
        a.parameters = b.parameters = parameters;
        SendMessageTo(&next, qzMessages::qzMenuEnabled, &a);
        SendMessageTo(&previous, qzMessages::qzMenuEnabled, &b);
        EXPECT_EQ(a.enabled != 0, c.next) << c.position;
        EXPECT_EQ(b.enabled != 0, c.previous) << c.position;
    }
}

TEST_F(CarLists, PlayerCarRowsFollowTheRecordsAndTheTournamentChoiceStaysApart) {
    for (int i = 0; i < 3; ++i) {
        career_->AddPlayerCar(career_->cars[static_cast<size_t>(i)].get());
    }
    qzPropertyList parameters;
    parameters.Set(u"Template", u"Row.qzMenu");
    Items<qzPlayerCars>(parameters);
    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows_[2])->y, 48.0f);
    qzGameMenuItem* first = rows_[0];
    // Erasing record 0 moves the other two down by one, so the old indices 1 and 2 become 0 and 1.
    career_->playerCars.erase(career_->playerCars.begin());
    Items<qzPlayerCars>(parameters);
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0], first);  // kept, renumbered
    // A player row is named after its record's index, not after the car.
    EXPECT_EQ(rows_[1]->internalName.View(), u"1");

    qzPlayerCars function;
    qzMenuItemSelectionChangedMsg choice;
    choice.row = rows_[1];
    choice.parameters.Set(u"Tournament", u"1");
    SendMessageTo(&function, qzMessages::qzMenuItemSelectionChanged, &choice);
    // Row 1 carries index 1, which goes to the tournament choice; the garage selection keeps its
    // 0.
    EXPECT_EQ(career_->tournamentCar[0], 1);
    EXPECT_EQ(career_->selectedCar[0], 0);
}

}  // namespace
