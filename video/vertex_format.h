// Vertex formats: the element lists that say how the bytes of a vertex feed a program.
//
// A renderer describes its vertex with an ordered list of `qzVertexElement` (no end marker)
// and asks the device for a `qzVertexFormat` (`qzVideo::CreateVertexFormat`). Equal lists share
// one device declaration, so switching between objects of one format costs nothing; the
// handle is deleted by its owner, and the last handle on a declaration frees it.
#pragma once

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

// Data types of an element.
enum qzDeclType : uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColour = 4,
    kDeclUByte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUByte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclUShort2N = 11,
    kDeclUShort4N = 12,
    kDeclUDec3 = 13,
    kDeclDec3N = 14,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};

// What an element means to the program.
enum qzDeclUsage : uint8_t {
    kDeclUsagePosition = 0,
    kDeclUsageBlendWeight = 1,
    kDeclUsageBlendIndices = 2,
    kDeclUsageNormal = 3,
    kDeclUsagePointSize = 4,
    kDeclUsageTexCoord = 5,
    kDeclUsageTangent = 6,
    kDeclUsageBinormal = 7,
    kDeclUsageTessFactor = 8,
    kDeclUsagePositionT = 9,
    kDeclUsageColour = 10,
    kDeclUsageFog = 11,
    kDeclUsageDepth = 12,
    kDeclUsageSample = 13,
};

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
