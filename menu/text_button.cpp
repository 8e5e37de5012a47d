/*
 * Resolves a text and its font through messages, measures the result and draws it. AskForText
 * sends the request to the element itself, OnMenuText fills in the font and then lets the bound
 * text function write, and Layout turns the answer into the rectangle that GetRect returns. Layout
 * belongs after AskForText, because measuring needs the font that OnMenuText stores in the
 * request. OnRender runs this chain for each draw that passes the visibility test, and UpdateText
 * runs it without drawing.
 */
#include "menu/text_button.h"

#include "app/engine.h"
#include "foundation/name_hash.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/font.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"

namespace {

// Every attribute of the XML element goes into a list that starts from the menu's parameters.
qzPropertyList AttributeParameters(const qzMenuLoadContext& context, const char** attributes) {
    // The list also holds the attributes the parser reads itself, such as "Func" or "Key".
    qzPropertyList parameters = context.parameters;
    for (const char** a = attributes; a && a[0]; a += 2) {
        parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
    }
    return parameters;
}

int32_t TextHash(const qzSharedString& text) {
    // Characters are two bytes wide, so a text of 5 characters hashes 10 bytes. An empty text
    // passes a null pointer with length 0.
    const uint32_t bytes = static_cast<uint32_t>(text.Length()) * 2u;
    return static_cast<int32_t>(HashBytes(0, bytes ? text.CStr() : nullptr, bytes));
}

// Truncation toward zero, as the layout's pixel corners want, without overflowing the int.
float WholePixels(float value) {
    // The negated test also catches NaN, for which both comparisons are false. Such values give 0,
    // while -3.7 gives -3.
    if (!(value > -2.0e9f && value < 2.0e9f)) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<int32_t>(value));
}

}  // namespace

qzTextButton::qzTextButton() {
    request.textKey = u"Empty";
    request.text = g_Engine.Language().GetText(u"Empty");
}

qzTextButton::~qzTextButton() {
    delete shader;
}

bool qzTextButton::ParseElement(qzMenuLoadContext& context, const char* name,
                                const char** attributes) {
    if (AsciiEqualsNoCase(name, "Size")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                maxWidth = MenuAttributeText(a[1]).ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                maxHeight = MenuAttributeText(a[1]).ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "Clip")) {
                clip = MenuAttributeText(a[1]).ToInt() != 0 ? 1 : 0;
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Font")) {
        fontBinding.parameters = AttributeParameters(context, attributes);
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Name")) {
                // "Name" sets both fonts, so an element with one name looks the same when active.
                // Attributes are applied in order, so "SelectedName" has to follow "Name" or it is
                // overwritten.
                fontName = selectedFontName = MenuAttributeText(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "SelectedName")) {
                selectedFontName = MenuAttributeText(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                fontBinding.SetFunctionName(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Shader")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Name")) {
                shaderName = MenuAttributeText(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Text")) {
        textBinding.parameters = AttributeParameters(context, attributes);
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Key")) {
                // The key is looked up while the menu loads, so the element has a text before any
                // function is asked.
                SetTextKey(MenuAttributeText(a[1]));
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                textBinding.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Align")) {
                // The index is stored as the alignment, so the order has to match the Alignment
                // enum: "Center" is entry 2, kCenter. Another word leaves the alignment unchanged.
                static const char* const kNames[] = {"Left", "Right", "Center", "Justified"};
                for (int32_t i = 0; i < 4; ++i) {
                    if (AsciiEqualsNoCase(a[1], kNames[i])) {
                        alignment = i;
                    }
                }
            }
        }
        return true;
    }
    return qzButton::ParseElement(context, name, attributes);
}

void qzTextButton::Init() {
    qzButton::Init();
    if (!MenuSpriteRenderer()) {
        return;
    }
    qzShaderInstance* loaded = LoadMenuShader(shaderName);
    // A repeated Init may get the same pointer back, which must not be deleted; a different one
    // replaces the owned shader.
    if (loaded != shader) {
        delete shader;
        shader = loaded;
    }
}

// Only the stored text changes. The key stays, and the rectangle keeps its old size until the next
// Layout.
void qzTextButton::SetText(const qzSharedString& text) {
    request.text = text;
}

void qzTextButton::SetTextKey(const qzSharedString& key) {
    request.textKey = key;
    request.text = g_Engine.Language().GetText(key.CStr());
}

qzSharedString qzTextButton::GetKeyText() {
    return GetMenuKeyText(request);
}

void qzTextButton::UpdateText() {
    AskForText(0);
    Layout();
}

// The flag tells the text function whether it is asked for a draw (1) or only for layout (0).
void qzTextButton::AskForText(uint8_t rendering) {
    request.render = rendering;
    request.item = this;
    SendMessageTo(this, qzMessages::qzMenuText, &request);
}

void qzTextButton::OnMenuText(qzMenuTextMsg* payload) {
    // The binding hands its parameters to the font function itself, when there is one.
    qzMenuFontMsg font;
    font.item = this;
    font.active = active;
    // The named font is the starting answer, which stands unless the bound font function writes
    // another.
    font.font = NamedFont();
    SendToBinding(fontBinding, qzMessages::qzMenuFont, &font);
    // The font is set before the text function is asked, so that function finds it in the request.
    payload->font = font.font;
    SendToBinding(textBinding, qzMessages::qzMenuText, payload);
}

qzFont* qzTextButton::NamedFont() {
    const qzSharedString& name = active ? selectedFontName : fontName;
    const uint32_t generation = FontRegistryGeneration();
    // The pointers are compared, not the characters, which is cheap for a check on every draw.
    // Equal text at another address merely costs one more lookup. A failed lookup is remembered as
    // well, until the name or the generation changes.
    if (namedFontGeneration != generation || namedFontName.CStr() != name.CStr()) {
        namedFont = FindFont(name);
        namedFontName = name;
        namedFontGeneration = generation;
    }
    return namedFont;
}

void qzTextButton::Layout() {
    const int32_t hash = TextHash(request.text);
    if (hash != textHash && request.font) {
        const qzTextExtent extent = request.font->MeasureWrapped(
            request.text, {WholePixels(maxWidth), WholePixels(maxHeight)});
        measuredWidth = extent.width;
        measuredHeight = extent.height;
        // The hash is stored only after a real measurement, so a text that had no font yet is
        // tried again on the next call.
        textHash = hash;
    }
    // The position is worked out on every call, even for an unchanged text, so a moved button
    // takes its rectangle along. A left edge of 349.5 becomes 349, and the right edge is counted
    // from there.
    const qzPoint2 anchor = BoundPosition();
    const float left = WholePixels(AlignedStart(anchor.x, alignX, measuredWidth));
    const float top = WholePixels(AlignedStart(anchor.y, alignY, measuredHeight));
    layout = {left, top, left + measuredWidth, top + measuredHeight};
}

void qzTextButton::OnRender(qzGameMenuRenderMsg* payload) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    // The largest allowed box is tested, since the real size is known only after the functions
    // have answered. Without a renderer the text is still fetched and laid out, so GetRect stays
    // current.
    if (renderer && !renderer->IsRectVisible({x, y}, {maxWidth, maxHeight})) {
        return;
    }
    AskForText(1);
    Layout();
    qzMenuColorMsg colour;
    colour.item = this;
    SendMessageTo(this, qzMessages::qzMenuColor, &colour);
    // Opacity scales the answered alpha, and a result of exactly 0 skips the drawing but not the
    // layout done above.
    colour.colour.a *= payload->opacity;
    if (colour.colour.a == 0.0f || !renderer) {
        return;
    }
    qzFloatRect r = GetRect();
    if (clip) {
        renderer->PushClippedViewport(0, r, 0.0f, 1.0f);
        // Inside the pushed viewport, coordinates start at its own corner: {349, 40, 449, 60}
        // becomes {0, 0, 100, 20}.
        r = {0.0f, 0.0f, r.x1 - r.x0, r.y1 - r.y0};
    }
    renderer->DrawTextInBox(request.text, request.font, r, alignment, colour.colour, shader);
    // The marker is painted over the text and before the viewport is popped, because r may be
    // relative to that viewport.
    if (payload->marked == this) {
        renderer->FillRect(r, payload->marker, SpriteShaderAlpha);
    }
    if (clip) {
        renderer->PopViewport();
    }
}
