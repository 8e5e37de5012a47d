/*
 * Translates the words of effect files into the numbers Direct3D 9 uses for its render and texture
 * stage states. Most parsers hand a table to Look, which matches the whole word without regard to
 * case and answers kUnknownKeyword on a miss. Texture arguments are instead searched for inside
 * the word, because modifiers may follow the base name. The values are Direct3D's own, so table
 * entries must not be renumbered.
 */
#include "video/shader_keywords.h"

#include "foundation/console.h"

namespace {

struct Keyword {
    const char16_t* word;
    uint32_t value;
};

template <size_t N>
uint32_t Look(const Keyword (&table)[N], const qzSharedString& word) {
    // Only a whole word matches, so "SrcAlpha" is never taken for "SrcAlphaSat" and the order of a
    // table does not matter here.
    for (const Keyword& keyword : table) {
        if (word.EqualsNoCase(keyword.word)) {
            return keyword.value;
        }
    }
    return kUnknownKeyword;
}

bool Contains(const qzSharedString& text, const char16_t* part) {
    // A miss answers the length of the text.
    return text.FindNoCase(qzSharedString(part)) < text.Length();
}

}  // namespace

uint32_t ParseBlendFactor(const qzSharedString& word) {
    static const Keyword kTable[] = {
        {u"Zero", 1},
        {u"One", 2},
        {u"SrcColor", 3},
        {u"InvSrcColor", 4},
        {u"SrcAlpha", 5},
        {u"InvSrcAlpha", 6},
        {u"DestAlpha", 7},
        {u"InvDestAlpha", 8},
        {u"DestColor", 9},
        {u"InvDestColor", 10},
        {u"SrcAlphaSat", 11},
        {u"BothSrcAlpha", 12},
        {u"BothInvSrcAlpha", 13},
        {u"BlendFactor", 14},
        {u"InvBlendFactor", 15},
    };
    return Look(kTable, word);
}

uint32_t ParseBlendOp(const qzSharedString& word) {
    static const Keyword kTable[] = {
        {u"Add", 1}, {u"Sub", 2}, {u"RevSub", 3}, {u"Min", 4}, {u"Max", 5},
    };
    return Look(kTable, word);
}

uint32_t ParseCompareFunc(const qzSharedString& word) {
    static const Keyword kTable[] = {
        {u"Never", 1},   {u"Less", 2},     {u"Equal", 3},        {u"LessEqual", 4},
        {u"Greater", 5}, {u"NotEqual", 6}, {u"GreaterEqual", 7}, {u"Always", 8},
    };
    return Look(kTable, word);
}

uint32_t ParseStencilOp(const qzSharedString& word) {
    static const Keyword kTable[] = {
        {u"Keep", 1},    {u"Zero", 2},   {u"Set", 3},  {u"IncrSat", 4},
        {u"DecrSat", 5}, {u"Invert", 6}, {u"Incr", 7}, {u"Decr", 8},
    };
    return Look(kTable, word);
}

uint32_t ParseCullMode(const qzSharedString& word) {
    static const Keyword kTable[] = {{u"CCW", 3}, {u"CW", 2}, {u"None", 1}};
    const uint32_t mode = Look(kTable, word);
    // An unknown word becomes 0 here, not kUnknownKeyword; no cull mode in the table has that
    // value, so callers can still tell it apart.
    return mode == kUnknownKeyword ? 0 : mode;
}

uint32_t ParseTextureOp(const qzSharedString& word) {
    static const Keyword kTable[] = {
        {u"Disable", 1},
        {u"SelectArg1", 2},
        {u"SelectArg2", 3},
        {u"Modulate", 4},
        {u"Modulate2x", 5},
        {u"Modulate4x", 6},
        {u"Add", 7},
        {u"AddSigned", 8},
        {u"AddSigned2x", 9},
        {u"Subtract", 10},
        {u"AddSmooth", 11},
        {u"BumpEnvMap", 22},
        {u"BumpEnvMapLuminance", 23},
        {u"DotProduct3", 24},
        {u"Mad", 25},
        {u"Lerp", 26},
    };
    const uint32_t op = Look(kTable, word);
    // Unlike the render state parsers above, a miss is logged here as well as returned.
    if (op == kUnknownKeyword) {
        ConsolePrintf(&g_Console, "BlendOp %ls is invalid", word.CStr());
    }
    return op;
}

uint32_t ParseArgModifier(const qzSharedString& word) {
    // The two suffixes are tested separately and set different bits, so they combine in either
    // order: "Texture.Alpha.Complement" gives 0x30, and a word with neither gives 0.
    uint32_t modifier = 0;
    if (Contains(word, u".Alpha")) {
        modifier += 0x20;
    }
    if (Contains(word, u".Complement")) {
        modifier += 0x10;
    }
    return modifier;
}

uint32_t ParseTextureArg(const qzSharedString& word) {
    static const Keyword kWords[] = {{u"Current", 1},  {u"Diffuse", 0}, {u"Texture", 2},
                                     {u"Specular", 4}, {u"TFactor", 3}, {u"Temp", 5}};
    // The first table word found anywhere in the text wins, so order matters if a text holds two
    // of them. The base values stay below 0x10 and never overlap the modifier bits:
    // "Texture.Alpha" gives 2 + 0x20 = 0x22. Plain "Diffuse" gives 0, which is a valid answer and
    // not a failure.
    for (const Keyword& keyword : kWords) {
        if (Contains(word, keyword.word)) {
            return keyword.value + ParseArgModifier(word);
        }
    }
    ConsolePrintf(&g_Console, "BlendArg %ls is invalid", word.CStr());
    return kUnknownKeyword;
}
