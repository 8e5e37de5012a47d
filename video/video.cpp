/*
 * Holds the part of the video device that needs no driver calls of its own: colour packing, name
 * hashing, verbose logging and the fixed order in which a draw or a pass setup is passed to the
 * virtual methods.
 */
#include "video/video.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/name_hash.h"

#include <cstdarg>
#include <cstdio>

uint32_t PackColour(const qzColour& colour) {
    auto channel = [](float value) {
        // Values outside 0 to 1 wrap instead of clamping: 0.5 gives 127, but 2.0 gives 510 (0x1FE)
        // and so 254.
        return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFFu;
    };
    return channel(colour.a) << 24 | channel(colour.r) << 16 | channel(colour.g) << 8 |
           channel(colour.b);
}

qzVideoListener::~qzVideoListener() {
    if (owner) {
        owner->RemoveListener(this);
    }
}

qzVideo::qzVideo() {
    // Setting a target overwrites the top entry, so each stack needs a bottom one from the start.
    renderTargetStack.push_back({});
    depthStencilStack.push_back({});
}

qzVideo::~qzVideo() {
    FreeOwnTempBuffers();
}

void qzVideo::DrawIndexedBound(const qzIndexedDraw& draw) {
    for (size_t s = 0; s < draw.streamCount; ++s) {
        SetStreamSource(static_cast<int32_t>(s), draw.streams[s].get());
    }
    SetIndexBuffer(draw.indexBuffer);
    SetVertexFormat(draw.format);
    SetShader(draw.shader, draw.passKey, draw.styleId);
    DrawIndexed(draw.indices, draw.vertices, draw.type);
}

qzVideo* EngineVideo() {
    return dynamic_cast<qzVideo*>(g_Engine.Video());
}

uint32_t HashResourceName(const qzSharedString& name) {
    if (name.IsEmpty()) {
        return 0;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(name.Length()) * 2);
    for (char16_t ch : name.View()) {
        // Low byte first, whatever the machine's byte order, keeps the ids the same everywhere.
        bytes.push_back(static_cast<uint8_t>(ch & 0xFF));
        bytes.push_back(static_cast<uint8_t>(ch >> 8));
    }
    return HashBytes(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void LogPrintfVerbose(qzConsole* console, const char* format, ...) {
    if (!console || console->GetLevel() <= 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    console->Printf(3, format, args);
    va_end(args);
}

void qzVideo::ApplyRenderSetup(const qzRenderSetup& setup) {
    // The target comes first so that the clear falls on it and not on the previous one.
    SetRenderTarget(setup.target, 0);
    if (setup.clearFlags != 0) {
        Clear(setup.clearFlags, setup.clearColour, setup.clearDepth, setup.clearStencil);
    }
}
