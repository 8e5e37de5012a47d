/*
 * Tests image buttons: what the loader reads, which picture slot is drawn and how large the
 * element is, where its mask lets the pointer hit, and which keys click it. The pictures come from
 * the fixture's menu function "Value", which answers a texture per slot and notes the slots it was
 * asked for. The first fixture works on single loaded elements, the second on an open menu with
 * pointer and key input.
 */
#include "menu/image_button.h"
#include "menu/border.h"
#include "menu/key_control.h"
#include "tests/menu/value_element_fixture.h"

namespace {

// Gives the four slots pictures of different widths, so that the width of a rectangle tells which
// slot it was taken from.
class ImageButtonTest : public ValueElementTest {
protected:
    void SetUp() override {
        ValueElementTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            function_.slotTextures[i] = &textures_[i];
        }
    }
    // Slot i's picture is (i + 1) x 10 by 20.
    SizedTexture textures_[4] = {{10, 20}, {20, 20}, {30, 20}, {40, 20}};
};

TEST_F(ImageButtonTest, TheLoaderReadsNamesShadersFunctionsAndSize) {
    qzImageButton* image = LoadElement<qzImageButton>(R"(<qzImageButton>
        <Image Name="All.png" Name1="Lit.png" Extra="1" Func="Value" Later="2"/>
        <Shader Name="A.QZS" Name-11="Off.QZS"/>
        <Offset FuncX="Value"/><Size Func="Value" x="64" y="32"/>
        <Mask Image="Missing.tga"/><Shortcut Func="Accept"/></qzImageButton>)");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageNames[0].View(), u"All.png");
    EXPECT_EQ(image->imageNames[1].View(), u"Lit.png");
    // "Name" fills the slots that have no name of their own; slot 1 keeps "Lit.png" from "Name1".
    EXPECT_EQ(image->imageNames[3].View(), u"All.png");
    EXPECT_EQ(image->shaderNames[0].View(), u"A.QZS");
    EXPECT_EQ(image->shaderNames[2].View(), u"Off.QZS");
    // The image function takes the attributes written before it.
    EXPECT_EQ(image->imageBinding.parameters.Get(u"Extra").Text().View(), u"1");
    EXPECT_FALSE(image->imageBinding.parameters.Contains(u"Later"));
    EXPECT_EQ(image->offsetXBinding.functionId, MenuFunctionId(u"Value"));
    // "FuncX" binds the x direction alone, while the plain "Func" of "Size" reaches the y binding
    // as well.
    EXPECT_EQ(image->offsetYBinding.functionId, 0);
    EXPECT_EQ(image->sizeYBinding.functionId, MenuFunctionId(u"Value"));
    EXPECT_EQ(image->width, 64.0f);
    EXPECT_EQ(image->height, 32.0f);
    EXPECT_EQ(image->mask, nullptr);  // a missing mask: the whole rectangle hits
    ASSERT_EQ(image->shortcuts.size(), 1u);
    // -1 marks a shortcut without a "Key" attribute; this one depends on its function.
    EXPECT_EQ(image->shortcuts[0].key, -1);
    EXPECT_EQ(image->shortcuts[0].function.View(), u"Accept");
    DeleteMenuRoot(image);
}

TEST_F(ImageButtonTest, TheSlotFollowsTheStateAndTheRectangleItsPicture) {
    qzImageButton* image = LoadElement<qzImageButton>(R"(<qzImageButton>
        <Pos x="100" y="50"/><Align x="Center" y="Max"/><Image Func="Value"/>
        <Enabled Func="Record"/></qzImageButton>)");
    ASSERT_NE(image, nullptr);
    // Aligned by the picture of the state: 10 x 20, centred, standing on the position.
    EXPECT_EQ(image->GetRect(), (qzFloatRect{95, 30, 105, 50}));
    qzDialogStack stack;
    image->Activate(&stack);
    // Activation switches to slot 1, whose picture is 20 wide: 90 to 110.
    EXPECT_EQ(image->GetRect(), (qzFloatRect{90, 30, 110, 50}));
    image->imageIndex = 3;
    // A fixed index changes the width to slot 3's 40, but the left edge is still worked out from
    // the 20 of the active state: 90 to 130.
    EXPECT_EQ(image->GetRect(), (qzFloatRect{90, 30, 130, 50}));  // aligned by slot 1's
    // A negative index gives the choice back to the element's state.
    image->imageIndex = -1;

    // A disabled element draws slot 2 even while active; its rectangle stays slot 1's.
    qzGameMenuRenderMsg render(&stack);
    // Drops the requests made so far, so the list holds just what this one render asks for.
    function_.slots.clear();
    recorder_.answer = 0;
    SendMessageTo(image, qzMessages::qzGameMenuRender, &render);
    EXPECT_EQ(function_.slots, std::vector<int32_t>{2});
    EXPECT_EQ(image->GetRect().x1 - image->GetRect().x0, 20.0f);
    // A slot that does not exist has no picture.
    image->imageIndex = 7;
    const qzFloatRect none = image->GetRect();
    EXPECT_EQ(none.x0, none.x1);
    DeleteMenuRoot(image);
}

TEST_F(ImageButtonTest, TwoMaskUsersShareOneCachedMask) {
    WriteHostFile(folder_ / "Menu" / "Images" / "Shared.tga", HalfMask(4, 4));
    qzImageButton* first =
        LoadElement<qzImageButton>("<qzImageButton><Mask Image=\"Shared.tga\"/></qzImageButton>");
    qzImageButton* second =
        LoadElement<qzImageButton>("<qzImageButton><Mask image=\"shared.TGA\"/></qzImageButton>");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->mask, nullptr);
    // Attribute and file name differ in case, yet both elements end up with the same mask object.
    EXPECT_EQ(first->mask, second->mask);
    EXPECT_EQ(first->maskWidth, 4);
    DeleteMenuRoot(first);
    DeleteMenuRoot(second);
}

class ImageButtonInputTest : public ValueElementInputTest {
protected:
    void SetUp() override {
        ValueElementInputTest::SetUp();
        // Slots 0 and 1 share one 8 x 8 picture, so the rectangle stays the same when the pointer
        // activates the element and the tested points keep their place on the mask.
        function_.slotTextures[0] = function_.slotTextures[1] = &picture_;
        WriteHostFile(folder_ / "Menu" / "Images" / "ButtonHalf.tga", HalfMask(8, 8));
    }
    SizedTexture picture_{8, 8};
};

TEST_F(ImageButtonInputTest, TheMaskDecidesWhereThePointerHoversAndClicks) {
    Open(R"(<qzImageButton><Pos x="100" y="100"/><Image Func="Value"/>
        <Mask Image="ButtonHalf.tga"/><Clicked Func="Record"/></qzImageButton>)");
    qzGameMenuItem* image = menu_->root;
    // The button covers 100 to 107 in both directions, and the left four columns of the mask hit:
    // x 103 is in, x 104 is out. The last two points are outside the rectangle itself.
    const struct {
        int32_t x, y;
        bool hit;
    } kPoints[] = {{100, 100, true},  {103, 107, true}, {104, 100, false},
                   {107, 107, false}, {99, 100, false}, {100, 108, false}};
    for (const auto& p : kPoints) {
        MoveTo(p.x, p.y);
        EXPECT_EQ(image->active != 0, p.hit) << p.x << "," << p.y;
    }
    MoveTo(106, 103);  // inside the rectangle, on an unpainted pixel
    Button(true);
    Button(false);
    EXPECT_EQ(recorder_.clicks, 0);
    MoveTo(101, 103);
    Button(true);
    Button(false);
    EXPECT_EQ(recorder_.clicks, 1);
}

TEST_F(ImageButtonInputTest, EveryFiringShortcutClicksOnce) {
    Open(R"(<qzImageButton><Pos x="100" y="100"/><Image Func="Value"/>
        <Shortcut Key="QZK_RETURN"/><Shortcut Key="QZK_RETURN"/><Shortcut Key="NoSuchKey"/>
        <Clicked Func="Record"/></qzImageButton>)");
    auto* image = static_cast<qzImageButton*>(menu_->root);
    ASSERT_EQ(image->shortcuts.size(), 3u);
    EXPECT_EQ(image->shortcuts[0].key, 28);
    // -2 marks a key name the loader does not know. It is kept apart from -1, a shortcut without a
    // key, which can fire on any key.
    EXPECT_EQ(image->shortcuts[2].key, -2);
    Key(57);  // space: no shortcut of its own
    EXPECT_EQ(recorder_.clicks, 0);
    Key(28);
    // Both Return shortcuts fire on the one key press, and each sends its own click.
    EXPECT_EQ(recorder_.clicks, 2);
    // Disabled, it ignores its keys.
    Open(R"(<qzImageButton><Image Func="Value"/><Shortcut/><Enabled Func="Record"/>
        <Clicked Func="Record"/></qzImageButton>)");
    recorder_.answer = 0;
    Key(57);
    EXPECT_EQ(recorder_.clicks, 2);
    recorder_.answer = 1;
    Key(57);  // a shortcut without key or function: any key
    EXPECT_EQ(recorder_.clicks, 3);

    // A function name fires through a key control, and only through one.
    qzKeyControl accept;
    // The key control listens to key 57, so "Accept" fires on that key and not on 28. "Record" is
    // not a key control and adds no click on either key, which leaves one more click in total.
    accept.codes[1] = 57;
    RegisterMenuFunctionByName(&accept, u"Accept");
    Open(R"(<qzImageButton><Shortcut Func="Accept"/><Shortcut Func="Record"/>
        <Clicked Func="Record"/></qzImageButton>)");
    Key(28);
    Key(57);
    EXPECT_EQ(recorder_.clicks, 4);
    // The key control is a local object, so its name must leave the registry before the test
    // returns.
    UnregisterMenuFunctionByName(u"Accept");
}

}  // namespace
