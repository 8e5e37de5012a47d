// The font rasteriser's and the font matcher's functions the glyph renderer calls, each loaded at
// its first call (platform/os/lazy_library.h). Include after their headers, last.
#pragma once

#include "platform/os/lazy_library.h"

// Each name becomes a macro around itself. The preprocessor does not expand a macro again inside
// its own expansion, so the inner name still means the library's function. A library header read
// after these lines would have its own declarations rewritten, hence the order of includes.
#define FT_Done_Face QZ_LAZY(kFreeType, FT_Done_Face)
#define FT_Done_FreeType QZ_LAZY(kFreeType, FT_Done_FreeType)
#define FT_Get_Char_Index QZ_LAZY(kFreeType, FT_Get_Char_Index)
#define FT_GlyphSlot_Embolden QZ_LAZY(kFreeType, FT_GlyphSlot_Embolden)
#define FT_Init_FreeType QZ_LAZY(kFreeType, FT_Init_FreeType)
#define FT_Load_Glyph QZ_LAZY(kFreeType, FT_Load_Glyph)
#define FT_New_Face QZ_LAZY(kFreeType, FT_New_Face)
#define FT_Render_Glyph QZ_LAZY(kFreeType, FT_Render_Glyph)
#define FT_Set_Pixel_Sizes QZ_LAZY(kFreeType, FT_Set_Pixel_Sizes)
// From here on the names belong to the matcher, so the library constant changes: a new entry must
// name the library that exports its function.
#define FcConfigSubstitute QZ_LAZY(kFontconfig, FcConfigSubstitute)
#define FcDefaultSubstitute QZ_LAZY(kFontconfig, FcDefaultSubstitute)
#define FcFontMatch QZ_LAZY(kFontconfig, FcFontMatch)
#define FcInit QZ_LAZY(kFontconfig, FcInit)
#define FcPatternAddInteger QZ_LAZY(kFontconfig, FcPatternAddInteger)
#define FcPatternAddString QZ_LAZY(kFontconfig, FcPatternAddString)
#define FcPatternCreate QZ_LAZY(kFontconfig, FcPatternCreate)
#define FcPatternDestroy QZ_LAZY(kFontconfig, FcPatternDestroy)
#define FcPatternGetInteger QZ_LAZY(kFontconfig, FcPatternGetInteger)
#define FcPatternGetString QZ_LAZY(kFontconfig, FcPatternGetString)
