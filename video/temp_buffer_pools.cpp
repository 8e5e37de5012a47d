// The process's pools of scratch textures, render targets and depth-stencils. Searches are
// linear and take the first free entry that matches exactly; creation happens only on a miss.
#include "foundation/console.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/video.h"

#include <vector>

namespace {

// One pooled texture with the descriptor it was created from, which is the key a later request has
// to equal.
struct TextureEntry {
    qzTextureDesc desc;
    qzTexture* texture = nullptr;
    // 1 while the texture waits in the pool, 0 while a caller holds it. The entry stays in the
    // pool either way.
    uint8_t free = 0;
    qzVideo* device = nullptr;
};

// The multisample settings are kept beside the descriptor because the descriptor has no fields for
// them, and a target with other settings must not match.
struct RenderTargetEntry {
    qzTextureDesc desc;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    qzTexture* target = nullptr;
    uint8_t free = 0;
    qzVideo* device = nullptr;
};

struct DepthStencilEntry {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t formatCode = 0;
    // Part of the key, held as 0 or 1 so that it compares directly with the byte made from the
    // caller's bool.
    uint8_t discard = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    qzTexture* depthStencil = nullptr;
    uint8_t free = 0;
    qzVideo* device = nullptr;
};

// Shared by every qzVideo in the process, which is why each entry names its device. The entries
// own their objects: `Free` deletes them, callers only borrow.
std::vector<TextureEntry> g_TexturePool;
std::vector<RenderTargetEntry> g_RenderTargetPool;
std::vector<DepthStencilEntry> g_DepthStencilPool;

// Objects of another device cannot be bound here: entries match only their own device's.
template <typename Entry, typename Match>
Entry* FindFree(std::vector<Entry>& pool, qzVideo* device, Match match) {
    for (Entry& entry : pool) {
        if (entry.free && entry.device == device && match(entry)) {
            return &entry;
        }
    }
    // A hit is a pointer into the vector, good only until the pool next grows or shrinks.
    return nullptr;
}

// Deletes the objects of the entries the predicate picks. The member pointer names the field that
// holds the object, so one body serves all three entry types.
template <typename Entry, typename Delete>
void Free(std::vector<Entry>& pool, Delete shouldDelete, qzTexture* Entry::*object) {
    // Runs from the back because erasing moves later entries down, and those have been looked at
    // already. With three entries, erasing index 1 moves the old index 2 to 1, and the loop goes
    // on with 0.
    for (size_t i = pool.size(); i-- > 0;) {
        if (shouldDelete(pool[i])) {
            // Out of the pool first: the object's destructor may call back into the device.
            qzTexture* texture = pool[i].*object;
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
            delete texture;
        }
    }
}

}  // namespace

// Lends out a texture whose descriptor equals `desc` in every field. Nothing here clears a reused
// texture, so the caller must not count on its contents. It goes back through `ReleaseTempBuffer`.
qzTexture* qzVideo::AcquireTempTexture(const qzTextureDesc& desc) {
    TextureEntry* entry =
        FindFree(g_TexturePool, this, [&](const TextureEntry& e) { return e.desc == desc; });
    if (!entry) {
        ConsolePrintf(&g_Console, "Creating new texbuffer(%d, %d)",
                      static_cast<int>(desc.usedWidth), static_cast<int>(desc.usedHeight));
        g_TexturePool.push_back({desc, CreateTexture(desc, 0), 1, this});
        // Taken again after the push, which may have moved the vector's storage.
        entry = &g_TexturePool.back();
    }
    // New entries are pushed as free and claimed here, so a hit and a miss end on the same path.
    entry->free = 0;
    return entry->texture;
}

qzTexture* qzVideo::AcquireTempRenderTarget(const qzTextureDesc& desc, uint32_t multiSampleType,
                                            uint32_t multiSampleQuality) {
    RenderTargetEntry* entry = FindFree(g_RenderTargetPool, this, [&](const RenderTargetEntry& e) {
        return e.desc == desc && e.multiSampleType == multiSampleType &&
               e.multiSampleQuality == multiSampleQuality;
    });
    if (!entry) {
        ConsolePrintf(&g_Console, "Creating new rtbuffer");
        // The values follow the declaration order of RenderTargetEntry, since the aggregate is
        // filled by position. A field added or moved there has to be matched here.
        g_RenderTargetPool.push_back({desc, multiSampleType, multiSampleQuality,
                                      CreateRenderTarget(desc, multiSampleType, multiSampleQuality),
                                      1, this});
        entry = &g_RenderTargetPool.back();
    }
    entry->free = 0;
    return entry->target;
}

// Works as the other two do, but without a descriptor: size, format code, discard and both
// multisample values form the key, and all must be equal. A larger free buffer is not used for a
// smaller request.
qzTexture* qzVideo::AcquireTempDepthStencil(qzSize size, uint32_t formatCode, bool discard,
                                            uint32_t multiSampleType, uint32_t multiSampleQuality) {
    const uint8_t discardByte = discard ? 1 : 0;
    DepthStencilEntry* entry = FindFree(g_DepthStencilPool, this, [&](const DepthStencilEntry& e) {
        return e.width == size.width && e.height == size.height && e.formatCode == formatCode &&
               e.discard == discardByte && e.multiSampleType == multiSampleType &&
               e.multiSampleQuality == multiSampleQuality;
    });
    if (!entry) {
        ConsolePrintf(&g_Console, "Creating new dsbuffer");
        g_DepthStencilPool.push_back({size.width, size.height, formatCode, discardByte,
                                      multiSampleType, multiSampleQuality,
                                      CreateDepthStencil(size, formatCode, discard, nullptr,
                                                         multiSampleType, multiSampleQuality),
                                      1, this});
        entry = &g_DepthStencilPool.back();
    }
    entry->free = 0;
    return entry->depthStencil;
}

// Marks the object free for the next matching request and deletes nothing. The caller must stop
// using it now, and must not release it again later, when another caller may hold it.
void qzVideo::ReleaseTempBuffer(qzTexture* texture) {
    if (!texture) {
        return;
    }
    // Only the pool of the object's kind is searched; an object no pool holds is left alone.
    const uint32_t kind = texture->GetKind();
    if (kind == kTextureKindRenderTarget) {
        for (RenderTargetEntry& e : g_RenderTargetPool) {
            if (e.target == texture) {
                e.free = 1;
            }
        }
    } else if (kind == kTextureKindDepthStencil) {
        for (DepthStencilEntry& e : g_DepthStencilPool) {
            if (e.depthStencil == texture) {
                e.free = 1;
            }
        }
    } else {
        // Every kind other than render target and depth-stencil ends up here. The search goes by
        // pointer alone, so the releasing device need not be the one that created the texture.
        for (TextureEntry& e : g_TexturePool) {
            if (e.texture == texture) {
                e.free = 1;
            }
        }
    }
}

// Works on the entries of all devices, not just this one. With `all` set, objects still lent out
// are deleted too, so no caller may hold one by then; otherwise only the free ones go.
void qzVideo::FreeTempBuffers(bool all) {
    auto chosen = [all](const auto& e) { return all || e.free; };
    Free(g_TexturePool, chosen, &TextureEntry::texture);
    Free(g_DepthStencilPool, chosen, &DepthStencilEntry::depthStencil);
    Free(g_RenderTargetPool, chosen, &RenderTargetEntry::target);
}

// Deletes this device's entries, lent out or not, and leaves those of other devices in the shared
// pools.
void qzVideo::FreeOwnTempBuffers() {
    auto own = [this](const auto& e) { return e.device == this; };
    Free(g_TexturePool, own, &TextureEntry::texture);
    Free(g_DepthStencilPool, own, &DepthStencilEntry::depthStencil);
    Free(g_RenderTargetPool, own, &RenderTargetEntry::target);
}
