/*
 * Turns the nested description elements into stored ranges, then draws random values from those
 * ranges on request. Reading writes into the settings just what an element gives, while the draw
 * methods leave the settings unchanged, so one object can serve any number of emissions.
 */
#include "effects/emitters/flight.h"

#include "effects/system/description.h"
#include "foundation/math/random.h"

namespace {

// An absent attribute leaves its end of the range alone: TTL with just Min="0.5" over a default of
// 1 gives 0.5 to 1. The ends are stored as read, without sorting.
void ReadRange(const char** attributes, const char* first, const char* second, float (&range)[2]) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, first)) {
            range[0] = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, second)) {
            range[1] = DescriptionFloat(value);
        }
    });
}

float Draw(const float (&range)[2]) {
    return RandomFloat(range[0], range[1]);
}

}  // namespace

bool qzFlightSettings::ReadElement(const char* name, const char** attributes) {
    if (DescriptionNameIs(name, "Gravity")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "x")) {
                gravity.x = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "y")) {
                gravity.y = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "z")) {
                gravity.z = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "Roll")) {
        ReadRange(attributes, "Start0", "Start1", spinStart);
        ReadRange(attributes, "Speed0", "Speed1", spinSpeed);
    } else if (DescriptionNameIs(name, "RollX")) {
        // The two ends live in separate vectors, so they pass through an array seeded with the
        // current values.
        float x[2] = {spinAxisMin.x, spinAxisMax.x};
        ReadRange(attributes, "Min", "Max", x);
        spinAxisMin.x = x[0];
        spinAxisMax.x = x[1];
    } else if (DescriptionNameIs(name, "RollZ")) {
        float z[2] = {spinAxisMin.z, spinAxisMax.z};
        ReadRange(attributes, "Min", "Max", z);
        spinAxisMin.z = z[0];
        spinAxisMax.z = z[1];
    } else if (DescriptionNameIs(name, "TTL")) {
        ReadRange(attributes, "Min", "Max", lifetime);
    } else {
        return false;
    }
    return true;
}

qzVector3 qzFlightSettings::DrawSpinAxis() const {
    // Equal radii put the point on the unit sphere. With RollX and RollZ at 0, (0.6, -0.8, 0)
    // becomes (0, -0.8, 0), then (0, -1, 0).
    const qzVector3 direction = RandomPointInShell(1.0f, 1.0f);
    const qzVector3 box = RandomPointInBox({spinAxisMin, spinAxisMax});
    return Vector3Normalized({direction.x * box.x, direction.y * box.y, direction.z * box.z});
}

float qzFlightSettings::DrawSpinStart() const {
    return Draw(spinStart);
}

float qzFlightSettings::DrawSpinSpeed() const {
    return Draw(spinSpeed);
}

float qzFlightSettings::DrawLifetime() const {
    return Draw(lifetime);
}
