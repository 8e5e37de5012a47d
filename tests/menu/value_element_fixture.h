// What the tests of the text, image and slider elements share: textures of a given size that
// need no device, a font whose every character is 10 pixels wide, a menu function that answers
// the value, picture, text and font requests from its fields and records what it is told, and
// a live menu driven through host mouse and keyboard events one engine frame at a time.
#pragma once

#include "menu/menu_element_kinds.h"
#include "menu/value_messages.h"
#include "tests/menu/menu_events_fixture.h"
#include "tests/menu/menu_fixture.h"
#include "video/font.h"
#include "video/texture.h"

#include <string>
#include <vector>

class SizedTexture final : public qzTexture2DBase {
public:
    SizedTexture(float w, float h) : width_(w), height_(h) {}
    float GetUsedWidth() const override { return width_; }
    float GetUsedHeight() const override { return height_; }
    uint32_t GetFormat() const override { return 0; }

private:
    float width_;
    float height_;
};

// Every character 10 pixels wide; lines 20 apart, the last one 16 high.
class TenPixelFont final : public qzFont {
public:
    TenPixelFont() : qzFont(16) { lineSpacing = 20; }
    void CreateGlyphs(const qzCharArray& characters) override {
        for (uint32_t i = 0; i < characters.count; ++i) {
            InsertGlyph(characters[i], qzGlyph{nullptr, 0.0f, 0.0f, 10.0f, 16.0f, 10.0f});
        }
    }
};

class qzTestValueFunc : public qzEntity {
    QZ_CLASS(qzTestValueFunc, qzEntity, QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuItemValueChanged, OnChanged),
             QZ_ON(qzMessages::qzSliderPercRangeMessage, OnRange),
             QZ_ON(qzMessages::qzSliderPrecisionMessage, OnPrecision),
             QZ_ON(qzMessages::qzMenuImage, OnImage), QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuFont, OnFont), QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnValue(qzMenuValueMsg* m) {
        ++valueQueries;
        m->value = value;
    }
    void OnChanged(qzMenuItemValueChangedMsg* m) {
        changes.push_back(m->value);
        if (follow) {
            value = m->value;
        }
    }
    void OnRange(qzSliderPercRangeMsg* m) {
        if (rangeAnswer) {
            m->fractionMin = rangeMin;
            m->fractionMax = rangeMax;
        }
    }
    void OnPrecision(qzSliderPrecisionMsg* m) {
        if (precisionAnswer) {
            m->precision = precision;
        }
    }
    void OnImage(qzMenuImageMsg* m) {
        slots.push_back(m->slot);
        m->texture = slotTextures[m->slot];
    }
    void OnText(qzMenuTextMsg* m) {
        ++textQueries;
        renderFlags.push_back(m->render);
        m->text = text;
    }
    void OnFont(qzMenuFontMsg* m) {
        fontActive = m->active;
        m->font = font;
    }
    // "Step" moves the value, as a key bound to a slider's value would.
    void OnClicked(qzMenuMessage* m) { value += m->parameters.Get(u"Step").GetFloat(0.0f); }

    float value = 0.0f;
    bool follow = false;
    int valueQueries = 0;
    std::vector<float> changes;
    bool rangeAnswer = false;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    bool precisionAnswer = false;
    float precision = 0.0f;
    qzTexture* slotTextures[4] = {};
    std::vector<int32_t> slots;
    qzSharedString text{u"answered"};
    int textQueries = 0;
    std::vector<uint8_t> renderFlags;
    qzFont* font = nullptr;
    uint8_t fontActive = 0;
};

// Menus whose functions include "Value" (the test's qzTestValueFunc).
class ValueElementTest : public LiveMenuTest {
protected:
    void SetUp() override {
        LiveMenuTest::SetUp();
        RegisterMenuElementKinds();
        RegisterMenuFunctionByName(&function_, u"Value");
    }
    void TearDown() override {
        UnregisterMenuFunctionByName(u"Value");
        LiveMenuTest::TearDown();
    }
    // The first root of a menu file made of the text.
    template <typename Kind>
    Kind* LoadElement(const std::string& text) {
        WriteMenu("Element.qzMenu", text);
        std::vector<qzGameMenuItem*> roots = Load(u"Element.qzMenu", false);
        EXPECT_EQ(roots.size(), 1u);
        return roots.empty() ? nullptr : dynamic_cast<Kind*>(roots[0]);
    }

    qzTestValueFunc function_;
};

// A live menu of one element, fed by host events.
class ValueElementInputTest : public HostEventsTest<ValueElementTest> {
protected:
    using HostEventsTest::Open;
    // A live menu of the menu file made of the text.
    void Open(const std::string& text) {
        WriteMenu("Live.qzMenu", text);
        Open(u"Live.qzMenu", false);
    }
};
