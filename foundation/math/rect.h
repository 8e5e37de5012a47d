// Screen rectangles: qzFloatRect for positions in (virtual) pixels and qzIntRect for pixel
// areas such as viewports. Both are left, top, right, bottom with y growing downwards; the
// right and bottom edges lie outside the rectangle.
#pragma once

#include <cstdint>

#include "foundation/math/scalar.h"

struct qzFloatRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    friend constexpr bool operator==(const qzFloatRect&, const qzFloatRect&) = default;
};

struct qzIntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend constexpr bool operator==(const qzIntRect&, const qzIntRect&) = default;
};

// A 2D point in the same units as qzFloatRect.
struct qzPoint2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Left and top edges inside, right and bottom edges outside.
inline bool RectContainsPoint(const qzFloatRect& rect, const qzPoint2& p) {
    return rect.x0 <= p.x && p.x < rect.x1 && rect.y0 <= p.y && p.y < rect.y1;
}

// Each coordinate truncated towards zero.
inline qzIntRect RectFromFloats(const qzFloatRect& rect) {
    return {TruncateToInt32(rect.x0), TruncateToInt32(rect.y0), TruncateToInt32(rect.x1),
            TruncateToInt32(rect.y1)};
}

inline qzFloatRect RectTranslate(const qzFloatRect& rect, const qzPoint2& v) {
    return {rect.x0 + v.x, rect.y0 + v.y, rect.x1 + v.x, rect.y1 + v.y};
}
