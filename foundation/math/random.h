// Random values for scattering effects, debris and spawn points. Everything draws from the
// process's one run-time random sequence (qz::platform::Rand), so that a seeded run and its
// replays see the same values; nothing here seeds it.
#pragma once

#include "foundation/math/vector3.h"

// A box given by its minimum and maximum corners, the form the random helpers take.
struct qzMinMaxBox {
    qzVector3 min;
    qzVector3 max;
};

// One of 32768 evenly spaced values from min to max, both ends included. The result never
// leaves [min, max], even where float rounding of the step would overshoot the end.
float RandomFloat(float min, float max);

// A point in the box, drawn x, then y, then z.
qzVector3 RandomPointInBox(const qzMinMaxBox& box);

// A point at a random distance in [minRadius, maxRadius] in a direction drawn as two uniform
// angles (azimuth about Z, then polar angle from +Z), then the distance. Uniform angles crowd the
// points towards the Z poles; that is the intended spread, not an approximation of a uniform
// one.
qzVector3 RandomPointInShell(float minRadius, float maxRadius);
