// The least video device for tests that need one to exist: every call that must be answered does
// nothing. Tests derive from it and keep only what they watch or change.
#pragma once

#include "video/video.h"

#include <vector>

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

// A device of `Base` that keeps its listeners as the real one does (setting their owner), so
// that a loss and a reset can be played to them.
template <class Base>
class ListeningVideo : public Base {
public:
    ~ListeningVideo() override {
        for (qzVideoListener* listener : listeners) {
            listener->owner = nullptr;
        }
    }
    void AddListener(qzVideoListener* listener) override {
        listener->owner = this;
        listeners.push_back(listener);
    }
    void RemoveListener(qzVideoListener* listener) override {
        listener->owner = nullptr;
        std::erase(listeners, listener);
    }
    // Every listener told of a lost device, then of its reset.
    void LoseAndReset() {
        for (qzVideoListener* listener : std::vector<qzVideoListener*>(listeners)) {
            listener->OnDeviceLost(this);
        }
        for (qzVideoListener* listener : std::vector<qzVideoListener*>(listeners)) {
            listener->OnDeviceReset(this);
        }
    }

    std::vector<qzVideoListener*> listeners;
};
