// GL renderbuffer storage: what render-target and depth-stencil surfaces of the device layer
// have in common. The surfaces are made while the device's GL context is current.
#pragma once

#include "platform/d3d/direct3d.h"

#include <cstdint>

namespace qz::platform::d3d {

class Renderbuffer {
public:
    ~Renderbuffer();
    Renderbuffer(const Renderbuffer&) = delete;
    Renderbuffer& operator=(const Renderbuffer&) = delete;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    Format GetFormat() const { return format_; }
    uint32_t Samples() const { return samples_; }
    uint32_t Name() const { return name_; }
    // For a surface whose GL context is already gone: the destructor then leaves GL alone.
    void Abandon() { name_ = 0; }

protected:
    Renderbuffer() = default;
    // Makes the storage (`samples` 0: none); false when GL refuses the size or the format.
    bool Allocate(uint32_t glInternalFormat, uint32_t width, uint32_t height, uint32_t samples,
                  Format format);

private:
    uint32_t name_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t samples_ = 0;
    Format format_ = kFormatUnknown;
};

}  // namespace qz::platform::d3d
