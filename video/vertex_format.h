// Vertex formats: the element lists that say how the bytes of a vertex feed a program.
//
// A renderer describes its vertex with an ordered list of `qzVertexElement` (no end marker)
// and asks the device for a `qzVertexFormat` (`qzVideo::CreateVertexFormat`). Equal lists share
// one device declaration, so switching between objects of one format costs nothing; the
// handle is deleted by its owner, and the last handle on a declaration frees it.
#pragma once

#include "platform/d3d/d3d_buffers.h"

#include <cstdint>

class qzVertexDeclaration;

// The same 8-byte layout as the device's vertex element.
struct qzVertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = 0;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;

    bool operator==(const qzVertexElement&) const = default;
};
static_assert(sizeof(qzVertexElement) == 8);

// Data types of an element and what an element means to the program: the device layer's codes,
// which vertex formats store as they are.
using qzDeclType = qz::platform::d3d::DeclType;
using qzDeclUsage = qz::platform::d3d::DeclUsage;
using enum qz::platform::d3d::DeclType;
using enum qz::platform::d3d::DeclUsage;

// Bytes of one element of a data type (its low 8 bits); 0 for UNUSED and unknown types.
uint32_t GetDeclTypeSize(uint32_t type);

class qzVertexFormat {
public:
    explicit qzVertexFormat(qzVertexDeclaration* declaration);
    virtual ~qzVertexFormat();
    qzVertexFormat(const qzVertexFormat&) = delete;
    qzVertexFormat& operator=(const qzVertexFormat&) = delete;

    qzVertexDeclaration* declaration;
};
