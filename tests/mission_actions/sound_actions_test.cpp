// The sound actions: the creator's record and version gate, one-shots in 2D and 3D at the game
// time scale's volume, looped sounds kept under the game scale and following their entity, the
// hand-over to the stopper, and what happens without files or a device.
#include "mission_actions/create_sound.h"
#include "tests/mission_actions/action_fixture.h"

#include <set>

using namespace actions_test;

namespace {

// Stands for one entity (its `ids`), which answers "qzOrientation" with `placement`.
class Followed : public qzTrigger {
    QZ_CLASS_NAMED(Followed, qzTrigger, "qzTestFollowed",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnTargets),
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation))
public:
    void OnTargets(qzGetTriggerTarget* record) {
        record->ids.push_back(0x7777);  // an earlier one: the last id is the one followed
        record->ids.push_back(GetEntityId());
    }
    // The placement is copied out at the moment of the query, so a test moves the entity just by
    // changing `placement`; the next query sees the new value.
    void OnOrientation(qzCarPlacement* record) { *record = placement; }

    qzCarPlacement placement;
};

class SoundActionsTestCase : public SoundActionsTest {
protected:
    void SetUp() override {
        SoundActionsTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here before the files are written.
        if (IsSkipped()) {
            return;
        }
        // The three horns share the pattern "Horn*.wav" while the loop falls outside it, so a
        // pattern test can tell a wrong match from a right one.
        WriteSound("Audio/Horn1.wav", 0.2f);
        WriteSound("Audio/Horn2.wav", 0.2f);
        WriteSound("Audio/Horn3.wav", 0.2f);
        WriteSound("Audio/Loop.wav", 0.5f);
    }
    // Only the name is set. Tests rely on the other fields' defaults, which give a sound that is
    // neither spatial, looped nor of special volume, and change just what they are about.
    qzCreateSound* Sound(const char16_t* name) {
        auto* action = Add<qzCreateSound>();
        action->name = name;
        return action;
    }
};

TEST_F(SoundActionsTestCase, TheRecordKeepsItsFieldsAndVersion20LacksTheSpecialVolume) {
    auto* followed = Add<qzTrigger>();
    auto* action = Sound(u"A");
    action->attach = followed->GetEntityId();
    action->spatial = 1;
    action->offset = {1.0f, 2.0f, 3.0f};
    action->minDistance = 5.0f;
    action->maxDistance = 50.0f;
    action->looped = 1;
    action->specialVolume = 1;
    qzCreateSound* copy = RoundTrip(action);
    ASSERT_NE(copy, nullptr);
    // Only a non-null reference is asked for, not the same id as in the source.
    EXPECT_NE(copy->attach, 0);
    EXPECT_EQ(copy->name.View(), u"A");
    EXPECT_EQ(copy->spatial, 1);
    EXPECT_EQ(copy->offset.y, 2.0f);
    EXPECT_EQ(copy->minDistance, 5.0f);
    EXPECT_EQ(copy->maxDistance, 50.0f);
    EXPECT_EQ(copy->looped, 1);
    EXPECT_EQ(copy->specialVolume, 1);

    // Without a followed object: the null reference (8), the name (4 + 1), spatial, the offset
    // (12), the two distances (8), looped, then the special volume byte version 20 lacks.
    action->attach = 0;
    // The dump made for version 20 still holds the special volume byte, as the assertion below
    // checks, so the test cuts it out by hand to get a true version 20 record.
    Bytes old = DumpRoots(manager, {action->GetEntityId()}, false, 20);
    // The sum puts the byte 35 past the start of the record. It counts on the one-letter name "A"
    // and the null reference; a longer name or a followed object would move it.
    const size_t special = kOwnRecordStart + 8 + 5 + 1 + 12 + 8 + 1;
    ASSERT_EQ(old[special], 1);
    old.erase(old.begin() + static_cast<std::ptrdiff_t>(special));
    Manager* fresh = nullptr;
    auto* read = ReadRoot<qzCreateSound>(old, &game, fresh);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->attach, 0);
    EXPECT_EQ(read->looped, 1);
    EXPECT_EQ(read->maxDistance, 50.0f);
    // The byte cut out was 1, so 0 here is the field's default. A reader that still took a byte
    // for it would eat the first one of the trigger's part.
    EXPECT_EQ(read->specialVolume, 0);
    // ReadRoot hands back a second manager, which the test must release; `read` is not used after
    // this.
    fresh->Release();
    // The stopper has only the trigger's part.
    auto* stop = Add<qzDestroySound>();
    stop->Targets() = {action->GetEntityId()};
    EXPECT_NE(RoundTrip(stop), nullptr);
}

TEST_F(SoundActionsTestCase, APatternPlaysOneMatchChosenAnewAndPassesTheSenderOn) {
    auto* action = Sound(u"Horn*.wav");
    auto* probe = Add<Probe>("next");
    action->Targets() = {probe->GetEntityId()};
    std::set<std::u16string> heard;
    // With three equally likely files, the chance that 40 pulses miss one of them is about 3 *
    // (2/3)^40, under one in a million, so the set comparison below can ask for all three.
    for (int i = 0; i < 40; ++i) {
        Pulse(action, 9);
    }
    ASSERT_EQ(device.oneShots.size(), 40u);
    for (const auto& shot : device.oneShots) {
        heard.insert(shot.name);
        EXPECT_FALSE(shot.positional);
        EXPECT_EQ(shot.volume, 1.0f);
    }
    EXPECT_EQ(heard, (std::set<std::u16string>{u"Audio\\Horn1.wav", u"Audio\\Horn2.wav",
                                               u"Audio\\Horn3.wav"}));
    EXPECT_EQ(Log().size(), 40u);
    // The probe sees 9, the sender given to the action, and not the action's own id.
    EXPECT_EQ(Log().front(), "next pulse 9");
    EXPECT_EQ(action->OwnedSound(), nullptr);  // one-shots are never kept
}

TEST_F(SoundActionsTestCase, AOneShotFollowsTheGameScaleUnlessItsVolumeIsSpecial) {
    auto* followed = Add<Followed>();
    followed->placement.position = {100.0f, 0.0f, 0.0f};
    followed->placement.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.1415927f);
    auto* action = Sound(u"Horn1.wav");
    action->spatial = 1;
    action->attach = followed->GetEntityId();
    // Half a turn about Y takes (0, 1, 10) to (0, 1, -10); adding the entity's (100, 0, 0) gives
    // (100, 1, -10). The checks allow a small error because the angle is a rounded pi.
    action->offset = {0.0f, 1.0f, 10.0f};
    g_GameTimeScale.SetScale(0.5f);
    Pulse(action, 0);
    ASSERT_EQ(device.oneShots.size(), 1u);
    EXPECT_TRUE(device.oneShots[0].positional);
    EXPECT_EQ(device.oneShots[0].volume, 0.5f);
    // The offset turned half round and moved to the entity.
    EXPECT_NEAR(device.oneShots[0].position.x, 100.0f, 1e-3f);
    EXPECT_NEAR(device.oneShots[0].position.y, 1.0f, 1e-3f);
    EXPECT_NEAR(device.oneShots[0].position.z, -10.0f, 1e-3f);
    // Paused: nothing is started; with the special volume it plays at full volume.
    g_GameTimeScale.SetScale(0.0f);
    Pulse(action, 0);
    EXPECT_EQ(device.oneShots.size(), 1u);
    // The scale is still 0 here, so the full volume of the second shot can come only from this
    // flag.
    action->specialVolume = 1;
    Pulse(action, 0);
    ASSERT_EQ(device.oneShots.size(), 2u);
    EXPECT_EQ(device.oneShots[1].volume, 1.0f);
}

TEST_F(SoundActionsTestCase, ALoopedSoundIsKeptUnderTheGameScaleUntilTheStopperTakesIt) {
    auto* action = Sound(u"Loop.wav");
    action->looped = 1;
    auto* stop = Add<qzDestroySound>();
    auto* probe = Add<Probe>("after");
    // The probe is a second target of the stopper: the empty log at the end shows that targets are
    // asked for their sound but never pulsed.
    stop->Targets() = {action->GetEntityId(), probe->GetEntityId()};
    Pulse(action, 0);
    qzSound* sound = action->OwnedSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(sound->Parent(), &g_GameTimeScale);
    EXPECT_EQ(sound->Params3D(), nullptr);  // not spatial: never placed
    float dt = 0.1f;
    SendMessageTo(action, qzMessages::qzUpdate, &dt);
    EXPECT_TRUE(device.released.empty());  // kept while nothing stops it
    // The stopper releases it once and fires nothing; a second stop finds nothing to take.
    Pulse(stop, 0);
    // The sound has been handed back by now, so only its address is compared.
    EXPECT_EQ(device.released, (std::vector<qzSound*>{sound}));
    EXPECT_EQ(action->OwnedSound(), nullptr);
    Pulse(stop, 0);
    EXPECT_EQ(device.released.size(), 1u);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SoundActionsTestCase, ASpatialLoopFollowsItsEntityAndStaysWhenItIsGone) {
    auto* followed = Add<Followed>();
    followed->placement.position = {10.0f, 0.0f, 0.0f};
    auto* action = Sound(u"Loop.wav");
    action->looped = 1;
    action->spatial = 1;
    action->attach = followed->GetEntityId();
    // With no rotation set on the entity the offset is simply added: (10, 0, 0) gives a sound at
    // (10, 2, 0), and the later move to (20, 0, 5) gives (20, 2, 5).
    action->offset = {0.0f, 2.0f, 0.0f};
    action->minDistance = 4.0f;
    action->maxDistance = 40.0f;
    Pulse(action, 0);
    qzSound* sound = action->OwnedSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Get3D().x, 10.0f);
    EXPECT_EQ(sound->Get3D().y, 2.0f);
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    sound->GetDistances(minDistance, maxDistance);
    EXPECT_EQ(minDistance, 4.0f);
    EXPECT_EQ(maxDistance, 40.0f);
    followed->placement.position = {20.0f, 0.0f, 5.0f};
    float dt = 0.1f;
    // There is no second pulse: the update alone asks the entity for its placement again and moves
    // the sound already playing.
    SendMessageTo(action, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(sound->Get3D().x, 20.0f);
    EXPECT_EQ(sound->Get3D().z, 5.0f);
    manager->DestroyEntityById(followed->GetEntityId(), 0);
    // The deletion has to be carried out before the next update, which then holds an id that no
    // entity answers to.
    manager->FlushDeletes();
    SendMessageTo(action, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(sound->Get3D().x, 20.0f);  // stays where it was
}

TEST_F(SoundActionsTestCase, ALoopedSoundGoesWithItsActionAndARetriggerReplacesIt) {
    auto* action = Sound(u"Loop.wav");
    action->looped = 1;
    Pulse(action, 0);
    qzSound* first = action->OwnedSound();
    Pulse(action, 0);
    qzSound* second = action->OwnedSound();
    EXPECT_EQ(device.released, (std::vector<qzSound*>{first}));
    // From the flush on `action` is gone, so the test compares only the two pointers saved before.
    // The list also shows that neither sound is released twice.
    SendMessageTo(action, qzMessages::qzTriggerDestroy, nullptr);
    manager->FlushDeletes();
    EXPECT_EQ(device.released, (std::vector<qzSound*>{first, second}));
}

TEST_F(SoundActionsTestCase, NoMatchingFileOrNoDevicePlaysNothingButStillFires) {
    auto* action = Sound(u"Missing*.wav");
    // A looped sound would be kept by the action, so a null OwnedSound means that none was made;
    // for a one-shot it would prove nothing.
    action->looped = 1;
    auto* probe = Add<Probe>("next");
    action->Targets() = {probe->GetEntityId()};
    Pulse(action, 4);
    EXPECT_EQ(action->OwnedSound(), nullptr);
    EXPECT_TRUE(device.created.empty());
    g_Engine.Attach(nullptr, nullptr, nullptr);
    // This file exists, so the missing device is the only reason left for silence.
    action->name = u"Loop.wav";
    Pulse(action, 5);
    EXPECT_EQ(action->OwnedSound(), nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"next pulse 4", "next pulse 5"}));
}

TEST_F(SoundActionsTestCase, ADisabledSoundIgnoresItsTrigger) {
    auto* action = Sound(u"Horn1.wav");
    auto* probe = Add<Probe>("next");
    action->Targets() = {probe->GetEntityId()};
    // The file and the device are both there, so only this call can explain the silence. Unlike a
    // missing file, it also keeps the targets from firing.
    action->Disable();
    Pulse(action, 0);
    EXPECT_TRUE(device.oneShots.empty());
    EXPECT_TRUE(Log().empty());
}

}  // namespace
