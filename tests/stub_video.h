// The least video device for tests that need one to exist: every call that must be answered does
// nothing. Tests derive from it and keep only what they watch or change.
#pragma once

#include "video/video.h"

class StubVideo : public qzVideo {
public:
    void BeginScene() override {}
    void Clear(uint32_t, const qzColour&, float, uint32_t) override {}
    void EndScene() override {}
    void SetVideoMode(qzWindow*, qzSize, int32_t) override {}
    void AddListener(qzVideoListener*) override {}
    void RemoveListener(qzVideoListener*) override {}
    void SetBrightness(float) override {}
    float GetBrightness() const override { return 1.0f; }
    void SetContrast(float) override {}
    float GetContrast() const override { return 1.0f; }
    void SetGamma(float) override {}
    float GetGamma() const override { return 1.0f; }
    void SetViewport(qzShaderVarSet*, const qzFloatRect&, float, float) override {}
    void SetScreenSize(qzSize) override {}
};
