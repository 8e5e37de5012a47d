// Converting rectangles of pixels between texture format codes.
//
// Loading into a texture whose device format differs from the source's goes through 32-bit
// A8R8G8B8: `DecodeToArgb` expands a source (plain or block-compressed) into that form, and
// `EncodeFromArgb` packs one pixel into the plain device formats the textures hold (block
// formats encode a level at a time, platform/d3d/block_compression.h).
#pragma once

#include "platform/d3d/d3d_texture.h"

#include <cstdint>
#include <vector>

// Width x height pixels of `code` with the given row pitch (for block formats: the pitch of a
// row of 4 x 4 blocks) into A8R8G8B8 words, top row first. False for an unsupported code.
bool DecodeToArgb(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                  uint32_t height, std::vector<uint32_t>& argb);

// One A8R8G8B8 pixel into the device format at `target`; false for formats it cannot write.
bool EncodeFromArgb(uint32_t argb, qz::platform::d3d::Format format, uint8_t* target);
