// Ambient sound areas: the random cycle of a set of several files, the loop of a one-file set,
// and the objects the world loader makes from "SOUND" markers.
#include "world/objects/ambient_sound.h"
#include "app/engine.h"
#include "audio/audio.h"
#include "audio/audio_device_install.h"
#include "audio/sound.h"
#include "audio/sound_decoders.h"
#include "audio/sound_stream.h"
#include "foundation/entity_manager.h"
#include "foundation/time_scale.h"
#include "tests/stub_audio.h"
#include "tests/world/world_fixture.h"
#include "tools/sound_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the object asks of the device; no sound is made.
class RecordingAudio final : public StubAudio {
public:
    // One PlaySoundEx call. The handle is kept as a bare address for comparison and is never
    // dereferenced here.
    struct Played {
        std::string name;
        qzVector3 position;
        float nearDistance;
        float farDistance;
        float volume;
        qzSoundHandle* handle;
    };

    // Notes one flag per request, so the size of the list counts the attempts to make a loop. The
    // null result means an object under this recorder has to cope with having no loop sound.
    qzSound* CreateSound(qzSoundDescription& description) override {
        created.push_back(description.positional);
        return nullptr;
    }
    void PlaySoundEx(const qzSharedString& name, const qzVector3& position, float nearDistance,
                     float farDistance, float volume, qzSoundHandle* handle) override {
        // The string copies the characters before the temporary narrow buffer is released at the
        // end of the statement.
        played.push_back({std::string(name.NewNarrow().get()), position, nearDistance, farDistance,
                          volume, handle});
    }
    void ForgetSoundHandle(qzSoundHandle* handle) override { forgotten.push_back(handle); }

    std::vector<bool> created;
    std::vector<Played> played;
    std::vector<qzSoundHandle*> forgotten;
};

class AmbientSoundTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        g_Engine.Attach(nullptr, &audio, nullptr);
        RegisterSoundDecoders();
        std::filesystem::create_directories("Audio/Ambient");
        const std::vector<uint8_t> wav =
            EncodeWav(MakeTones({{440.0f, 0.1f}}, 22050, 1, 0.5f), 22050, 1);
        // The names give sets of different sizes: "Birds" matches two files and "Wind" one, since
        // "Windmill.txt" shares the prefix but not the extension.
        for (const char* name : {"Birds1.WAV", "Birds2.WAV", "Wind.WAV", "Windmill.txt"}) {
            ASSERT_TRUE(WriteFileBytes(std::string("Audio/Ambient/") + name, wav));
        }
    }
    void TearDown() override {
        g_Engine.Attach(nullptr, nullptr, nullptr);
        // The time scale is global, so a test that slows it to 0.5 would otherwise change the
        // volumes expected by later ones.
        g_GameTimeScale.SetScale(1.0f);
        WorldTest::TearDown();
    }

    static void Update(qzAmbientSound& ambient, float seconds) {
        SendMessageTo(&ambient, qzMessages::qzUpdate, &seconds);
    }

    RecordingAudio audio;
};

TEST_F(AmbientSoundTest, SeveralFilesPlayAtRandomWithAPauseAfterEachSound) {
    qzAmbientSound ambient(nullptr);
    ambient.position = {1.0f, 2.0f, 3.0f};
    ambient.nearDistance = 10.0f;
    ambient.farDistance = 20.0f;
    ambient.LoadSoundSet(u"Birds");
    ASSERT_EQ(ambient.SoundFiles().size(), 2u);
    // The path is kept with backslashes, although the file was written through forward slashes.
    EXPECT_EQ(ambient.SoundFiles()[0].View(), u"Audio\\Ambient\\Birds1.WAV");
    EXPECT_TRUE(audio.created.empty());  // two files: no loop

    // The first sound starts on the first update, heard at the marker with the set distances
    // and at the game's time scale.
    g_GameTimeScale.SetScale(0.5f);
    Update(ambient, 0.01f);
    ASSERT_EQ(audio.played.size(), 1u);
    const RecordingAudio::Played& first = audio.played[0];
    EXPECT_TRUE(first.name == "Audio\\Ambient\\Birds1.WAV" ||
                first.name == "Audio\\Ambient\\Birds2.WAV");
    EXPECT_EQ(first.position, (qzVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(first.nearDistance, 10.0f);
    EXPECT_EQ(first.farDistance, 20.0f);
    EXPECT_EQ(first.volume, 0.5f);
    // The object passes itself as the handle, which is the address the device needs to report the
    // end of the sound. The recorder reports nothing, so the tests call OnSoundEnded themselves.
    EXPECT_EQ(first.handle, &ambient);
    // Starting a sound sets this long wait; the short random pause replaces it only when the end
    // is reported.
    EXPECT_EQ(ambient.Countdown(), qzAmbientSound::kPlayingWait);

    // While it plays nothing else starts; its end leaves a pause of 5 to 10 seconds.
    Update(ambient, 50.0f);
    EXPECT_EQ(audio.played.size(), 1u);
    ambient.OnSoundEnded();
    EXPECT_GE(ambient.Countdown(), 5.0f);
    EXPECT_LE(ambient.Countdown(), 10.0f);
    Update(ambient, 4.9f);
    EXPECT_EQ(audio.played.size(), 1u);
    // The two steps avoid depending on the random draw: 4.9 seconds is below the shortest pause of
    // 5, and 4.9 + 5.2 = 10.1 is beyond the longest of 10.
    Update(ambient, 5.2f);
    EXPECT_EQ(audio.played.size(), 2u);

    // Both files come up over a few rounds.
    for (int i = 0; i < 20; ++i) {
        ambient.OnSoundEnded();
        // 10.5 seconds exceeds the longest pause, so each round starts exactly one more sound.
        Update(ambient, 10.5f);
    }
    bool both[2] = {};
    for (const RecordingAudio::Played& p : audio.played) {
        // ".WAV" takes the last four characters, so the fifth from the end is the file's digit:
        // '2' marks the second slot and anything else the first.
        both[p.name.back() == 'V' && p.name[p.name.size() - 5] == '2' ? 1 : 0] = true;
    }
    EXPECT_TRUE(both[0] && both[1]);
}

TEST_F(AmbientSoundTest, AnEndNeverReportedStartsTheNextSoundAfterTheLongWait) {
    qzAmbientSound ambient(nullptr);
    ambient.LoadSoundSet(u"Birds");
    Update(ambient, 0.0f);
    Update(ambient, 0.0f);
    EXPECT_EQ(audio.played.size(), 0u);  // the countdown starts at 0 and must go below it
    Update(ambient, 0.01f);
    EXPECT_EQ(audio.played.size(), 1u);
    // Leaves about half a second of the wait, which the next update of 1.0 carries below zero.
    // OnSoundEnded is never called, so only the long wait can start the second sound.
    Update(ambient, qzAmbientSound::kPlayingWait - 0.5f);
    EXPECT_EQ(audio.played.size(), 1u);
    Update(ambient, 1.0f);
    EXPECT_EQ(audio.played.size(), 2u);
}

TEST_F(AmbientSoundTest, OneFileLoopsAsASoundOfItsOwnAndNoMatchStaysSilent) {
    {
        qzAmbientSound ambient(nullptr);
        ambient.LoadSoundSet(u"Wind");  // "Windmill.txt" is no WAV
        ASSERT_EQ(ambient.SoundFiles().size(), 1u);
        // A single request in the list shows that the one-file set asked for its loop once, while
        // loading and before any update.
        EXPECT_EQ(audio.created, std::vector<bool>{true});  // positional
    }
    qzAmbientSound silent(nullptr);
    silent.LoadSoundSet(u"Rain");
    EXPECT_TRUE(silent.SoundFiles().empty());
    // One second takes the countdown from 0 to below zero, the point at which a set with files
    // would play, so an empty set has to be caught before a file is picked.
    Update(silent, 1.0f);
    EXPECT_TRUE(audio.played.empty());
}

TEST_F(AmbientSoundTest, OnTheSoundDeviceOneFileLoopsAtTheMarkerUnderTheGameTimeScale) {
    // SDL reads this variable when it opens audio, so it must be set before the device is created.
    // The dummy driver needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<qzAudio> device(CreateAudioDevice(nullptr));
    ASSERT_NE(device, nullptr);
    // Replaces the recorder before the object loads its set, so that the loop is a real sound
    // whose settings can be read back.
    g_Engine.Attach(nullptr, device.get(), nullptr);
    {
        // The inner scope ends the object, and with it the loop, while the device still exists and
        // before the time scale's children are checked.
        qzAmbientSound ambient(nullptr);
        ambient.position = {5.0f, 0.0f, -5.0f};
        ambient.nearDistance = 30.0f;
        ambient.farDistance = 60.0f;
        ambient.LoadSoundSet(u"Wind");
        qzSound* loop = ambient.LoopSound();
        ASSERT_NE(loop, nullptr);
        EXPECT_TRUE(loop->IsPlaying());
        // As a child of the game's time scale the loop follows changes to it, unlike the random
        // sounds, which are handed the scale as a volume when they start.
        EXPECT_EQ(loop->Parent(), &g_GameTimeScale);
        EXPECT_EQ(loop->Get3D(), (qzVector3{5.0f, 0.0f, -5.0f}));
        float nearDistance = 0.0f;
        float farDistance = 0.0f;
        loop->GetDistances(nearDistance, farDistance);
        EXPECT_EQ(nearDistance, 30.0f);
        EXPECT_EQ(farDistance, 60.0f);
        Update(ambient, 1.0f);  // a loop leaves the update nothing to do
        EXPECT_EQ(ambient.LoopSound(), loop);
    }
    EXPECT_TRUE(g_GameTimeScale.Children().empty());  // released with the object
    // The device is a local and is destroyed when the test returns, before TearDown detaches the
    // audio, so the engine must stop referring to it here.
    g_Engine.Attach(nullptr, &audio, nullptr);
}

TEST_F(AmbientSoundTest, AnObjectGoneWhileItsSoundPlaysIsForgottenByTheDevice) {
    // Made on the heap so that the test can end it while its sound still counts as playing: no end
    // has been reported.
    auto* ambient = new qzAmbientSound(nullptr);
    ambient->LoadSoundSet(u"Birds");
    Update(*ambient, 0.01f);
    ASSERT_EQ(audio.played.size(), 1u);
    delete ambient;
    // Exactly one call is expected, with the same address that was given to PlaySoundEx; a device
    // that kept it would later report the end to a deleted object.
    EXPECT_EQ(audio.forgotten, std::vector<qzSoundHandle*>{audio.played[0].handle});
}

}  // namespace
