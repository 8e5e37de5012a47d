// The wire forms every network record shares: the 12-byte packet header and the fixed-width
// UTF-16 text fields.
//
//     qzPacketHeader header{target, messageId, payloadSize + kPacketHeaderSize};
//     CopyNameField32(record + 64, playerName);        // at most 15 characters, zero-filled
//     qzSharedString name = ReadNameField(record + 64, 32);
//
// A packet is {target object id, message id, total size} as three little-endian int32 values,
// then the payload; the total size counts the header. A name field is zero-filled and holds the
// text as UTF-16LE, at most one character fewer than the field holds, so that at least one zero
// follows; a longer text is cut. Reading a field stops at its first zero or at its end, so a
// damaged field never reads past its width.
#pragma once

#include "foundation/shared_string.h"

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kPacketHeaderSize = 12;

struct qzPacketHeader {
    int32_t target = 0;
    int32_t messageId = 0;
    int32_t totalSize = 0;
};

// Little-endian int32 at `bytes`.
int32_t ReadWireInt(const uint8_t* bytes);
void WriteWireInt(uint8_t* bytes, int32_t value);
qzPacketHeader ReadPacketHeader(const uint8_t* bytes);
void WritePacketHeader(uint8_t* bytes, const qzPacketHeader& header);
// Writes a whole packet (header, then `size` payload bytes, zeros for a null payload) into
// `packet`, which holds at least size + kPacketHeaderSize bytes; returns the total size.
int32_t WritePacket(uint8_t* packet, int32_t target, int32_t messageId, const void* payload,
                    int32_t size);

// Writes `text` into a zero-filled field of `fieldBytes` bytes (an even count of at least 2).
void CopyNameField(uint8_t* field, size_t fieldBytes, const qzSharedString& text);
void CopyNameField16(uint8_t* field, const qzSharedString& text);
void CopyNameField32(uint8_t* field, const qzSharedString& text);
void CopyNameField74(uint8_t* field, const qzSharedString& text);
void CopyNameField128(uint8_t* field, const qzSharedString& text);
// The text of a field, up to its first zero unit or its end.
qzSharedString ReadNameField(const uint8_t* field, size_t fieldBytes);
