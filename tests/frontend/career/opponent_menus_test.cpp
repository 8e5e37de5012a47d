// The opponent screens' functions on a career with three car definitions: the carousel's
// buttons, skill and on/off with their texts and colour, the quick opponent list and the name
// field.
#include "frontend/career/opponent_menus.h"
#include "frontend/career/career.h"
#include "menu/menu_element_kinds.h"
#include "menu/text_button.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the menu functions of the opponent screens against a career with three cars and checks what
// they answer and what they change. The fixture publishes its career through g_Career, which is
// where the functions find their state. A test sends a message with a property list naming the
// opponent's index, then reads the reply from the message or the effect from career_. Enabled and
// Click build a new function object for each call, so whatever carries over from one click to the
// next has to live in the career. The name field is the exception: it keeps its edit buffer and
// index itself.
class OpponentMenus : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        career_ = std::make_unique<qzCareer>();
        // The global is a plain pointer without ownership; career_ keeps the object alive until
        // TearDown.
        g_Career = career_.get();
        for (const char16_t* name : {u"A", u"B", u"C"}) {
            auto car = std::make_unique<qzCareerCar>();
            car->name = name;
            car->typeNames = {name};
            career_->cars.push_back(std::move(car));
        }
    }
    void TearDown() override {
        // Cleared before the career is destroyed, so the global does not point at a dead object in
        // between.
        g_Career = nullptr;
        career_.reset();
        TempFolderTest::TearDown();
    }
    // The index is fixed to opponent 1. Amount is the distance of one click, and a Limit of 0
    // leaves the end of the carousel to the number of cars.
    static qzPropertyList Parameters(const char16_t* amount, const char16_t* limit) {
        qzPropertyList parameters;
        parameters.Set(u"Index", u"1");
        parameters.Set(u"Amount", amount);
        parameters.Set(u"Limit", limit);
        return parameters;
    }
    template <typename Function>
    static bool Enabled(const qzPropertyList& parameters) {
        Function function;
        qzMenuEnabledMsg query;
        query.parameters = parameters;
        SendMessageTo(&function, qzMessages::qzMenuEnabled, &query);
        return query.enabled != 0;
    }
    template <typename Function>
    static void Click(const qzPropertyList& parameters) {
        Function function;
        qzMenuMessage click;
        click.parameters = parameters;
        SendMessageTo(&function, qzMessages::qzMenuClicked, &click);
    }

    std::unique_ptr<qzCareer> career_;
};

TEST_F(OpponentMenus, TheCarouselButtonsMoveThePositionFreelyAndTheCarWithinTheCars) {
    const qzPropertyList parameters = Parameters(u"100", u"0");
    // Both references look straight into the career, so they show the new values after each click
    // without being fetched again.
    qzCustomOpponent& opponent = career_->customOpponents[1];
    float& position = career_->opponentCarScroll[1];
    EXPECT_FALSE(Enabled<qzPrevAICar>(parameters));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Enabled<qzNextAICar>(parameters)) << i;
        Click<qzNextAICar>(parameters);
    }
    // Three steps of 100 give 300, while the car index has ended at 2, the last of three cars. The
    // position is therefore a value of its own and cannot be worked out from the index.
    EXPECT_EQ(position, 300.0f);
    EXPECT_EQ(opponent.carIndex, 2);
    EXPECT_FALSE(Enabled<qzNextAICar>(parameters));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Enabled<qzPrevAICar>(parameters)) << i;
        Click<qzPrevAICar>(parameters);
    }
    EXPECT_EQ(position, 0.0f);
    EXPECT_EQ(opponent.carIndex, 0);
    EXPECT_FALSE(Enabled<qzPrevAICar>(parameters));

    // With a limit of 150 the second click ends it: 200 is not below 150.
    const qzPropertyList limited = Parameters(u"100", u"150");
    // The position is back at 0, so the clicks give 100, still below 150, and then 200. The limit
    // is compared with the position reached, not with the next one, so the position can end up
    // beyond it.
    Click<qzNextAICar>(limited);
    EXPECT_TRUE(Enabled<qzNextAICar>(limited));
    Click<qzNextAICar>(limited);
    EXPECT_FALSE(Enabled<qzNextAICar>(limited));

    // An index outside the five does nothing.
    qzPropertyList outside = Parameters(u"100", u"0");
    outside.Set(u"Index", u"5");
    EXPECT_FALSE(Enabled<qzNextAICar>(outside));
    Click<qzNextAICar>(outside);
    // Still the 200 of opponent 1. Valid indices run from 0 to 4, so 5 is the first one refused.
    EXPECT_EQ(position, 200.0f);
}

TEST_F(OpponentMenus, SkillCyclesAndTheStatesShowTheirKeysTexts) {
    qzPropertyList parameters;
    parameters.Set(u"Index", u"0");
    parameters.Set(u"S0", u"7000");
    parameters.Set(u"S3", u"7003");
    // Skill 3 selects the parameter S3, whose value 7003 is a text key.
    career_->customOpponents[0].skill = 3;
    qzAISkill skill;
    qzMenuTextMsg text;
    text.parameters = parameters;
    SendMessageTo(&skill, qzMessages::qzMenuText, &text);
    EXPECT_EQ(text.text.View(), u"7003");  // the missing key's own text
    Click<qzAISkill>(parameters);
    EXPECT_EQ(career_->customOpponents[0].skill, 0);
    // The message still holds the earlier reply, so the function has to overwrite it.
    SendMessageTo(&skill, qzMessages::qzMenuText, &text);
    EXPECT_EQ(text.text.View(), u"7000");
    career_->customOpponents[0].skill = -3;  // from a damaged profile
    Click<qzAISkill>(parameters);
    // The step is taken first: -3 becomes -2, which in a cycle of four is the same as 2. A stored
    // value out of range is thus back within 0 to 3 after one click.
    EXPECT_EQ(career_->customOpponents[0].skill, 2);
}

TEST_F(OpponentMenus, ADisabledOpponentIsGreyedAnsweredOffAndLeftOutOfTheQuickList) {
    // Components are given as 0 to 255 and divided by 255. One left out at the end counts as 1
    // before the division: "255,0" gives red 1, green 0, and 1/255 for blue and alpha.
    struct Case {
        const char16_t* text;
        qzColour expected;
    } cases[] = {
        {u"128,128,128,255", {128.0f / 255, 128.0f / 255, 128.0f / 255, 1.0f}},
        {u"", {0.0f, 1.0f / 255, 1.0f / 255, 1.0f / 255}},
        {u"255,0", {1.0f, 0.0f, 1.0f / 255, 1.0f / 255}},
    };
    qzAIEnabled function;
    for (const Case& c : cases) {
        qzMenuColorMsg colour;  // preset white
        colour.parameters.Set(u"Index", u"2");
        colour.parameters.Set(u"DisabledColor", c.text);
        // Switched on again in each round, because the click below has left it off.
        career_->customOpponents[2].enabled = true;
        SendMessageTo(&function, qzMessages::qzMenuColor, &colour);
        EXPECT_EQ(colour.colour.r, 1.0f);  // enabled: untouched
        Click<qzAIEnabled>(colour.parameters);
        // The click toggles the opponent. The grey checks below mean nothing unless it is now off,
        // hence the assertion.
        ASSERT_FALSE(career_->customOpponents[2].enabled);
        SendMessageTo(&function, qzMessages::qzMenuColor, &colour);
        EXPECT_FLOAT_EQ(colour.colour.r, c.expected.r);
        EXPECT_FLOAT_EQ(colour.colour.g, c.expected.g);
        EXPECT_FLOAT_EQ(colour.colour.b, c.expected.b);
        EXPECT_FLOAT_EQ(colour.colour.a, c.expected.a);
        EXPECT_FALSE(Enabled<qzAIEnabled>(colour.parameters));
    }

    // The quick list: the enabled opponents' stored names, in index order, one row each.
    RegisterMenuElementKinds();
    // The list loads this file by its Template parameter. The height of 20 is what places the
    // second row.
    WriteHostFile(folder_ / "Menu" / "Row.qzMenu",
                  "<qzTextButton><Pos x=\"0\" y=\"0\"/><Size x=\"100\" y=\"20\"/></qzTextButton>");
    auto race = std::make_unique<qzCareerRace>();
    race->name = u"Demo";
    qzRaceListEntry entry;
    // Taken before the race moves into the career. Moving the unique_ptr leaves the race at its
    // address, so the entry stays valid.
    entry.race = race.get();
    career_->careerRaces.push_back(entry);
    career_->races.push_back(std::move(race));
    career_->currentRace = u"Demo";
    career_->customOpponents[0].name = u"Ann";
    career_->customOpponents[3].name = u"Dee";
    // Opponent 2 is still off from the last round of the loop. With 1 and 4 off as well, 0 and 3
    // remain: Ann and Dee.
    career_->customOpponents[1].enabled = false;
    career_->customOpponents[4].enabled = false;
    // Receives plain pointers to the rows the list creates; the test owns them and deletes them at
    // the end.
    std::vector<qzGameMenuItem*> rows;
    qzMenuItemUpdateItemsMsg items;
    items.rows = &rows;
    items.parameters.Set(u"Template", u"Row.qzMenu");
    items.parameters.Set(u"Quick", u"1");
    qzAIList list;
    SendMessageTo(&list, qzMessages::qzMenuItemUpdateItems, &items);
    ASSERT_EQ(rows.size(), 2u);
    // The cast relies on the template's outermost element being a qzTextButton.
    EXPECT_EQ(static_cast<qzTextButton*>(rows[0])->request.text.View(), u"Ann");
    EXPECT_EQ(static_cast<qzTextButton*>(rows[1])->request.text.View(), u"Dee");
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows[1])->y, 20.0f);  // its own height down
    for (qzGameMenuItem* row : rows) {
        delete row;
    }
}

TEST_F(OpponentMenus, TheNameFieldLoadsTheNameOnceAndKeepsTheConfirmedEdit) {
    career_->customOpponents[4].name = u"Zed";
    qzAIName field;
    qzMenuTextMsg text;
    text.parameters.Set(u"Index", u"4");
    SendMessageTo(&field, qzMessages::qzMenuText, &text);
    EXPECT_TRUE(text.text.IsEmpty());  // loaded: shown from the next request
    EXPECT_EQ(field.editBuffer.text.View(), u"Zed");
    EXPECT_EQ(field.remembered, 4);
    field.editBuffer.text = u"Zoe";
    EXPECT_EQ(career_->customOpponents[4].name.View(), u"Zed");  // not before it is confirmed
    // No index is passed here. The field writes to the opponent it remembered during the text
    // request, so that request has to come first.
    field.AnnounceText();
    EXPECT_EQ(career_->customOpponents[4].name.View(), u"Zoe");
}

}  // namespace
