// Text through the sprite renderer: colour codes, justified ranges, aligned text and boxed,
// word-wrapped text.
#include "video/font.h"
#include "video/sprite_renderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t kForcedBreak = u'\u2026';

const qzColour kTextColours[8] = {
    {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
};

// std::trunc without the library call it costs on this build's instruction set: floats of
// 2^23 and above (and NaN) are whole already.
float WholePart(float x) {
    return std::fabs(x) < 8388608.0f ? static_cast<float>(static_cast<int32_t>(x)) : x;
}

// WholePart of the four edges at once: text truncates every glyph's rectangle.
qzFloatRect WholeRect(const qzFloatRect& rect) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(16)));
    const Floats edges = {rect.x0, rect.y0, rect.x1, rect.y1};
    const Floats magnitudes = edges < 0.0f ? -edges : edges;
    const Ints small = magnitudes < 8388608.0f;  // false for NaN
    // Only edges that fit are converted; the others are whole already and kept.
    const Floats fitting = small ? edges : Floats{};
    const Floats truncated =
        __builtin_convertvector(__builtin_convertvector(fitting, Ints), Floats);
    const Floats whole = small ? truncated : edges;
    return {whole[0], whole[1], whole[2], whole[3]};
}

qzColour Modulate(const qzColour& a, const qzColour& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The part of a range that lies inside the text.
void ClampRange(const qzSharedString& text, qzRange range, int32_t& first, int32_t& end) {
    first = std::max(range.first, 0);
    end = range.count > 0 ? std::min(text.Length(), range.first + range.count) : first;
    end = std::max(end, first);
}

// The next blank at or after `from` and before `end`, else `end`.
int32_t NextBlank(const char16_t* characters, int32_t from, int32_t end) {
    while (from < end && characters[from] != u' ') {
        ++from;
    }
    return from;
}

}  // namespace

const qzColour& TextColour(int32_t code) {
    return kTextColours[std::clamp(code, 0, 7)];
}

void qzSpriteRenderer::DrawGlyphs(const qzSharedString& text, qzRange range, qzFont* font,
                                  qzPoint2 position, const qzColour& colour,
                                  qzShaderInstance* shader, float extraBlankWidth, bool aligned,
                                  uint32_t screenFlags) {
    int32_t first = 0, end = 0;
    ClampRange(text, range, first, end);
    if (!font || first == end) {
        return;
    }
    // Glyphs are laid out a stretch at a time and then drawn, so that the rings are locked
    // and the variables checked once per stretch on a page rather than once per glyph.
    constexpr int32_t kStretch = 128;
    PlacedGlyph placed[kStretch];
    int32_t count = 0;
    const char16_t* characters = text.CStr();
    qzColour tinted = Modulate(colour, TextColour(7));
    qzPoint2 pen{position.x - font->offsetX, position.y - font->offsetY};
    for (int32_t i = first; i < end && characters[i] != 0; ++i) {
        char16_t character = characters[i];
        if (character == u'^' && i + 1 < end) {
            ++i;
            if (characters[i] != u'^') {
                if (characters[i] >= u'0' && characters[i] <= u'7') {
                    tinted = Modulate(colour, TextColour(characters[i] - u'0'));
                }
                continue;
            }
        }
        qzFloatRect rect;
        float advance = 0.0f;
        qzTexture* page = nullptr;
        if (!font->GetGlyph(character, rect, advance, page)) {
            continue;  // a character no page can hold takes no room
        }
        if (character == u' ') {
            advance += extraBlankWidth;
        }
        // Aligned glyphs are placed from the pen itself, the others from its whole pixel.
        placed[count++] = {WholeRect(rect),
                           aligned ? pen : qzPoint2{WholePart(pen.x), WholePart(pen.y)}, tinted,
                           page};
        pen.x += advance;
        if (count == kStretch) {
            DrawPlacedGlyphs(placed, count, shader, aligned, screenFlags);
            count = 0;
        }
    }
    DrawPlacedGlyphs(placed, count, shader, aligned, screenFlags);
}

void qzSpriteRenderer::DrawText(const qzSharedString& text, qzFont* font, qzPoint2 position,
                                const qzColour& colour, qzShaderInstance* shader) {
    DrawTextRange(text, {0, text.Length()}, font, position, colour, shader, 0.0f);
}

void qzSpriteRenderer::DrawTextRange(const qzSharedString& text, qzRange range, qzFont* font,
                                     qzPoint2 position, const qzColour& colour,
                                     qzShaderInstance* shader, float extraBlankWidth) {
    DrawGlyphs(text, range, font, position, colour, shader, extraBlankWidth, false, 0);
}

void qzSpriteRenderer::DrawTextJustifiedRange(const qzSharedString& text, qzRange range,
                                              qzFont* font, qzPoint2 position,
                                              const qzColour& colour, qzShaderInstance* shader,
                                              float width) {
    int32_t first = 0, end = 0;
    ClampRange(text, range, first, end);
    if (!font) {
        return;
    }
    const char16_t* characters = text.CStr();
    float total = 0.0f;
    int32_t blanks = 0;
    for (int32_t i = first; i < end && characters[i] != 0; ++i) {
        if (characters[i] == u'^' && i + 1 < end && characters[++i] != u'^') {
            continue;
        }
        total += font->GetCharAdvance(characters[i]);
        blanks += characters[i] == u' ' ? 1 : 0;
    }
    const float extra =
        blanks > 0 && width > total ? (width - total) / static_cast<float>(blanks) : 0.0f;
    DrawTextRange(text, range, font, position, colour, shader, extra);
}

void qzSpriteRenderer::DrawTextAligned(const qzSharedString& text, qzFont* font, int32_t unused,
                                       qzPoint2 position, uint32_t screenFlags,
                                       const qzColour& colour, qzShaderInstance* shader) {
    DrawTextAlignedRange(text, {0, text.Length()}, font, unused, position, screenFlags, colour,
                         shader);
}

void qzSpriteRenderer::DrawTextAlignedRange(const qzSharedString& text, qzRange range, qzFont* font,
                                            int32_t, qzPoint2 position, uint32_t screenFlags,
                                            const qzColour& colour, qzShaderInstance* shader) {
    DrawGlyphs(text, range, font, position, colour, shader, 0.0f, true, screenFlags);
}

void qzSpriteRenderer::DrawBoxLine(const qzSharedString& text, qzRange range, qzFont* font,
                                   const qzFloatRect& box, float top, int32_t mode, bool justify,
                                   float width, const qzColour& colour, qzShaderInstance* shader) {
    const float boxWidth = box.x1 - box.x0;
    if (mode == kTextBoxJustified) {
        if (justify) {
            DrawTextJustifiedRange(text, range, font, {box.x0, top}, colour, shader, boxWidth);
        } else {
            DrawTextRange(text, range, font, {box.x0, top}, colour, shader, 0.0f);
        }
        return;
    }
    float x = box.x0 + (boxWidth - width) * 0.5f;
    if (mode == kTextBoxLeft) {
        x = box.x0;
    } else if (mode == kTextBoxRight) {
        x = box.x0 + (boxWidth - width);
    }
    DrawTextRange(text, range, font, {x, top}, colour, shader, 0.0f);
}

void qzSpriteRenderer::DrawTextInBox(const qzSharedString& text, qzFont* font,
                                     const qzFloatRect& box, int32_t mode, const qzColour& colour,
                                     qzShaderInstance* shader) {
    if (!font) {
        return;
    }
    const float boxWidth = box.x1 - box.x0;
    const int32_t length = text.Length();
    const char16_t* characters = text.CStr();
    const auto measure = [&](int32_t from, int32_t to) {
        return font->MeasureTextRange(text, {from, to - from}, boxWidth);
    };
    int32_t i = 0;
    int32_t lineOffset = 0;
    while (i < length) {
        const float top = box.y0 + static_cast<float>(lineOffset);
        const int32_t segmentEnd = text.FindChar(kForcedBreak, 1, i);
        const float whole = measure(i, segmentEnd);
        if (whole <= boxWidth) {
            // The last line of a justified text stays as it is; one that ends in a forced
            // break is stretched.
            DrawBoxLine(text, {i, segmentEnd - i}, font, box, top, mode, segmentEnd != length,
                        whole, colour, shader);
            i = segmentEnd + 1;
        } else {
            int32_t lineEnd = i;
            int32_t blank = NextBlank(characters, i + 1, segmentEnd);
            while (blank < segmentEnd && measure(i, blank) <= boxWidth) {
                lineEnd = blank;
                blank = NextBlank(characters, blank + 1, segmentEnd);
            }
            if (lineEnd > i) {
                DrawBoxLine(text, {i, lineEnd - i}, font, box, top, mode, true, measure(i, lineEnd),
                            colour, shader);
                i = lineEnd + 1;  // the blank is not drawn
            } else {
                // No blank to break at: the word breaks where it reaches the edge, after one
                // character at least, never inside a colour code.
                const auto step = [&](int32_t at) {
                    return characters[at] == u'^' && at + 1 < segmentEnd ? 2 : 1;
                };
                lineEnd = i + step(i);
                while (lineEnd < segmentEnd &&
                       measure(i, std::min(lineEnd + step(lineEnd), segmentEnd)) <= boxWidth) {
                    lineEnd = std::min(lineEnd + step(lineEnd), segmentEnd);
                }
                lineEnd = std::min(lineEnd, segmentEnd);
                DrawBoxLine(text, {i, lineEnd - i}, font, box, top, mode, false,
                            measure(i, lineEnd), colour, shader);
                i = lineEnd;
                if (i < length && characters[i] == kForcedBreak) {
                    ++i;  // the break the word reached ends this line, not another
                }
            }
        }
        lineOffset += font->lineSpacing;
    }
}
