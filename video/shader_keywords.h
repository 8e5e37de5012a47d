// The keyword tables of effect and fixed-function program files: render-state words turned
// into the Direct3D 9 values the device takes. Keywords compare without regard to case; a word
// outside its table gives kUnknownKeyword, which is stored and handed to the device unchanged
// (the device then leaves that state as it was).
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

inline constexpr uint32_t kUnknownKeyword = 0x7FFFFFFFu;

uint32_t ParseBlendFactor(const qzSharedString& word);  // "Zero" 1 ... "InvBlendFactor" 15
uint32_t ParseBlendOp(const qzSharedString& word);      // "Add" 1 ... "Max" 5
uint32_t ParseCompareFunc(const qzSharedString& word);  // "Never" 1 ... "Always" 8
uint32_t ParseStencilOp(const qzSharedString& word);    // "Keep" 1 ... "Decr" 8
// "CCW" 3, "CW" 2, "None" 1; 0 for any other word (the caller keeps its mode).
uint32_t ParseCullMode(const qzSharedString& word);

// Fixed-function stage words. An unknown operation or argument logs "BlendOp %ls is invalid"
// or "BlendArg %ls is invalid".
uint32_t ParseTextureOp(const qzSharedString& word);
// The first of Current, Diffuse, Texture, Specular, TFactor, Temp the value contains, plus
// 0x20 for ".Alpha" and 0x10 for ".Complement" anywhere in it.
uint32_t ParseTextureArg(const qzSharedString& word);
uint32_t ParseArgModifier(const qzSharedString& word);
