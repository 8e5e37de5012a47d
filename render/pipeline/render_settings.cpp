/*
 * Chooses render target formats from the quality settings and the device's limits, and keeps a
 * stack of settings records whose base record cannot be popped. The colour target functions pass
 * straight through to the video device.
 */
#include "render/pipeline/render_settings.h"

#include "foundation/console.h"
#include "video/video.h"

void qzRenderSettings::ConfigureTargets(const qzVideo& video) {
    targetFormats.resize(thirdTarget ? 3 : 2, 0);
    targetFormats[1] = highQuality ? kFormatHalfFloat : kFormatColour;
    // With three targets on a device that allows two, 2 < 3 forces a pass per target: entries 0
    // and 2 become kFormatColour, while entry 1 keeps the format highQuality chose.
    const bool oneTargetPerPass =
        antiAliasing != 0 || video.maxRenderTargets < static_cast<int32_t>(targetFormats.size());
    multipleTargets = oneTargetPerPass ? 0 : 1;
    // Targets written in one pass must share a format; a target with its own pass needs only
    // 8 bits a channel, except the normals.
    const int32_t shared = oneTargetPerPass ? kFormatColour : targetFormats[1];
    targetFormats[0] = shared;
    if (targetFormats.size() > 2) {
        targetFormats[2] = shared;
    }
}

qzRenderSettings& PushRenderSettings(qzRenderSettingsStack& stack, const qzRenderSettings& record) {
    return stack.emplace_back(record);
}

void PopRenderSettings(qzRenderSettingsStack& stack) {
    if (stack.empty()) {
        return;
    }
    if (stack.size() == 1) {
        ConsolePrintf(&g_Console, "Render settings popped without a push; the base record stays");
        return;
    }
    stack.pop_back();
}

qzRenderSettings& TopRenderSettings(qzRenderSettingsStack& stack) {
    if (stack.empty()) {
        ConsolePrintf(&g_Console, "Render settings read from an empty stack");
        static qzRenderSettings blank;
        // The fallback is one shared object, reset on each call so that writes through an earlier
        // reference do not carry over.
        blank = qzRenderSettings();
        return blank;
    }
    return stack.back();
}

void PushColorTarget(qzVideo& video, qzTexture* target) {
    video.PushRenderTarget(target, 0);
}

void PopColorTarget(qzVideo& video) {
    video.PopRenderTarget();
}

void SetColorTarget(qzVideo& video, qzTexture* target, int32_t index) {
    video.SetRenderTarget(target, index);
}
