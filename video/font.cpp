/*
 * Looks glyphs up and measures text with them, on pages that a derived class makes. A lookup that
 * misses the map has CreateGlyphs make a page and then looks again, so merely measuring text can
 * create glyphs. MeasureWrapped rests on MeasureTextRange, which adds up the advances and skips
 * colour codes. The rest compares font looks and builds the character arrays handed to
 * CreateCachedFont.
 */
#include "video/font.h"

#include "video/texture.h"

#include <algorithm>
#include <cmath>

qzFont::~qzFont() {
    for (qzTexture* page : pages) {
        delete page;
    }
}

const qzGlyph* qzFont::FindGlyph(char16_t character) {
    auto found = glyphs.find(character);
    if (found == glyphs.end()) {
        qzCharArray single;
        single.Resize(1, &character, 1);
        CreateGlyphs(single);
        found = glyphs.find(character);
        // A failure is not remembered, so the next request for this character calls CreateGlyphs
        // again.
        if (found == glyphs.end()) {
            return nullptr;
        }
    }
    const qzGlyph* known = &found->second;
    // Inserting into a std::map leaves its nodes in place, so the stored pointer stays valid as
    // later glyphs arrive.
    if (character < firstGlyphs_.size()) {
        firstGlyphs_[character] = known;
    }
    return known;
}

float qzFont::GetCharAdvance(char16_t character) {
    qzFloatRect rect;
    float advance = 0.0f;
    qzTexture* page = nullptr;
    return GetGlyph(character, rect, advance, page) ? advance : 0.0f;
}

float qzFont::MeasureTextRange(const qzSharedString& text, qzRange range, float limit) {
    // The outline margin is taken off once for the whole range, so an empty range measures
    // -offsetX.
    float width = -offsetX;
    // A range reaching past the text measures the part that exists.
    const int32_t first = std::max(range.first, 0);
    // The end is counted from the unclamped first: {-2, 5} measures characters 0 to 2.
    const int32_t end = std::min(range.first + std::max(range.count, 0), text.Length());
    const char16_t* characters = text.CStr();
    for (int32_t i = first; i < end; ++i) {
        char16_t character = characters[i];
        // "^1Hi" measures only H and i, and "^^" measures one "^". A "^" that is last in the range
        // has no partner and is measured as itself.
        if (character == u'^' && i + 1 < end) {
            ++i;
            if (characters[i] != u'^') {
                continue;  // a colour code takes no room
            }
            character = u'^';
        }
        width += GetCharAdvance(character);
        if (width > limit) {
            return width;
        }
    }
    return width;
}

float qzFont::MeasureText(const qzSharedString& text, float limit) {
    return MeasureTextRange(text, {0, text.Length()}, limit);
}

qzTextExtent qzFont::MeasureWrapped(const qzSharedString& text, qzTextExtent box) {
    const int32_t length = text.Length();
    const char16_t* characters = text.CStr();
    const auto measure = [&](int32_t from, int32_t to) {
        return MeasureTextRange(text, {from, to - from}, box.width);
    };
    // The next blank at or after `from` and before `end`, else `end`.
    const auto blankFrom = [&](int32_t from, int32_t end) {
        while (from < end && characters[from] != u' ') {
            ++from;
        }
        return from;
    };
    float width = 0.0f;
    float height = 0.0f;
    int32_t pos = 0;
    while (pos < length) {
        int32_t end = pos;
        while (end < length && characters[end] != u'\u2026') {
            ++end;
        }
        // Measuring may stop early once past the box width; that is enough, as a wider result is
        // only compared and never kept.
        const float whole = measure(pos, end);
        if (whole <= box.width) {
            width = std::max(width, whole);
            // The last line counts only the font size, without the gap below it: at size 10 and
            // spacing 12, two short lines give 12 + 10 = 22.
            height += static_cast<float>(end == length ? size : lineSpacing);
            pos = end + 1;
            continue;
        }
        float lineWidth = 0.0f;
        // The search starts one past pos, so a blank at the start of a line is not taken as its
        // break.
        int32_t breakAt = blankFrom(pos + 1, end);
        if (measure(pos, breakAt) > box.width) {
            pos += 1;
        } else {
            while (breakAt < end) {
                const int32_t next = blankFrom(breakAt + 1, end);
                // Reaching end needs no measuring, since the whole stretch was already found too
                // wide.
                if (next >= end || measure(pos, next) > box.width) {
                    break;
                }
                breakAt = next;
            }
            lineWidth = measure(pos, breakAt);
            // breakAt is a blank here, and the step past it keeps it off the next line.
            pos = breakAt + 1;
        }
        width = std::max(width, lineWidth);
        height += static_cast<float>(lineSpacing);
    }
    return {std::trunc(width), std::min(height, box.height)};
}

bool ColoursDiffer(const qzColour& a, const qzColour& b) {
    return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
}

bool qzFontDesc::Equals(const qzFontDesc& a, const qzFontDesc& b) {
    // The numbers are compared exactly, so the slightest difference in blur, outline or colour
    // makes a separate look.
    return a.face.EqualsNoCase(b.face) && a.size == b.size && a.bold == b.bold &&
           a.blur == b.blur && a.outline == b.outline && !ColoursDiffer(a.colour1, b.colour1) &&
           !ColoursDiffer(a.colour2, b.colour2);
}

namespace {

void AppendRange(qzCharArray& array, char16_t first, char16_t last) {
    const uint32_t start = array.count;
    // Both ends are included: 'a' to 'z' adds 26 characters.
    array.Resize(start + (last - first) + 1);
    for (uint32_t i = 0; first + i <= last; ++i) {
        array[start + i] = static_cast<char16_t>(first + i);
    }
}

}  // namespace

qzCharArray BuildCharacterSet(uint32_t bit) {
    qzCharArray set;
    switch (bit) {
        case 1:
            AppendRange(set, u'a', u'z');
            break;
        case 2:
            AppendRange(set, u'A', u'Z');
            break;
        case 4:
            AppendRange(set, u'0', u'9');
            break;
        case 8:
            AppendRange(set, u'\u0020', u'\u002F');
            AppendRange(set, u'\u003A', u'\u0040');
            AppendRange(set, u'\u005B', u'\u0060');
            AppendRange(set, u'\u007B', u'\u007E');
            break;
        case 16:
            AppendRange(set, u'\u007F', u'\u011F');
            break;
        default:
            break;
    }
    return set;
}

void ResizeCharArray(qzCharArray& array, uint32_t count, char16_t fill) {
    // Only new places are filled: growing from 3 to 5 writes indexes 3 and 4, shrinking writes
    // none.
    const uint32_t kept = std::min(count, array.count);
    array.Resize(count);
    for (uint32_t i = kept; i < count; ++i) {
        array[i] = fill;
    }
}

void AppendCharArray(qzCharArray& array, const qzCharArray& other) {
    if (other.count == 0) {
        return;
    }
    const qzCharArray copy(other);  // the array may be appended to itself
    const uint32_t start = array.count;
    array.Resize(start + copy.count);
    std::copy(copy.begin(), copy.end(), array.begin() + start);
}

qzFont* CreateFontWithCharsets(qzVideo* video, const qzSharedString& name, uint32_t bits,
                               const qzFontDesc& desc) {
    qzCharArray characters;
    // With all five bits (31) the sets add up to 26 + 26 + 10 + 33 + 161 = 256 characters, none of
    // them twice.
    for (uint32_t bit : {1u, 2u, 4u, 8u, 16u}) {
        if (bits & bit) {
            AppendCharArray(characters, BuildCharacterSet(bit));
        }
    }
    return CreateCachedFont(video, name, characters, desc.face, desc.size, desc.bold, desc.blur,
                            desc.outline, desc.colour1, desc.colour2);
}
