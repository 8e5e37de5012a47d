// Text and image elements drawn on the headless device, compared with golden images (see
// tests/golden_image.h) and checked pixel by pixel where one colour tells the story.
#include "menu/image_button.h"
#include "menu/menu_resources.h"
#include "menu/text_button.h"
#include "platform/image/image_coding.h"
#include "tests/golden_image.h"
#include "tests/menu/menu_screen_fixture.h"
#include "tests/menu/value_element_fixture.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/glyph_page.h"

#include <memory>

namespace {

// The background Draw starts from, so a pixel with another value was painted by an element.
constexpr uint32_t kGrey = 0xFF7F7F7Fu;

// Puts the "Value" function of ValueElementTest on a real drawing surface: function_ supplies
// text, font and numbers, Draw() renders and reads back, and At() picks single pixels.
class TextImageDrawing : public MenuScreenTest<ValueElementTest> {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        // A return from the base SetUp does not stop this one, so a skipped or failed setup has to
        // be checked before the device is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Four columns: red, green, blue, yellow.
        WritePng("Columns.png", {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}, 4, 1);
        WritePng("Red.png", std::vector<uint32_t>(4, 0xFFFF0000u), 2, 2);
        WritePng("Green.png", std::vector<uint32_t>(4, 0xFF00FF00u), 2, 2);
        OpenScreen(kWidth, kHeight);
        g_Variables.Set(u"FontSize", u"256", true);
        font_ = std::make_unique<qzCachedFont>(video_.get(), u"Menu", u"DejaVu Sans", 12, false);
        font_->lineSpacing = 14;
        // function_ only borrows the font; font_ keeps ownership and must outlive the elements
        // that ask for it.
        function_.font = font_.get();
    }
    // Elements go first because they may still use the font and their textures, then the font,
    // which was made from video_, and the base last. After a skipped setup the list is empty and
    // the font null, so this still runs through.
    void TearDown() override {
        for (qzGameMenuItem* element : loaded_) {
            DeleteMenuRoot(element);
        }
        font_.reset();
        MenuScreenTest::TearDown();
    }
    void WritePng(const char* name, const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
        const std::vector<uint8_t> png = qz::platform::EncodePngBytes(pixels, w, h);
        WriteHostFile(folder_ / name, std::string(png.begin(), png.end()));
    }
    template <typename Kind>
    Kind* Element(const std::string& text) {
        Kind* element = LoadElement<Kind>(text);
        // A root of another kind arrives as null and is not recorded, since TearDown deletes
        // whatever is in the list.
        if (element) {
            loaded_.push_back(element);
        }
        return element;
    }
    // Draws the elements on a grey screen and reads the picture back.
    std::vector<uint32_t> Draw(std::initializer_list<qzGameMenuItem*> elements) {
        BeginFrame();
        qzDialogStack stack;
        qzGameMenuRenderMsg render(&stack);
        // Elements are drawn in the order given, so a later one covers an earlier one where they
        // overlap.
        for (qzGameMenuItem* element : elements) {
            SendMessageTo(element, qzMessages::qzGameMenuRender, &render);
        }
        return Pixels();
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        // Rows lie one after another: (20, 20) is index 20 * 160 + 20 = 3220. An x of 160 would
        // silently read the next row, so callers must stay inside the screen.
        return pixels[static_cast<size_t>(y * kWidth + x)];
    }

    static constexpr int32_t kWidth = 160;
    static constexpr int32_t kHeight = 120;
    std::unique_ptr<qzCachedFont> font_;
    std::vector<qzGameMenuItem*> loaded_;
};

TEST_F(TextImageDrawing, TextWrapsAlignsAndStaysInsideItsClip) {
    function_.text = u"Wrapped words fill the lines";
    qzTextButton* justified = Element<qzTextButton>(R"(<qzTextButton><Pos x="4" y="4"/>
        <Size x="90"/><Text Func="Value"/><Font Func="Value"/></qzTextButton>)");
    qzTextButton* centred = Element<qzTextButton>(R"(<qzTextButton><Pos x="120" y="60"/>
        <Align x="Center"/><Size x="70"/><Text Func="Value" Align="Center"/>
        <Font Func="Value"/><Color r="1" g="0.8" b="0.2"/></qzTextButton>)");
    qzTextButton* clipped = Element<qzTextButton>(R"(<qzTextButton><Pos x="8" y="96"/>
        <Size x="40" y="10" Clip="1"/><Text Key="Clipped" Align="Left"/><Font Func="Value"/>
        </qzTextButton>)");
    ASSERT_TRUE(justified && centred && clipped);
    const std::vector<uint32_t> pixels = Draw({justified, centred, clipped});
    ExpectGoldenImage(pixels, kWidth, kHeight, "menu_text_elements");

    // The clipped text draws nothing outside its measured box.
    const qzFloatRect box = clipped->GetRect();
    EXPECT_LE(box.y1 - box.y0, 10.0f);
    int outside = 0;
    // The window surrounds the clipped text alone: the justified text ends above row 88 and the
    // centred one lies right of column 60.
    for (int y = 88; y < kHeight; ++y) {
        for (int x = 0; x < 60; ++x) {
            // The box is half open: x0 and y0 belong to it, x1 and y1 do not.
            const bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
            outside += !inside && At(pixels, x, y) != kGrey;
        }
    }
    EXPECT_EQ(outside, 0);
    // Without this second count, a button that drew nothing at all would pass the check above.
    int inside = 0;
    for (int y = static_cast<int>(box.y0); y < box.y1; ++y) {
        for (int x = static_cast<int>(box.x0); x < box.x1; ++x) {
            inside += At(pixels, x, y) != kGrey;
        }
    }
    EXPECT_GT(inside, 0);
}

TEST_F(TextImageDrawing, TextFarOutsideTheViewportAsksForNothing) {
    // The box runs from -500 to -300, and even at twice its width it would end at -100, still left
    // of the screen, so the text is never requested.
    qzTextButton* text = Element<qzTextButton>(R"(<qzTextButton><Pos x="-500" y="10"/>
        <Size x="200" y="20"/><Text Func="Value"/><Font Func="Value"/></qzTextButton>)");
    ASSERT_NE(text, nullptr);
    Draw({text});
    EXPECT_EQ(function_.textQueries, 0);
    text->x = -150;  // the doubled box reaches the screen
    Draw({text});
    // The counter is not reset between the draws, so 1 means the first draw added nothing and the
    // second asked once.
    EXPECT_EQ(function_.textQueries, 1);
}

TEST_F(TextImageDrawing, ImagesShowTheirSlotsPicturesAndTheCutOfTheirValueFunctions) {
    // A white SelectedColor leaves the picture's own colours unchanged once the element is active,
    // so the pixels can be compared exactly.
    qzImageButton* image = Element<qzImageButton>(R"(<qzImageButton><Pos x="10" y="10"/>
        <Image Name0="Red.png" Name1="Green.png"/><Size x="20" y="20"/>
        <SelectedColor r="1" g="1" b="1"/><Enabled Func="Record"/></qzImageButton>)");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(At(Draw({image}), 20, 20), 0xFFFF0000u);
    qzDialogStack stack;
    // Activation switches the element from slot 0 to slot 1, hence green.
    image->Activate(&stack);
    EXPECT_EQ(At(Draw({image}), 20, 20), 0xFF00FF00u);
    recorder_.answer = 0;  // disabled: slot 2, which shows Name0's picture
    EXPECT_EQ(At(Draw({image}), 20, 20), 0xFFFF0000u);
    recorder_.answer = 1;
    image->imageIndex = 3;  // slot 3 shows Name1's
    EXPECT_EQ(At(Draw({image}), 20, 20), 0xFF00FF00u);

    // Offset 0.25 and size 0.25 in x: the right quarter, moved right by three quarters.
    function_.value = 0.25f;
    qzImageButton* cut = Element<qzImageButton>(R"(<qzImageButton><Pos x="40" y="60"/>
        <Image Name="Columns.png"/><Size x="80" y="20"/><Offset FuncX="Value"/>
        <Size FuncX="Value"/></qzImageButton>)");
    ASSERT_NE(cut, nullptr);
    const std::vector<uint32_t> pixels = Draw({image, cut});
    ExpectGoldenImage(pixels, kWidth, kHeight, "menu_image_elements");
    // The box starts at 40 and is 80 wide. Three quarters of it are 60 pixels and one quarter is
    // 20, so the cut covers columns 100 to 119 and column 99 keeps the background.
    EXPECT_EQ(At(pixels, 99, 70), kGrey);
    EXPECT_EQ(At(pixels, 100, 70), 0xFFFFFF00u);
    // Textures are filtered linearly, so the stretched column blends toward the red texel
    // after it: full red and no blue all along.
    EXPECT_EQ(At(pixels, 119, 70) & 0xFFFF00FFu, 0xFFFF0000u);
}

TEST_F(TextImageDrawing, ElementsNamingOnePictureShareOneTextureObject) {
    // Slots without a name of their own reuse slot 0's picture.
    qzImageButton* first =
        Element<qzImageButton>(R"(<qzImageButton><Image Name0="Red.png"/></qzImageButton>)");
    // The different letter case must still lead to the same texture object.
    qzImageButton* second = Element<qzImageButton>(
        R"(<qzImageButton><Image Name0="red.PNG" Name1="Green.png"/></qzImageButton>)");
    ASSERT_TRUE(first && second);
    // Each slot has its own qzTexture handle, so sharing shows only in the native object behind
    // the handles.
    const auto object = [](qzTexture* handle) {
        return handle ? static_cast<qzD3D9TextureBase*>(handle->GetNative()) : nullptr;
    };
    qzD3D9TextureBase* red = object(first->textures[0]);
    ASSERT_NE(red, nullptr);
    for (int slot : {1, 2, 3}) {
        EXPECT_EQ(object(first->textures[slot]), red) << slot;
    }
    EXPECT_EQ(object(second->textures[0]), red);
    EXPECT_EQ(object(second->textures[2]), red);
    EXPECT_NE(object(second->textures[1]), red);
    // Four slots of the first element and slots 0 and 2 of the second use the red picture.
    EXPECT_EQ(red->useCount, 6);
    // Each element gives back its own handles only.
    std::erase(loaded_, first);
    DeleteMenuRoot(first);
    // The first element's four uses are gone: 6 - 4 leaves 2, and the picture must still draw for
    // the second.
    EXPECT_EQ(red->useCount, 2);
    EXPECT_EQ(At(Draw({second}), 1, 1), 0xFFFF0000u);

    // A picture no folder holds draws the device's one fallback.
    qzImageButton* absent =
        Element<qzImageButton>(R"(<qzImageButton><Image Name0="Absent.png"/></qzImageButton>)");
    ASSERT_NE(absent, nullptr);
    ASSERT_NE(absent->textures[0], nullptr);
    EXPECT_EQ(absent->textures[0]->GetName().View(), u"MISSING");
    // Slot 1 has no name of its own, so it shares the fallback through slot 0.
    EXPECT_EQ(object(absent->textures[0]), object(absent->textures[1]));
}

}  // namespace
