// A video device without a GPU for the world's drawing tests: it keeps its listeners (setting
// their owner as the real device does) and records every debug primitive drawn from memory.
#pragma once

#include "foundation/math/vector3.h"
#include "video/video.h"

#include <algorithm>
#include <vector>

class LineVideo : public qzVideo {
public:
    struct Primitives {
        std::vector<qzVector3> positions;
        qzColour colour;
        int32_t type = 0;
    };

    LineVideo(int32_t width, int32_t height) {
        screenWidth = width;
        screenHeight = height;
    }
    ~LineVideo() override {
        for (qzVideoListener* listener : listeners) {
            listener->owner = nullptr;
        }
    }

    void SetVideoMode(qzWindow*, qzSize, int32_t) override {}
    void AddListener(qzVideoListener* listener) override {
        listener->owner = this;
        listeners.push_back(listener);
    }
    void RemoveListener(qzVideoListener* listener) override {
        listener->owner = nullptr;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }
    void SetBrightness(float) override {}
    float GetBrightness() const override { return 0.0f; }
    void SetContrast(float) override {}
    float GetContrast() const override { return 0.0f; }
    void SetGamma(float) override {}
    float GetGamma() const override { return 0.0f; }
    void SetViewport(qzShaderVarSet*, const qzFloatRect&, float, float) override {}
    void SetScreenSize(qzSize) override {}
    void BeginScene() override {}
    void Clear(uint32_t, const qzColour&, float, uint32_t) override {}
    void EndScene() override {}
    void DrawUserPrimitives(const qzVector3* positions, qzRange range, const qzColour& colour,
                            int32_t type) override {
        drawn.push_back(
            {std::vector<qzVector3>(positions + range.first, positions + range.first + range.count),
             colour, type});
    }

    std::vector<qzVideoListener*> listeners;
    std::vector<Primitives> drawn;
};
