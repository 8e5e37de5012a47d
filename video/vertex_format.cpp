/*
 * Gives the byte size of vertex element types and ties shared declarations to their handles. Each
 * handle raises the declaration's use count when made and lowers it when destroyed, and the one
 * that reaches zero deletes the declaration.
 */
#include "video/vertex_format.h"

#include "video/d3d9/d3d9_vertex_declaration.h"

uint32_t GetDeclTypeSize(uint32_t type) {
    switch (type & 0xFF) {
        case kDeclFloat1:
        case kDeclColour:
        case kDeclUByte4:
        case kDeclShort2:
        case kDeclUByte4N:
        case kDeclShort2N:
        case kDeclUShort2N:
        case kDeclUDec3:
        case kDeclDec3N:
        case kDeclFloat16x2:
            return 4;
        case kDeclFloat2:
        case kDeclShort4:
        case kDeclShort4N:
        case kDeclUShort4N:
        case kDeclFloat16x4:
            return 8;
        case kDeclFloat3:
            return 12;
        case kDeclFloat4:
            return 16;
        default:
            return 0;
    }
}

qzVertexFormat::qzVertexFormat(qzVertexDeclaration* shared) : declaration(shared) {
    // The declaration is dereferenced at once, so it must not be null.
    ++declaration->useCount;
}

qzVertexFormat::~qzVertexFormat() {
    if (--declaration->useCount == 0) {
        delete declaration;
    }
}
