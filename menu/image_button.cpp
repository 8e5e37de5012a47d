/*
 * Draws a button from four picture slots and handles its hit area and shortcuts. Parsing only
 * collects names, bindings and sizes; Init then loads the textures and shaders, which the button
 * owns. A bound image function can supply the picture at each query through AskForImage, which
 * stores the result in currentTextures. GetPosition aligns by that stored picture, so GetRect and
 * OnRender ask for the image before they ask for the position.
 */
#include "menu/image_button.h"

#include "input/input.h"
#include "menu/border.h"
#include "menu/key_control.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"

#include <cmath>

namespace {

constexpr int32_t kFirstMouseButton = 255;

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < qzImageButton::kSlots;
}

}  // namespace

qzImageButton::qzImageButton() {
    // Slots that no Shader element names still have a shader for Init to load.
    for (qzSharedString& name : shaderNames) {
        name = u"qzSprite_Alpha.QZS";
    }
}

qzImageButton::~qzImageButton() {
    // Only the button's own pictures are deleted. currentTextures may point to a picture supplied
    // by the image function, so it is left alone.
    for (int32_t i = 0; i < kSlots; ++i) {
        delete shaders[i];
        delete textures[i];
    }
}

bool qzImageButton::ParseElement(qzMenuLoadContext& context, const char* name,
                                 const char** attributes) {
    if (AsciiEqualsNoCase(name, "Image")) {
        static const char* const kNames[kSlots] = {"Name0", "Name1", "Name-1", "Name2"};
        // Starts from the parameters in force around the element, so a function bound below
        // receives those too.
        qzPropertyList running = context.parameters;
        for (const char** a = attributes; a && a[0]; a += 2) {
            const qzSharedString value = MenuAttributeText(a[1]);
            running.Set(MenuAttributeText(a[0]), value);
            for (int32_t i = 0; i < kSlots; ++i) {
                if (AsciiEqualsNoCase(a[0], kNames[i])) {
                    imageNames[i] = value;
                }
            }
            // Fills all four slots, so attribute order counts: Name="a" then Name1="b" gives a, b,
            // a, a, while the reverse order gives a in every slot.
            if (AsciiEqualsNoCase(a[0], "Name")) {
                for (qzSharedString& image : imageNames) {
                    image = value;
                }
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                imageBinding.SetFunctionName(a[1]);
                imageBinding.parameters = running;
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Shader")) {
        static const char* const kNames[kSlots] = {"Name0", "Name1", "Name-11", "Name2"};
        for (const char** a = attributes; a && a[0]; a += 2) {
            const qzSharedString value = MenuAttributeText(a[1]);
            for (int32_t i = 0; i < kSlots; ++i) {
                if (AsciiEqualsNoCase(a[0], kNames[i])) {
                    shaderNames[i] = value;
                }
            }
            if (AsciiEqualsNoCase(a[0], "Name")) {
                for (qzSharedString& shader : shaderNames) {
                    shader = value;
                }
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Shortcut")) {
        qzImageShortcut& shortcut = shortcuts.emplace_back();
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Key")) {
                if (qzInput* input = EngineInput(); input && g_Engine.Video()) {
                    // Set before the lookup: a code left at -2 never fires, whereas -1 would send
                    // ShortcutFired on to its function and any-key tests.
                    shortcut.key = -2;
                    FindKeyCode(*input, MenuAttributeText(a[1]), shortcut.key);
                }
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                shortcut.function = MenuAttributeText(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Offset") || AsciiEqualsNoCase(name, "Size")) {
        const bool offset = AsciiEqualsNoCase(name, "Offset");
        qzMenuFunctionBinding& bindingX = offset ? offsetXBinding : sizeXBinding;
        qzMenuFunctionBinding& bindingY = offset ? offsetYBinding : sizeYBinding;
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "FuncX")) {
                bindingX.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "FuncY")) {
                bindingY.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                // "Func" binds both axes; a later "FuncX" or "FuncY" replaces one of them.
                bindingX.SetFunctionName(a[1]);
                bindingY.SetFunctionName(a[1]);
            } else if (!offset && AsciiEqualsNoCase(a[0], "x")) {
                width = MenuAttributeText(a[1]).ToFloat();
            } else if (!offset && AsciiEqualsNoCase(a[0], "y")) {
                height = MenuAttributeText(a[1]).ToFloat();
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Mask")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Image")) {
                // If no mask comes back, HitTest accepts the whole rectangle. The width is kept as
                // the row length for finding a pixel's byte.
                mask = LoadMenuMask(MenuAttributeText(a[1]));
                maskWidth = mask ? mask->width : 0;
            }
        }
        return true;
    }
    return qzButton::ParseElement(context, name, attributes);
}

void qzImageButton::Init() {
    qzButton::Init();
    if (!MenuSpriteRenderer()) {
        return;
    }
    // With an image function bound, no named pictures are loaded and the slots start empty until
    // AskForImage fills them.
    const bool supplied = imageBinding.Resolve() != nullptr;
    for (int32_t i = 0; i < kSlots; ++i) {
        qzTexture* loaded = nullptr;
        if (!supplied) {
            // Slots without a picture of their own show their state pair's, else slot 0's.
            const qzSharedString* name = &imageNames[i];
            // With only Name0 "a" and Name1 "b" given, slot 2 takes "a" (2 % 2 = 0) and slot 3
            // takes "b" (3 % 2 = 1). If slot 0 has no name either, the slot stays without a
            // picture.
            if (name->IsEmpty()) {
                name = &imageNames[i % 2];
            }
            if (name->IsEmpty()) {
                name = &imageNames[0];
            }
            if (!name->IsEmpty()) {
                loaded = LoadMenuTexture(*name);
            }
        }
        // A repeated Init releases the earlier picture here, and currentTextures is reset with it
        // so that it does not keep the deleted one.
        delete textures[i];
        textures[i] = loaded;
        currentTextures[i] = loaded;
        qzShaderInstance* shader = LoadMenuShader(shaderNames[i]);
        delete shaders[i];
        shaders[i] = shader;
    }
}

qzTexture* qzImageButton::AskForImage(int32_t slot, qzMenuImageMsg& answer) {
    if (!ValidSlot(slot)) {
        return nullptr;
    }
    if (imageBinding.Resolve()) {
        answer.item = this;
        answer.slot = slot;
        SendToBinding(imageBinding, qzMessages::qzMenuImage, &answer);
        // An answer without a picture falls back to the slot's own, which is null when the
        // function was already bound at Init. The caller keeps the answer for its source rectangle
        // and drawn size.
        currentTextures[slot] = answer.texture ? answer.texture : textures[slot];
    }
    return currentTextures[slot];
}

qzPoint2 qzImageButton::GetPosition() {
    const qzPoint2 anchor = BoundPosition();
    // Without a picture for the active state there is no size to align by.
    if (qzTexture* texture = currentTextures[active ? 1 : 0]) {
        return {AlignedStart(anchor.x, alignX, texture->GetUsedWidth()),
                AlignedStart(anchor.y, alignY, texture->GetUsedHeight())};
    }
    return anchor;
}

qzFloatRect qzImageButton::GetRect() {
    // An imageIndex of -1 lets the state choose the slot; any other value fixes it.
    const int32_t slot = imageIndex == -1 ? (active ? 1 : 0) : imageIndex;
    qzMenuImageMsg answer;
    // Must come before GetPosition, which aligns by the picture this call stores.
    qzTexture* texture = AskForImage(slot, answer);
    const qzPoint2 position = GetPosition();
    if (!texture) {
        // An empty rectangle, so a button without a picture takes up no area but still has a
        // place.
        return {position.x, position.y, position.x, position.y};
    }
    // -1 means the picture's own size: a used width of 64 gives a rectangle 64 wide, while a width
    // of 100 gives 100.
    const float w = width == -1.0f ? texture->GetUsedWidth() : width;
    const float h = height == -1.0f ? texture->GetUsedHeight() : height;
    return {position.x, position.y, position.x + w, position.y + h};
}

bool qzImageButton::HitTest(int32_t px, int32_t py) {
    if (!qzButton::HitTest(px, py)) {
        return false;
    }
    if (!mask) {
        return true;
    }
    const qzPoint2 position = GetPosition();
    // Written as a negated "less than" so that NaN fails too. The bound lies below the largest
    // int32_t, 2147483647, which keeps the casts below defined.
    if (!(std::fabs(position.x) < 2.0e9f && std::fabs(position.y) < 2.0e9f)) {
        return false;
    }
    // Whole pixels from the corner; a column beside the mask is not the next row's start.
    const int64_t column = static_cast<int64_t>(px) - static_cast<int32_t>(position.x);
    const int64_t row = static_cast<int64_t>(py) - static_cast<int32_t>(position.y);
    if (column < 0 || column >= maskWidth || row < 0) {
        return false;
    }
    // With a mask 10 wide and the corner at (100.7, 50), the point (103, 52) gives column 3, row 2
    // and byte 23. Rows below the mask run past its bytes and miss, so no height is needed.
    const int64_t k = column + static_cast<int64_t>(maskWidth) * row;
    return k < static_cast<int64_t>(mask->bytes.size()) && mask->bytes[static_cast<size_t>(k)] != 0;
}

bool qzImageButton::ShortcutFired(const qzImageShortcut& shortcut) {
    qzInput* input = EngineInput();
    if (!input) {
        return false;
    }
    // The tests rank key, then function, then any key. A key other than -1 decides alone, and a
    // negative one such as -2 never fires.
    if (shortcut.key != -1) {
        return shortcut.key >= 0 && input->WasPressed(shortcut.key);
    }
    if (!shortcut.function.IsEmpty()) {
        qzEntity* function = FindMenuFunctionByName(shortcut.function);
        // The kind is checked before the cast, as any menu function can bear the name. A missing
        // or different function means "not fired" and does not fall through to the any-key test.
        return function && function->IsKindOf(qzKeyControl::kTypeId) &&
               static_cast<qzKeyControl*>(function)->WasPressed();
    }
    // A shortcut with neither key nor function fires on any code from 0 to 254.
    for (int32_t code = 0; code < kFirstMouseButton; ++code) {
        if (input->WasPressed(code)) {
            return true;
        }
    }
    return false;
}

void qzImageButton::OnInput(qzGameMenuInputMsg* payload) {
    qzButton::OnInput(payload);
    for (const qzImageShortcut& shortcut : shortcuts) {
        if (!ShortcutFired(shortcut)) {
            continue;
        }
        // Asked anew for each shortcut that fired, so a click that disables the button stops the
        // later ones in the same step. Two shortcuts fired together otherwise send two clicks.
        qzMenuEnabledMsg enabled;
        enabled.item = this;
        SendMessageTo(this, qzMessages::qzMenuEnabled, &enabled);
        if (enabled.enabled) {
            qzMenuClickedMsg clicked(payload->stack);
            SendMessageTo(this, qzMessages::qzMenuClicked, &clicked);
        }
    }
}

float qzImageButton::AskForValue(const qzMenuFunctionBinding& binding) {
    qzMenuValueMsg value;
    value.item = this;
    // Preset to 1, so an unanswered query means offset 1 - 1 = 0 and size 1: the whole picture.
    value.value = 1.0f;
    SendToBinding(binding, qzMessages::qzMenuValue, &value);
    return value.value;
}

void qzImageButton::OnRender(qzGameMenuRenderMsg* payload) {
    qzMenuColorMsg colour;
    colour.item = this;
    SendMessageTo(this, qzMessages::qzMenuColor, &colour);
    colour.colour.a *= payload->opacity;
    // A fully transparent button leaves before the image and value functions are asked.
    if (colour.colour.a == 0.0f) {
        return;
    }
    // Slot 0 is idle, 1 active and 2 disabled; a fixed imageIndex overrides all three.
    int32_t slot = IsEnabled() ? (active ? 1 : 0) : 2;
    if (imageIndex != -1) {
        slot = imageIndex;
    }
    qzMenuImageMsg answer;
    qzTexture* texture = AskForImage(slot, answer);
    // The offset counts back from the far edge: offset 0.25 and size 0.25 give s0 = 0.75 and s1 =
    // 1, which on a picture 200 wide are texels 150 to 200.
    const float s0 = 1.0f - AskForValue(offsetXBinding);
    const float t0 = 1.0f - AskForValue(offsetYBinding);
    const float s1 = s0 + AskForValue(sizeXBinding);
    const float t1 = t0 + AskForValue(sizeYBinding);
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!texture || !renderer) {
        return;
    }
    const float usedWidth = texture->GetUsedWidth();
    const float usedHeight = texture->GetUsedHeight();
    qzFloatRect texels{s0 * usedWidth, t0 * usedHeight, s1 * usedWidth, t1 * usedHeight};
    // A rectangle from the image function is in texels and replaces the computed one; four zeros
    // mean that none was given.
    if (answer.rect[0] != 0.0f || answer.rect[1] != 0.0f || answer.rect[2] != 0.0f ||
        answer.rect[3] != 0.0f) {
        texels = {answer.rect[0], answer.rect[1], answer.rect[2], answer.rect[3]};
    }
    // Every early return stands above this line, so the begin message is always followed by its
    // end message.
    SendBeginRender();
    const qzPoint2 position = GetPosition();
    qzFloatRect drawn;
    // One non-zero size is enough to take the function's pair, so it must supply both: a side left
    // at 0 is drawn with no extent.
    if (answer.drawnWidth == 0.0f && answer.drawnHeight == 0.0f) {
        const float w = width == -1.0f ? usedWidth : width;
        const float h = height == -1.0f ? usedHeight : height;
        drawn.x0 = position.x + s0 * w;
        drawn.y0 = position.y + t0 * h;
        drawn.x1 = drawn.x0 + w;
        drawn.y1 = drawn.y0 + h;
    } else {
        drawn.x0 = position.x + s0 * usedWidth;
        drawn.y0 = position.y + t0 * usedHeight;
        drawn.x1 = drawn.x0 + answer.drawnWidth;
        drawn.y1 = drawn.y0 + answer.drawnHeight;
    }
    // The slot is a valid index here: for one out of range AskForImage gave null, and the method
    // has already returned.
    renderer->DrawSprite(texture, texels, drawn, colour.colour, shaders[slot]);
    if (payload->marked == this) {
        // Filled after the sprite and over the same rectangle, so the marker lies on top of the
        // picture.
        renderer->FillRect(drawn, payload->marker, SpriteShaderAlpha);
    }
    SendEndRender();
}
