// Flip-book textures: a sequence of ordinary textures, each shown for a while, looping from a
// chosen entry.
//
// The `.QZT` decoder builds one `qzAnimatedFrameList` per animated file (the frame textures
// and the play sequence, shared by every user of the file) and hands out `qzAnimatedTexture`
// instances on it; each instance keeps its own play position and binds as its current frame.
// The engine moves every instance on once per frame with `TickAnimatedTextures` (the start-up
// adds it to the engine's tick listeners with `RegisterAnimatedTextureTicks`); a mission start
// puts them all back to their first entry with `RestartAnimatedTextures`.
//
//     qzAnimatedTexture* sky = list->CreateInstance();   // the list lives while instances do
//     TickAnimatedTextures(frameTime);                   // sky->GetTexture() is the frame
//     delete sky;                                        // the last instance frees the list
//
// Main thread only: the list of instances is not locked.
#pragma once

#include "foundation/shared_string.h"
#include "video/texture.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzAnimatedTexture;

struct qzAnimatedSequenceEntry {
    qzTexture* frame = nullptr;  // one of the list's frames
    float duration = 0.0f;       // seconds
};

class qzAnimatedFrameList {
public:
    qzAnimatedFrameList(const qzSharedString& path, qzVideo* video);
    virtual ~qzAnimatedFrameList();
    qzAnimatedFrameList(const qzAnimatedFrameList&) = delete;
    qzAnimatedFrameList& operator=(const qzAnimatedFrameList&) = delete;

    // A new instance at entry 0; the list is freed with the last of its instances.
    virtual qzAnimatedTexture* CreateInstance();

    qzSharedString path;
    qzVideo* video = nullptr;
    std::vector<std::unique_ptr<qzTexture>> frames;
    std::vector<qzAnimatedSequenceEntry> sequence;
    uint32_t loopStart = 0;
    uint32_t useCount = 0;
    uint32_t key = 0;  // the file's cache key
    // The device whose texture cache lists this list (the last instance takes it out), null
    // when no cache does.
    qzVideo* cache = nullptr;
};

class qzAnimatedTexture : public qzTexture {
public:
    explicit qzAnimatedTexture(qzAnimatedFrameList* list);
    ~qzAnimatedTexture() override;
    qzAnimatedTexture(const qzAnimatedTexture&) = delete;
    qzAnimatedTexture& operator=(const qzAnimatedTexture&) = delete;

    uint32_t GetKind() const override { return kTextureKindAnimated; }
    void* GetNative() override { return list_; }
    qzTexture* GetTexture() override { return Current(); }
    float GetWidth() const override;
    float GetHeight() const override;
    float GetUsedWidth() const override;
    float GetUsedHeight() const override;
    uint32_t GetFormat() const override;
    uint32_t GetLevelCount() const override;
    qzTexture* Clone() override { return list_->CreateInstance(); }
    bool IsLoaded() const override { return true; }

    void Restart();
    // Moves on by dt seconds; several entries may pass in one call. An entry shows while its
    // time is at most its duration. Entries before the loop start play once each, in order;
    // after the last entry playback continues at the loop start.
    void Advance(float dt);

    uint32_t CurrentIndex() const { return current_; }
    float Elapsed() const { return elapsed_; }

private:
    // The current entry's frame; the first frame when the sequence is empty, null without
    // frames.
    qzTexture* Current() const;

    qzAnimatedFrameList* list_;
    uint32_t current_ = 0;
    float elapsed_ = 0.0f;
};

// `Advance` on every instance, oldest first.
void TickAnimatedTextures(float frameTime);
void RestartAnimatedTextures();

class qzEngine;
// Adds `TickAnimatedTextures` to the engine's tick listeners; later calls add nothing.
void RegisterAnimatedTextureTicks(qzEngine& engine);
