/*
 * Creates and frees the GL renderbuffer behind a surface: Allocate checks the size, makes the
 * storage and records its description only once GL has accepted it, and the destructor deletes the
 * name unless it has been zeroed.
 */
#include "platform/d3d/d3d_renderbuffer.h"

#include <epoxy/gl.h>

namespace qz::platform::d3d {

Renderbuffer::~Renderbuffer() {
    if (name_ != 0) {
        glDeleteRenderbuffers(1, &name_);
    }
}

bool Renderbuffer::Allocate(uint32_t glInternalFormat, uint32_t width, uint32_t height,
                            uint32_t samples, Format format) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (glInternalFormat == 0 || width == 0 || height == 0 ||
        width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize)) {
        return false;
    }
    // Errors left by earlier GL calls are drained first, so the check after the allocation answers
    // for these calls alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glCreateRenderbuffers(1, &name_);
    glNamedRenderbufferStorageMultisample(name_, static_cast<GLsizei>(samples), glInternalFormat,
                                          static_cast<GLsizei>(width),
                                          static_cast<GLsizei>(height));
    if (name_ == 0 || glGetError() != GL_NO_ERROR) {
        return false;  // the destructor deletes the name
    }
    width_ = width;
    height_ = height;
    samples_ = samples;
    format_ = format;
    return true;
}

}  // namespace qz::platform::d3d
