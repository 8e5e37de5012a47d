// Converting rectangles of pixels between texture format codes.
//
// Loading into a texture whose device format differs from the source's goes through 32-bit
// A8R8G8B8: `DecodeToArgb` expands a source (plain or block-compressed) into that form, and
// `EncodeFromArgb` packs one pixel into the plain device formats the textures hold (block
// formats encode a level at a time, platform/d3d/block_compression.h). Textures of four
// half-float channels are loaded through floats instead (`DecodeToFloats`), so values outside
// 0..1 and the halves' precision survive a load.
//
// Float sources (R16F, G16R16F, A16B16G16R16F and their 32-bit kinds) read a channel the format
// does not have as 1, as the sampler of the platform does; into 8-bit formats their channels are
// clamped to 0..1 and rounded to the nearest step. Halves are IEEE binary16, rounded to the
// nearest value (ties to even); a float beyond the largest half becomes infinity.
#pragma once

#include "platform/d3d/d3d_texture.h"

#include <cstdint>
#include <vector>

// Width x height pixels of `code` with the given row pitch (for block formats: the pitch of a
// row of 4 x 4 blocks) into A8R8G8B8 words, top row first. False for an unsupported code.
bool DecodeToArgb(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                  uint32_t height, std::vector<uint32_t>& argb);

// The same into four floats per pixel (red, green, blue, alpha); 8-bit channels become
// byte / 255.
bool DecodeToFloats(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                    uint32_t height, std::vector<float>& rgba);

// One A8R8G8B8 pixel into the device format at `target`; false for formats it cannot write.
bool EncodeFromArgb(uint32_t argb, qz::platform::d3d::Format format, uint8_t* target);

// One pixel of four floats into A16B16G16R16F: red, green, blue, alpha halves in that order.
void EncodeHalfPixel(const float rgba[4], uint8_t* target);

uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
