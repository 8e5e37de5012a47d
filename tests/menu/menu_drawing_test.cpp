// Menus drawn on the headless device: a live menu through its virtual-size target at the
// virtual size and at twice it, a hovered element's colour part way through its fade, and a
// border whose masked piece answers the pointer only where its mask is painted.
//
// A golden image missing from tests/data/golden is written there when QZ_WRITE_GOLDEN is set
// (look at it before committing it); otherwise a missing or different image fails the test.
#include "menu/border.h"
#include "menu/menu_resources.h"
#include "platform/image/image_coding.h"
#include "tests/menu/menu_fixture.h"
#include "tests/menu/menu_screen_fixture.h"

#include "tests/golden_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The pixel's channels are the colour's, to the nearest of the 8-bit steps either way (or to
// `steps`, where several blends each round).
void ExpectColour(uint32_t pixel, float r, float g, float b, float steps = 1.0f) {
    EXPECT_NEAR(static_cast<float>((pixel >> 16) & 0xFF), r * 255.0f, steps) << std::hex << pixel;
    EXPECT_NEAR(static_cast<float>((pixel >> 8) & 0xFF), g * 255.0f, steps) << std::hex << pixel;
    EXPECT_NEAR(static_cast<float>(pixel & 0xFF), b * 255.0f, steps) << std::hex << pixel;
}

// A box that draws: its border on its rectangle in its colour of the frame, then the boxes
// nested in it. Children are drawn in their own coordinates, which here are the menu's.
class qzTestFrame : public qzTestBox {
    QZ_CLASS(qzTestFrame, qzTestBox, QZ_ON(qzMessages::qzGameMenuRender, OnRender))
public:
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override {
        if (border.ParseElement(context, name, attributes)) {
            return true;
        }
        return qzTestBox::ParseElement(context, name, attributes);
    }
    void OnUpdate(qzGameMenuUpdateMsg* payload) override {
        qzTestBox::OnUpdate(payload);
        for (qzGameMenuItem* child : children) {
            SendMessageTo(child, qzMessages::qzGameMenuUpdate, payload);
        }
    }
    void OnRender(qzGameMenuRenderMsg* message) {
        qzMenuColorMsg colour;
        SendMessageTo(this, qzMessages::qzMenuColor, &colour);
        colour.colour.a *= message->opacity;
        border.Draw(GetRect(), colour.colour);
        for (qzGameMenuItem* child : children) {
            SendMessageTo(child, qzMessages::qzGameMenuRender, message);
        }
    }

    qzBorder border;
};

// The demo-like menu: a panel with a title bar and three buttons that fade to their selected
// colour in a quarter of a second.
constexpr const char* kFrontMenu = R"(<qzTestFrame>
  <Pos x="100" y="80"/><Box w="600" h="440"/>
  <Element Image="Frame.png" ImagePosX="2" ImagePosY="1" ImageSizeX="1" ImageSizeY="1"
           CoordPercX1="1" CoordPercY1="1"/>
  <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="1" ImageSizeY="1"
           CoordPercX1="1" CoordY1="40"/>
  <Element Image="Frame.png" ImagePosX="0" ImagePosY="1" ImageSizeX="1" ImageSizeY="1"
           CoordPercX0="1" CoordX0="-20" CoordPercX1="1" CoordPercY1="1" CoordY0="-20"
           Clipping="1"/>
  <qzTestFrame Name="Start"><Pos x="300" y="180"/><Box w="200" h="50"/>
    <Color r="0.3" g="0.5" b="0.9" a="1" FadeInterpolator="Lerp" FadeMult="4"/>
    <SelectedColor r="1" g="0.6" b="0.1" a="1" FadeInterpolator="Lerp" FadeMult="4"/>
    <Clicked Func="Record"/>
    <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="1" ImageSizeY="1"
             CoordPercX1="1" CoordPercY1="1"/>
  </qzTestFrame>
  <qzTestFrame Name="Options"><Pos x="300" y="260"/><Box w="200" h="50"/>
    <Color r="0.3" g="0.5" b="0.9" a="0.5"/>
    <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="1" ImageSizeY="1"
             CoordPercX1="1" CoordPercY1="1"/>
  </qzTestFrame>
  <qzTestFrame Name="Quit"><Pos x="300" y="340"/><Box w="200" h="50"/>
    <Color r="0.9" g="0.2" b="0.2" a="1"/>
    <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="1" ImageSizeY="1"
             CoordPercX1="1" CoordPercY1="1"/>
  </qzTestFrame>
</qzTestFrame>)";

class MenuDrawing : public MenuScreenTest<MenuTest> {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        static bool registered = false;
        if (!registered) {
            RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzTestFrame>>());
            registered = true;
        }
        const std::vector<uint8_t> png = qz::platform::EncodePngBytes(TwoColumnTexels(), 4, 4);
        WriteHostFile(folder_ / "Frame.png", std::string(png.begin(), png.end()));
        WriteHostFile(folder_ / "Menu" / "Images" / "DrawingHalf.tga", HalfMask(4, 4));
        WriteMenu("Front.qzMenu", kFrontMenu);
    }
    void TearDown() override {
        menu_.reset();
        MenuScreenTest::TearDown();
    }
    void OpenMenu() {
        menu_ = std::make_unique<qzMenu>(u"Front.qzMenu", true, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->Show();
        menu_->visible = 1;
    }
    std::vector<uint32_t> DrawMenu() {
        BeginFrame();
        menu_->Render(0.0f, 0.0f);
        return Pixels();
    }
    qzTestFrame* Child(size_t i) {
        return static_cast<qzTestFrame*>(static_cast<qzTestFrame*>(menu_->root)->children[i]);
    }
    void ExpectGolden(const std::vector<uint32_t>& pixels, const std::string& name) {
        ExpectGoldenImage(pixels, width_, height_, name);
    }

    std::unique_ptr<qzMenu> menu_;
};

TEST_F(MenuDrawing, AMenuDrawsAtItsVirtualSizeAndEachPixelCoversTwoByTwoOnADoubleScreen) {
    OpenScreen(800, 600);
    OpenMenu();
    const std::vector<uint32_t> small = DrawMenu();
    ExpectGolden(small, "menu_front_800x600");
    // What the menu leaves uncovered shows the screen beneath unchanged.
    EXPECT_EQ(small[0], 0xFF7F7F7Fu);
    menu_.reset();

    OpenScreen(1600, 1200);
    OpenMenu();
    const std::vector<uint32_t> large = DrawMenu();
    ExpectGolden(large, "menu_front_1600x1200");
    int wrong = 0;
    for (int y = 0; y < 1200 && wrong < 5; ++y) {
        for (int x = 0; x < 1600 && wrong < 5; ++x) {
            const uint32_t want = small[static_cast<size_t>((y / 2) * 800 + x / 2)];
            const uint32_t have = large[static_cast<size_t>(y * 1600 + x)];
            if (have != want) {
                ++wrong;
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << have << ", not "
                              << want;
            }
        }
    }
}

TEST_F(MenuDrawing, AHoveredButtonFadesTowardItsSelectedColour) {
    OpenScreen(800, 600);
    OpenMenu();
    const auto at = [](const std::vector<uint32_t>& pixels) { return pixels[205 * 800 + 400]; };
    ExpectColour(at(DrawMenu()), 0.3f, 0.5f, 0.9f);

    Child(0)->Activate(&menu_->dialogStack);
    menu_->Update(0.1f, 0);
    const std::vector<uint32_t> faded = DrawMenu();
    ExpectGolden(faded, "menu_button_hovered");
    // Forty percent of the way from the normal to the selected colour.
    ExpectColour(at(faded), 0.58f, 0.54f, 0.58f);

    menu_->Update(0.25f, 0);
    ExpectColour(at(DrawMenu()), 1.0f, 0.6f, 0.1f);
}

// Half-covering panels leave the screen behind them what their alpha leaves uncovered, one over
// the other as drawn straight onto the screen, at the virtual size and stretched to twice it.
TEST_F(MenuDrawing, PanelsOfPartAlphaCoverTheScreenByTheirAlphaOnce) {
    WriteMenu("Glass.qzMenu", R"(<qzTestFrame>
  <Pos x="0" y="0"/><Box w="1" h="1"/>
  <qzTestFrame><Pos x="100" y="100"/><Box w="200" h="200"/>
    <Color r="0.9" g="0.2" b="0.1" a="0.72"/>
    <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="1" ImageSizeY="1"
             CoordPercX1="1" CoordPercY1="1"/>
  </qzTestFrame>
  <qzTestFrame><Pos x="200" y="200"/><Box w="200" h="200"/>
    <Color r="0.1" g="0.3" b="0.9" a="0.5"/>
    <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="1" ImageSizeY="1"
             CoordPercX1="1" CoordPercY1="1"/>
  </qzTestFrame>
</qzTestFrame>)");
    const float screen[3] = {0.2f, 0.6f, 0.4f};
    const float red[4] = {0.9f, 0.2f, 0.1f, 0.72f};
    const float blue[4] = {0.1f, 0.3f, 0.9f, 0.5f};
    const auto over = [](const float* top, float beneath, int channel) {
        return top[channel] * top[3] + beneath * (1.0f - top[3]);
    };
    for (const int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        OpenScreen(800 * scale, 600 * scale);
        menu_ = std::make_unique<qzMenu>(u"Glass.qzMenu", true, qzPropertyList(), false);
        ASSERT_NE(menu_->root, nullptr);
        menu_->visible = 1;
        BeginFrame({screen[0], screen[1], screen[2], 1.0f});
        menu_->Render(0.0f, 0.0f);
        const std::vector<uint32_t> pixels = Pixels();
        const auto at = [&](int32_t x, int32_t y) {
            return pixels[static_cast<size_t>(y * scale * width_ + x * scale)];
        };
        ExpectColour(at(150, 150), over(red, screen[0], 0), over(red, screen[1], 1),
                     over(red, screen[2], 2));
        ExpectColour(at(350, 350), over(blue, screen[0], 0), over(blue, screen[1], 1),
                     over(blue, screen[2], 2));
        ExpectColour(at(250, 250), over(blue, over(red, screen[0], 0), 0),
                     over(blue, over(red, screen[1], 1), 1), over(blue, over(red, screen[2], 2), 2),
                     2.0f);
        ExpectColour(at(50, 50), screen[0], screen[1], screen[2]);
        menu_.reset();
    }
}

TEST_F(MenuDrawing, AMaskedBorderPieceDrawsWholeAndAnswersOnlyWhereItIsPainted) {
    WriteMenu("Masked.qzMenu", R"(<qzTestFrame>
  <Pos x="8" y="8"/><Box w="16" h="16"/><ElementSelection/>
  <Element Image="Frame.png" ImagePosX="0" ImagePosY="0" ImageSizeX="4" ImageSizeY="4"
           CoordPercX1="1" CoordPercY1="1" MaskImage="DrawingHalf.tga"/>
  <Element Image="Frame.png" ImagePosX="2" ImagePosY="1" ImageSizeX="1" ImageSizeY="1"
           CoordPercX0="1" CoordX0="-4" CoordPercX1="1" CoordX1="4" CoordPercY1="1"
           CoordY1="4" Clipping="1"/>
</qzTestFrame>)");
    g_Variables.Set(u"VirtualRTx", u"32", true);
    g_Variables.Set(u"VirtualRTy", u"32", true);
    OpenScreen(32, 32);
    menu_ = std::make_unique<qzMenu>(u"Masked.qzMenu", true, qzPropertyList(), false);
    g_Variables.Set(u"VirtualRTx", u"800", true);
    g_Variables.Set(u"VirtualRTy", u"600", true);
    ASSERT_NE(menu_->root, nullptr);
    menu_->visible = 1;
    ExpectGolden(DrawMenu(), "menu_border_masked");

    auto* frame = static_cast<qzTestFrame*>(menu_->root);
    const qzFloatRect rect = frame->GetRect();
    const struct {
        int32_t x, y;
        bool hit;
    } points[] = {{8, 8, true},   {15, 20, true}, {16, 8, false}, {19, 19, false}, {7, 8, false},
                  {23, 23, true}, {24, 24, true}, {27, 27, true}, {28, 28, false}};
    for (const auto& p : points) {
        EXPECT_EQ(frame->border.HitTest(rect, p.x, p.y), p.hit) << p.x << "," << p.y;
    }
}

}  // namespace
