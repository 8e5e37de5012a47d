// A colour as four floats, the form clears and shader constants take.
#pragma once

// Channels in 0..1.
struct qzColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
