// The text element: a piece of word-wrapped text in a font, placed like any button.
//
// `qzTextButton` shows one text inside a box of at most "Size" x by y, wrapped at the box's
// width and aligned left, right, centred or justified ("Text" "Align"). The text comes from a
// language key ("Text" "Key") or, every frame it is drawn, from the function bound with
// "Text" "Func"; the font from "Font" "Name" (or "SelectedName" while the element is active),
// which a "Font" "Func" function may replace. Its rectangle is the measured size of the text,
// placed at the button's position by the button's "Align", so hover and clicks work on the
// words themselves:
//
//     <qzTextButton><Pos x="400" y="40"/><Align x="Center"/>
//       <Size x="300" y="200"/><Text Key="MENU_TITLE" Align="Center"/>
//       <Font Name="TitleFont"/></qzTextButton>
//
// The element keeps one text request (`qzMenuTextMsg`) as its text state: text functions write
// into it, so what a function wrote stays the text until it writes again. The text is measured
// again only when it changes (by its hash), not when the font or the box changes. An element
// whose box lies wholly outside the current viewport asks its functions nothing that frame.
// Text is measured only once a font exists (fonts come with "InitFonts"), so a text laid out
// before the fonts were read is measured at its first draw with them. Main thread only.
#pragma once

#include "menu/button.h"

#include <cstdint>

class qzFont;
class qzShaderInstance;

class qzTextButton : public qzButton {
    QZ_CLASS(qzTextButton, qzButton, QZ_ON(qzMessages::qzGameMenuRender, OnRender),
             QZ_ON(qzMessages::qzMenuText, OnMenuText))
public:
    // Text "Align" values; they are also the text box modes of the sprite renderer.
    enum Alignment : int32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustified = 3 };

    qzTextButton();
    ~qzTextButton() override;
    qzTextButton(const qzTextButton&) = delete;
    qzTextButton& operator=(const qzTextButton&) = delete;

    void Init() override;
    qzFloatRect GetRect() override { return layout; }
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    virtual void OnRender(qzGameMenuRenderMsg* payload);
    virtual void OnMenuText(qzMenuTextMsg* payload);

    void SetText(const qzSharedString& text);
    void SetTextKey(const qzSharedString& key);
    qzSharedString GetKeyText();
    // Asks the text function again (not drawing) and lays the text out.
    void UpdateText();

    float maxWidth = 1000.0f;
    float maxHeight = 1000.0f;
    int32_t alignment = kJustified;
    uint8_t clip = 0;
    qzSharedString shaderName{u"qzSprite_Alpha.QZS"};
    qzShaderInstance* shader = nullptr;  // owned
    qzMenuFunctionBinding textBinding;
    qzSharedString fontName{u"DefaultMenu"};
    qzSharedString selectedFontName{u"DefaultMenu"};
    qzMenuFunctionBinding fontBinding;
    int32_t textHash = 0;
    qzMenuTextMsg request;
    qzFloatRect layout;
    float measuredWidth = 0.0f;
    float measuredHeight = 0.0f;

private:
    // The font registered under the name in use, looked up again only when the name or the
    // registry changes.
    qzFont* NamedFont();
    void AskForText(uint8_t rendering);
    void Layout();

    qzFont* namedFont = nullptr;
    qzSharedString namedFontName;  // held, so its text stays where it is while it is compared
    uint32_t namedFontGeneration = 0;
};
