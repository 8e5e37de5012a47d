// The time scalar: its record, the ramp of the level's game speed in real time under the scaled
// frame times the level hands it, the firing as the hold ends, resets, restarts and its end.
#include "mission_actions/time_scalar.h"
#include "tests/mission_actions/action_fixture.h"

#include <cmath>

using namespace actions_test;

namespace {

class TimeScalarTest : public ActionTest {
protected:
    qzTimeScalar* Scalar(float scalar, float fadeIn, float wait, float fadeOut) {
        auto* action = Add<qzTimeScalar>();
        action->scalar = scalar;
        action->fadeIn = fadeIn;
        action->wait = wait;
        action->fadeOut = fadeOut;
        action->clock = action->Total();
        probe = Add<Probe>("after");
        action->Targets() = {probe->GetEntityId()};
        return action;
    }
    // One frame of `real` seconds as the level runs it: the frame time times the game speed.
    void Frame(qzTimeScalar* action, float real) {
        float scaled = real * game.gameSpeed;
        SendMessageTo(action, qzMessages::qzUpdate, &scaled);
    }
    // Frames of 0.01 s of real time until `until` seconds since the trigger.
    void RunTo(qzTimeScalar* action, float& now, float until) {
        while (now + 0.005f < until) {
            Frame(action, 0.01f);
            now += 0.01f;
        }
    }

    Probe* probe = nullptr;
};

TEST_F(TimeScalarTest, TheRecordKeepsItsFourTimesAndLoadsAsFinished) {
    auto* action = Scalar(0.25f, 0.5f, 2.0f, 0.75f);
    qzTimeScalar* copy = RoundTrip(action);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->scalar, 0.25f);
    EXPECT_EQ(copy->fadeIn, 0.5f);
    EXPECT_EQ(copy->wait, 2.0f);
    EXPECT_EQ(copy->fadeOut, 0.75f);
    EXPECT_EQ(copy->clock, 3.25f);
    EXPECT_FALSE(copy->Running());
    // The four floats in order, then the trigger's part.
    const Bytes bytes = DumpRoots(manager, {action->GetEntityId()}, false);
    float fields[4];
    std::memcpy(fields, bytes.data() + kOwnRecordStart, sizeof(fields));
    EXPECT_EQ(fields[0], 0.25f);
    EXPECT_EQ(fields[1], 0.5f);
    EXPECT_EQ(fields[2], 2.0f);
    EXPECT_EQ(fields[3], 0.75f);
    // A constructed scalar counts as finished too: its clock is the default total.
    qzTimeScalar fresh;
    EXPECT_FALSE(fresh.Running());
}

TEST_F(TimeScalarTest, TheSpeedRampsDownHoldsAndReturnsInRealTime) {
    auto* action = Scalar(0.25f, 0.5f, 2.0f, 0.5f);
    Pulse(action, 7);
    EXPECT_EQ(game.gameSpeed, 1.0f);  // the trigger itself changes nothing yet
    float now = 0.0f;
    RunTo(action, now, 0.25f);
    EXPECT_NEAR(game.gameSpeed, 1.0f - 0.75f * 0.5f, 0.01f);  // half way down
    RunTo(action, now, 0.5f);
    EXPECT_NEAR(game.gameSpeed, 0.25f, 0.01f);
    RunTo(action, now, 2.45f);
    EXPECT_EQ(game.gameSpeed, 0.25f);  // the hold: 2 s of real time, half a second of game time
    EXPECT_TRUE(Log().empty());
    RunTo(action, now, 2.55f);
    // The targets fire once, as the action itself, in the update that ends the hold.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"after pulse " + std::to_string(action->GetEntityId())}));
    RunTo(action, now, 2.75f);
    EXPECT_NEAR(game.gameSpeed, 0.25f + 0.75f * 0.5f, 0.02f);  // half way back
    RunTo(action, now, 3.05f);
    EXPECT_EQ(game.gameSpeed, 1.0f);  // exactly 1 once the ramp is over
    EXPECT_FALSE(action->Running());
    game.gameSpeed = 0.8f;  // somebody else's: a finished ramp leaves it alone
    Frame(action, 0.01f);
    EXPECT_EQ(game.gameSpeed, 0.8f);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(TimeScalarTest, ZeroFadesJumpStraightToTheScalarAndBack) {
    auto* action = Scalar(0.5f, 0.0f, 1.0f, 0.0f);
    Pulse(action, 0);
    Frame(action, 0.01f);
    EXPECT_EQ(game.gameSpeed, 0.5f);
    float now = 0.01f;
    RunTo(action, now, 0.99f);
    EXPECT_EQ(game.gameSpeed, 0.5f);
    EXPECT_TRUE(Log().empty());
    Frame(action, 0.02f);
    EXPECT_EQ(game.gameSpeed, 1.0f);  // the update that ends the hold ends the ramp
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(TimeScalarTest, AResetJumpsToTheFadeOutAndARetriggerStartsAgain) {
    auto* action = Scalar(0.2f, 0.2f, 5.0f, 1.0f);
    Pulse(action, 0);
    float now = 0.0f;
    RunTo(action, now, 1.0f);
    EXPECT_NEAR(game.gameSpeed, 0.2f, 1e-5f);
    uint8_t unused = 0;
    SendMessageTo(action, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(game.gameSpeed, 1.0f);
    EXPECT_FLOAT_EQ(action->clock, 5.2f);
    Frame(action, 0.1f);  // the fade-out, from close to the scalar
    EXPECT_NEAR(game.gameSpeed, 0.2f + 0.8f * 0.1f, 0.01f);
    EXPECT_TRUE(Log().empty());  // the hold's end was jumped over: nothing fires
    // A trigger during the fade-out starts again from the top.
    Pulse(action, 0);
    EXPECT_EQ(action->clock, 0.0f);
    Frame(action, 0.1f);
    EXPECT_NEAR(game.gameSpeed, 1.0f - 0.8f * 0.5f, 0.02f);
    // A reset of a finished object changes nothing.
    auto* idle = Scalar(0.5f, 0.1f, 0.1f, 0.1f);
    game.gameSpeed = 0.7f;
    SendMessageTo(idle, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(game.gameSpeed, 0.7f);
}

TEST_F(TimeScalarTest, ADisabledScalarIgnoresItsTrigger) {
    auto* action = Scalar(0.5f, 0.1f, 0.1f, 0.1f);
    action->Disable();
    Pulse(action, 0);
    Frame(action, 0.05f);
    EXPECT_EQ(game.gameSpeed, 1.0f);
    EXPECT_FALSE(action->Running());
}

TEST_F(TimeScalarTest, AZeroScalarStillEndsItsRamp) {
    auto* action = Scalar(0.0f, 0.1f, 0.5f, 0.1f);
    Pulse(action, 0);
    float now = 0.0f;
    RunTo(action, now, 0.3f);
    EXPECT_GT(game.gameSpeed, 0.0f);  // the game crawls but its clock, and the ramp, go on
    EXPECT_LE(game.gameSpeed, qzTimeScalar::kSmallestSpeed);
    RunTo(action, now, 0.75f);
    EXPECT_EQ(game.gameSpeed, 1.0f);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(TimeScalarTest, DestroyingTheScalarMidRampRestoresFullSpeed) {
    auto* action = Scalar(0.3f, 0.1f, 5.0f, 0.1f);
    Pulse(action, 0);
    Frame(action, 0.2f);
    EXPECT_NEAR(game.gameSpeed, 0.3f, 1e-5f);
    const int32_t id = action->GetEntityId();
    SendMessageTo(action, qzMessages::qzTriggerDestroy, nullptr);
    manager->FlushDeletes();
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    EXPECT_EQ(game.gameSpeed, 1.0f);
}

}  // namespace
