/*
 * Fills the set-up record with defaults, turns its tuning into factors for the driving model, and
 * converts it to and from its fixed byte form. WriteTo and ReadFrom visit the fields in the same
 * order through small helpers that move a byte pointer along, so a change to one must be matched
 * in the other.
 */
#include "vehicles/types/car_setup.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The pointer is passed by reference and ends up past the four bytes, so calls can follow one
// another. Shifts put the low byte first on every machine: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t*& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        *out++ = static_cast<uint8_t>(value >> (8 * i));
    }
}
void PutI32(uint8_t*& out, int32_t value) {
    PutU32(out, static_cast<uint32_t>(value));
}
// Stores the bit pattern, not a converted number: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
void PutFloat(uint8_t*& out, float value) {
    PutU32(out, std::bit_cast<uint32_t>(value));
}

uint32_t GetU32(const uint8_t*& in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift, since a byte of 0x80 or more moved up 24 places would not fit
        // a signed int.
        value |= static_cast<uint32_t>(*in++) << (8 * i);
    }
    return value;
}
int32_t GetI32(const uint8_t*& in) {
    return static_cast<int32_t>(GetU32(in));
}
float GetFloat(const uint8_t*& in) {
    return std::bit_cast<float>(GetU32(in));
}

}  // namespace

qzCarSetup::qzCarSetup(uint8_t manualGearChoice) {
    InitBase();
    engineLevel = 0;
    transmissionLevel = 0;
    std::fill(std::begin(engineFactors), std::end(engineFactors), 1.0f);
    std::fill(std::begin(transmissionFactors), std::end(transmissionFactors), 1.0f);
    gearTuning = 0.0f;
    handlingTuning = 0.0f;
    condition = maxHealthFactor = nitro = boostMaximum = 1.0f;
    manualGear = manualGearChoice;
    std::fill(std::begin(maxAmmo), std::end(maxAmmo), 1000);
}

// Touches nothing from engineLevel on, so it can undress a tuned car without losing its tuning.
void qzCarSetup::InitBase() {
    skinIndex = 0;
    reserved4 = 0;
    std::fill(std::begin(partVariants), std::end(partVariants), 0);
    std::fill(std::begin(reserved136), std::end(reserved136), 1.0f);
    std::fill(std::begin(plateText), std::end(plateText), u'\0');
    reserved184 = 0;
    std::fill(std::begin(decalVariants), std::end(decalVariants), 0);
}

// Tuning 0 gives 1.0 and tuning 1 gives 0.75; the field is not clamped here.
float qzCarSetup::GetGearFactor() const {
    return 1.0f - gearTuning * 0.25f;
}

float qzCarSetup::GetSteerFactor() const {
    return 1.0f - handlingTuning * 0.25f;
}

// Falls as tuning rises: 0.04 at tuning 0, 0.02 at tuning 1.
float qzCarSetup::GetDragAddend() const {
    return (1.0f - handlingTuning) * 0.02f + 0.02f;
}

// A level of 12 uses entry 9 and a level of -3 entry 0. With both factors at 1.0, x = 0.5 gives
// 0.75, and x = 0 still leaves half.
float qzCarSetup::GetEngineFactor(float x) const {
    const int engine = std::clamp(engineLevel, 0, kLevels - 1);
    const int transmission = std::clamp(transmissionLevel, 0, kLevels - 1);
    const float health = std::clamp(x, 0.0f, 1.0f);
    return engineFactors[engine] * transmissionFactors[transmission] * (0.5f + 0.5f * health);
}

// The caller provides room for kSize bytes; no length is passed.
void qzCarSetup::WriteTo(uint8_t* out) const {
    PutI32(out, skinIndex);
    PutI32(out, reserved4);
    for (int32_t value : partVariants) {
        PutI32(out, value);
    }
    for (float value : reserved136) {
        PutFloat(out, value);
    }
    // All 16 units are written, low byte first, including those after a terminator.
    for (char16_t ch : plateText) {
        *out++ = static_cast<uint8_t>(ch);
        *out++ = static_cast<uint8_t>(ch >> 8);
    }
    PutI32(out, reserved184);
    for (int32_t value : decalVariants) {
        PutI32(out, value);
    }
    PutI32(out, engineLevel);
    for (float value : engineFactors) {
        PutFloat(out, value);
    }
    PutI32(out, transmissionLevel);
    for (float value : transmissionFactors) {
        PutFloat(out, value);
    }
    for (float value :
         {gearTuning, handlingTuning, condition, maxHealthFactor, nitro, boostMaximum}) {
        PutFloat(out, value);
    }
    *out++ = manualGear;
    // Written out too, so that a record read and written again gives the same bytes.
    for (uint8_t value : padding) {
        *out++ = value;
    }
    for (int32_t value : maxAmmo) {
        PutI32(out, value);
    }
}

// Needs kSize readable bytes and stores values without range checks, which is why GetEngineFactor
// clamps the levels itself.
void qzCarSetup::ReadFrom(const uint8_t* in) {
    skinIndex = GetI32(in);
    reserved4 = GetI32(in);
    for (int32_t& value : partVariants) {
        value = GetI32(in);
    }
    for (float& value : reserved136) {
        value = GetFloat(in);
    }
    for (char16_t& ch : plateText) {
        ch = static_cast<char16_t>(in[0] | (in[1] << 8));
        in += 2;
    }
    reserved184 = GetI32(in);
    for (int32_t& value : decalVariants) {
        value = GetI32(in);
    }
    engineLevel = GetI32(in);
    for (float& value : engineFactors) {
        value = GetFloat(in);
    }
    transmissionLevel = GetI32(in);
    for (float& value : transmissionFactors) {
        value = GetFloat(in);
    }
    // Pointers are listed because a list of the floats themselves would hold copies, and the
    // members would stay unchanged.
    for (float* value :
         {&gearTuning, &handlingTuning, &condition, &maxHealthFactor, &nitro, &boostMaximum}) {
        *value = GetFloat(in);
    }
    manualGear = *in++;
    for (uint8_t& value : padding) {
        value = *in++;
    }
    for (int32_t& value : maxAmmo) {
        value = GetI32(in);
    }
}

std::array<uint8_t, qzCarSetup::kSize> qzCarSetup::ToBytes() const {
    std::array<uint8_t, kSize> bytes{};
    WriteTo(bytes.data());
    return bytes;
}
