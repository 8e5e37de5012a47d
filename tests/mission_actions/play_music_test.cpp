// The music action: its record and version gate, the shared track list built from the "Music"
// folders by the player's preference, the shared position that the next action continues from,
// the next track at a track's end, the refresh of every playing action, and its sounds' release.
#include "mission_actions/play_music.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"

#include <algorithm>

using namespace actions_test;

namespace {

// The track list and the current position are static, so they outlive an action and would carry
// over from one test to the next. The fixture therefore empties both before and after each test,
// and puts back the global MusicPreference variable that the tests overwrite.
class PlayMusicTest : public SoundActionsTest {
protected:
    void SetUp() override {
        SoundActionsTest::SetUp();
        qzPlayMusic::TrackList().clear();
        qzPlayMusic::CurrentTrack() = 0;
        previousPreference_ = g_Variables.Get(u"MusicPreference").Text();
    }
    void TearDown() override {
        g_Variables.Set(u"MusicPreference", previousPreference_, true);
        SoundActionsTest::TearDown();
        // Cleared once more after the base teardown, so that whatever the actions do to the shared
        // list or position while they go cannot reach the next test.
        qzPlayMusic::TrackList().clear();
        qzPlayMusic::CurrentTrack() = 0;
    }

    // Copies the shared list in its own order, with repeated and empty entries kept, so that a
    // test can compare the scan order as well as the content.
    static std::vector<std::string> Tracks() {
        std::vector<std::string> names;
        for (const qzSharedString& track : qzPlayMusic::TrackList()) {
            names.push_back(std::string(track.NewNarrow().get()));
        }
        return names;
    }
    // The name of the file the action's sound plays.
    static std::string Playing(const qzPlayMusic* action) {
        // An action without a sound gives an empty string, so a search for a file name in it fails
        // the expectation instead of reading through a null pointer.
        return action->Sound() != nullptr ? std::string(action->Sound()->name.NewNarrow().get())
                                          : std::string();
    }
    // A path's last part.
    static std::string Leaf(const std::string& path) {
        // Takes either separator: "Music\Rock\Riff.ogg" gives "Riff.ogg". Without a separator
        // find_last_of returns npos, npos + 1 wraps round to 0, and the whole path comes back.
        return path.substr(path.find_last_of("\\/") + 1);
    }
    // Four music files: one directly in Music, two under Rock (one of them a level deeper) and one
    // under Calm. The upper-case extension must be accepted and the .wav left out. The counts in
    // the tests follow from this: Rock gives 2 tracks, Calm 1.
    void UseTree() {
        WriteMusic("Music/Top.ogg");
        WriteMusic("Music/Rock/Riff.ogg");
        WriteMusic("Music/Rock/Live/Encore.ogg");
        WriteMusic("Music/Calm/Waves.OGG");
        WriteSound("Music/Calm/NotMusic.wav", 0.1f);
    }

private:
    qzSharedString previousPreference_;
};

TEST_F(PlayMusicTest, TheRecordKeepsItsFieldsAndOlderVersionsLackTheStopFlag) {
    auto* action = Add<qzPlayMusic>();
    action->track = u"T";
    action->volume = 0.25f;
    action->immediateStop = 1;
    qzPlayMusic* copy = RoundTrip(action);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->track.View(), u"T");
    EXPECT_EQ(copy->volume, 0.25f);
    EXPECT_EQ(copy->immediateStop, 1);
    // Track (4 + 1 bytes), volume, then the flag that version 68 lacks.
    Bytes old = DumpRoots(manager, {action->GetEntityId()}, false, 68);
    // The dump for version 68 still holds the flag, so the test cuts it out by hand to get an
    // older record. Offset 9 is 5 bytes of track plus 4 of volume; checking for the value 1 first
    // proves that the byte removed is the flag.
    ASSERT_EQ(old[kOwnRecordStart + 9], 1);
    old.erase(old.begin() + kOwnRecordStart + 9);
    Manager* fresh = nullptr;
    auto* read = ReadRoot<qzPlayMusic>(old, &game, fresh);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->track.View(), u"T");
    EXPECT_EQ(read->volume, 0.25f);
    // With the byte gone the reader must skip the flag and leave it at 0. If it read the flag
    // anyway, it would take the first byte of the fields that follow and shift the rest of the
    // record.
    EXPECT_EQ(read->immediateStop, 0);
    fresh->Release();
}

TEST_F(PlayMusicTest, RandomScansEveryFolderAndTheSubFoldersTracksComeTwice) {
    UseTree();
    // The odd spelling shows that the word is matched without regard to case.
    g_Variables.Set(u"MusicPreference", u"rAnDoM", true);
    auto* action = Add<qzPlayMusic>();
    Pulse(action, 3);
    // "Music" recursively (its own track, then its folders in name order), then each folder of
    // "Music" again with what lies below it; only the music extensions.
    EXPECT_EQ(Tracks(), (std::vector<std::string>{
                            "Music\\Top.ogg", "Music\\Calm\\Waves.OGG", "Music\\Rock\\Riff.ogg",
                            "Music\\Rock\\Live\\Encore.ogg", "Music\\Calm\\Waves.OGG",
                            "Music\\Rock\\Riff.ogg", "Music\\Rock\\Live\\Encore.ogg"}));
    ASSERT_NE(action->Sound(), nullptr);
    // The test does not assume which entry playback starts at, so it looks the expected file up
    // through the shared position. Comparing just the last part keeps the check independent of how
    // the sound's name spells the folders.
    EXPECT_NE(
        Playing(action).find(Leaf(Tracks()[static_cast<size_t>(qzPlayMusic::CurrentTrack())])),
        std::string::npos);
    EXPECT_EQ(action->Sound()->Parent(), &g_MusicTimeScale);
    EXPECT_TRUE(action->Sound()->IsStreamed());
    ASSERT_NE(action->Sound()->GetStream(), nullptr);
    EXPECT_EQ(action->Sound()->GetStream()->loopCount.load(), -1);
    EXPECT_EQ(action->senderId, 3);
    EXPECT_EQ(qzPlayMusic::LivePlayers(), (std::vector<qzPlayMusic*>{action}));
}

TEST_F(PlayMusicTest, AFolderPreferencePlaysOnlyThatFolderAndBelow) {
    UseTree();
    // The preference is a path that includes the Music folder itself. This folder is scanned once,
    // so its tracks are not repeated as they are with Random.
    g_Variables.Set(u"MusicPreference", u"Music\\Rock", true);
    auto* action = Add<qzPlayMusic>();
    Pulse(action, 0);
    EXPECT_EQ(Tracks(),
              (std::vector<std::string>{"Music\\Rock\\Riff.ogg", "Music\\Rock\\Live\\Encore.ogg"}));
    EXPECT_NE(Playing(action).find("Rock"), std::string::npos);
}

TEST_F(PlayMusicTest, AnUnsetOrOutsidePreferencePlaysEveryMusicFolder) {
    UseTree();
    // An empty value, a path that climbs out of the music folder and one that starts with a
    // separator fall back to the full scan.
    for (const char16_t* preference : {u"", u"..\\..", u"\\Music"}) {
        SCOPED_TRACE(std::string(qzSharedString(preference).NewNarrow().get()));
        g_Variables.Set(u"MusicPreference", preference, true);
        // A list of several tracks is reused and not scanned again, so without this the second and
        // third preferences would be tested against the first one's list.
        qzPlayMusic::TrackList().clear();
        auto* action = Add<qzPlayMusic>();
        Pulse(action, 0);
        // The recursive scan of Music gives 4, then Calm adds 1 and Rock 2.
        EXPECT_EQ(Tracks().size(), 7u);  // as "Random"
        EXPECT_EQ(Tracks().front(), "Music\\Top.ogg");
    }
}

TEST_F(PlayMusicTest, ANamedTrackPlaysAloneAndAgainWhenItEnds) {
    UseTree();
    auto* action = Add<qzPlayMusic>();
    action->track = u"Music\\Top.ogg";
    Pulse(action, 0);
    EXPECT_EQ(Tracks(), (std::vector<std::string>{"Music\\Top.ogg"}));
    ASSERT_NE(action->Sound(), nullptr);
    qzSound* first = action->Sound();
    // Stands in for the stream reaching its end. The action notices the flag at its next update,
    // not at the moment it is set.
    first->GetStream()->ended.store(true);
    float dt = 0.1f;
    SendMessageTo(action, qzMessages::qzUpdate, &dt);
    ASSERT_NE(action->Sound(), nullptr);
    // The finished sound is released exactly once, and the replacement is still held by the
    // action.
    EXPECT_EQ(device.released, (std::vector<qzSound*>{first}));
    EXPECT_EQ(Tracks(), (std::vector<std::string>{"Music\\Top.ogg"}));
    EXPECT_NE(Playing(action).find("Top.ogg"), std::string::npos);
}

TEST_F(PlayMusicTest, TheNextActionAndTheTracksEndMoveOnThroughTheSharedList) {
    UseTree();
    g_Variables.Set(u"MusicPreference", u"Music\\Rock", true);
    auto* first = Add<qzPlayMusic>();
    Pulse(first, 0);
    // Either 0 or 1, since Rock has two tracks; the later expectations are relative to it.
    const int32_t started = qzPlayMusic::CurrentTrack();
    // The track's end: the next entry of the list, without a new scan.
    first->Sound()->GetStream()->ended.store(true);
    float dt = 0.1f;
    SendMessageTo(first, qzMessages::qzUpdate, &dt);
    // The position wraps at the list's end: from 0 it goes to 1, from 1 back to 0.
    EXPECT_EQ(qzPlayMusic::CurrentTrack(), (started + 1) % 2);
    // A reset stops it, leaves the live list and moves the position on again.
    uint8_t unused = 0;
    SendMessageTo(first, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(first->Sound(), nullptr);
    EXPECT_TRUE(qzPlayMusic::LivePlayers().empty());
    // The reset is the second step through a list of two, which leads back to the starting entry.
    EXPECT_EQ(qzPlayMusic::CurrentTrack(), started);
    // The second action continues with that entry: the list (two tracks) is not scanned again,
    // even though the preference has changed.
    g_Variables.Set(u"MusicPreference", u"Music\\Calm", true);
    auto* second = Add<qzPlayMusic>();
    Pulse(second, 0);
    EXPECT_EQ(Tracks().size(), 2u);
    // Starting an action plays the entry the position already points at; it does not step on
    // first. A new scan would have left one track, Waves, in the list.
    EXPECT_EQ(qzPlayMusic::CurrentTrack(), started);
    EXPECT_NE(Playing(second).find(Leaf(Tracks()[static_cast<size_t>(started)])),
              std::string::npos);
}

TEST_F(PlayMusicTest, AListOfOneScannedTrackIsScannedAgainAtEveryChoice) {
    UseTree();
    g_Variables.Set(u"MusicPreference", u"Music\\Calm", true);
    auto* action = Add<qzPlayMusic>();
    Pulse(action, 0);
    EXPECT_EQ(Tracks(), (std::vector<std::string>{"Music\\Calm\\Waves.OGG"}));
    g_Variables.Set(u"MusicPreference", u"Music\\Rock", true);
    // Calls the choice directly, without a trigger. The list grows from Calm's one track to Rock's
    // two, whereas a list that already held two would have been kept.
    action->SelectTrack();
    EXPECT_EQ(Tracks().size(), 2u);
}

TEST_F(PlayMusicTest, NoTrackFoundPlaysTheOneEmptyPath) {
    // No tree is written here, so the scan finds nothing.
    g_Variables.Set(u"MusicPreference", u"Random", true);
    auto* action = Add<qzPlayMusic>();
    auto* probe = Add<Probe>("next");
    action->Targets() = {probe->GetEntityId()};
    Pulse(action, 0);
    // The list gets one empty path and does not stay empty, so the position still has an entry to
    // point at. The target fires all the same.
    EXPECT_EQ(Tracks(), (std::vector<std::string>{""}));
    EXPECT_NE(action->Sound(), nullptr);  // the device's silence
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"next pulse " + std::to_string(action->GetEntityId())}));
}

TEST_F(PlayMusicTest, RefreshRestartsEveryLiveActionFromTheCurrentPreference) {
    UseTree();
    g_Variables.Set(u"MusicPreference", u"Music\\Rock", true);
    auto* first = Add<qzPlayMusic>();
    auto* named = Add<qzPlayMusic>();
    named->track = u"Music\\Top.ogg";
    Pulse(first, 0);
    Pulse(named, 0);
    qzSound* before = first->Sound();
    g_Variables.Set(u"MusicPreference", u"Music\\Calm", true);
    qzPlayMusic::RefreshAllPlayers();
    // Searches the released sounds and does not compare the whole list, because the refresh
    // restarts the other action as well.
    EXPECT_NE(std::find(device.released.begin(), device.released.end(), before),
              device.released.end());
    // Waves is Calm's one track, so hearing it proves that the list was rebuilt from the new
    // preference and the old Rock list dropped.
    EXPECT_NE(Playing(first).find("Waves"), std::string::npos);
    EXPECT_NE(Playing(named).find("Top.ogg"), std::string::npos);  // its own track again
    // The volume follows the action's own setting at each update.
    named->volume = 0.4f;
    float dt = 0.1f;
    SendMessageTo(named, qzMessages::qzUpdate, &dt);
    EXPECT_FLOAT_EQ(named->Sound()->GetVolume(), 0.4f);
}

TEST_F(PlayMusicTest, DestroyingTheActionReleasesItsMusic) {
    UseTree();
    g_Variables.Set(u"MusicPreference", u"Music\\Rock", true);
    auto* action = Add<qzPlayMusic>();
    Pulse(action, 0);
    // Taken before the action goes, since the action must not be touched after the flush. From
    // then on the pointer is just compared, not followed.
    qzSound* sound = action->Sound();
    SendMessageTo(action, qzMessages::qzTriggerDestroy, nullptr);
    // The deletion asked for by the message is carried out here.
    manager->FlushDeletes();
    EXPECT_EQ(device.released, (std::vector<qzSound*>{sound}));
    EXPECT_TRUE(qzPlayMusic::LivePlayers().empty());
}

TEST_F(PlayMusicTest, WithoutASoundDeviceOnlyTheTargetsFire) {
    g_Engine.Attach(nullptr, nullptr, nullptr);
    auto* action = Add<qzPlayMusic>();
    auto* probe = Add<Probe>("next");
    action->Targets() = {probe->GetEntityId()};
    Pulse(action, 0);
    EXPECT_EQ(action->Sound(), nullptr);
    // An action that could not start a sound is not listed as live, so a later refresh has nothing
    // to restart for it.
    EXPECT_TRUE(qzPlayMusic::LivePlayers().empty());
    EXPECT_EQ(Log().size(), 1u);
}

}  // namespace
