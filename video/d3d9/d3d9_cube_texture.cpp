/*
 * Implements cube textures on top of the shared texture base, which owns the layer texture and
 * follows device resets. The cube object sets up six face views that point back at it, and a face
 * call goes through that pointer to the one layer texture, passing its own face number. Handles
 * share the object through a use count, and the last one to go deletes it. While the object holds
 * no layer texture, face locks come back empty and face loads do nothing.
 */
#include "video/d3d9/d3d9_cube_texture.h"

#include "foundation/console.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/image_file.h"
#include "video/texture_format.h"

#include <algorithm>
#include <string>
#include <vector>

namespace d3d = qz::platform::d3d;

float qzCubeFace::GetUsedWidth() const {
    return static_cast<float>(owner->edgeLength);
}

uint32_t qzCubeFace::GetFormat() const {
    return D3DToTextureFormat(owner->format);
}

qzLockedBits qzCubeFace::Lock(const qzIntRect& rect, uint32_t level) {
    return LockTextureRect(owner->Texture(), face, rect, level);
}

void qzCubeFace::Unlock(uint32_t level) {
    if (owner->Texture() != nullptr) {
        owner->Texture()->UnlockRect(level, face);
    }
}

void qzCubeFace::LoadFromMemory(const qzIntRect& source, uint32_t level, const qzSourceBits& bits,
                                uint32_t sourceFormat) {
    if (owner->Texture() != nullptr) {
        LoadTextureLevel(*owner->Texture(), face, level, source, bits, sourceFormat);
    }
}

namespace {

// Level 0 of a face as A8R8G8B8 words, whatever the format holds.
bool FacePixels(const qzD3D9CubeTexture& cube, uint32_t face, std::vector<uint32_t>& argb) {
    return cube.Texture() != nullptr && cube.Texture()->ReadLevelArgb(0, argb, face);
}

}  // namespace

bool qzCubeFace::SaveToFile(const qzSharedString& path) {
    std::vector<uint32_t> argb;
    // The read comes first, so no file is written for a face that cannot be read.
    return FacePixels(*owner, face, argb) &&
           WriteImageFile(path, EncodeTgaRgb(argb, owner->edgeLength, owner->edgeLength));
}

bool qzD3D9CubeTexture::SaveToFile(const qzSharedString& path) {
    const std::u16string_view text = path.View();
    const size_t dot = text.rfind(u'.');
    const std::u16string stem(text.substr(0, dot));
    // Without a dot, substr(0, npos) takes the whole path as the stem and the extension stays
    // empty. With one, sky.bmp becomes sky_0.bmp up to sky_5.bmp.
    const std::u16string extension(dot == std::u16string_view::npos ? u"" : text.substr(dot));
    bool written = true;
    for (uint32_t face = 0; face < faces.size(); ++face) {
        std::vector<uint32_t> argb;
        if (FacePixels(*this, face, argb)) {
            const qzSharedString name =
                FormatString(u"%ls_%d%ls", stem.c_str(), static_cast<int>(face), extension.c_str());
            // The call stands before the && so that one failed face does not stop the later ones
            // from being saved.
            written = SaveImageBmp(name, argb, edgeLength, edgeLength) && written;
        } else {
            written = false;
        }
    }
    return written;
}

qzD3D9CubeTexture::qzD3D9CubeTexture(qzD3D9Video* device, uint32_t edgeLength_, uint32_t mipLevels_,
                                     d3d::Format format_, uint32_t usage_, uint32_t pool_)
    : qzD3D9TextureBase(device, mipLevels_, format_, usage_, pool_), edgeLength(edgeLength_) {
    for (uint32_t i = 0; i < faces.size(); ++i) {
        faces[i].owner = this;
        faces[i].face = i;
    }
    // Creation calls the virtual MakeTexture, so it has to run here, where the object is already a
    // cube, and not in the base constructor.
    CreateOnDevice();
}

qzTexture* qzD3D9CubeTexture::CreateHandle() {
    return new qzCubeTexture(this);
}

d3d::Result qzD3D9CubeTexture::MakeTexture(std::unique_ptr<d3d::Texture>& texture) {
    return d3d::CreateCubeTexture(edgeLength, mipLevels, usage, format, texture);
}

void qzD3D9CubeTexture::LogCreation(bool made) const {
    if (made) {
        LogPrintfVerbose(&g_Console, "D3D9Video: Cube texture created");
    } else {
        ConsolePrintfLevel1(&g_Console, "D3D9Video: Failed creating cube texture");
    }
}

qzCubeTexture::qzCubeTexture(qzD3D9CubeTexture* object) : object_(object) {
    ++object_->useCount;
}

qzCubeTexture::~qzCubeTexture() {
    if (--object_->useCount == 0) {
        delete object_;
    }
}

uint32_t qzCubeTexture::GetFormat() const {
    return D3DToTextureFormat(object_->format);
}
