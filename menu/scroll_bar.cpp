/*
 * Turns pointer input into a scroll offset, positionY, and derives the thumb's place back from it.
 * Drawing and hit testing share ThumbRect on the inner bounds of the track border, so the thumb
 * reacts where it is shown. A drag spans several OnInput calls: a press on the thumb stores an
 * anchor, later calls turn pointer travel into content units, and a release ends it. Both OnRender
 * and OnInput read trackRect, so it has to be current before either runs.
 */
#include "menu/scroll_bar.h"

#include "input/input.h"
#include "menu/menu_loader.h"

#include <algorithm>

namespace {

constexpr int32_t kFirstMouseButton = 255;
const qzSharedString kUpPiece{u"Up"};
const qzSharedString kDownPiece{u"Down"};

}  // namespace

qzScrollBar::qzScrollBar() = default;
qzScrollBar::~qzScrollBar() = default;

// The track border is asked before the prefix test, so a "Scroll_" element reaches the thumb
// border only if the track border declines it. What neither takes goes to the button, whose answer
// is dropped.
bool qzScrollBar::ParseElement(qzMenuLoadContext& context, const char* name,
                               const char** attributes) {
    if (AsciiEqualsNoCase(name, "Scroll")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Amount")) {
                amount = MenuAttributeText(a[1]).ToFloat();
            }
        }
        return true;
    }
    if (trackBorder.ParseElement(context, name, attributes)) {
        return true;
    }
    static constexpr char kThumbPrefix[] = "Scroll_";
    // sizeof counts the terminating zero, so 8 - 1 = 7 characters are skipped and the thumb border
    // sees the bare element name.
    constexpr size_t kThumbPrefixLength = sizeof(kThumbPrefix) - 1;
    if (name && StartsWithNoCase(name, kThumbPrefix)) {
        return thumbBorder.ParseElement(context, name + kThumbPrefixLength, attributes);
    }
    qzButton::ParseElement(context, name, attributes);
    return true;
}

void qzScrollBar::Init() {
    qzButton::Init();
    trackBorder.Init();
    thumbBorder.Init();
}

qzFloatRect qzScrollBar::GetRect() {
    return {x, y, x, y};
}

float qzScrollBar::Range() const {
    return std::max(0.0f, contentY - visibleY);
}

void qzScrollBar::SetPosition(float fraction) {
    positionY = Range() * fraction;
}

float qzScrollBar::GetFraction() const {
    float range = Range();
    return range > 0.0f ? positionY / range : 0.0f;
}

qzScrollBar::ThumbSize qzScrollBar::ThumbLength() const {
    // Content no longer than what is visible fills the whole track.
    float natural = contentY > visibleY && contentY > 0.0f ? visibleY * visibleY / contentY
                                                           : std::max(visibleY, 0.0f);
    qzFloatRect bounds = thumbBorder.GetBounds({});
    float minimum = bounds.y1 - bounds.y0;
    // With 100 visible of 1000, the natural length is 100 * 100 / 1000 = 10. A border that needs
    // 30 gives length 30 and extra 20.
    if (minimum > natural) {
        return {minimum, minimum - natural};
    }
    return {natural, 0.0f};
}

qzFloatRect qzScrollBar::ThumbRect(const qzFloatRect& inner) const {
    ThumbSize thumb = ThumbLength();
    float range = Range();
    float top = inner.y0;
    if (range > 0.0f && contentY > 0.0f) {
        // Subtracting a growing share of extra keeps a lengthened thumb inside the track. With the
        // numbers 100, 1000 and extra 20, the last position 900 gives 90 - 20 = 70, and 70 + 30
        // ends exactly at 100.
        top += visibleY * (positionY / contentY) - (positionY / range) * thumb.extra;
    }
    return {inner.x0, top, inner.x1, top + thumb.length};
}

void qzScrollBar::OnRender(qzGameMenuRenderMsg*) {
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    trackBorder.Draw(trackRect, white);
    qzFloatRect inner = trackBorder.GetBounds(trackRect);
    thumbBorder.Draw(ThumbRect(inner), white);
}

void qzScrollBar::OnInput(qzGameMenuInputMsg* payload) {
    const qzFloatRect inner = trackBorder.GetBounds(trackRect);
    const qzPoint2 pointer{payload->pointerX, payload->pointerY};
    // A running drag skips this test, so the thumb keeps following a pointer that has left the
    // track.
    if (!dragging && !RectContainsPoint(inner, pointer)) {
        Deactivate(payload->stack);
        return;
    }
    Activate(payload->stack);
    qzInput* input = EngineInput();
    const bool pressed = input && input->WasPressed(kFirstMouseButton);
    const float range = Range();
    if (!dragging) {
        const qzFloatRect thumb = ThumbRect(inner);
        const float direction = pointer.y < thumb.y0 ? -1.0f : pointer.y >= thumb.y1 ? 1.0f : 0.0f;
        if (!RectContainsPoint(thumb, pointer)) {
            if (RectContainsPoint(trackBorder.GetNamedBounds(trackRect, kUpPiece), pointer)) {
                if (pressed) {
                    positionY = std::max(positionY - stepY, 0.0f);
                }
            } else if (RectContainsPoint(trackBorder.GetNamedBounds(trackRect, kDownPiece),
                                         pointer)) {
                if (pressed) {
                    positionY = std::min(positionY + stepY, range);
                }
            } else if (pressed) {
                positionY = std::clamp(positionY + amount * direction, 0.0f, range);
            }
            // Leaving here for a pointer off the thumb means that a drag can start only on the
            // thumb itself.
            return;
        }
    }
    if (pressed) {
        anchorX = pointer.x;
        anchorY = pointer.y;
        dragging = 1;
    }
    // The release is handled before any movement, so travel in the same call as the release is not
    // applied.
    if (input && input->WasReleased(kFirstMouseButton)) {
        anchorX = pointer.x;
        anchorY = pointer.y;
        dragging = 0;
    }
    if (!dragging || visibleY <= 0.0f) {
        return;
    }
    // The thumb moves the content by the content-to-visible ratio; a thumb held longer than its
    // natural length covers less track, which the extra term makes up.
    const float dy = pointer.y - anchorY;
    const ThumbSize thumb = ThumbLength();
    const float old = positionY;
    float p = positionY + (dy / visibleY) * contentY;
    if (range > 0.0f) {
        p -= thumb.extra * (old / range) - (p / range) * thumb.extra;
    }
    positionY = p;
    // Moving the anchor along makes the next dy count only new travel. Once p drops below 0 the
    // anchor stays, and the pointer has to come back past it before the content moves down again.
    if (0.0f <= p && p < contentY) {
        anchorX = pointer.x;
        anchorY = pointer.y;
    }
    positionY = std::clamp(positionY, 0.0f, range);
}
