/*
 * Feeds the menu loader good, broken, looping and randomly damaged files and checks the elements,
 * the cache and the log lines that come out. Files are written to the test's own data folder and
 * read back through `Load`, which returns the top-level elements. A `LogCapture` has to exist
 * before the load whose messages it counts. Elements loaded without caching are new each time, and
 * the tests that load very large or very many menus delete those roots themselves.
 */
#include "menu/menu_element_kinds.h"
#include "menu/panel.h"
#include "menu_fixture.h"
#include "tests/log_capture.h"

#include <random>

namespace {

class MenuLoaderTest : public MenuTest {};

TEST_F(MenuLoaderTest, MissingMenusAndBadXmlAreReportedAndKeepWhatWasRead) {
    LogCapture log;
    EXPECT_TRUE(Load(u"Nowhere.qzMenu").empty());
    EXPECT_EQ(log.Count(u"Nowhere.qzMenu could not be found"), 1u);

    // The text breaks off inside the second box's Pos. That box already exists by then, so two
    // roots come back, the first one complete with its width of 5.
    WriteMenu("Broken.qzMenu", "<All><qzTestBox><Box w=\"5\"/></qzTestBox><qzTestBox><Pos");
    std::vector<qzGameMenuItem*> roots = Load(u"Broken.qzMenu");
    EXPECT_EQ(log.Count(u"Menu: Menu\\Broken.qzMenu contains errors"), 1u);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_FLOAT_EQ(Box(roots[0])->width, 5.0f);
    EXPECT_EQ(Load(u"Broken.qzMenu"), roots);  // the cache keeps the partial result
}

TEST_F(MenuLoaderTest, KindNamesAreExactAndUnknownElementsAreTransparent) {
    // A lower-case kind at the top creates nothing, but its children are read as top-level
    // elements; "POS" inside an element is still "Pos".
    WriteMenu("K.qzMenu",
              "<Wrapper><qztestbox><qzTestBox><POS x=\"3\"/><Unknown><Box w=\"7\"/></Unknown>"
              "</qzTestBox></qztestbox><qzTestBox/></Wrapper>");
    // Wrapper and qztestbox create nothing, so the box inside them and the one after them both
    // become roots. Unknown is passed through in the same way, and its Box sets the enclosing
    // element's width to 7.
    std::vector<qzGameMenuItem*> roots = Load(u"K.qzMenu");
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_FLOAT_EQ(Box(roots[0])->x, 3.0f);
    EXPECT_FLOAT_EQ(Box(roots[0])->width, 7.0f);
}

TEST_F(MenuLoaderTest, CachingHandsOutTheSameElementsAndWithoutItEveryBindingGetsPreCacheZero) {
    WriteMenu("C.qzMenu", "<qzTestBox><Clicked Func=\"Record\"/></qzTestBox>");
    std::vector<qzGameMenuItem*> first = Load(u"C.qzMenu");
    EXPECT_EQ(Load(u"menu\\C.qzMenu"), first);  // the folder prefix in any case, one cache key
    std::vector<qzGameMenuItem*> a = Load(u"C.qzMenu", false);
    std::vector<qzGameMenuItem*> b = Load(u"C.qzMenu", false);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NE(a, b);
    EXPECT_NE(a, first);
    auto* button = static_cast<qzButton*>(a[0]);
    // The file has no PreCache attribute; the loader adds it to the binding when caching is off.
    EXPECT_EQ(button->clickBindings[0].parameters.Get(u"PreCache").Text().View(), u"0");
}

TEST_F(MenuLoaderTest, NamesThatLeaveTheDataTreeAreRefused) {
    // This file really exists one level above the Menu folder, so for the names that step up to it
    // an empty result means refusal and not a missing file.
    WriteHostFile(folder_ / "Secret.qzMenu", "<qzTestBox/>");
    WriteMenu("Ok.qzMenu", "<qzTestBox/>");
    const char16_t* kRefused[] = {u"..\\Secret.qzMenu",  u"Menu\\..\\Secret.qzMenu",
                                  u"/tmp/Secret.qzMenu", u"\\Secret.qzMenu",
                                  u"C:\\Secret.qzMenu",  u"Sub/../../Secret.qzMenu"};
    for (const char16_t* name : kRefused) {
        // A new capture for each name, so the single line expected below belongs to this name
        // alone.
        LogCapture log;
        EXPECT_TRUE(Load(name).empty());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].find(u"refused"), std::u16string::npos);
    }
    EXPECT_EQ(Load(u"Ok.qzMenu").size(), 1u);
    EXPECT_EQ(Load(u"Menu\\Ok.qzMenu").size(), 1u);
}

TEST_F(MenuLoaderTest, AFileIncludingItselfIsReadOnceAndAnIncludeMayRepeat) {
    // Box comes after the include on purpose: a width of 4 shows that reading goes on once the
    // include is skipped.
    WriteMenu("Self.qzMenu", "<qzTestBox><File Name=\"Self.qzMenu\"/><Box w=\"4\"/></qzTestBox>");
    WriteMenu("Loop1.qzMenu", "<X><File Name=\"Loop2.qzMenu\"/></X>");
    WriteMenu("Loop2.qzMenu", "<X><File Name=\"Loop1.qzMenu\"/><qzTestBox/></X>");
    // Only a file that is still being read is barred. Child has ended before its second include,
    // so it is read twice and gives two children.
    WriteMenu("Twice.qzMenu",
              "<qzTestBox><File Name=\"Child.qzMenu\"/><File Name=\"Child.qzMenu\"/></qzTestBox>");
    WriteMenu("Child.qzMenu", "<qzTestBox/>");
    LogCapture log;
    std::vector<qzGameMenuItem*> roots = Load(u"Self.qzMenu");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_FLOAT_EQ(Box(roots[0])->width, 4.0f);
    EXPECT_EQ(log.Count(u"Menu: Menu\\Self.qzMenu includes itself; the include is skipped"), 1u);

    qzGameMenuItem* loopHolder = Load(u"Twice.qzMenu")[0];
    EXPECT_EQ(Box(loopHolder)->children.size(), 2u);

    // Outer reads Loop1, which reads Loop2, whose include of Loop1 is skipped because Loop1 is
    // still open. Loop2's one box then passes through both X elements and becomes the outer box's
    // only child.
    WriteMenu("Outer.qzMenu", "<qzTestBox><File Name=\"Loop1.qzMenu\"/></qzTestBox>");
    qzGameMenuItem* outer = Load(u"Outer.qzMenu")[0];
    EXPECT_EQ(Box(outer)->children.size(), 1u);
}

TEST_F(MenuLoaderTest, LerpColorFromTextMovesOnlyTheWrittenComponents) {
    qzMenuColorMsg colour;
    colour.colour = {0.0f, 1.0f, 0.25f, 0.5f};
    // Red goes from 0 halfway to 1 and green from 1 halfway to 0, so both become 0.5. The text has
    // no third or fourth number, so blue and alpha stay.
    LerpColorFromText(&colour, u"1,0", 0.5f);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.colour.g, 0.5f);
    EXPECT_FLOAT_EQ(colour.colour.b, 0.25f);
    EXPECT_FLOAT_EQ(colour.colour.a, 0.5f);
    // Factor 2 is clamped to 1 and lands on the written values; unclamped, red would reach 0.5 +
    // 0.5 * 2 = 1.5.
    LerpColorFromText(&colour, u"1,0", 2.0f);
    EXPECT_FLOAT_EQ(colour.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.colour.g, 0.0f);
}

// Input, update and drawing walk the elements by recursion: a file nesting them without end
// once overflowed the stack when input reached it.
TEST_F(MenuLoaderTest, ElementsNestedPastTheLimitAreNotRead) {
    // The fixture registers only the test box; qzPanel has to be registered before the file can
    // create any.
    RegisterMenuElementKinds();
    std::string text;
    for (int i = 0; i < 60000; ++i) {
        text += "<qzPanel>";
    }
    WriteMenu("Deep.qzMenu", text);
    LogCapture log;
    std::vector<qzGameMenuItem*> roots = Load(u"Deep.qzMenu", false);
    EXPECT_EQ(log.Count(u"Menu: Menu\\Deep.qzMenu nests its elements more than 256 deep; the "
                        u"rest is not read"),
              1u);
    ASSERT_EQ(roots.size(), 1u);
    // Follows the first child down from the root, which itself counts as level 1, so the result
    // can be compared directly with the limit in the log line.
    int depth = 1;
    for (qzGameMenuItem* item = roots[0]; !static_cast<qzPanel*>(item)->children.empty();
         item = static_cast<qzPanel*>(item)->children[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, 256);
    // Input passes down through the nested panels by recursion, so this send has to return from
    // the full depth of 256.
    qzDialogStack stack{roots[0]};
    qzGameMenuInputMsg input(&stack);
    SendMessageTo(roots[0], qzMessages::qzGameMenuInput, &input);
    DeleteMenuRoot(roots[0]);
}

// Mutations of a real menu file: whatever the bytes, the loader neither crashes nor leaks.
TEST_F(MenuLoaderTest, MutatedFilesLoadWithoutHarm) {
    // The seed includes M.qzMenu, the name it is written under, so rounds that leave that element
    // intact also go through the self-include check.
    const std::string seed =
        "<Menu><qzTestBox><Pos x=\"10\" y=\"20\" Func=\"Record\"/><Box w=\"50\" h=\"20\"/>"
        "<Color r=\"1\" g=\"0.5\" FadeInterpolator=\"Lerp\" FadeMult=\"4\"/>"
        "<Clicked Func=\"Record\" Sound=\"Beep.wav\"/><Enabled Func=\"Record\" Not=\"1\"/>"
        "<qzTestBox><File Name=\"M.qzMenu\"/></qzTestBox></qzTestBox></Menu>";
    // A fixed seed gives the same 300 texts on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    LogCapture quiet;
    for (int round = 0; round < 300; ++round) {
        WriteMenu("M.qzMenu", MutatedText(seed, random));
        // Caching must be off: with it, later rounds would get the first round's elements back
        // instead of reading the new text.
        std::vector<qzGameMenuItem*> roots = Load(u"M.qzMenu", false);
        for (qzGameMenuItem* root : roots) {
            // The answer does not matter; the call runs whatever enabled bindings survived the
            // edits.
            root->IsEnabled();
            DeleteMenuRoot(root);
        }
    }
}

}  // namespace
