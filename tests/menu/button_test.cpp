/*
 * Tests a menu button loaded from a small menu text and driven by messages alone, with no device
 * or real clock. Colour requests, frame updates, pointer input and clicks are all sent to the
 * button, and the answers are read from the message or from the button's fields. Each test deletes
 * the root it loaded.
 */
#include "menu_fixture.h"

namespace {

class ButtonTest : public MenuTest {
protected:
    // The cast is unchecked and relies on the qzTestBox root being a qzButton. Null means that
    // nothing was loaded.
    qzButton* LoadButton(const std::string& inside) {
        WriteMenu("B.qzMenu", "<qzTestBox>" + inside + "</qzTestBox>");
        std::vector<qzGameMenuItem*> roots = Load(u"B.qzMenu", false);
        return roots.empty() ? nullptr : static_cast<qzButton*>(roots[0]);
    }
    static float Red(qzButton* button) {
        qzMenuColorMsg colour;
        SendMessageTo(button, qzMessages::qzMenuColor, &colour);
        return colour.colour.r;
    }
    // Elapsed time comes from frameTime alone, so the fades below are exact.
    static void Pass(qzButton* button, float seconds) {
        qzGameMenuUpdateMsg update(nullptr);
        update.frameTime = seconds;
        SendMessageTo(button, qzMessages::qzGameMenuUpdate, &update);
    }
};

TEST_F(ButtonTest, ALinearFadeCoversRateTimesElapsedOfTheWayAndThenArrives) {
    qzButton* button = LoadButton(
        "<Color r=\"0\" g=\"0\" b=\"0\"/>"
        "<SelectedColor r=\"1\" FadeInterpolator=\"Lerp\" FadeMult=\"4\"/>");
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(Red(button), 0.0f);  // the first request takes the target at once
    qzDialogStack stack;
    button->Activate(&stack);
    // 4 x 0.1 = 0.4 of the way from 0 to 1. The next step covers 4 x 0.25 = 1, the whole rest.
    Pass(button, 0.1f);
    EXPECT_NEAR(Red(button), 0.4f, 1e-6f);
    Pass(button, 0.25f);
    EXPECT_FLOAT_EQ(Red(button), 1.0f);
    // Without a fade the target is given as it is and the current colour stays.
    button->Deactivate(&stack);
    Pass(button, 0.1f);
    EXPECT_FLOAT_EQ(Red(button), 0.0f);
    DeleteMenuRoot(button);
}

TEST_F(ButtonTest, AlignmentWordsIgnoreCaseAndOthersChangeNothing) {
    qzButton* button =
        LoadButton("<Align x=\"center\" y=\"MAX\"/><Align x=\"Left\"/><PanelAlign y=\"Center\"/>");
    ASSERT_NE(button, nullptr);
    // "Left" in the second Align is not a known word, so x stays at 1 from "center"; that element
    // has no y, so the 2 from "MAX" stays too.
    EXPECT_EQ(button->alignX, 1);
    EXPECT_EQ(button->alignY, 2);
    EXPECT_EQ(button->panelAlignY, 1);
    DeleteMenuRoot(button);
}

TEST_F(ButtonTest, AddedFunctionsClickFirstAndAButtonWithoutBindingsIgnoresThePointer) {
    qzButton* button = LoadButton("<Box w=\"10\" h=\"10\"/>");
    ASSERT_NE(button, nullptr);
    qzDialogStack stack;
    qzGameMenuInputMsg input(&stack);
    input.pointerX = 5.0f;
    input.pointerY = 5.0f;
    SendMessageTo(button, qzMessages::qzGameMenuInput, &input);
    EXPECT_FALSE(button->active);  // no click, activate or deactivate binding: no hover

    qzAddMenuFuncMsg add;
    add.eventName = u"clicked";
    add.function = &recorder_;
    SendAddMenuFunc(button, &add, 0);
    add.eventName = u"Hovered";
    SendAddMenuFunc(button, &add, 0);
    // "clicked" matched in lower case, and "Hovered" added nothing to the click list.
    ASSERT_EQ(button->clickBindings.size(), 1u);
    // The same input as before now activates the button, because it has a click binding.
    SendMessageTo(button, qzMessages::qzGameMenuInput, &input);
    EXPECT_TRUE(button->active);
    qzMenuClickedMsg click(&stack);
    SendMessageTo(button, qzMessages::qzMenuClicked, &click);
    EXPECT_EQ(recorder_.clicks, 1);
    EXPECT_EQ(click.item, button);
    DeleteMenuRoot(button);
}

}  // namespace
