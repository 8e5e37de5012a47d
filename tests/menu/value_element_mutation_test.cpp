/*
 * Feeds 300 damaged menu files through the element code to show that it survives any text. Each
 * round mutates one seed menu, loads it, and sends every root that results a rectangle query, then
 * input, update and render messages, before deleting it. Nothing is asserted about the outcome; a
 * crash or a leak report is the failure.
 */
#include "tests/log_capture.h"
#include "tests/menu/value_element_fixture.h"

#include <random>

namespace {

using ValueElementMutationTest = ValueElementTest;

// Mutations of a menu with every element kind: whatever the bytes, loading, a frame of input,
// update and drawing, and deleting neither crash nor leak.
TEST_F(ValueElementMutationTest, MutatedMenusOfEveryKindLoadAndRunWithoutHarm) {
    // The seed already holds awkward values, such as a negative and a huge size, a range with
    // equal ends and a reversed PercRange, so even a light mutation reaches edge cases.
    const std::string seed =
        "<qzTextButton><Pos x=\"10\" y=\"20\"/><Size x=\"50\" y=\"30\" Clip=\"1\"/>"
        "<Text Key=\"Title\" Func=\"Value\" Align=\"Center\"/><Font Name=\"Big\" Func=\"Value\"/>"
        "<Shader Name=\"qzSprite_Alpha.QZS\"/><Align x=\"Center\"/></qzTextButton>"
        "<qzImageButton><Pos x=\"5\" y=\"5\"/><Image Name0=\"A.png\" Name-1=\"B.png\" "
        "Func=\"Value\"/><Shader Name-11=\"X.QZS\"/><Offset FuncX=\"Value\"/>"
        "<Size Func=\"Value\" x=\"-1\" y=\"1e30\"/><Mask Image=\"M.tga\"/>"
        "<Shortcut Key=\"QZK_RETURN\" Func=\"Value\"/><Clicked Func=\"Record\"/></qzImageButton>"
        "<qzSlider><Pos x=\"1\" y=\"2\"/><Image Background=\"T.QZT\" Slider=\"K.QZT\" "
        "Style=\"1\"/><Range Min=\"3\" Max=\"3\"/><PercRange Min=\"0.2\" Max=\"0.1\" "
        "Func=\"Value\"/><Precision Value=\"1e-30\" Func=\"Value\"/><Align x=\"Max\"/>"
        "<Ref Func=\"Value\"/></qzSlider>";
    WriteHostFile(folder_ / "Menu" / "Images" / "M.tga", std::string(18, '\0'));
    // Every value request is answered with infinity, which reaches offsets, sizes and the slider.
    function_.value = std::numeric_limits<float>::infinity();
    // A fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 random(4321);
    LogCapture quiet;
    qzDialogStack stack;
    for (int round = 0; round < 300; ++round) {
        WriteMenu("M.qzMenu", MutatedText(seed, random));
        for (qzGameMenuItem* root : Load(u"M.qzMenu", false)) {
            root->GetRect();
            qzGameMenuInputMsg input(&stack);
            SendMessageTo(root, qzMessages::qzGameMenuInput, &input);
            qzGameMenuUpdateMsg update(&stack);
            SendMessageTo(root, qzMessages::qzGameMenuUpdate, &update);
            qzGameMenuRenderMsg render(&stack);
            SendMessageTo(root, qzMessages::qzGameMenuRender, &render);
            DeleteMenuRoot(root);
        }
    }
}

}  // namespace
