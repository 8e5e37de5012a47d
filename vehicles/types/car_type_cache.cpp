// The vehicle type cache file ".QZC", little-endian:
//
//     0  "QZ2"   3 uint32 0   7 uint32 32   11 uint32 version   15 uint32 reserved (written 0)
//
// then the body from offset 19, each field only from the version that added it (older files
// take the default shown):
//
//     v11 hitpoints scale (1)      forward gear count (int32)   gear ratios (count, floats)
//     differential ratio           transmission efficiency      torque curve (count, floats)
//     v3  torque scale (1)         roll, aero, rotational friction, reserved, mass
//     traffic multiplier           parked multiplier            v1 brake power (1)
//     v1  suspension ERP, CFM (0)  v2 steering angle (0.66)
//     v4  accel 1 pitch rpm (6000), accel 2 pitch rpm (6000), min rpm (3000), max rpm (6000),
//         min volume (0), max volume (1)
//     v7  burnout speeds (100, 200), burnout volumes (1, 0.3)
//     v5  collision ERP (0), CFM (0.001), 0-100 time (3.2), 0-160 time (7.8), top speed (322)
//     v6  weight (the mass)        v5 class (int32, 1)
//     v8  body box centre, half-size, four wheels (position, radius), axle midpoints, centre
//     v10 blur speeds (50, 150), blur amounts (0, 0.5), boost blur add (0.25), scale (2)
//     v12 drift start velocity (30), range (275)   v13 drift damper (0)   v14 roll fix (0)
//
// Versions above 14 read as 14. Files before version 8 are reported as old format: their model
// points come from the model (RecomputeBounds).
//
// The reader takes the whole file into memory and reads only what is there: a file shorter
// than the 19-byte header, or without the magic, leaves the type at its constructor defaults
// and reads no description file. A count of gear ratios or torque samples larger than the bytes
// left stops the reading with a console line (the fields after it keep their defaults), and a
// forward gear count is bounded by the ratios read (count + 2 entries). A file that ends early
// otherwise reads zeros, as a stream does.
#include "foundation/console.h"
#include "vehicles/types/car_type.h"
#include "vehicles/types/file_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 19;

class CacheReader {
public:
    explicit CacheReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (position_ < bytes_.size()) {
                value |= static_cast<uint32_t>(bytes_[position_]) << (8 * i);
            }
            ++position_;
        }
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float Float() { return std::bit_cast<float>(U32()); }
    void Vector(qzVector3& v) {
        v.x = Float();
        v.y = Float();
        v.z = Float();
    }
    // A counted float array; false when the count exceeds the bytes left.
    bool Array(std::vector<float>& values, uint32_t& count) {
        count = U32();
        const size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        if (count > left / 4) {
            return false;
        }
        values.assign(count, 0.0f);
        for (float& value : values) {
            value = Float();
        }
        return true;
    }
    void Seek(size_t position) { position_ = position; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
};

class CacheWriter {
public:
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void Float(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Vector(const qzVector3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Array(const std::vector<float>& values) {
        U32(static_cast<uint32_t>(values.size()));
        for (float value : values) {
            Float(value);
        }
    }

    std::vector<uint8_t> bytes;
};

}  // namespace

void qzCarType::LoadBinary(const qzSharedString& fileName) {
    std::vector<uint8_t> bytes;
    ReadVehicleFile(FormatString(u"%ls\\%ls", u"Vehicles", fileName.CStr()), bytes);
    LoadBinaryBytes(fileName, bytes);
}

void qzCarType::LoadBinaryBytes(const qzSharedString& fileName, const std::vector<uint8_t>& bytes) {
    name = fileName.Length() >= 4 ? fileName.Mid(0, fileName.Length() - 4) : qzSharedString();
    nameId = TypeNameId(name);
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "QZ2", 3) != 0) {
        return;
    }
    CacheReader in(bytes);
    in.Seek(3);
    in.U32();
    in.U32();
    const uint32_t version = std::min(in.U32(), kCacheVersion);
    in.U32();

    auto from = [version](uint32_t first) { return version >= first; };
    // Reads the body; false when a counted array does not fit in the file.
    auto readBody = [&]() {
        hitpointsScale = from(11) ? in.Float() : 1.0f;
        forwardGearCount = in.I32();
        uint32_t count = 0;
        if (!in.Array(gearRatios, count)) {
            ConsolePrintf(&g_Console, "%ls: %u gear ratios are more than the file holds",
                          fileName.CStr(), count);
            gearRatios.clear();
            return false;
        }
        differentialRatio = in.Float();
        transmissionEfficiency = in.Float();
        if (!in.Array(torqueCurve, count)) {
            ConsolePrintf(&g_Console, "%ls: %u torque samples are more than the file holds",
                          fileName.CStr(), count);
            torqueCurve.clear();
            return false;
        }
        torqueScale = from(3) ? in.Float() : 1.0f;
        rollFriction = in.Float();
        aeroFriction = in.Float();
        rotationalFriction = in.Float();
        reserved = in.Float();
        mass = in.Float();
        trafficMultiplier = in.Float();
        parkedMultiplier = in.Float();
        brakePower = from(1) ? in.Float() : 1.0f;
        suspensionERP = from(1) ? in.Float() : 0.0f;
        suspensionCFM = from(1) ? in.Float() : 0.0f;
        steeringAngle = from(2) ? in.Float() : 0.66f;
        accel1PitchRpm = from(4) ? in.Float() : 6000.0f;
        accel2PitchRpm = from(4) ? in.Float() : 6000.0f;
        accel2MinRpm = from(4) ? in.Float() : 3000.0f;
        accel2MaxRpm = from(4) ? in.Float() : 6000.0f;
        accel2MinVolume = from(4) ? in.Float() : 0.0f;
        accel2MaxVolume = from(4) ? in.Float() : 1.0f;
        burnoutSpeed1 = from(7) ? in.Float() : 100.0f;
        burnoutSpeed2 = from(7) ? in.Float() : 200.0f;
        burnoutVolume1 = from(7) ? in.Float() : 1.0f;
        burnoutVolume2 = from(7) ? in.Float() : 0.3f;
        collisionERP = from(5) ? in.Float() : 0.0f;
        collisionCFM = from(5) ? in.Float() : 0.001f;
        time0To100 = from(5) ? in.Float() : 3.2f;
        time0To160 = from(5) ? in.Float() : 7.8f;
        topSpeed = from(5) ? in.Float() : 322.0f;
        weight = from(6) ? in.Float() : mass;
        vehicleClass = from(5) ? in.I32() : 1;
        if (from(8)) {
            in.Vector(bodyBoxCentre);
            in.Vector(bodyBoxHalfSize);
            for (int wheel = 0; wheel < kWheels; ++wheel) {
                in.Vector(wheelPositions[wheel]);
                wheelRadii[wheel] = in.Float();
            }
            in.Vector(firstAxleMidpoint);
            in.Vector(secondAxleMidpoint);
            in.Vector(axleCentre);
        }
        blurSpeed1 = from(10) ? in.Float() : 50.0f;
        blurSpeed2 = from(10) ? in.Float() : 150.0f;
        blurAmount1 = from(10) ? in.Float() : 0.0f;
        blurAmount2 = from(10) ? in.Float() : 0.5f;
        boostBlurAdd = from(10) ? in.Float() : 0.25f;
        boostBlurScale = from(10) ? in.Float() : 2.0f;
        driftStartVelocity = from(12) ? in.Float() : 30.0f;
        driftVelocityRange = from(12) ? in.Float() : 275.0f;
        driftDamper = from(13) ? in.Float() : 0.0f;
        rollFix = from(14) ? in.Float() : 0.0f;
        return true;
    };
    readBody();

    // The ratio list holds reverse and neutral before the forward gears.
    const int32_t most = std::max<int32_t>(0, static_cast<int32_t>(gearRatios.size()) - 2);
    if (forwardGearCount < 0 || forwardGearCount > most) {
        ConsolePrintf(&g_Console, "%ls: %d forward gears, but ratios for %d; %d are used",
                      fileName.CStr(), forwardGearCount, most,
                      std::clamp(forwardGearCount, 0, most));
        forwardGearCount = std::clamp(forwardGearCount, 0, most);
    }
    if (version < 8) {
        ConsolePrintf(&g_Console, "%ls is old format", fileName.CStr());
    }
    LoadXml();
}

std::vector<uint8_t> qzCarType::CacheBytes() const {
    CacheWriter out;
    out.bytes = {'Q', 'Z', '2'};
    out.U32(0);
    out.U32(32);
    out.U32(kCacheVersion);
    out.U32(0);
    out.Float(hitpointsScale);
    out.I32(forwardGearCount);
    out.Array(gearRatios);
    out.Float(differentialRatio);
    out.Float(transmissionEfficiency);
    out.Array(torqueCurve);
    for (float value : {torqueScale,       rollFriction,
                        aeroFriction,      rotationalFriction,
                        reserved,          mass,
                        trafficMultiplier, parkedMultiplier,
                        brakePower,        suspensionERP,
                        suspensionCFM,     steeringAngle,
                        accel1PitchRpm,    accel2PitchRpm,
                        accel2MinRpm,      accel2MaxRpm,
                        accel2MinVolume,   accel2MaxVolume,
                        burnoutSpeed1,     burnoutSpeed2,
                        burnoutVolume1,    burnoutVolume2,
                        collisionERP,      collisionCFM,
                        time0To100,        time0To160,
                        topSpeed,          weight}) {
        out.Float(value);
    }
    out.I32(vehicleClass);
    out.Vector(bodyBoxCentre);
    out.Vector(bodyBoxHalfSize);
    for (int wheel = 0; wheel < kWheels; ++wheel) {
        out.Vector(wheelPositions[wheel]);
        out.Float(wheelRadii[wheel]);
    }
    out.Vector(firstAxleMidpoint);
    out.Vector(secondAxleMidpoint);
    out.Vector(axleCentre);
    for (float value :
         {blurSpeed1, blurSpeed2, blurAmount1, blurAmount2, boostBlurAdd, boostBlurScale,
          driftStartVelocity, driftVelocityRange, driftDamper, rollFix}) {
        out.Float(value);
    }
    return std::move(out.bytes);
}

bool qzCarType::SaveBinary() const {
    return WriteVehicleFile(FormatString(u"Vehicles\\%ls.QZC", name.CStr()), CacheBytes());
}
