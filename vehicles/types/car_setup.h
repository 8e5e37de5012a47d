// The car set-up record: how one player's car is dressed and tuned.
//
// `qzCarSetup` is a plain record of 444 bytes without pointers. It travels unchanged: inside
// every player slot, the career's car records, the multiplayer player message and the ghost
// file, and every car keeps its own copy. Its byte layout is therefore fixed (little-endian):
//
//     0 skinIndex            4 reserved4           8 partVariants[32]     136 reserved136[4]
//     152 plateText[16]      184 reserved184       188 decalVariants[32]  316 engineLevel
//     320 engineFactors[10]  360 transmissionLevel 364 transmissionFactors[10]
//     404 gearTuning         408 handlingTuning    412 condition          416 maxHealthFactor
//     420 nitro              424 boostMaximum      428 manualGear (byte, 3 padding bytes)
//     432 maxAmmo[3]
//
// The in-memory struct has exactly that layout (the offsets are checked at compile time), so
// copying it copies every byte, the reserved fields and the padding included. Files and the
// network still go through `WriteTo` and `ReadFrom`, field by field in that byte order, never
// through a cast of the struct.
//
// The first 316 bytes are the dressing (`InitBase` clears them alone); the rest is tuning.
// `engineLevel` and `transmissionLevel` index the factor tables; a level outside 0..9 is read
// as the nearest level, so a damaged record cannot read beyond the tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct qzCarSetup {
    static constexpr int kSize = 444;
    static constexpr int kDressingSize = 316;
    static constexpr int kPartGroups = 32;
    static constexpr int kDecalSlots = 32;
    static constexpr int kLevels = 10;
    static constexpr int kPlateChars = 16;

    // Dressing cleared, tuning at its defaults; `manualGear` from the argument.
    explicit qzCarSetup(uint8_t manualGear = 0);

    // Clears the first 316 bytes (reserved136 becomes four times 1.0).
    void InitBase();

    // 1 - gearTuning x 0.25: multiplies every gear ratio.
    float GetGearFactor() const;
    // 1 - handlingTuning x 0.25: scales the steering torque.
    float GetSteerFactor() const;
    // (1 - handlingTuning) x 0.02 + 0.02: added to the air-drag coefficient.
    float GetDragAddend() const;
    // The engine and transmission factors of the current levels x (0.5 + 0.5 x clamp(x, 0, 1)).
    float GetEngineFactor(float x) const;

    // The 444 bytes in file order, and back.
    void WriteTo(uint8_t* bytes) const;
    void ReadFrom(const uint8_t* bytes);
    std::array<uint8_t, kSize> ToBytes() const;

    int32_t skinIndex = 0;
    int32_t reserved4 = 0;
    int32_t partVariants[kPartGroups] = {};
    float reserved136[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    char16_t plateText[kPlateChars] = {};
    int32_t reserved184 = 0;
    int32_t decalVariants[kDecalSlots] = {};
    int32_t engineLevel = 0;
    float engineFactors[kLevels] = {};
    int32_t transmissionLevel = 0;
    float transmissionFactors[kLevels] = {};
    float gearTuning = 0.0f;
    float handlingTuning = 0.0f;
    float condition = 1.0f;
    float maxHealthFactor = 1.0f;
    float nitro = 1.0f;
    float boostMaximum = 1.0f;
    uint8_t manualGear = 0;
    uint8_t padding[3] = {};
    int32_t maxAmmo[3] = {1000, 1000, 1000};
};

static_assert(sizeof(qzCarSetup) == qzCarSetup::kSize);
static_assert(offsetof(qzCarSetup, partVariants) == 8);
static_assert(offsetof(qzCarSetup, reserved136) == 136);
static_assert(offsetof(qzCarSetup, plateText) == 152);
static_assert(offsetof(qzCarSetup, reserved184) == 184);
static_assert(offsetof(qzCarSetup, decalVariants) == 188);
static_assert(offsetof(qzCarSetup, engineLevel) == qzCarSetup::kDressingSize);
static_assert(offsetof(qzCarSetup, engineFactors) == 320);
static_assert(offsetof(qzCarSetup, transmissionLevel) == 360);
static_assert(offsetof(qzCarSetup, transmissionFactors) == 364);
static_assert(offsetof(qzCarSetup, gearTuning) == 404);
static_assert(offsetof(qzCarSetup, condition) == 412);
static_assert(offsetof(qzCarSetup, boostMaximum) == 424);
static_assert(offsetof(qzCarSetup, manualGear) == 428);
static_assert(offsetof(qzCarSetup, maxAmmo) == 432);
