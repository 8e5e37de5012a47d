// How an emitter kind throws something that flies on its own (a mesh, a whole effect): the
// gravity, spin and lifetime it hands each thrown object, read from the elements nested in the
// emitter's element:
//
//     <Gravity x="0" y="-160" z="0"/>
//     <Roll Start0="0" Start1="6.28" Speed0="4" Speed1="12"/>   <!-- radians, radians/s -->
//     <RollX Min="-1" Max="1"/>  <RollZ Min="-1" Max="1"/>      <!-- the spin axis box -->
//     <TTL Min="1.2" Max="1.8"/>                                 <!-- each object's life -->
//
// A kind holds one `qzFlightSettings`, lets it read every element it is handed and draws from it
// per emission in its own order. The spin axis is a random direction scaled component by
// component by a point of the box from (RollX Min, 1, RollZ Min) to (RollX Max, 1, RollZ Max)
// (so RollX and RollZ of 0 spin it about y), normalised (a zero vector becomes (0, 0, -1)).
// The lifetime range has no default of its own in the description format: each kind gives one,
// so that thrown objects without a "TTL" element still end.
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"

struct qzFlightSettings {
    explicit qzFlightSettings(float defaultLifetime) : lifetime{defaultLifetime, defaultLifetime} {}

    // Reads "Gravity", "Roll", "RollX", "RollZ" and "TTL"; false for any other element.
    bool ReadElement(const char* name, const char** attributes);

    // Six draws: the direction (three), then the box point (three).
    qzVector3 DrawSpinAxis() const;
    float DrawSpinStart() const;
    float DrawSpinSpeed() const;
    float DrawLifetime() const;

    qzVector3 gravity;
    float spinStart[2] = {0.0f, 0.0f};  // radians
    float spinSpeed[2] = {0.0f, 0.0f};  // radians a second
    float lifetime[2];                  // seconds
    qzVector3 spinAxisMin{1.0f, 1.0f, 1.0f};
    qzVector3 spinAxisMax{1.0f, 1.0f, 1.0f};
};
