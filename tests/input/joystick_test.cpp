/*
 * Tests joysticks through a virtual device, and the parser of force-feedback effect files through
 * plain text. The device is attached before the input system starts, its axes and buttons are then
 * set directly, and a frame carries them into the queries. Effects are made from a file name and
 * always come back as usable objects here, even when the file or the joystick is missing; problems
 * show in the log. The parser tests need no device: a text gives either a full list of effects or
 * an error code and an empty list.
 */
#include "input/joystick_effect_file.h"
#include "input/key_names.h"
#include "tests/input/input_fixture.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using qz::platform::ForceEffectDescription;

class JoystickTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUpTestSuite();
        // The joystick must exist before the base SetUp runs Init, as the tests expect to find it
        // without stepping a frame first. A failed attach ends SetUp here, and TearDown still
        // copes with the empty input pointer.
        device_ = qz::platform::AttachVirtualJoystick(6, 16, 1);
        ASSERT_GE(device_, 0);
        InputTest::SetUp();
    }
    void TearDown() override {
        // The input system goes first, so that it does not outlive the device it has been using.
        InputTest::TearDown();
        qz::platform::DetachVirtualJoystick(device_);
    }
    int32_t device_ = -1;
};

TEST_F(JoystickTest, AxesAndButtonsReachTheirCodes) {
    ASSERT_EQ(input_->GetJoystickCount(), 1);
    qz::platform::SetVirtualJoystickAxis(device_, 0, 32767);
    // The host's range is lopsided, yet both ends must give exactly one: 32767 becomes 1.0 and
    // -32768 becomes -1.0, where dividing by 32767 alone would overshoot.
    qz::platform::SetVirtualJoystickAxis(device_, 1, -32768);
    // Host axis 3 reads back below as axis index 2, so the two numberings differ. 16384 is about
    // half of 32767, hence 0.5.
    qz::platform::SetVirtualJoystickAxis(device_, 3, 16384);  // X rotation
    qz::platform::SetVirtualJoystickButton(device_, 3, true);
    Frame();
    const qzVector3 axes = input_->GetJoystickAxes(0);
    EXPECT_FLOAT_EQ(axes.x, 1.0f);
    EXPECT_FLOAT_EQ(axes.y, -1.0f);
    EXPECT_NEAR(input_->GetJoystickAxis(0, 2), 0.5f, 0.001f);
    EXPECT_FLOAT_EQ(input_->GetJoystickAxis(0, 5), 0.0f);
    const int32_t button3 = qzKeys::JoystickCode(0, 3);
    EXPECT_TRUE(input_->WasPressed(button3));
    EXPECT_TRUE(input_->IsDown(button3));
    EXPECT_FALSE(input_->IsDown(qzKeys::JoystickCode(0, 128)));  // a direction, never down
    Frame();
    EXPECT_FALSE(input_->WasPressed(button3));
    EXPECT_TRUE(input_->IsDown(button3));
    qz::platform::SetVirtualJoystickButton(device_, 3, false);
    Frame();
    EXPECT_TRUE(input_->WasReleased(button3));
    EXPECT_FALSE(input_->IsDown(button3));
    // A joystick that does not exist.
    EXPECT_FALSE(input_->IsDown(qzKeys::JoystickCode(1, 3)));
    // A joystick index out of range gives a default vector, not an error.
    EXPECT_EQ(input_->GetJoystickAxes(1), qzVector3{});
}

TEST_F(JoystickTest, NameAndIdsAreStable) {
    qzSharedString name;
    int32_t product = 0, instance = 0;
    ASSERT_TRUE(input_->GetJoystickName(0, name, product, instance));
    EXPECT_FALSE(name.IsEmpty());
    qzSharedString again;
    int32_t product2 = 0, instance2 = 0;
    ASSERT_TRUE(input_->GetJoystickName(0, again, product2, instance2));
    EXPECT_EQ(product, product2);
    EXPECT_EQ(instance, instance2);
    EXPECT_FALSE(input_->GetJoystickName(1, name, product, instance));
}

TEST_F(JoystickTest, EffectsOnAJoystickWithoutForceFeedbackDoNothing) {
    LogCapture log;
    // The file does not exist, but an object is still returned, so callers can start, change and
    // stop it without a check.
    std::unique_ptr<qzJoystickEffect> missing(input_->CreateJoystickEffect(0, u"Nope.ffe"));
    EXPECT_EQ(log.Count(FormatString(u"Nope.ffe failed -> %d", kEffectFileNotFound).CStr()), 1u);
    missing->Start();
    missing->SetMagnitude(0.5f, true);
    missing->Stop();
    // Index 1 has no joystick, and Start must still be harmless.
    std::unique_ptr<qzJoystickEffect> outOfRange(input_->CreateJoystickEffect(1, u"Nope.ffe"));
    outOfRange->Start();
    // The host's virtual joysticks and its dummy force-feedback driver have no effect device,
    // so no effect can start here.
    GTEST_SKIP() << "no force-feedback device: virtual joysticks have none";
}

// A pad without force feedback takes a good effect file, plays nothing and says so.
TEST_F(JoystickTest, APadWithoutForceFeedbackSaysItPlaysNoneOfAFilesEffects) {
    // The process id keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz_ffe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the effect is loaded from it.
    std::ofstream(folder / "Spring.FFE") << "Effect Spring\nGain 0\n";
    const std::filesystem::path previous = std::filesystem::current_path();
    // The effect is asked for by its bare name, so the working directory has to be the folder that
    // holds it. It is put back before the folder is removed.
    std::filesystem::current_path(folder);
    LogCapture log;
    std::unique_ptr<qzJoystickEffect> spring(input_->CreateJoystickEffect(0, u"Spring.FFE"));
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    // The file itself is good, so neither of the file errors may be logged for a pad that cannot
    // play it.
    for (int32_t code : {kEffectFileNotFound, kEffectFileInvalid}) {
        EXPECT_EQ(log.Count(FormatString(u"Spring.FFE failed -> %d", code).CStr()), 0u);
    }
    if (log.Count(u"Joystick 0 plays none of the effects of Spring.FFE: it has no force "
                  u"feedback for them") == 0) {
        GTEST_SKIP() << "this joystick has force feedback";
    }
    // The file is already deleted here: changing and starting the effect must work without reading
    // it again.
    spring->SetGain(0.5f, true);
    spring->Start();
}

TEST(JoystickEffectFile, ReadsEffectsAndRejectsWhatItDoesNotKnow) {
    std::vector<ForceEffectDescription> effects;
    // The text mixes what the parser has to accept: both comment styles, indents, blank lines, a
    // lower-case keyword, and lines ended by a line feed, by both characters or by a carriage
    // return alone.
    ASSERT_EQ(ParseJoystickEffects(u"; rumble\n"
                                   u"Effect Sine\r\n"
                                   u"  Magnitude 20000\n"
                                   u"Period 80 // fast\n"
                                   u"\n"
                                   u"effect ramp\n"
                                   u"EndMagnitude -300\n"
                                   u"Duration 250\r"  // a carriage return alone ends a line
                                   u"Direction -9000\n",
                                   effects),
              kEffectFileOk);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].type, ForceEffectDescription::kSine);
    // 20000 is cut to the limit of 10000.
    EXPECT_EQ(effects[0].magnitude, 10000);
    EXPECT_EQ(effects[0].periodMs, 80);
    // The first effect names no duration, which reads as -1.
    EXPECT_EQ(effects[0].durationMs, -1);
    EXPECT_EQ(effects[1].type, ForceEffectDescription::kRamp);
    EXPECT_EQ(effects[1].endMagnitude, -300);
    EXPECT_EQ(effects[1].durationMs, 250);
    // Directions wrap into one turn of 36000 hundredths of a degree: -9000 + 36000 = 27000.
    EXPECT_EQ(effects[1].directionCentidegrees, 27000);

    // In order: a value before any effect, an unknown effect type, a period that is not a number,
    // an unknown setting, and a surplus word after the type.
    for (const char16_t* bad : {u"Magnitude 5\n", u"Effect Wobble\n", u"Effect Sine\nPeriod x\n",
                                u"Effect Sine\nLoudness 3\n", u"Effect Sine Extra\n"}) {
        std::vector<ForceEffectDescription> none;
        EXPECT_EQ(ParseJoystickEffects(bad, none), kEffectFileInvalid);
        EXPECT_TRUE(none.empty());
    }
}

TEST(JoystickEffectFile, DamagedFilesFailWholeOrParse) {
    const std::u16string seed =
        u"Effect Square\nMagnitude -2500\nPeriod 40\nDuration 900\nGain 7000\n"
        u"Direction 18000\nEffect Friction\nMagnitude 99999999999999\n";
    // A fixed start value makes every run damage the text in the same way, so a failure can be
    // repeated. The unsigned arithmetic wraps by definition.
    uint32_t random = 12345;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    std::vector<std::u16string> inputs;
    // Cuts the text after every third character, beginning with the empty text.
    for (size_t cut = 0; cut <= seed.size(); cut += 3) {
        inputs.push_back(seed.substr(0, cut));
    }
    for (int round = 0; round < 200; ++round) {
        std::u16string text = seed;
        // Each round flips one to four single bits, anywhere in the 16 of a character, so
        // characters far outside ASCII turn up too.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            text[(next() >> 8) % text.size()] ^= static_cast<char16_t>(1u << ((next() >> 16) % 16));
        }
        inputs.push_back(text);
    }
    for (const std::u16string& text : inputs) {
        std::vector<ForceEffectDescription> effects;
        const int32_t result = ParseJoystickEffects(text, effects);
        ASSERT_TRUE(result == kEffectFileOk || result == kEffectFileInvalid);
        if (result != kEffectFileOk) {
            EXPECT_TRUE(effects.empty());
        }
        // Whatever still parses must have its values in range, including the huge magnitude at the
        // end of the seed, which does not fit in 32 bits.
        for (const ForceEffectDescription& effect : effects) {
            EXPECT_LE(std::abs(effect.magnitude), 10000);
            EXPECT_GE(effect.periodMs, 1);
            EXPECT_GE(effect.durationMs, -1);
        }
    }
}
