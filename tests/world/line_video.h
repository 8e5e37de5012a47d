// A video device without a GPU for the world's drawing tests: it keeps its listeners (setting
// their owner as the real device does) and records every debug primitive drawn from memory.
#pragma once

#include "foundation/math/vector3.h"
#include "tests/stub_video.h"
#include "video/video.h"

#include <algorithm>
#include <vector>

class LineVideo : public ListeningVideo<StubVideo> {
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
    void DrawUserPrimitives(const qzVector3* positions, qzRange range, const qzColour& colour,
                            int32_t type) override {
        drawn.push_back(
            {std::vector<qzVector3>(positions + range.first, positions + range.first + range.count),
             colour, type});
    }

    std::vector<Primitives> drawn;
};
