// The image element: a picture chosen by the element's state, placed like any button.
//
// `qzImageButton` draws one of four textures: slot 0 while the pointer is not on it, 1 while it
// is active, 2 while it is disabled, and 3 only when a function sets `imageIndex`. "Image"
// "Name0", "Name1", "Name-1", "Name2" name the pictures ("Name" all four); a slot without a
// name shows slot 0's or 1's picture (slot i takes i mod 2's, else slot 0's), so one picture
// is enough. Each slot has its own effect ("Shader" "Name0", "Name1", "Name-11", "Name2").
// Functions can take over: "Image" "Func" answers `qzMenuImage` with the texture, the texel
// rectangle and the drawn size of a slot every frame; "Offset" and "Size" "FuncX"/"FuncY"
// answer `qzMenuValue` with fractions that cut a part of the texture out (a bar that fills, a
// strip that scrolls). "Size" "x"/"y" set the drawn size (the texture's used size by default).
//
//     <qzImageButton><Pos x="700" y="20"/><Image Name0="Close.png" Name1="CloseLit.png"/>
//       <Mask Image="CloseMask.tga"/><Shortcut Key="QZK_ESCAPE"/>
//       <Clicked Func="qzPopLinkFunc"/></qzImageButton>
//
// A "Mask" TGA image in "Menu\Images\" (menu/border.h reads and caches it) makes the pointer
// hit only where its pixels are not 0; points beside or below the mask miss. "Shortcut" keys
// click the element as the pointer does: every shortcut that fires clicks once, and a shortcut
// without key or function fires on any keyboard key. Key names are looked up when the menu is
// read, so they need the input system then. Textures and effects are loaded at each Init and
// owned by the element. Main thread only.
#pragma once

#include "menu/button.h"
#include "menu/value_messages.h"

#include <cstdint>
#include <vector>

class qzShaderInstance;
class qzTexture;
struct qzMenuMask;

struct qzImageShortcut {
    int32_t key = -1;  // -1 none, -2 a name the key table does not know
    qzSharedString function;
};

class qzImageButton : public qzButton {
    QZ_CLASS(qzImageButton, qzButton, QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender))
public:
    static constexpr int32_t kSlots = 4;

    qzImageButton();
    ~qzImageButton() override;
    qzImageButton(const qzImageButton&) = delete;
    qzImageButton& operator=(const qzImageButton&) = delete;

    void Init() override;
    qzFloatRect GetRect() override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    void OnInput(qzGameMenuInputMsg* payload) override;
    bool HitTest(int32_t px, int32_t py) override;
    virtual void OnRender(qzGameMenuRenderMsg* payload);

    // The top-left corner: the position (or the position function's), moved by the alignment
    // by the size of the picture of the active state.
    qzPoint2 GetPosition();

    qzTexture* textures[kSlots] = {};  // owned
    qzSharedString shaderNames[kSlots];
    qzSharedString imageNames[kSlots];
    qzShaderInstance* shaders[kSlots] = {};  // owned
    qzTexture* currentTextures[kSlots] = {};
    qzMenuFunctionBinding offsetXBinding;
    qzMenuFunctionBinding offsetYBinding;
    qzMenuFunctionBinding sizeXBinding;
    qzMenuFunctionBinding sizeYBinding;
    qzMenuFunctionBinding imageBinding;
    int32_t imageIndex = -1;
    const qzMenuMask* mask = nullptr;  // in the mask cache
    int32_t maskWidth = 0;
    float width = -1.0f;
    float height = -1.0f;
    std::vector<qzImageShortcut> shortcuts;

private:
    // The slot's texture after asking the image function, if one is bound.
    qzTexture* AskForImage(int32_t slot, qzMenuImageMsg& answer);
    float AskForValue(const qzMenuFunctionBinding& binding);
    bool ShortcutFired(const qzImageShortcut& shortcut);
};
