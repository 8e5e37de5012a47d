// The screen image: its record with the two data-version gates, the fade clock (opacity through
// fade-in, hold and fade-out, the one firing as the hold ends, the finished state after a load),
// resets and restarts, and a menu image shown through the HUD's list.
#include "mission_actions/screen_image.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "tests/mission_actions/action_fixture.h"

#include <algorithm>

namespace actions_test {
namespace {

std::string Narrow(const qzSharedString& text) {
    return text.NewNarrow().get();
}

// Writes a screen image's record field by field under the class's id, each late field only
// where the data version has it, with values the class's defaults do not have.
class ImageWriter : public qzTrigger {
    QZ_CLASS_NAMED(ImageWriter, qzTrigger, "qzScreenImage")
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteFloat(1.0f);
        writer->WriteFloat(2.0f);
        writer->WriteFloat(0.25f);
        for (float channel : {0.0f, 0.1f, 0.2f, 0.9f}) {
            writer->WriteFloat(channel);
        }
        writer->WriteString(u"Title.png");
        writer->WriteString(u"qzSprite_Add.QZS");
        if (writer->GetDataVersion() != 1) {
            writer->WriteFloat(3.0f);
            writer->WriteFloat(4.0f);
            writer->WriteInt32(5);
            writer->WriteInt32(6);
        }
        if (writer->GetDataVersion() > 13) {
            writer->WriteByte(0);
        }
        qzTrigger::Save(writer);
    }
};

// The HUD's list as the image sees it.
class ListHUD final : public qzHUDDisplay {
public:
    int32_t AddMenu(qzMenu* menu) override {
        if (std::find(menus.begin(), menus.end(), menu) == menus.end()) {
            menus.push_back(menu);
        }
        return 0;
    }
    void RemoveMenu(qzMenu* menu) override {
        menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
    }
    int32_t MenuCount() const override { return static_cast<int32_t>(menus.size()); }
    std::vector<qzMenu*> menus;
};

class ScreenImageTest : public ActionTest {
protected:
    void TearDown() override {
        // The images go while the HUD they may be listed on is still there.
        manager->Release();
        manager = new Manager;  // the base releases its own
        g_HUD = nullptr;
        ActionTest::TearDown();
    }

    qzScreenImage* Image(float fadeIn, float wait, float fadeOut) {
        auto* image = Add<qzScreenImage>();
        image->fadeIn = fadeIn;
        image->wait = wait;
        image->fadeOut = fadeOut;
        image->clock = image->Total();
        probe = Add<Probe>("after");
        image->Targets() = {probe->GetEntityId()};
        return image;
    }
    static void Step(qzScreenImage* image, float dt) {
        SendMessageTo(image, qzMessages::qzUpdate, &dt);
    }
    static void Render(qzScreenImage* image, int32_t pass) {
        qzRender request;
        request.pass = pass;
        request.passMask = RenderPassMask(pass);
        SendMessageTo(image, qzMessages::qzRender, &request);
    }
    // Steps of 1/16 s (exact in binary, so the clock meets the marks) until `until`.
    static void RunTo(qzScreenImage* image, float until) {
        while (image->clock + kStep / 2.0f < until) {
            Step(image, kStep);
        }
    }
    static constexpr float kStep = 0.0625f;

    Probe* probe = nullptr;
    ListHUD hud;
};

TEST_F(ScreenImageTest, TheRecordReadsItsLateFieldsOnlyFromTheirVersions) {
    struct Case {
        int32_t version;
        float unreadFloat;
        int32_t unreadInt;
        uint8_t linkFXVolume;
    };
    for (const Case& c : {Case{75, 3.0f, 5, 0}, Case{14, 3.0f, 5, 0}, Case{13, 3.0f, 5, 1},
                          Case{2, 3.0f, 5, 1}, Case{1, 0.0f, 18, 1}}) {
        SCOPED_TRACE(c.version);
        auto* written = Add<ImageWriter>();
        const Bytes bytes = DumpRoots(manager, {written->GetEntityId()}, false, c.version);
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(roots.size(), 1u);
        auto* copy = dynamic_cast<qzScreenImage*>(copies->GetEntity(roots[0]));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->fadeIn, 1.0f);
        EXPECT_EQ(copy->wait, 2.0f);
        EXPECT_EQ(copy->fadeOut, 0.25f);
        EXPECT_EQ(copy->colour[1], 0.1f);
        EXPECT_EQ(copy->colour[3], 0.9f);
        EXPECT_EQ(Narrow(copy->image), "Title.png");
        EXPECT_EQ(Narrow(copy->shaderName), "qzSprite_Add.QZS");
        EXPECT_EQ(copy->unreadFloats[1], c.version == 1 ? 0.0f : 4.0f);
        EXPECT_EQ(copy->unreadFloats[0], c.unreadFloat);
        EXPECT_EQ(copy->unreadInts[0], c.unreadInt);
        EXPECT_EQ(copy->unreadInts[1], c.version == 1 ? 18 : 6);
        EXPECT_EQ(copy->linkFXVolume, c.linkFXVolume);
        // Loaded untriggered, it counts as finished.
        EXPECT_EQ(copy->clock, 3.25f);
        EXPECT_FALSE(copy->Running());
    }
    // The class's own record reads back whole.
    auto* image = Image(0.5f, 1.0f, 0.5f);
    image->image = u"Card.png";
    image->linkFXVolume = 0;
    qzScreenImage* again = RoundTrip(image);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Narrow(again->image), "Card.png");
    EXPECT_EQ(again->linkFXVolume, 0);
    // Constructed: the defaults, and finished.
    qzScreenImage fresh;
    EXPECT_EQ(Narrow(fresh.shaderName), "qzSprite_Alpha.QZS");
    EXPECT_EQ(fresh.wait, 10000.0f);
    EXPECT_FALSE(fresh.Running());
}

TEST_F(ScreenImageTest, ItFadesInHoldsFiresOnceAsTheHoldEndsAndFadesOut) {
    auto* image = Image(1.0f, 2.0f, 1.0f);
    Pulse(image, 9);
    EXPECT_EQ(image->clock, 0.0f);
    EXPECT_EQ(image->Opacity(), 0.0f);
    EXPECT_TRUE(Log().empty());  // nothing fires on the trigger
    RunTo(image, 0.5f);
    EXPECT_NEAR(image->Opacity(), 0.5f, 1e-4f);
    RunTo(image, 2.0f);
    EXPECT_EQ(image->Opacity(), 1.0f);
    RunTo(image, 3.0f - kStep);
    EXPECT_TRUE(Log().empty());
    Step(image, kStep);  // reaches 3 s: the hold ends
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"after pulse " + std::to_string(image->GetEntityId())}));
    RunTo(image, 3.5f);
    EXPECT_NEAR(image->Opacity(), 0.5f, 1e-4f);
    RunTo(image, 4.0f);
    EXPECT_FALSE(image->Running());
    EXPECT_LT(image->Opacity(), 0.0f);
    Step(image, kStep);
    EXPECT_EQ(Log().size(), 1u);
    // Triggered again it starts from the top.
    Pulse(image, 9);
    EXPECT_EQ(image->clock, 0.0f);
    EXPECT_TRUE(image->Running());
}

TEST_F(ScreenImageTest, ZeroFadesNeitherDivideNorLinger) {
    auto* image = Image(0.0f, 0.5f, 0.0f);
    Pulse(image, 0);
    EXPECT_EQ(image->Opacity(), 1.0f);
    RunTo(image, 0.5f);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_FALSE(image->Running());
    EXPECT_LT(image->Opacity(), 0.0f);
}

TEST_F(ScreenImageTest, AResetFadesAHeldImageOutAndTheNextUpdateFires) {
    auto* image = Image(0.5f, 10000.0f, 0.5f);  // the defaults: on until reset
    Pulse(image, 0);
    RunTo(image, 30.0f);
    EXPECT_EQ(image->Opacity(), 1.0f);
    uint8_t unused = 0;
    SendMessageTo(image, qzMessages::qzTriggerReset, &unused);
    EXPECT_TRUE(Log().empty());
    Step(image, 0.25f);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_NEAR(image->Opacity(), 0.5f, 0.01f);
    Step(image, 0.3f);
    EXPECT_FALSE(image->Running());
    // A finished or untriggered image ignores a reset; a disabled one its trigger.
    SendMessageTo(image, qzMessages::qzTriggerReset, &unused);
    EXPECT_FALSE(image->Running());
    image->Disable();
    Pulse(image, 0);
    EXPECT_FALSE(image->Running());
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ScreenImageTest, AMenuImageShowsThroughTheHUDWithTheFadeAndLeavesAtTheEnd) {
    g_HUD = &hud;
    auto* image = Image(1.0f, 1.0f, 1.0f);
    image->image = u"Menu\\Title.QZMENU";
    EXPECT_TRUE(image->IsMenuFile());
    uint8_t unused = 0;
    SendMessageTo(image, qzMessages::qzTriggerPreCache, &unused);
    ASSERT_NE(image->menu, nullptr);
    EXPECT_EQ(image->texture, nullptr);
    Pulse(image, 0);
    ASSERT_EQ(hud.menus, std::vector<qzMenu*>{image->menu});
    EXPECT_EQ(image->menu->opacity, 0.0f);
    RunTo(image, 0.5f);
    Render(image, 27);  // another pass: nothing
    EXPECT_EQ(image->menu->opacity, 0.0f);
    Render(image, qzScreenImage::kRenderPass);
    EXPECT_NEAR(image->menu->opacity, 0.5f, 1e-4f);
    RunTo(image, 2.5f);
    Render(image, qzScreenImage::kRenderPass);
    EXPECT_NEAR(image->menu->opacity, 0.5f, 1e-4f);
    EXPECT_EQ(hud.menus.size(), 1u);
    RunTo(image, 3.0f);
    Render(image, qzScreenImage::kRenderPass);
    EXPECT_TRUE(hud.menus.empty());
    // Going while shown, it takes its menu off the HUD first.
    Pulse(image, 0);
    EXPECT_EQ(hud.menus.size(), 1u);
    image->Destroy();
    EXPECT_TRUE(hud.menus.empty());
}

}  // namespace
}  // namespace actions_test
