/*
 * Maps between a value held by a bound function and a fraction of the track, and draws and drags
 * that fraction. AskForValue fetches the value, ValueToFraction scales it, and Constrain limits
 * and rounds a fraction and sends the resulting value back through ReportValue. Drawing and
 * dragging both pass through Constrain. Since OnUpdate and OnRender overwrite the fraction with a
 * fresh answer, a dragged position lasts only if the bound function keeps the value reported to
 * it.
 */
#include "menu/slider.h"

#include "app/engine.h"
#include "input/input.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kFirstMouseButton = 255;

float AttributeFloat(const char* value) {
    return MenuAttributeText(value).ToFloat();
}

float UsedWidth(const qzTexture* texture) {
    return texture ? texture->GetUsedWidth() : 0.0f;
}

float UsedHeight(const qzTexture* texture) {
    return texture ? texture->GetUsedHeight() : 0.0f;
}

}  // namespace

qzSlider::qzSlider() {
    deactivateWithContainer = 0;
}

qzSlider::~qzSlider() {
    delete background;
    delete bar;
}

// Attributes come as name and value pairs ended by a null name. Unknown attributes are skipped and
// missing ones leave the member as it was, so an element may set just part of its settings.
bool qzSlider::ParseElement(qzMenuLoadContext& context, const char* name, const char** attributes) {
    if (AsciiEqualsNoCase(name, "Image")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Background")) {
                backgroundName = MenuAttributeText(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Slider")) {
                barName = MenuAttributeText(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Style")) {
                style = MenuAttributeText(a[1]).ToInt();
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Pos")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                x = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                y = AttributeFloat(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Range") || AsciiEqualsNoCase(name, "PercRange")) {
        // Both elements share one loop. The flag picks the pair of members to write and lets
        // "Func" count only for "PercRange".
        const bool fractions = AsciiEqualsNoCase(name, "PercRange");
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Min")) {
                (fractions ? fractionMin : rangeMin) = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Max")) {
                (fractions ? fractionMax : rangeMax) = AttributeFloat(a[1]);
            } else if (fractions && AsciiEqualsNoCase(a[0], "Func")) {
                fractionRangeBinding.SetFunctionName(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Precision")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Value")) {
                precision = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                precisionBinding.SetFunctionName(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Align")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            int32_t* target = AsciiEqualsNoCase(a[0], "x")   ? &alignX
                              : AsciiEqualsNoCase(a[0], "y") ? &alignY
                                                             : nullptr;
            if (!target) {
                continue;
            }
            // A word other than these three leaves the earlier alignment in place.
            if (AsciiEqualsNoCase(a[1], "Min")) {
                *target = 0;
            } else if (AsciiEqualsNoCase(a[1], "Center")) {
                *target = 1;
            } else if (AsciiEqualsNoCase(a[1], "Max")) {
                *target = 2;
            }
        }
        return true;
    }
    return qzGameMenuItem::ParseElement(context, name, attributes);
}

// The result is not limited to 0..1: with a range of 20 to 120, 45 gives 0.25 and 145 gives 1.25.
// A reversed range works too, as both differences change sign: from 100 to 0, the value 25 gives
// 0.75.
float qzSlider::ValueToFraction(float value) const {
    const float span = rangeMax - rangeMin;
    // Equal ends leave no track to move along.
    if (span == 0.0f || !std::isfinite(span)) {
        return 0.0f;
    }
    return (value - rangeMin) / span;
}

// The message lives on the stack and the answer is read after sending, so the function has to
// write its value during the call. If nothing writes, the message's initial value is returned.
float qzSlider::AskForValue() {
    qzMenuValueMsg query;
    query.item = this;
    SendToBinding(referenceBinding, qzMessages::qzMenuValue, &query);
    return query.value;
}

void qzSlider::ReportValue(float value) {
    qzMenuItemValueChangedMsg changed;
    changed.item = this;
    changed.value = value;
    SendToBinding(referenceBinding, qzMessages::qzMenuItemValueChanged, &changed);
}

void qzSlider::Init() {
    qzGameMenuItem::Init();
    // Without video, the textures stay unloaded and no value is asked for or reported here.
    if (!g_Engine.Video()) {
        return;
    }
    qzTexture* loaded = LoadMenuTexture(backgroundName);
    // Init can run again. The comparison keeps a texture that came back as the same pointer from
    // being deleted while still in use.
    if (loaded != background) {
        delete background;
        background = loaded;
    }
    loaded = LoadMenuTexture(barName);
    if (loaded != bar) {
        delete bar;
        bar = loaded;
    }
    const float value = AskForValue();
    fraction = ValueToFraction(value);
    // The value goes back just as it was received, without the limits and rounding of Constrain.
    ReportValue(value);
}

qzFloatRect qzSlider::GetRect() {
    const float w = UsedWidth(background);
    const float h = UsedHeight(background);
    const float left = AlignedStart(x, alignX, w);
    const float top = AlignedStart(y, alignY, h);
    return {left, top, left + w, top + h};
}

void qzSlider::OnUpdate(qzGameMenuUpdateMsg* payload) {
    qzGameMenuItem::OnUpdate(payload);
    fraction = ValueToFraction(AskForValue());
}

// Both messages start with the values from the menu file, so a function that is not bound, or does
// not write, leaves those in force.
float qzSlider::Constrain(float f) {
    qzSliderPercRangeMsg range;
    range.item = this;
    range.fractionMin = fractionMin;
    range.fractionMax = fractionMax;
    SendToBinding(fractionRangeBinding, qzMessages::qzSliderPercRangeMessage, &range);
    qzSliderPrecisionMsg step;
    step.item = this;
    step.precision = precision;
    SendToBinding(precisionBinding, qzMessages::qzSliderPrecisionMessage, &step);

    // NaN would pass both comparisons below, as each is false for it, so a fraction that is not
    // finite becomes the lower limit first.
    if (!std::isfinite(f)) {
        f = range.fractionMin;
    }
    if (f < range.fractionMin) {
        f = range.fractionMin;
    } else if (f > range.fractionMax) {
        f = range.fractionMax;
    }
    // A precision of 0 turns rounding off. With a step of 0.25, 0.4 gives (0.4 + 0.125) / 0.25 =
    // 2.1, cut to 2 steps, hence 0.5.
    const float p = step.precision;
    if (p != 0.0f) {
        // Rounds to the nearest step; a step count beyond an int leaves the fraction as it is.
        const double steps = (static_cast<double>(f) + p / 2.0) / p;
        // Converting a double outside the int32_t range is undefined in C++, and 2.0e9 lies just
        // inside that range.
        if (std::isfinite(steps) && std::fabs(steps) < 2.0e9) {
            f = p * static_cast<float>(static_cast<int32_t>(steps));
        }
    }
    // Only the reported value uses this copy held to 0..1; the caller gets f itself. With a range
    // of 20 to 120, a fraction of 0.25 reports 45.
    const float limited = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    ReportValue(rangeMin + (rangeMax - rangeMin) * limited);
    return f;
}

void qzSlider::OnRender(qzGameMenuRenderMsg* payload) {
    fraction = ValueToFraction(AskForValue());
    // This comes before the renderer check, so the value is reported even when nothing can be
    // drawn. The constrained f is what gets drawn, while the member keeps the unconstrained
    // fraction.
    const float f = Constrain(fraction);
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!renderer) {
        return;
    }
    qzColour tint = colour;
    tint.a *= payload->opacity;
    const qzFloatRect r = GetRect();
    if (background) {
        renderer->DrawSpriteAt(background,
                               {0.0f, 0.0f, UsedWidth(background), UsedHeight(background)},
                               {r.x0, r.y0}, tint, SpriteShaderAlpha);
    }
    if (!bar) {
        return;
    }
    // The fill bar is cropped, not squeezed: at 0.25, a bar 200 wide shows its leftmost 50 pixels.
    if (style == 0) {
        renderer->DrawSpriteAt(bar, {0.0f, 0.0f, UsedWidth(bar) * f, UsedHeight(bar)}, {r.x0, r.y0},
                               tint, SpriteShaderAlpha);
    } else {
        // The knob travels the background's width less its own. With 200 and 20, a fraction of 0.5
        // puts it 90 from the left, and 1 makes the right edges meet.
        const float left = r.x0 + (UsedWidth(background) - UsedWidth(bar)) * f;
        renderer->DrawSpriteAt(bar, {0.0f, 0.0f, UsedWidth(bar), UsedHeight(bar)}, {left, r.y0},
                               tint, SpriteShaderAlpha);
    }
}

void qzSlider::OnInput(qzGameMenuInputMsg* payload) {
    if (!IsEnabled() || payload->pointerInside != 1) {
        Deactivate(payload->stack);
        return;
    }
    qzFloatRect r = GetRect();
    if (style == 1) {
        r.y0 -= 10.0f;
        r.y1 += 10.0f;
    }
    // Taking off the knob's width makes the span below equal to the distance the knob travels in
    // OnRender.
    if (style != 0) {
        r.x1 -= UsedWidth(bar);
    }
    qzInput* input = EngineInput();
    if (!active) {
        if (input && RectContainsPoint(r, {payload->pointerX, payload->pointerY}) &&
            input->WasPressed(kFirstMouseButton)) {
            Activate(payload->stack);
        }
        // The press only activates the slider; the value starts to follow the pointer with the
        // next input message. From then on the rectangle is not tested again, so the pointer may
        // stray off the track.
        return;
    }
    const float span = r.x1 - r.x0;
    // Guards the division when there is no background or the knob is as wide as the track.
    if (span > 0.0f) {
        float f = payload->pointerX - r.x0;
        if (style != 0) {
            // With a background of 200 and a knob of 20, a pointer 100 from the left gives (100 -
            // 10) / 180 = 0.5, which draws the knob's centre at 100.
            f -= UsedWidth(bar) * 0.5f;
        }
        fraction = Constrain(f / span);
    }
    // Checked after the fraction is set, so the pointer's place at release still counts.
    if (input && input->WasReleased(kFirstMouseButton)) {
        Deactivate(payload->stack);
    }
}
