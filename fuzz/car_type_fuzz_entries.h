// Entry points that feed arbitrary bytes to the vehicle type readers: the cache file (".QZC")
// and the description file ("Properties.XML"). They abort when a reader breaks a promise: a
// forward gear count beyond its ratios, a counted array larger than the file, a type without
// its one chassis model, skin and camera after the description, or a cache file that does not
// read back to itself once written. The unit tests run them over the demo cars and fixed
// mutations; the fuzz targets hand them to libFuzzer.
#pragma once

#include "vehicles/types/car_type.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace car_type_fuzz {

inline void Require(bool promise, int line = __builtin_LINE()) {
    if (!promise) {
        std::fprintf(stderr, "vehicle type promise broken at line %d\n", line);
        std::abort();
    }
}

inline void Drive(const qzCarType& type) {
    for (int32_t gear = -1; gear <= type.forwardGearCount + 1; ++gear) {
        (void)type.GetEngineRpm(120.0f, gear, 1.0f);
        (void)type.GetWheelTorque(1.0f, gear, 1.0f);
    }
    (void)type.GetTorque(4321.0f);
    (void)type.ChooseGear(0.1f, 200.0f, 1.0f);
    (void)type.GetTargetRpm(3000.0f, false, 0.7f, 1.0f);
}

inline void CacheFile(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    qzCarType type;
    type.LoadBinaryBytes(u"Fuzz.QZC", bytes);
    Require(type.forwardGearCount >= 0);
    Require(type.forwardGearCount == 0 ||
            static_cast<size_t>(type.forwardGearCount) + 2 <= type.gearRatios.size());
    Require(type.gearRatios.size() + type.torqueCurve.size() <= size / 4);
    Drive(type);
    const std::vector<uint8_t> written = type.CacheBytes();
    qzCarType again;
    again.LoadBinaryBytes(u"Fuzz.QZC", written);
    Require(again.CacheBytes() == written);
}

inline void DescriptionFile(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return;
    }
    qzCarType type;
    type.name = u"Fuzz";
    type.LoadXmlText(u"Vehicles\\Fuzz\\Properties.XML", reinterpret_cast<const char*>(data),
                     static_cast<int32_t>(size));
    Require(!type.chassisModels.empty() && !type.skins.empty() && !type.cameras.empty());
    for (const qzCarPartGroup& group : type.partGroups) {
        Require(group.options.size() <= size);
    }
    Drive(type);
}

}  // namespace car_type_fuzz
