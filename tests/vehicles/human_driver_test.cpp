// A player at the wheel: the key controls and their bindings, the human driver sending its car
// the player's keys on the demo track, its camera keys, and a disabled driver holding its car.
#include "vehicles/drivers/human_driver.h"
#include "input/joystick_effect_file.h"
#include "menu/player_controls.h"
#include "scene/player_camera.h"
#include "tests/vehicles/drive_fixture.h"
#include "tests/vehicles/test_keys.h"
#include "vehicles/car/car.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

constexpr int32_t kUp = 200;
constexpr int32_t kLeft = 203;
constexpr int32_t kRight = 205;
constexpr int32_t kDown = 208;
constexpr int32_t kC = 46;
constexpr int32_t kV = 47;
// Function key codes run on from F1 at 59, so F3 is 61 and F7 is 65. Their distance from F1 is the
// camera mode they choose.
constexpr int32_t kF3 = 61;
constexpr int32_t kF7 = 65;

TEST(KeyControls, BindingTextGivesKeyNamesDecimalCodesOrNothing) {
    const struct {
        const char16_t* text;
        // -1 means no key. An empty text, an unknown name and "0" all give it, while names match
        // in either case and other decimal numbers pass through unchanged.
        int32_t code;
    } cases[] = {{u"QZK_UP", 200},   {u"qzk_left", 203}, {u"397", 397},  {u"", -1},
                 {u"NoSuchKey", -1}, {u"0", -1},         {u"QZK_F1", 59}};
    for (const auto& c : cases) {
        // Char16_t text does not print in a gtest message, so a failure shows the text's length
        // instead.
        EXPECT_EQ(qzKeyControl::CodeFromBindingText(c.text), c.code)
            << std::u16string_view(c.text).size();
    }
}

TEST(KeyControls, AControlFollowsItsBindingVariables) {
    // The controls have to exist before any of the lookups below can find them.
    CreatePlayerControls();
    qzKeyControl* forward = FindKeyControlByName(u"ForwardKey[0]");
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward, FindPlayerKeyControl(0, qzKeyAction::Forward));
    // These pairs mark the ends of the arrays: the last valid index is found and the next one
    // gives null.
    EXPECT_NE(FindKeyControlByName(u"GearKeys[5][3]"), nullptr);
    EXPECT_NE(FindKeyControlByName(u"MenuKeys[11]"), nullptr);
    EXPECT_EQ(FindKeyControlByName(u"MenuKeys[12]"), nullptr);
    EXPECT_EQ(FindKeyControlByName(u"GearKeys[6][0]"), nullptr);
    EXPECT_EQ(FindPlayerKeyControl(1, qzKeyAction::Menu), nullptr);  // player 0's alone

    // The variable's name is the device, the control's name without its index, and the slot. Both
    // must be defined here because attaching reads them at once.
    ScopedVariable slot0(u"TestPad_ForwardKey_0", u"QZK_UP");
    ScopedVariable slot1(u"TestPad_ForwardKey_1", u"399");
    forward->AttachBinding(u"TestPad", 0);
    forward->AttachBinding(u"TestPad", 1);
    EXPECT_EQ(forward->codes[0], kUp);
    EXPECT_EQ(forward->codes[1], 399);
    // Changing the variable reaches the attached control without another AttachBinding, and a name
    // that is not a key unbinds that slot.
    g_Variables.Set(u"TestPad_ForwardKey_0", u"Nonsense");
    EXPECT_EQ(forward->codes[0], -1);
    // Slot 1 still holds 399, and one bound slot is enough.
    EXPECT_TRUE(forward->IsBound());
    forward->DetachBindings();
    // The code left in the slot is cleared by hand, after which no slot holds a key.
    forward->codes[1] = -1;
    EXPECT_FALSE(forward->IsBound());
}

TEST(KeyControls, AnalogValuesOfKeysMouseAndPad) {
    TestKeys keys;
    keys.Press(kUp);
    // Mouse movement is scaled by 0.2 and limited to 1: 10 becomes 2 and then 1, and -2 becomes
    // 0.4 on the code for the opposite direction.
    keys.mouse = {10.0f, -2.0f, 0.0f};
    // Pads count from 0 and take 146 codes each, starting at 269. Two pads make 0 and 1 valid.
    keys.joysticks = 2;
    keys.axes = {-0.3f, 0.0f, 0.0f};
    const struct {
        int32_t code;
        float value;
    } cases[] = {
        {kUp, 1.0f},
        {kDown, 0.0f},
        {-1, 0.0f},
        {264, 1.0f},  // mouse right: 10 x 0.2 clamped
        {263, 0.0f},
        {265, 0.4f},              // mouse up: the negated negative part of y
        {269 + 146 + 128, 0.3f},  // pad 1, stick to the left
        {269 + 146 + 129, 0.0f},
        {269 + 2 * 146 + 128, 0.0f},  // pad 2 is not connected
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(GetKeyAnalogValue(c.code), c.value, 1e-5f) << c.code;
    }
    qzKeyControl control;
    control.codes[0] = kDown;
    control.codes[1] = 269 + 146 + 128;
    // A control gives the larger value of its two slots: the released key has 0 and the stick 0.3.
    EXPECT_NEAR(control.GetValue(), 0.3f, 1e-5f);
    EXPECT_TRUE(control.IsActive());
    // A stick held partly over makes the control active, but it is not a key press.
    EXPECT_FALSE(control.WasPressed());
    control.codes[1] = kUp;
    // The key went down above and NextFrame has not run since, so the press still counts as new.
    EXPECT_TRUE(control.WasPressed());
}

// A camera that records what the driver does with it.
class TestCamera final : public qzPlayerCamera {
public:
    void SetMode(int32_t mode) override {
        // SetMode is counted and SelectMode is not, so a test can tell which of the two the driver
        // used.
        ++modeChanges;
        mode_ = mode;
    }
    int32_t SelectedMode() const override { return mode_; }
    void SelectMode(int32_t mode) override { mode_ = mode; }
    int32_t modeChanges = 0;

private:
    // Starts at 3 so that finding mode 0 after binding proves the driver set it.
    int32_t mode_ = 3;
};

// The drive's level, seen with player cameras.
class CameraLevel final : public qzLevelMLP {
public:
    qzPlayerCamera* GetPlayerCamera(int32_t index) const override {
        // The method is const but must return a camera that can be changed, hence the cast. An
        // index outside 0 and 1 gives null.
        return index >= 0 && index < 2 ? const_cast<TestCamera*>(&cameras[index]) : nullptr;
    }
    TestCamera cameras[2];
};

class HumanDriving : public DemoTrackDrive {
protected:
    void SetUp() override {
        // The base builds the drive and the start position, both of which are used below.
        DemoTrackDrive::SetUp();
        CreatePlayerControls();
        Bind(qzKeyAction::Forward, kUp);
        Bind(qzKeyAction::Reverse, kDown);
        Bind(qzKeyAction::Left, kLeft);
        Bind(qzKeyAction::Right, kRight);
        Bind(qzKeyAction::ChangeCamera, kC);
        Bind(qzKeyAction::LookBack, kV);
        car = drive->AddCar(u"Runner", start, startRotation);
        ASSERT_NE(car, nullptr);
        car->computerDriven = false;
        driver = new qzHumanDriver(&drive->Level(), 0);
        driver->carId = car->GetEntityId();
        // The driver is added but not bound to the player, so that each test can choose whether to
        // call BindPlayer.
        drive->Level().entityManager->AddEntity(driver);
    }
    void TearDown() override {
        // The controls are shared by the whole program, so keys left bound here would reach later
        // tests.
        for (auto action : {qzKeyAction::Forward, qzKeyAction::Reverse, qzKeyAction::Left,
                            qzKeyAction::Right, qzKeyAction::ChangeCamera, qzKeyAction::LookBack}) {
            FindPlayerKeyControl(0, action)->codes[0] = -1;
        }
        DemoTrackDrive::TearDown();
    }
    static void Bind(qzKeyAction action, int32_t code) {
        FindPlayerKeyControl(0, action)->codes[0] = code;
    }
    // One frame: the input phase (the driver sends the car its keys), then a physics step.
    void Frame() {
        float dt = drive->StepLength();
        drive->Level().groups[qzLevelMLP::kUserInputGroup].SendMessage(qzMessages::qzUserInput.Id(),
                                                                       &dt, sizeof(dt), 0);
        // Comes after the input message, so a key pressed by the test counts as new for exactly
        // one input phase.
        keys.NextFrame();
        drive->Step();
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            Frame();
        }
    }
    // The car looks along its negative z axis.
    qzVector3 Forward() { return -MatrixAxisZ(QuaternionToMatrix(car->GetQuaternion())); }
    // The car's side that a camera looking along the car, as the chase camera does, shows at
    // the right of the image.
    static qzVector3 ImageRight(const qzQuaternion& rotation) {
        qzCamera camera;
        // The camera takes the inverse of the car's rotation, and for a unit quaternion that is
        // its conjugate.
        camera.orientation = QuaternionConjugate(rotation);
        camera.SetViewport(0, 0, 800, 600);
        camera.Update();
        const qzMatrix m = QuaternionToMatrix(rotation);
        const qzVector3 side = MatrixGetColumn0(m);
        // Projects a point ten units ahead and one to the side. The viewport is 800 wide, so an x
        // above 400 means that this side appears on the right of the image. The turn tests then
        // rely on what a player sees and not on an assumed handedness.
        const qzPoint2 seen = camera.ProjectToViewport(-MatrixAxisZ(m) * 10.0f + side);
        return seen.x > 400.0f ? side : -side;
    }

    TestKeys keys;
    qzCar* car = nullptr;
    qzHumanDriver* driver = nullptr;
};

TEST_F(HumanDriving, TheArrowKeysDriveTheCarForwardAndTurnItTheRightWay) {
    driver->BindPlayer();
    EXPECT_EQ(car->driverId, driver->GetEntityId());
    Frames(30);  // settle on the wheels
    // Taken after the car has settled, so that its drop onto the wheels does not count as distance
    // driven.
    const qzVector3 settled = car->GetPosition();
    const qzVector3 ahead = Forward();
    const qzVector3 right = ImageRight(startRotation);
    EXPECT_LT(Vector3Dot(right, MatrixGetColumn0(QuaternionToMatrix(startRotation))), -0.9f)
        << "the image's right is the car's -x";

    keys.Press(kUp);
    Frames(120);
    EXPECT_GT(car->input.GetThrottle(), 0.9f);
    EXPECT_GT(car->gear, 0);
    // Only movement along the original heading counts, so sliding sideways cannot pass for
    // driving.
    const float travelled = Vector3Dot(car->GetPosition() - settled, ahead);
    EXPECT_GT(travelled, 100.0f);

    keys.Press(kRight);
    Frames(40);
    EXPECT_GT(car->input.GetSteering(), 0.9f);
    EXPECT_GT(Vector3Dot(Forward(), right), 0.05f) << "the car did not turn to its right";
    keys.Release(kRight);
    keys.Press(kLeft);
    // Twice as many frames as the right turn, since the car must first undo that turn before its
    // heading crosses to the left.
    Frames(80);
    EXPECT_LT(car->input.GetSteering(), -0.9f);
    EXPECT_LT(Vector3Dot(Forward(), right), 0.0f) << "the car did not turn back to its left";

    // Reverse while rolling forward brakes.
    keys.Release(kUp);
    keys.Release(kLeft);
    keys.Press(kDown);
    // One frame is enough to read the input; the car is still rolling forward, so the key means
    // brake and gives no reverse throttle.
    Frame();
    EXPECT_GT(car->input.GetBrake(), 0.9f);
    EXPECT_EQ(car->input.GetThrottle(), 0.0f);
}

TEST_F(HumanDriving, ADisabledDriverLeavesTheCarAtRest) {
    driver->BindPlayer();
    driver->Disable();
    Frames(10);
    const qzVector3 before = car->GetPosition();
    keys.Press(kUp);
    keys.Press(kLeft);
    Frames(60);
    // With two keys held, the car must still have the default input, so a disabled driver does not
    // pass on the keys.
    EXPECT_TRUE(InputEquals(car->input, qzCarInput{}));
    EXPECT_LT(Vector3Length(car->GetPosition() - before), 0.01f);

    driver->Enable();
    // The keys were never released, so enabling alone makes the driver act on them.
    Frames(60);
    EXPECT_GT(car->input.GetThrottle(), 0.9f);
    EXPECT_GT(Vector3Length(car->GetPosition() - before), 10.0f);
}

TEST_F(HumanDriving, BindingHandsTheCarToThePlayersCameraAndTheCameraKeysPickItsMode) {
    // This level supplies the cameras and players, while the driver and the car live in the
    // drive's manager. The car can still be found, because the driver looks it up in the manager
    // it was added to.
    CameraLevel level;
    level.gameContext = drive->Level().gameContext;
    // Binding writes to the entry of player 1, so the list must already have two.
    level.players.resize(2);
    auto* human = new qzHumanDriver(&level, 1);
    human->carId = car->GetEntityId();
    drive->Level().entityManager->AddEntity(human);
    human->BindPlayer();
    TestCamera& camera = level.cameras[1];
    EXPECT_EQ(camera.followedId, car->GetEntityId());
    EXPECT_EQ(level.players[1].entityId, car->GetEntityId());
    EXPECT_EQ(camera.SelectedMode(), 0);  // "DefaultCam2" undefined: mode 0
    EXPECT_EQ(camera.modeChanges, 1);
    EXPECT_EQ(car->driverId, human->GetEntityId());
    EXPECT_EQ(car->playerIndex, 1);

    // Takes the key from player 0 so that it belongs to player 1's control alone.
    Bind(qzKeyAction::ChangeCamera, -1);
    FindPlayerKeyControl(1, qzKeyAction::ChangeCamera)->codes[0] = kC;
    FindPlayerKeyControl(1, qzKeyAction::LookBack)->codes[0] = kV;
    float dt = 1.0f / 60.0f;
    // F3 and F7 held together: the higher wins.
    keys.Press(kF3);
    keys.Press(kF7);
    human->OnUserInput(&dt);
    EXPECT_EQ(camera.SelectedMode(), 6);
    keys.Release(kF3);
    keys.Release(kF7);
    keys.NextFrame();
    // Four presses of the change key with "NumCameraModes" undefined come back round.
    for (int i = 0; i < 4; ++i) {
        keys.Press(kC);
        human->OnUserInput(&dt);
        // The mode goes from 6 through 3, 0 and 1 to 2: one is added first and the remainder by 4
        // taken after, so a mode chosen by function key beyond the four cameras also comes back
        // into range.
        EXPECT_EQ(camera.SelectedMode(), (6 + i + 1) % 4);
        keys.NextFrame();
    }
    EXPECT_EQ(camera.lookBack, 0);
    keys.Press(kV);
    human->OnUserInput(&dt);
    // Looking back lasts as long as the key is held and ends with its release; it is not switched
    // on and off by presses.
    EXPECT_EQ(camera.lookBack, 1);
    keys.Release(kV);
    human->OnUserInput(&dt);
    EXPECT_EQ(camera.lookBack, 0);
    // TearDown unbinds player 0's controls only, so those of player 1 are cleared here.
    FindPlayerKeyControl(1, qzKeyAction::ChangeCamera)->codes[0] = -1;
    FindPlayerKeyControl(1, qzKeyAction::LookBack)->codes[0] = -1;
    // The driver refers to the local level, so it must be gone before the level is.
    human->Destroy(1);
}

TEST_F(HumanDriving, AnUnboundDriverStillSendsItsKeysAndTouchesNoCamera) {
    // BindPlayer is left out on purpose: the car's id is all the driver needs to send keys.
    Frames(5);
    keys.Press(kUp);
    Frames(30);
    EXPECT_EQ(driver->playerCamera, nullptr);
    EXPECT_GT(car->input.GetThrottle(), 0.9f);
}

TEST_F(HumanDriving, NetworkScoreActionsAddAndTakeAway) {
    // The score is global, so it is set to zero before the test and again after it.
    GameScore() = 0;
    qzMPActionRecord action;
    // The action is left at its default, which adds the amount.
    action.amount = 50;
    SendMessageTo(driver, qzMessages::qzMPActionMessage, &action);
    action.action = 1;
    action.amount = 20;
    SendMessageTo(driver, qzMessages::qzMPActionMessage, &action);
    action.action = 2;
    // 50 is added and 20 taken away. Action 2 still carries 20 but changes nothing, which leaves
    // 30.
    SendMessageTo(driver, qzMessages::qzMPActionMessage, &action);
    EXPECT_EQ(GameScore(), 30);
    GameScore() = 0;
}

// The named effects of the demo's effect files and the pad effects they become.
TEST_F(HumanDriving, EachNamedEffectFileHoldsThePadEffectOfItsKind) {
    using Type = qz::platform::ForceEffectDescription::Type;
    // In the order of kEffectFiles. Directions are in hundredths of a degree, so 27000 is 270
    // degrees.
    const struct {
        Type type;
        int32_t direction;
    } expected[qzHumanDriver::kEffectCount] = {
        {Type::kSpring, 0},      {Type::kSine, 0},     {Type::kConstant, 27000},
        {Type::kConstant, 9000}, {Type::kConstant, 0}, {Type::kConstant, 18000},
    };
    for (int32_t i = 0; i < qzHumanDriver::kEffectCount; ++i) {
        std::vector<qz::platform::ForceEffectDescription> effects;
        ASSERT_EQ(ReadJoystickEffectFile(qzHumanDriver::kEffectFiles[i], effects), kEffectFileOk)
            << i;
        // Stops the test on a wrong count, because the lines below read the first entry.
        ASSERT_EQ(effects.size(), 1u) << i;
        EXPECT_EQ(effects[0].type, expected[i].type) << i;
        EXPECT_EQ(effects[0].directionCentidegrees, expected[i].direction) << i;
    }
}

TEST_F(HumanDriving, WithAPadTheDriverMakesItsSixEffectsAndTheSpringFollowsTheCar) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz_pad_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string write = folder.string() + "/";
    ScopedVariable writePath(u"WritePath", qzSharedString::FromNarrow(write.c_str()).CStr());
    ScopedVariable level(u"Keyboard_FFLevel", u"0.5");
    ScopedVariable device(u"InputDevice0", u"Keyboard");
    // The pad and the variables have to be in place before the driver is made, since its
    // constructor loads the effects.
    keys.joysticks = 1;
    auto* human = new qzHumanDriver(&drive->Level(), 0);
    ASSERT_EQ(keys.effectFiles.size(), 6u);
    for (int32_t i = 0; i < qzHumanDriver::kEffectCount; ++i) {
        EXPECT_EQ(keys.effectFiles[i].View(),
                  FormatString(u"%ls%ls", qzSharedString::FromNarrow(write.c_str()).CStr(),
                               qzHumanDriver::kEffectFiles[i])
                      .View());
    }
    // The effect file now exists under the write folder, and the paths checked above point there.
    EXPECT_TRUE(std::filesystem::exists(folder / "Misc" / "SteerSpring.FFE"));
    RecordingEffect* spring = keys.effects[0];
    EXPECT_TRUE(spring->started);
    // The spring is started with no strength. It gets its gain from the user input handler later.
    EXPECT_EQ(spring->gain, 0.0f);

    human->carId = car->GetEntityId();
    drive->Level().entityManager->AddEntity(human);
    // Keeps the fixture's own driver from acting on the same car.
    driver->Disable();
    car->impactVector = {0.4f, 0.0f, 0.0f};
    float dt = 1.0f / 60.0f;
    // A negative timer makes the force update due at once. The update then sets it to 0.1 s.
    human->forceFeedbackTimer = -1.0f;
    human->OnUserInput(&dt);
    // At a standstill: the impact alone.
    EXPECT_NEAR(spring->gain, 0.4f, 1e-5f);
    EXPECT_NEAR(spring->magnitude, -0.2f, 1e-5f);
    EXPECT_NEAR(human->forceFeedbackTimer, 0.1f, 1e-6f);
    // A value the driver would not set itself. The next call comes 1/60 s later, inside the 0.1 s
    // wait, so the value must stay.
    spring->gain = -1.0f;
    human->OnUserInput(&dt);  // not due yet
    EXPECT_EQ(spring->gain, -1.0f);
    human->Destroy(1);
    std::filesystem::remove_all(folder);
}

}  // namespace
