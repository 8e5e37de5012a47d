// The device's texture cache and lists, the read-back of targets and textures, the hardware
// cursor and the resource report.
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/name_hash.h"
#include "foundation/output_stream.h"
#include "platform/d3d/block_compression.h"
#include "platform/d3d/d3d_texture.h"
#include "video/animated_texture.h"
#include "video/d3d9/d3d9_cube_texture.h"
#include "video/d3d9/d3d9_index_buffer.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_vertex_buffer.h"
#include "video/d3d9/d3d9_video.h"
#include "video/d3d9/d3d9_volume_texture.h"
#include "video/d3d9/depth_stencil.h"
#include "video/d3d9/render_target.h"
#include "video/formats/texture_decoders.h"
#include "video/formats/texture_file.h"
#include "video/shader.h"
#include "video/texture_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace d3d = qz::platform::d3d;

namespace {

constexpr uint32_t kMissingKey = 2;

// The object behind a handle of one of the device's own texture kinds.
qzD3D9TextureBase* ObjectOf(qzTexture* handle) {
    switch (handle->GetKind()) {
        case kTextureKind2D:
            return static_cast<qzD3D9Texture*>(handle->GetNative());
        case kTextureKindCube:
            return static_cast<qzD3D9CubeTexture*>(handle->GetNative());
        case kTextureKindVolume:
            return static_cast<qzD3D9VolumeTexture*>(handle->GetNative());
        default:
            return nullptr;
    }
}

// Keys up to 3 mean "none", "missing" and nothing yet; a file never takes one of them.
uint32_t FileKey(uint32_t key) {
    return key <= 3 ? key + 4 : key;
}

// The key stored in a texture file: 32 bits, little-endian, at byte 7. 0 when the file is too
// short to hold one.
uint32_t StoredKey(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (in->Size() < 11 || in->Seek(7, 0) != 0 || in->Read(bytes, 4) != 4) {
        return 0;
    }
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The name's last part: no separator of either kind survives, so a name made from it stays
// in the folder it is put in.
qzSharedString LastNamePart(const qzSharedString& name) {
    const std::u16string_view text = name.View();
    const size_t cut = text.find_last_of(u"\\/");
    if (cut == std::u16string_view::npos) {
        return name;
    }
    return qzSharedString(std::u16string(text.substr(cut + 1)).c_str());
}

}  // namespace

uint32_t WriteTextureCRC(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    if (in->Size() < 16) {
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(in->Size()));
    if (in->Read(bytes.data(), in->Size()) != in->Size()) {
        return 0;
    }
    in.reset();
    StoreTextureFileCrc(bytes);
    const uint32_t crc = TextureFileCrc(bytes.data(), bytes.size());
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    if (out->Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
        static_cast<int32_t>(bytes.size())) {
        ConsolePrintfLevel1(&g_Console, "D3D9Video: the CRC of %ls could not be written",
                            path.CStr());
    }
    return crc;
}

qzTexture* qzD3D9Video::HandleOf(const CacheEntry& entry) {
    if (entry.object) {
        return entry.object->CreateHandle();
    }
    return entry.list ? entry.list->CreateInstance() : nullptr;
}

qzTexture* qzD3D9Video::LoadTexture(const qzSharedString& name) {
    qzSharedString path;
    uint32_t key = kMissingKey;
    if (g_TextureFactory.FindFile(path, name, true)) {
        auto cached = pathMap_.find(path);
        if (cached != pathMap_.end()) {
            return HandleOf(cached->second);
        }
        if (path.EndsWithNoCase(u".QZT")) {
            key = StoredKey(path);
            if (key <= 3) {
                ConsolePrintf(&g_Console, "%ls has no CRC", path.CStr());
                ConsolePrintf(&g_Console, "Generating CRC for %ls", path.CStr());
                // The file found is the one given its key: the name alone may not reach it.
                // The key is taken from the bytes, so a file that cannot be rewritten (in an
                // archive, or found outside the write folder) loads once all the same.
                key = FileKey(WriteTextureCRC(path));
            }
        } else {
            const std::unique_ptr<char[]> narrow = path.NewNarrow();
            key = FileKey(HashBytes(0, narrow.get(), static_cast<uint32_t>(path.Length())));
        }
    }
    auto keyed = keyMap_.find(key);
    if (keyed != keyMap_.end()) {
        return HandleOf(keyed->second);
    }
    if (key != kMissingKey) {
        qzDecoder* decoder = g_TextureFactory.FindDecoder(name);
        auto* handle =
            decoder ? static_cast<qzTexture*>(decoder->Decode(path, key, this)) : nullptr;
        if (handle != nullptr) {
            CacheEntry entry;
            if (handle->GetKind() == kTextureKindAnimated) {
                entry.list = static_cast<qzAnimatedFrameList*>(handle->GetNative());
                entry.list->path = path;
                entry.list->cache = this;
            } else if ((entry.object = ObjectOf(handle)) != nullptr) {
                entry.object->path = path;
            }
            if (entry.Pointer() != nullptr) {
                pathMap_[path] = entry;
            }
            return handle;
        }
        // The decoder has said why; the caller still gets something to draw.
        keyed = keyMap_.find(kMissingKey);
        if (keyed != keyMap_.end()) {
            return HandleOf(keyed->second);
        }
    }
    static qzTextureDecoderMissing missing;
    return static_cast<qzTexture*>(missing.Decode(name, kMissingKey, this));
}

void qzD3D9Video::ReleaseTexture(const qzSharedString& path, uint32_t key, const void* entry) {
    auto byPath = pathMap_.find(path);
    if (byPath != pathMap_.end() && byPath->second.Pointer() == entry) {
        pathMap_.erase(byPath);
    }
    auto byKey = keyMap_.find(key);
    if (byKey != keyMap_.end() && byKey->second.Pointer() == entry) {
        keyMap_.erase(byKey);
    }
}

void qzD3D9Video::RegisterTexture(qzD3D9TextureBase* object) {
    if (object->key != 0) {
        // A second object made under a key takes the key over; the first keeps working.
        keyMap_[object->key] = CacheEntry{object, nullptr};
    } else {
        unkeyed_.push_back(object);
    }
    if (object->pool == d3d::kPoolManaged) {
        object->SetLevel(static_cast<uint32_t>(std::max(resourceLevel, 0)));
    }
}

void qzD3D9Video::ForgetTexture(qzD3D9TextureBase* object) {
    if (pipeline_ && object->Texture()) {
        pipeline_->ForgetTexture(*object->Texture());
    }
    if (object->key != 0) {
        ReleaseTexture(object->path, object->key, object);
        return;
    }
    auto found = std::find(unkeyed_.begin(), unkeyed_.end(), object);
    if (found != unkeyed_.end()) {
        unkeyed_.erase(found);
    }
    // Unkeyed objects loaded by file (a decoder that keys nothing) leave the path map too.
    ReleaseTexture(object->path, 0, object);
}

d3d::Result qzD3D9Video::CheckFormatCached(uint32_t usage, d3d::ResourceType type,
                                           d3d::Format format) {
    for (const FormatCheck& check : formatChecks_) {
        if (check.usage == usage && check.type == type && check.format == format) {
            return check.result;
        }
    }
    // The layer answers for the 8-bit RGB desktop it stands in for, whatever mode a headless
    // display was given.
    const d3d::Result result =
        direct3d_ ? direct3d_->CheckDeviceFormat(d3d::kFormatX8R8G8B8, usage, type, format)
                  : d3d::kNotAvailable;
    formatChecks_.push_back({usage, type, format, result});
    return result;
}

qzD3D9TextureBase* qzD3D9Video::KeyedTexture(uint32_t key) const {
    auto found = keyMap_.find(key);
    return found == keyMap_.end() ? nullptr : found->second.object;
}

void qzD3D9Video::SetResourceLevel(int32_t level) {
    resourceLevel = level;
    // Only managed textures have levels to leave out, as on the platform this copies.
    const auto apply = [level](qzD3D9TextureBase* object) {
        if (object->pool == d3d::kPoolManaged) {
            object->SetLevel(static_cast<uint32_t>(std::max(level, 0)));
        }
    };
    for (qzD3D9TextureBase* object : unkeyed_) {
        apply(object);
    }
    for (auto& [key, entry] : keyMap_) {
        if (entry.object) {
            apply(entry.object);
        }
    }
}

bool qzD3D9Video::ReadRenderTarget(qzTexture* texture, void* destination, uint32_t byteCount) {
    if (texture == nullptr || destination == nullptr || device_ == nullptr) {
        return false;
    }
    const auto usedWidth =
        static_cast<uint32_t>(std::max(0.0f, std::trunc(texture->GetUsedWidth())));
    const auto usedHeight =
        static_cast<uint32_t>(std::max(0.0f, std::trunc(texture->GetUsedHeight())));
    // The surface as rows of `pitch` bytes, `rows` of them; each row read gives `rowBytes`.
    std::vector<uint8_t> surface;
    size_t pitch = 0;
    size_t rows = 0;
    size_t rowBytes = 0;
    if (texture->GetKind() == kTextureKindRenderTarget) {
        const d3d::RenderTargetSurface* target = static_cast<qzRenderTarget*>(texture)->Surface();
        const d3d::Format format = target != nullptr ? target->GetFormat() : d3d::kFormatUnknown;
        // The layer reads targets back as 8-bit ARGB, and R32F as its floats.
        if (target == nullptr || (format != d3d::kFormatA8R8G8B8 &&
                                  format != d3d::kFormatX8R8G8B8 && format != d3d::kFormatR32F)) {
            return false;
        }
        std::vector<uint32_t> pixels;
        if (!d3d::ReadRenderTarget(*target, pixels)) {
            return false;
        }
        pitch = static_cast<size_t>(target->Width()) * 4;
        rows = std::min<size_t>(usedHeight, target->Height());
        rowBytes = static_cast<size_t>(std::min(usedWidth, target->Width())) * 4;
        surface.resize(pixels.size() * 4);
        std::memcpy(surface.data(), pixels.data(), surface.size());
    } else {
        qzD3D9TextureBase* object = ObjectOf(texture);
        if (object == nullptr || texture->GetKind() != kTextureKind2D ||
            object->Texture() == nullptr || !object->Texture()->ReadLevel(0, surface)) {
            return false;
        }
        const d3d::Texture& level = *object->Texture();
        pitch = level.LevelPitch(0);
        if (d3d::IsBlockFormat(level.GetFormat())) {
            rows = (std::min(usedHeight, level.LevelHeight(0)) + 3) / 4;
            rowBytes = static_cast<size_t>((std::min(usedWidth, level.LevelWidth(0)) + 3) / 4) *
                       d3d::BlockBytes(level.GetFormat());
        } else {
            rows = std::min(usedHeight, level.LevelHeight(0));
            rowBytes = static_cast<size_t>(std::min(usedWidth, level.LevelWidth(0))) *
                       d3d::TextureFormatBytes(level.GetFormat());
        }
    }
    // Row by row within the surface, so padding between rows is never copied and nothing past
    // the surface's end is read.
    auto* out = static_cast<uint8_t*>(destination);
    size_t left = byteCount;
    for (size_t y = 0; y < rows && left > 0; ++y) {
        const size_t start = y * pitch;
        if (start >= surface.size()) {
            break;
        }
        const size_t count = std::min({rowBytes, left, surface.size() - start});
        std::memcpy(out, surface.data() + start, count);
        out += count;
        left -= count;
    }
    return true;
}

void qzD3D9Video::ShowCursor(bool show) {
    if (device_) {
        qz::platform::ShowMouseCursor(show);
    }
}

void qzD3D9Video::SetCursorPosition(int32_t x, int32_t y) {
    if (!device_) {
        return;
    }
    // Positions are the client area's; the host wants the screen's.
    if (window_ && !window_->IsFullScreen() && window_->GetHandle()) {
        const qz::platform::WindowRect client = window_->GetHandle()->ClientRect();
        x += client.left;
        y += client.top;
    }
    qz::platform::WarpMouseCursor(x, y);
}

void qzD3D9Video::SetCursorTexture(qzTexture* texture) {
    qzTexture* frame = texture ? texture->GetTexture() : nullptr;
    qzD3D9TextureBase* object =
        frame && frame->GetKind() == kTextureKind2D ? ObjectOf(frame) : nullptr;
    std::vector<uint32_t> argb;
    bool set = false;
    if (object != nullptr && object->Texture() != nullptr &&
        object->Texture()->ReadLevelArgb(0, argb)) {
        const d3d::Texture& level = *object->Texture();
        set = qz::platform::SetColourCursor(argb.data(), static_cast<int32_t>(level.LevelWidth(0)),
                                            static_cast<int32_t>(level.LevelHeight(0)), 0, 0);
    }
    ConsolePrintf(&g_Console, set ? "Success" : "Failed");
}

void qzD3D9Video::PrintResourceStats(uint32_t flags) {
    int32_t written = 0;
    if (flags & 2) {
        // Copies: a dump may not change the lists, but nothing it calls must be trusted to.
        const std::vector<qzD3D9TextureBase*> unkeyed = unkeyed_;
        for (size_t i = 0; i < unkeyed.size(); ++i) {
            unkeyed[i]->SaveToFile(FormatString(u"TexDump\\GEN%d_%ls.png", static_cast<int>(i),
                                                LastNamePart(unkeyed[i]->GetName()).CStr()));
            ++written;
        }
    }
    if (flags & 1) {
        std::vector<qzD3D9TextureBase*> keyed;
        for (auto& [key, entry] : keyMap_) {
            if (entry.object) {
                keyed.push_back(entry.object);
            }
        }
        for (size_t i = 0; i < keyed.size(); ++i) {
            keyed[i]->SaveToFile(FormatString(u"TexDump\\%ls_____%d.png",
                                              LastNamePart(keyed[i]->GetName()).CStr(),
                                              static_cast<int>(i)));
            ++written;
        }
    }
    ConsolePrintf(&g_Console, "Resource stats:");
    ConsolePrintf(&g_Console, "LoadedTextures = %d", static_cast<int>(keyMap_.size()));
    ConsolePrintf(&g_Console, "LoadedVBs = %d", static_cast<int>(vertexBuffers_.size()));
    int32_t defaultVertexBuffers = 0;
    for (qzD3D9VertexBuffer* buffer : vertexBuffers_) {
        if (buffer->pool == d3d::kPoolDefault) {
            ++defaultVertexBuffers;
            g_Console.Write(0, buffer->name);
            ConsolePrintf(&g_Console, "VertexSize = %d, VertexCount = %d", buffer->stride,
                          buffer->vertexCount);
        }
    }
    ConsolePrintf(&g_Console, "LoadedIBs = %d", static_cast<int>(indexBuffers_.size()));
    int32_t defaultIndexBuffers = 0;
    for (qzD3D9IndexBuffer* buffer : indexBuffers_) {
        if (buffer->pool == d3d::kPoolDefault) {
            ++defaultIndexBuffers;
            g_Console.Write(0, buffer->name);
        }
    }
    for (auto& [key, effect] : EffectCache()) {
        ConsolePrintf(&g_Console, "Loaded shader %ls", effect->fileName.CStr());
        ConsolePrintf(&g_Console, "RefCount = %d", effect->useCount);
    }
    // Textures, targets and depth-stencils listen to the device too; the report counts them
    // apart from the listeners of other subsystems.
    int32_t depthStencils = 0;
    int32_t renderTargets = 0;
    int32_t otherListeners = 0;
    for (qzVideoListener* listener : listeners_) {
        if (dynamic_cast<qzDepthStencil*>(listener)) {
            ++depthStencils;
        } else if (dynamic_cast<qzRenderTarget*>(listener)) {
            ++renderTargets;
        } else if (!dynamic_cast<qzD3D9TextureBase*>(listener)) {
            ++otherListeners;
        }
    }
    ConsolePrintf(&g_Console, "LoadedTextures = %d", written);
    ConsolePrintf(&g_Console, "LoadedVBs = %d", defaultVertexBuffers);
    ConsolePrintf(&g_Console, "LoadedIBs = %d", defaultIndexBuffers);
    ConsolePrintf(&g_Console, "LoadedVFs = %d", static_cast<int>(declarations_.size()));
    ConsolePrintf(&g_Console, "LoadedShaders = %d", static_cast<int>(refreshList_.size()));
    ConsolePrintf(&g_Console, "LoadedDSs = %d", depthStencils);
    ConsolePrintf(&g_Console, "LoadedRTs = %d", renderTargets);
    ConsolePrintf(&g_Console, "OcclusionTests = %d", static_cast<int>(occlusionQueries_.size()));
    ConsolePrintf(&g_Console, "OccluderBuffer = %d", static_cast<int>(spareQueries_.size()));
    ConsolePrintf(&g_Console, "Listeners = %d", otherListeners);
}
