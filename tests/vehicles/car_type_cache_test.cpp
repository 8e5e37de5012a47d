/*
 * Builds car type cache files in memory and checks what qzCarType makes of them. The small byte
 * writer lays out files of several versions, which LoadBinaryBytes reads before the fields and the
 * captured log are compared. Other tests start from CacheBytes, the matching writer, either to
 * read its output back or to damage it with a repeatable random sequence. The fields follow one
 * another without tags, so a test file must hold exactly the fields of its version in the right
 * order.
 */
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "vehicles/types/car_type.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Appends to one growing array; each call returns the object so that a file can be written as a
// chain in field order.
class Bytes {
public:
    Bytes& Raw(const char* text, size_t count) {
        bytes.insert(bytes.end(), text, text + count);
        return *this;
    }
    // Writes the lowest byte first whatever the machine's own order: 0x40000000 becomes 00 00 00
    // 40.
    Bytes& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    // Stores the bit pattern of the float, not its value turned into an integer.
    Bytes& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    // The header takes 19 bytes: 3 of magic and four 32-bit numbers. The version is the third
    // number and so starts at byte 11.
    Bytes& Header(uint32_t version) { return Raw("QZ2", 3).U32(0).U32(32).U32(version).U32(0); }

    std::vector<uint8_t> bytes;
};

// The fields every version holds, after the optional hitpoints scale: 3 forward gears with 5
// ratios, two torque samples, and (from version 3) the torque scale 2.
void Drivetrain(Bytes& b, uint32_t version) {
    // The second count covers all ratios, including the -3 and 0 that come before the forward
    // gears, so it is the number of forward gears plus two.
    b.U32(3).U32(5).F(-3).F(0).F(3).F(2).F(1);
    b.F(4.1f).F(0.8f);
    b.U32(2).F(100).F(200);
    // Writing the scale for an older version would push each later field four bytes out of place.
    if (version >= 3) {
        b.F(2.0f);
    }
    // roll, aero, rotational friction, reserved, mass, traffic, parked
    b.F(0.5f).F(0.01f).F(0.2f).F(9).F(1300).F(0.7f).F(0.6f);
}

class CarTypeCache : public TempFolderTest {};

TEST_F(CarTypeCache, OlderVersionsTakeTheirDefaults) {
    struct Case {
        uint32_t version;
        bool oldFormat;
    };
    // The versions sit around the changes of layout: 0 ends after the drivetrain, 10 has no
    // hitpoints scale, 11 has one, and 20 is higher than the version CacheBytes writes.
    for (const Case& c : {Case{0, true}, Case{10, false}, Case{11, false}, Case{20, false}}) {
        Bytes b;
        b.Header(c.version);
        // A version above 14 is laid out, and expected to be read, as version 14.
        const uint32_t v = std::min<uint32_t>(c.version, 14);
        if (v >= 11) {
            b.F(1.5f);
        }
        Drivetrain(b, v);
        if (v >= 1) {
            b.F(2.5f).F(0.2f).F(0.01f);  // brake power, suspension ERP, CFM
            b.F(0.5f);                   // steering angle
            for (int i = 0; i < 6; ++i) {
                b.F(1000.0f + i);  // accel sound settings
            }
            for (int i = 0; i < 4; ++i) {
                b.F(10.0f + i);  // burnout settings
            }
            // The weight of 1250 differs from the mass of 1300 on purpose here, so reading one for
            // the other would show. The last number is the vehicle class.
            b.F(0.3f).F(0.002f).F(4.0f).F(9.0f).F(250.0f).F(1250.0f).U32(3);
            // The values count up from 0, so each one tells its place: the body box takes 0 to 5,
            // the wheels 6 to 21 and the axles 22 to 30. The last wheel value is the radius of
            // wheel 3, which must read as 21.
            for (int i = 0; i < 6 + 16 + 9; ++i) {
                b.F(static_cast<float>(i));  // body box, wheels, axles
            }
            b.F(40).F(140).F(0.1f).F(0.4f).F(0.3f).F(1.5f);  // blur
            if (v >= 12) {
                b.F(35).F(300);
            }
            if (v >= 13) {
                b.F(0.9f);
            }
            if (v >= 14) {
                b.F(0.05f);
            }
        }
        LogCapture log;
        qzCarType type;
        type.LoadBinaryBytes(u"Old.QZC", b.bytes);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(type.name.View(), u"Old");
        EXPECT_EQ(log.Count(u"Old.QZC is old format"), c.oldFormat ? 1u : 0u);
        EXPECT_EQ(type.forwardGearCount, 3);
        EXPECT_EQ(type.gearRatios, (std::vector<float>{-3, 0, 3, 2, 1}));
        EXPECT_EQ(type.torqueCurve, (std::vector<float>{100, 200}));
        EXPECT_FLOAT_EQ(type.mass, 1300);
        EXPECT_FLOAT_EQ(type.parkedMultiplier, 0.6f);
        EXPECT_FLOAT_EQ(type.torqueScale, v >= 3 ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(type.hitpointsScale, v >= 11 ? 1.5f : 1.0f);
        // A version 0 file holds nothing after the drivetrain, so these values come from the
        // reader. The weight is no constant but follows the mass, and the wheel radii keep the
        // zero they were constructed with.
        if (v == 0) {
            struct Default {
                const char* what;
                float value;
                float expected;
            };
            const Default defaults[] = {
                {"brake power", type.brakePower, 1.0f},
                {"steering angle", type.steeringAngle, 0.66f},
                {"accel 1 pitch", type.accel1PitchRpm, 6000.0f},
                {"accel 2 min rpm", type.accel2MinRpm, 3000.0f},
                {"accel 2 max volume", type.accel2MaxVolume, 1.0f},
                {"burnout speed 2", type.burnoutSpeed2, 200.0f},
                {"burnout volume 2", type.burnoutVolume2, 0.3f},
                {"collision CFM", type.collisionCFM, 0.001f},
                {"0-100", type.time0To100, 3.2f},
                {"0-160", type.time0To160, 7.8f},
                {"top speed", type.topSpeed, 322.0f},
                {"weight is the mass", type.weight, 1300.0f},
                {"class", static_cast<float>(type.vehicleClass), 1.0f},
                {"blur speed 2", type.blurSpeed2, 150.0f},
                {"blur amount 2", type.blurAmount2, 0.5f},
                {"boost blur add", type.boostBlurAdd, 0.25f},
                {"boost blur scale", type.boostBlurScale, 2.0f},
                {"drift start", type.driftStartVelocity, 30.0f},
                {"drift range", type.driftVelocityRange, 275.0f},
                {"wheel radius untouched", type.wheelRadii[3], 0.0f},
            };
            for (const Default& d : defaults) {
                EXPECT_FLOAT_EQ(d.value, d.expected) << d.what;
            }
        } else {
            EXPECT_FLOAT_EQ(type.brakePower, 2.5f);
            EXPECT_FLOAT_EQ(type.weight, 1250.0f);
            EXPECT_EQ(type.vehicleClass, 3);
            EXPECT_FLOAT_EQ(type.wheelRadii[3], 21.0f);
            EXPECT_FLOAT_EQ(type.blurSpeed1, 40.0f);
            // Fields added later fall back to a default in older files: versions 10 and 11 give
            // 30, while 20 reads the stored 35.
            EXPECT_FLOAT_EQ(type.driftStartVelocity, v >= 12 ? 35.0f : 30.0f);
            EXPECT_FLOAT_EQ(type.driftVelocityRange, v >= 12 ? 300.0f : 275.0f);
            EXPECT_FLOAT_EQ(type.driftDamper, v >= 13 ? 0.9f : 0.0f);
            EXPECT_FLOAT_EQ(type.rollFix, v >= 14 ? 0.05f : 0.0f);
        }
    }
}

TEST_F(CarTypeCache, WritingAndReadingBackKeepsEveryField) {
    qzCarType type;
    type.name = u"Round";
    type.hitpointsScale = 1.25f;
    type.forwardGearCount = 2;
    // Two forward gears need four ratios, because the first two entries are not forward gears.
    type.gearRatios = {-2.5f, 0.0f, 3.1f, 1.9f};
    type.differentialRatio = 3.7f;
    type.transmissionEfficiency = 0.85f;
    type.torqueCurve = {120, 240, 300, 280};
    type.torqueScale = 1.1f;
    type.mass = 1100;
    type.weight = 1150;
    type.vehicleClass = 2;
    type.bodyBoxHalfSize = {9, 6, 22};
    type.wheelPositions[2] = {-7.6f, 4.2f, -13.5f};
    type.wheelRadii[2] = 4.2f;
    type.axleCentre = {0, 4.2f, 0.5f};
    type.boostBlurScale = 3.5f;
    type.rollFix = 0.125f;
    type.collisionCFM = 0.003f;
    const std::vector<uint8_t> bytes = type.CacheBytes();
    ASSERT_EQ(std::memcmp(bytes.data(), "QZ2", 3), 0);
    // The low byte of the version, which follows the 3 bytes of magic and two 32-bit numbers.
    EXPECT_EQ(bytes[11], 14);

    qzCarType back;
    back.LoadBinaryBytes(u"Round.QZC", bytes);
    // Comparing the bytes covers each field that is written, including those not set above. The
    // direct comparisons after it are still needed, since equal bytes can't show a value the
    // writer left out.
    EXPECT_EQ(back.CacheBytes(), bytes);
    EXPECT_EQ(back.gearRatios, type.gearRatios);
    EXPECT_EQ(back.torqueCurve, type.torqueCurve);
    EXPECT_EQ(back.wheelPositions[2], type.wheelPositions[2]);
    EXPECT_FLOAT_EQ(back.rollFix, 0.125f);
    EXPECT_EQ(back.nameId, TypeNameId(u"Round"));
}

TEST_F(CarTypeCache, ShortOrForeignFilesLeaveTheDefaults) {
    // The 18 byte file is one byte short of a full header. The third is long enough, so only its
    // magic can turn it away.
    const std::vector<std::vector<uint8_t>> files = {
        {'Q', 'Z', '2', 1, 2, 3, 4, 5, 6},                                       // 9 bytes
        {'Q', 'Z', '2', 0, 0, 0, 0, 32, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0},          // 18 bytes
        {'Q', 'Z', '3', 0, 0, 0, 0, 32, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 1, 1}  // magic
    };
    for (const std::vector<uint8_t>& file : files) {
        LogCapture log;
        qzCarType type;
        type.LoadBinaryBytes(u"Short.QZC", file);
        // The name is taken from the file name even when the contents are turned down, and nothing
        // is logged.
        EXPECT_EQ(type.name.View(), u"Short");
        EXPECT_FLOAT_EQ(type.mass, 0.0f);
        EXPECT_TRUE(type.chassisModels.empty()) << "the description file is not read";
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST_F(CarTypeCache, CountsAreBoundedByTheBytesAndTheArrays) {
    {
        // A torque count far beyond the file stops the reading.
        Bytes b;
        // With 4 bytes a sample, this count needs 0x100000000 bytes, which wraps to 0 in 32 bits.
        // A check that multiplied in 32 bits would let it through.
        b.Header(14).F(1).U32(1).U32(3).F(-3).F(0).F(3).F(4).F(0.8f).U32(0x40000000).F(1);
        LogCapture log;
        qzCarType type;
        type.LoadBinaryBytes(u"Big.QZC", b.bytes);
        EXPECT_EQ(log.Count(u"Big.QZC: 1073741824 torque samples are more than the file holds"),
                  1u);
        EXPECT_TRUE(type.torqueCurve.empty());
        // Fields read before the bad count keep their values. The mass comes after it and is never
        // reached, which is why the type is reported as unusable for its mass.
        EXPECT_FLOAT_EQ(type.differentialRatio, 4.0f);
        ASSERT_NE(type.WhyUnusable(), nullptr);
        EXPECT_EQ(std::u16string_view(type.WhyUnusable()), u"mass is not above 0");
    }
    {
        // Six forward gears but ratios for two.
        Bytes b;
        // Four ratios less the two leading ones leave two forward gears, so the stored count of 6
        // has to be cut to 2.
        b.Header(14).F(1).U32(6).U32(4).F(-3).F(0).F(3).F(2).F(4).F(0.8f).U32(1).F(100);
        LogCapture log;
        qzCarType type;
        type.LoadBinaryBytes(u"Gears.QZC", b.bytes);
        EXPECT_EQ(log.Count(u"Gears.QZC: 6 forward gears, but ratios for 2; 2 are used"), 1u);
        EXPECT_EQ(type.forwardGearCount, 2);
        // A gear beyond the ratios gives 0 instead of an element outside the array.
        EXPECT_FLOAT_EQ(type.GearRatio(5), 0.0f);
    }
}

TEST_F(CarTypeCache, MutatedFilesNeverReadOutsideTheirBytes) {
    qzCarType source;
    source.name = u"Seed";
    source.forwardGearCount = 4;
    source.gearRatios = {-3, 0, 3.5f, 2.2f, 1.5f, 1.1f};
    source.torqueCurve = {100, 180, 240, 260, 250, 210};
    source.mass = 1200;
    const std::vector<uint8_t> seed = source.CacheBytes();
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        // Drops the weak low bits and returns 0 to 32767.
        return (state >> 16) & 0x7FFF;
    };
    for (int run = 0; run < 500; ++run) {
        std::vector<uint8_t> bytes = seed;
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < changes; ++i) {
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        }
        // The added 1 allows every length from empty to uncut.
        bytes.resize(next() % (bytes.size() + 1));
        qzCarType type;
        type.LoadBinaryBytes(u"Seed.QZC", bytes);
        // The ratio array must cover each forward gear plus the two leading entries. The lower
        // bound of 2 admits a type with no gears and no ratios.
        EXPECT_LE(type.forwardGearCount + 2,
                  std::max<int32_t>(2, static_cast<int32_t>(type.gearRatios.size())));
        // Each sample takes 4 bytes, so a longer curve would mean that the count was believed
        // without the data behind it.
        EXPECT_LE(type.torqueCurve.size(), bytes.size() / 4);
        (void)type.GetTorque(3000.0f);
        (void)type.ChooseGear(0.1f, 50.0f, 1.0f);
    }
}

}  // namespace
