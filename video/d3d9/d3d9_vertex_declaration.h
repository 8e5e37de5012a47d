// The device declaration that every `qzVertexFormat` with an equal element list shares.
//
// `qzD3D9Video::CreateVertexFormat` finds or makes one and keeps it in its list; the formats
// count themselves on it, and the last one to go deletes it, which takes it off the device's
// list and frees the layer's declaration.
#pragma once

#include "platform/d3d/d3d_buffers.h"
#include "video/vertex_format.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzD3D9Video;

class qzVertexDeclaration {
public:
    qzVertexDeclaration(qzD3D9Video* owner, const qzVertexElement* elements, int32_t count);
    ~qzVertexDeclaration();
    qzVertexDeclaration(const qzVertexDeclaration&) = delete;
    qzVertexDeclaration& operator=(const qzVertexDeclaration&) = delete;

    bool Matches(const qzVertexElement* elements, int32_t count) const;

    int32_t useCount = 0;
    qzD3D9Video* owner;  // null once the device is gone
    std::unique_ptr<qz::platform::d3d::VertexDeclaration> declaration;
    std::vector<qzVertexElement> elements;
};

// The layer's element array for a list: the elements in order, then the end marker.
std::vector<qz::platform::d3d::VertexElement> BuildVertexElements(const qzVertexElement* elements,
                                                                  int32_t count);
