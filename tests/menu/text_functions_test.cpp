/*
 * Sends the requests a drawn menu would send straight to the menu functions for random texts,
 * keyed texts and pictures and the pointer position, and checks the answers. Text() wraps one text
 * request: it binds a function name to parameters, sends the query and returns what the query
 * holds afterwards. Random choices and cached pictures outlive a single request, so the fixture
 * clears the choices around each test and the picture test empties its cache first. The last test
 * sends messages to qzTextHelper objects directly, without a binding.
 */
#include "menu/functions/text_functions.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu_events_fixture.h"
#include "platform/text/random.h"

#include <set>
#include <string>

namespace {

class TextFunctionsTest : public MenuEventsTest {
protected:
    // The functions must be registered before the choices are cleared, because Random()
    // dereferences the result of a lookup by name.
    void SetUp() override {
        MenuEventsTest::SetUp();
        RegisterEngineMenuFunctions();
        Random().choices.clear();
    }
    // Undoes SetUp in reverse, so the choices are cleared while the function can still be found.
    void TearDown() override {
        Random().choices.clear();
        UnregisterEngineMenuFunctions();
        MenuEventsTest::TearDown();
    }
    static qzRandomText& Random() {
        return *static_cast<qzRandomText*>(FindMenuFunctionByName(u"qzRandomText"));
    }
    static std::u16string Text(const char16_t* function, const qzPropertyList& parameters) {
        qzMenuTextMsg query;
        // Preset so that a function that leaves the query alone is told apart from one that
        // answers: the caller then gets this text back.
        query.text = u"as laid out";
        SendToBinding(qzMenuFunctionBinding(qzSharedString(function), parameters),
                      qzMessages::qzMenuText, &query);
        return std::u16string(query.text.View());
    }
    static qzPropertyList Range(const char16_t* name, const char16_t* start, const char16_t* end) {
        qzPropertyList parameters;
        parameters.Set(u"Name", name);
        parameters.Set(u"Start", start);
        parameters.Set(u"End", end);
        return parameters;
    }
};

// The language table has none of these keys: a key answers its own decimal text.
TEST_F(TextFunctionsTest, RandomTextsFollowTheRunTimeSequenceOverTheRangeAndStayChosen) {
    const uint32_t seed = 12345;
    qz::platform::SeedRand(seed);
    uint32_t x = seed;
    std::set<std::u16string> seen;
    for (int i = 0; i < 200; ++i) {
        // Repeats the generator's step to predict each draw. From seed 12345 the first x is
        // 2644521496, its upper half masked to 15 bits is 7584, and 7584 % 5 is 4, so the first
        // text is 104.
        x = x * 214013u + 2531011u;
        const int32_t r = static_cast<int32_t>((x >> 16) & 0x7FFF);
        // Each round needs a name of its own: a repeated one would answer its remembered choice
        // without drawing, and the two sequences would drift apart. Round 27 gives TipBb.
        const std::u16string name = u"Tip" +
                                    std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                    std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
        const std::u16string text = Text(u"qzRandomText", Range(name.c_str(), u"100", u"105"));
        const std::string expected = std::to_string(100 + r % 5);
        ASSERT_EQ(text, std::u16string(expected.begin(), expected.end())) << i;
        seen.insert(text);
    }
    // The end of the range is exclusive: 105 never comes up.
    EXPECT_EQ(seen, (std::set<std::u16string>{u"100", u"101", u"102", u"103", u"104"}));

    // One name keeps its choice, whatever its letter case, until it is cleared.
    const std::u16string first = Text(u"qzRandomText", Range(u"Same", u"0", u"30000"));
    // The wide range makes it very unlikely that a fresh draw would match by chance.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Text(u"qzRandomText", Range(u"SAME", u"0", u"30000")), first);
    }
    qzPropertyList clear;
    clear.Set(u"Name", u"same");
    clear.Set(u"ClearReference", u"1");
    qzMenuMessage activate(nullptr);
    SendToBinding(qzMenuFunctionBinding(qzSharedString(u"qzRandomText"), clear),
                  qzMessages::qzMenuActivate, &activate);
    // Clearing drops the named choice and leaves those of other names in place.
    EXPECT_EQ(Random().choices.count(u"Same"), 0u);
    EXPECT_EQ(Random().choices.count(u"TipAa"), 1u);
    // An empty range has its start as its only key.
    EXPECT_EQ(Text(u"qzRandomText", Range(u"Empty", u"7", u"7")), u"7");
    EXPECT_EQ(Text(u"qzRandomText", qzPropertyList()), u"0");
}

TEST_F(TextFunctionsTest, TextKeysAddUpAndThePointerAnswersInEitherCase) {
    qzPropertyList keys;
    keys.Set(u"TextKey", u"1000");
    keys.Set(u"Key", u"5");
    EXPECT_EQ(Text(u"qzTextKey", keys), u"1005");

    WriteMenu("Main.qzMenu", "<qzTestBox><Box w=\"10\" h=\"10\"/></qzTestBox>");
    Open(u"Main.qzMenu");
    MoveTo(321, 123);
    qzPropertyList value;
    value.Set(u"Value", u"X");
    EXPECT_EQ(Text(u"qzCursorPos", value), u"321");
    value.Set(u"Value", u"y");
    EXPECT_EQ(Text(u"qzCursorPos", value), u"123");
    value.Set(u"Value", u"z");
    EXPECT_EQ(Text(u"qzCursorPos", value), u"as laid out");
    qzMenuPosMsg position;
    // The pointer is added to the position already in the message, not put in its place: 10 + 321
    // is 331 and -3 + 123 is 120.
    position.x = 10.0f;
    position.y = -3.0f;
    SendToBinding(qzMenuFunctionBinding(qzSharedString(u"qzCursorPos"), qzPropertyList()),
                  qzMessages::qzMenuPos, &position);
    EXPECT_EQ(position.x, 331.0f);
    EXPECT_EQ(position.y, 120.0f);
}

TEST_F(TextFunctionsTest, PicturesByKeyAreLookedUpOnceAndReleasedByAClick) {
    ClearTextKeyImages();
    qzPropertyList keys;
    keys.Set(u"TextKey", u"1000");
    keys.Set(u"Key", u"5");
    keys.Set(u"Name", u"_Flag.QZT");
    const qzMenuFunctionBinding binding(qzSharedString(u"qzTextKey"), keys);
    // Two equal requests must leave a single cache entry, keyed by the summed number followed by
    // Name.
    for (int i = 0; i < 2; ++i) {
        qzMenuImageMsg query;
        ASSERT_TRUE(SendToBinding(binding, qzMessages::qzMenuImage, &query));
        EXPECT_EQ(query.texture, nullptr);  // no such picture: remembered as missing
    }
    ASSERT_EQ(TextKeyImageCache().size(), 1u);
    EXPECT_EQ(TextKeyImageCache().begin()->first.View(), u"1005_Flag.QZT");
    qzMenuClickedMsg click(nullptr);
    SendClickToBinding(binding, &click);
    EXPECT_TRUE(TextKeyImageCache().empty());
}

TEST_F(TextFunctionsTest, AHelperPutsItsStringAtTheOneTextPlaceOnly) {
    const struct {
        const char16_t* format;
        const char16_t* expected;
    } kCases[] = {
        {u"Name: %ls!", u"Name: Ann!"},
        {u"%ls and %ls", u"Ann and %ls"},
        {u"%d%s%n %ls", u"%d%s%n Ann"},  // other conversions are plain text
        {u"no place", u"no place"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(SubstituteText(c.format, u"Ann").View(), std::u16string_view(c.expected));
    }
    qzSharedString name = u"Bo";
    int32_t laps = 3;
    float speed = 1.5f;
    qzTextHelper byName(name), byLaps(laps), bySpeed(speed);
    qzMenuTextMsg query;
    query.textKey = u"Driver %ls";  // absent from the language table: the key is its text
    SendMessageTo(&byName, qzMessages::qzMenuText, &query);
    EXPECT_EQ(query.text.View(), u"Driver Bo");
    // The helper reads the variable when asked, so a change made after its construction shows in
    // the answer.
    laps = 4;
    SendMessageTo(&byLaps, qzMessages::qzMenuText, &query);
    EXPECT_EQ(query.text.View(), u"4");
    SendMessageTo(&bySpeed, qzMessages::qzMenuText, &query);
    EXPECT_EQ(query.text.View(), u"1.50");
}

}  // namespace
