// Effect sounds and sound containers: descriptions read in document order, the registry of
// containers by name, container sounds that follow the effect and end with their length or
// their time to live, one-shots by file pattern, the model attachment, and the demo's sounds.
// Everything runs on the real sound device (SDL's dummy driver) behind a device that records
// what the components ask of it.
#include "effects/sound/effect_sound.h"
#include "effects/sound/sound_container.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "audio/audio_device_install.h"
#include "audio/sound.h"
#include "audio/sound_decoders.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/time_scale.h"
#include "model/mesh/advanced_mesh.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tools/sound_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The real device underneath; the one-shots and the releases are recorded (one-shots are not
// played: the dummy output would not let a test hear them anyway).
class RecordingDevice final : public qzAudio {
public:
    // One record for both kinds of one-shot. A flat one has positional false, with its position
    // and distances left at 0.
    struct OneShot {
        // A copy of the text, so the record stays valid after the caller's string has gone.
        std::u16string name;
        bool positional;
        qzVector3 position;
        float minDistance;
        float maxDistance;
        float volume;
    };

    void Init(int unused, qzWindow* window) override { real->Init(unused, window); }
    qzAudioListener* AddListener(qzAudioListenerSource* source) override {
        return real->AddListener(source);
    }
    bool RemoveListener(qzAudioListenerSource* source) override {
        return real->RemoveListener(source);
    }
    // The frame calls are not passed on. The tests move time forward by sending updates to the
    // components themselves.
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}
    void SetMaxVoices(int count) override { real->SetMaxVoices(count); }
    qzSound* CreateSound(qzSoundDescription& description) override {
        return real->CreateSound(description);
    }
    void ReleaseSound(qzSound* sound) override {
        // Noted before the real device gets the sound back. Afterwards the pointer serves for
        // comparison only and must not be followed.
        released.push_back(sound);
        real->ReleaseSound(sound);
    }
    // The two free-slot calls are dropped without a record; the one-shots checked here arrive
    // through PlaySoundEx and PlaySoundVolume.
    void PlayOnFreeSlot3D(qzSoundDescription&, const qzVector3&, float, float, float,
                          qzSoundHandle*) override {}
    void PlayOnFreeSlot(qzSoundDescription&, float, qzSoundHandle*) override {}
    void PlaySoundEx(const qzSharedString& name, const qzVector3& position, float minDistance,
                     float maxDistance, float volume, qzSoundHandle*) override {
        oneShots.push_back(
            {std::u16string(name.View()), true, position, minDistance, maxDistance, volume});
    }
    void PlaySoundVolume(const qzSharedString& name, float volume, qzSoundHandle*) override {
        oneShots.push_back({std::u16string(name.View()), false, {}, 0.0f, 0.0f, volume});
    }
    void ForgetSoundHandle(qzSoundHandle* handle) override { real->ForgetSoundHandle(handle); }
    void SetSoundEnabled(float enabled) override { real->SetSoundEnabled(enabled); }
    void SetMasterPitch(float pitch) override { real->SetMasterPitch(pitch); }
    void StopAll() override { real->StopAll(); }
    void PrintStats() override {}

    // Must be set before a forwarded call arrives. SetUp creates it ahead of attaching this device
    // to the engine, and TearDown detaches before it resets it.
    std::unique_ptr<qzAudio> real;
    std::vector<qzSound*> released;
    std::vector<OneShot> oneShots;
};

// Takes ids from the base class's counter; the fixture sets the first one to 1.
class SoundManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Reads a description as an effect does: "SoundContainer" and "Sound" elements make their
// objects, which read the element and what is nested in it; the root reads its own content.
class RootHandler : public qzDescriptionHandler {
public:
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        if (DescriptionNameIs(name, "SoundContainer")) {
            containers.push_back(new qzSoundContainer);
            containers.back()->OnDescriptionElement(stack, name, attributes);
        } else if (DescriptionNameIs(name, "Sound")) {
            sounds.push_back(new qzEffectSound);
            sounds.back()->OnDescriptionElement(stack, name, attributes);
        } else {
            // Elements without an object of their own, such as the "Effect" wrapper, push the root
            // again, so that their children reach this method too.
            stack.Push(this);
        }
    }

    std::vector<qzSoundContainer*> containers;  // handed to the test, which owns them
    std::vector<qzEffectSound*> sounds;
};

// Puts the recording device into the engine, three generated sounds into the test folder and a
// manager under the components. The engine, the mount and the time scales are global, so TearDown
// has to put them back.
class EffectSoundTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Has to come before the device is created, because SDL reads the driver's name when its
        // audio starts up.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        device.real.reset(CreateAudioDevice(nullptr));
        if (!device.real) {
            // Skipping leaves SetUp at once, but gtest still runs TearDown. That is why TearDown
            // asks whether folder_ was made.
            GTEST_SKIP() << "no sound device";
        }
        // From here on the components reach the recording device through the engine.
        g_Engine.Attach(nullptr, &device, nullptr);
        // The containers decode their WAV files while a description is being read, so the decoders
        // must be in place first.
        RegisterSoundDecoders();
        folder_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(folder_.get(), true);
        // Hangs the effect sounds' scale under the game's, so that a change of the game's scale
        // reaches them.
        g_GameTimeScale.AddChild(&g_EffectSoundTimeScale);
        // The scale is global and some tests halve it, so it is set to 1 both here and in
        // TearDown.
        g_GameTimeScale.SetScale(1.0f);
        manager.SetNextId(1);

        std::filesystem::create_directories("Audio/FX");
        // The two variants differ in length, so a test can tell from the length alone that one of
        // them was picked. "Crash*.WAV" matches both and leaves out Pickup.
        WriteSound("Audio/FX/Crash1.WAV", 0.25f);
        WriteSound("Audio/FX/Crash2.WAV", 0.5f);
        WriteSound("Audio/FX/Pickup.WAV", 0.1f);
    }
    void TearDown() override {
        // Comes first: entities still in the scene hand their sounds back as they go, which needs
        // the engine's device and the time scales still in place.
        manager.Release();
        g_GameTimeScale.RemoveChild(&g_EffectSoundTimeScale);
        g_GameTimeScale.SetScale(1.0f);
        if (folder_) {
            UnmountFileSystem(folder_.get());
        }
        g_Engine.Attach(nullptr, nullptr, nullptr);
        // The real device goes after the engine has let go of the recording one, so no call is
        // forwarded to a null pointer.
        device.real.reset();
        TempFolderTest::TearDown();
    }

    static void WriteSound(const std::string& path, float seconds) {
        // A failed ASSERT returns only from this helper, but a fatal failure during SetUp keeps
        // gtest from running the test body.
        ASSERT_TRUE(WriteFileBytes(
            path, EncodeWav(MakeTones({{440.0f, seconds}}, 22050, 1, 0.5f), 22050, 1)));
    }

    // Reads the description; the objects it made are the test's.
    RootHandler Read(const char* text) {
        // The stack holds a pointer to this local root and ends with the function. The returned
        // handler is used only for its lists of objects.
        RootHandler root;
        qzDescriptionStack stack;
        stack.Push(&root);
        EXPECT_TRUE(ReadDescription(stack, text, std::strlen(text)));
        EXPECT_EQ(stack.Depth(), 1);
        return root;
    }
    // Reads a single container and puts it into the scene, where it can be found by name. The
    // manager then owns it; the returned pointer is for looking at it.
    qzSoundContainer* AddContainer(const char* text) {
        RootHandler root = Read(text);
        EXPECT_EQ(root.containers.size(), 1u);
        manager.AddEntity(root.containers.at(0));
        // at() throws on an empty list, so a description without a container fails the test
        // instead of reading past the end.
        return root.containers.at(0);
    }
    // Tells a component where its effect stands, as an effect would. For a new component this
    // comes before AddEntity, because the sound starts on entering the scene.
    static void Place(qzEntity* entity, const qzVector3& at) {
        qzUpdateOrientationMsg where;
        where.placement = MatrixFromTranslation(at);
        SendMessageTo(entity, qzMessages::qzUpdateOrientation, &where);
    }
    // A component whose time has run out is destroyed inside this call, so tests check by id
    // afterwards.
    static void Step(qzEntity* entity, float seconds) {
        SendMessageTo(entity, qzMessages::qzUpdate, &seconds);
    }

    // gtest makes a new fixture object for each test, so both records start empty.
    RecordingDevice device;
    SoundManager& manager = *new SoundManager;  // Release deletes it

private:
    std::unique_ptr<qzDirectoryFS> folder_;
};

TEST_F(EffectSoundTest, AContainerReadsItsAttributesInDocumentOrder) {
    // Set up before the reading, since the line about the missing file is written while the
    // description is read.
    LogCapture log;
    RootHandler root = Read(
        "<Effect>"
        "<SoundContainer Name=\"Crash\" FileName=\"Audio\\FX\\Crash*.WAV\" Spatial=\"0\""
        " Priority=\"0.8\"/>"
        "<soundcontainer spatial=\"0\" name=\"Chime\" filename=\"audio\\fx\\pickup.wav\"/>"
        "<SoundContainer Name=\"Bang\" FileName=\"Audio\\FX\\Bang*.WAV\"/>"
        "</Effect>");
    ASSERT_EQ(root.containers.size(), 3u);
    // These containers do not enter a manager, so the test has to own them.
    std::vector<std::unique_ptr<qzSoundContainer>> owned(root.containers.begin(),
                                                         root.containers.end());
    // "Spatial" after the pattern: the sounds were loaded in 3D, sorted by name.
    const qzSoundContainer& crash = *owned[0];
    EXPECT_EQ(crash.name.View(), u"Crash");
    ASSERT_EQ(crash.sounds.size(), 2u);
    EXPECT_EQ(crash.sounds[0]->name.View(), u"Audio\\FX\\Crash1.WAV");
    EXPECT_EQ(crash.sounds[1]->name.View(), u"Audio\\FX\\Crash2.WAV");
    // Attributes take effect as they are met. "FileName" comes first here and loads the sounds
    // with the default, 3D; the later "Spatial" still changes the field, but not the sounds
    // already loaded.
    EXPECT_NE(crash.sounds[0]->Params3D(), nullptr);
    EXPECT_NE(crash.sounds[1]->Params3D(), nullptr);
    EXPECT_FLOAT_EQ(crash.priority, 0.8f);
    EXPECT_FALSE(crash.spatial);
    // Before it: flat sounds; names in any case; the default priority.
    const qzSoundContainer& chime = *owned[1];
    // The lower-case path with backslashes still finds Pickup.WAV on disk.
    ASSERT_EQ(chime.sounds.size(), 1u);
    EXPECT_EQ(chime.sounds[0]->Params3D(), nullptr);
    EXPECT_FLOAT_EQ(chime.priority, 0.5f);
    // A pattern without a match leaves an empty container and one line in the log; the container
    // itself is kept.
    EXPECT_TRUE(owned[2]->sounds.empty());
    EXPECT_EQ(log.Count(u"Audio\\FX\\Bang*.WAV not found"), 1u);

    // The destructor hands every sound back to the device.
    std::vector<qzSound*> sounds = crash.sounds;
    // The list was copied just above because crash refers to the container deleted here. The
    // comparison also fixes the order in which the sounds are returned.
    owned[0].reset();
    EXPECT_EQ(device.released, sounds);
}

TEST_F(EffectSoundTest, ContainersAreFoundByNameWhileTheyAreInTheScene) {
    const char* text = "<SoundContainer Name=\"Crash\" FileName=\"Audio\\FX\\Crash1.WAV\"/>";
    // The same text is read several times, and every reading makes a separate container of the
    // same name.
    RootHandler first = Read(text);
    qzSoundContainer* kept = first.containers.at(0);
    EXPECT_EQ(FindSoundContainer(u"Crash"), nullptr);  // not in the scene yet
    manager.AddEntity(kept);
    // Entering the scene makes the entry, and the lookup ignores letter case.
    EXPECT_EQ(FindSoundContainer(u"cRASH"), kept);

    // A second container of that name is not entered, and its going leaves the first in place,
    // as does the going of one that never entered the scene.
    qzSoundContainer* late = AddContainer(text);
    EXPECT_EQ(FindSoundContainer(u"Crash"), kept);
    // The leaving container must check that the entry is its own, not just that the name matches,
    // or the first one would be lost.
    manager.DestroyEntity(late, 1);
    delete Read(text).containers.at(0);
    EXPECT_EQ(FindSoundContainer(u"Crash"), kept);

    // Leaving the scene takes the entry out.
    ASSERT_TRUE(manager.RemoveEntity(kept, 1));
    // Removal takes the entry away but does not delete the container, which is why it can be added
    // again below.
    EXPECT_EQ(FindSoundContainer(u"Crash"), nullptr);
    manager.AddEntity(kept);
    EXPECT_EQ(FindSoundContainer(u"Crash"), kept);
    manager.DestroyEntity(kept, 1);
    EXPECT_EQ(FindSoundContainer(u"Crash"), nullptr);
}

TEST_F(EffectSoundTest, AContainerSoundFollowsTheEffectAndEndsWithItsLength) {
    AddContainer(
        "<SoundContainer Name=\"Crash\" Priority=\"0.8\" FileName=\"Audio\\FX\\Crash*.WAV\"/>");
    // Halved before the sound starts, so that the effective volume differs from the sound's own.
    g_GameTimeScale.SetScale(0.5f);
    RootHandler root = Read(
        "<Sound Container=\"crash\" TTL=\"30\">"
        "<Pos OffsetX=\"1\" OffsetY=\"2\" OffsetZ=\"3\"/>"
        "<Volume Value=\"0.6\" MinRange=\"4\" MaxRange=\"40\"/>"
        "</Sound>");
    ASSERT_EQ(root.sounds.size(), 1u);
    qzEffectSound* sound = root.sounds[0];
    // Placed before it enters the scene: the sound starts at (10, 0, 0) plus the offset (1, 2, 3),
    // which is (11, 2, 3).
    Place(sound, {10.0f, 0.0f, 0.0f});
    const int32_t id = manager.AddEntity(sound);

    qzSound* playing = sound->playingSound;
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->IsPlaying());
    // A count of 1 plays the sound once; a looping one has -1.
    EXPECT_EQ(playing->voice.loopCount.load(), 1);
    EXPECT_EQ(playing->Parent(), &g_EffectSoundTimeScale);
    EXPECT_FLOAT_EQ(playing->GetVolume(), 0.6f);
    // The sound's own volume stays at 0.6 and the scale comes on top: 0.6 * 0.5 = 0.3.
    EXPECT_FLOAT_EQ(playing->EffectiveVolume(), 0.3f);  // heard at the game's scale
    // The priority comes from the container; the "Sound" element gives none.
    EXPECT_FLOAT_EQ(playing->voice.priority.load(), 0.8f);
    EXPECT_EQ(playing->Get3D(), (qzVector3{11.0f, 2.0f, 3.0f}));
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    playing->GetDistances(nearDistance, farDistance);
    EXPECT_EQ(nearDistance, 4.0f);
    EXPECT_EQ(farDistance, 40.0f);
    // Not looping: the sound's length, not the longer TTL.
    const float length = playing->GetLength();
    // Either variant may have been picked, so both lengths are accepted, with room for rounding to
    // whole samples.
    EXPECT_TRUE(std::fabs(length - 0.25f) < 0.01f || std::fabs(length - 0.5f) < 0.01f);
    EXPECT_FLOAT_EQ(sound->lifetime, length);

    // The sound moves with the effect, its velocity from the way it went.
    Place(sound, {12.0f, 0.0f, 0.0f});
    Step(sound, 0.125f);
    EXPECT_EQ(playing->Get3D(), (qzVector3{13.0f, 2.0f, 3.0f}));
    // From x = 11 to x = 13 in 0.125 seconds: 2 / 0.125 = 16.
    EXPECT_EQ(playing->Params3D()->velocity, (qzVector3{16.0f, 0.0f, 0.0f}));
    Place(sound, {14.0f, 0.0f, 0.0f});
    // The effect has moved another 2 units, so dividing by the frame's time would give infinity.
    // The position is still brought up to date.
    Step(sound, 0.0f);  // no time: no speed
    EXPECT_EQ(playing->Get3D(), (qzVector3{15.0f, 2.0f, 3.0f}));
    EXPECT_EQ(playing->Params3D()->velocity, (qzVector3{0.0f, 0.0f, 0.0f}));

    // Past its length the component destroys itself and hands the sound back.
    Step(sound, length - 0.125f + 0.01f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    EXPECT_EQ(device.released, std::vector<qzSound*>{playing});
    // The released sound must also have left its parent time scale, or the scale would keep a
    // pointer to it.
    EXPECT_TRUE(g_EffectSoundTimeScale.Children().empty());
}

TEST_F(EffectSoundTest, ALoopingContainerSoundEndsAtItsTTLOrWithTheEffect) {
    AddContainer("<SoundContainer Name=\"Crash\" FileName=\"Audio\\FX\\Crash1.WAV\"/>");
    // The file lasts 0.25 seconds, far less than the TTL. When looping, the length no longer
    // limits the component and the TTL does.
    const char* text = "<Sound Container=\"Crash\" Looping=\"1\" TTL=\"2\"/>";
    qzEffectSound* sound = Read(text).sounds.at(0);
    const int32_t id = manager.AddEntity(sound);
    qzSound* playing = sound->playingSound;
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->voice.loopCount.load(), -1);
    // Six times the length of the file, but still under the TTL of 2.
    Step(sound, 1.5f);
    ASSERT_EQ(manager.GetEntity(id), sound);
    EXPECT_TRUE(device.released.empty());
    // Now 2.1 seconds in all, past the TTL.
    Step(sound, 0.6f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    EXPECT_EQ(device.released, std::vector<qzSound*>{playing});

    // Taken out of the scene by its effect, before its time.
    qzEffectSound* ended = Read(text).sounds.at(0);
    manager.AddEntity(ended);
    qzSound* second = ended->playingSound;
    ASSERT_NE(second, nullptr);
    // Removal does not delete the component. The sound must go back on leaving the scene, not only
    // in the destructor, so it is checked before the delete.
    ASSERT_TRUE(manager.RemoveEntity(ended, 0));
    EXPECT_EQ(ended->playingSound, nullptr);
    EXPECT_EQ(device.released.back(), second);
    delete ended;
}

TEST_F(EffectSoundTest, AFilePatternPlaysAOneShotAndTheContainerIsIgnored) {
    AddContainer("<SoundContainer Name=\"Crash\" FileName=\"Audio\\FX\\Crash*.WAV\"/>");
    g_GameTimeScale.SetScale(0.5f);
    // The first sound names both a file pattern and a container that exists, so the result shows
    // that the pattern wins.
    RootHandler root = Read(
        "<Effect>"
        "<Sound FileName=\"Audio\\FX\\Crash*.WAV\" Container=\"Crash\" TTL=\"5\">"
        "<Volume Value=\"0.8\" MinRange=\"3\" MaxRange=\"30\"/><Pos OffsetY=\"1\"/></Sound>"
        "<Sound FileName=\"Audio\\FX\\Pickup.WAV\" Spatial=\"0\"/>"
        "</Effect>");
    ASSERT_EQ(root.sounds.size(), 2u);
    qzEffectSound* crash = root.sounds[0];
    Place(crash, {0.0f, 0.0f, 7.0f});
    const int32_t crashId = manager.AddEntity(crash);
    const int32_t pickupId = manager.AddEntity(root.sounds[1]);

    // Both were played on entering the scene; no update has been sent yet.
    ASSERT_EQ(device.oneShots.size(), 2u);
    const RecordingDevice::OneShot& hit = device.oneShots[0];
    // One file is picked from those that match the pattern, so either name is right.
    EXPECT_TRUE(hit.name == u"Audio\\FX\\Crash1.WAV" || hit.name == u"Audio\\FX\\Crash2.WAV");
    EXPECT_TRUE(hit.positional);
    // The effect's place (0, 0, 7) plus the offset; axes left out of "Pos" count as 0.
    EXPECT_EQ(hit.position, (qzVector3{0.0f, 1.0f, 7.0f}));
    EXPECT_EQ(hit.minDistance, 3.0f);
    EXPECT_EQ(hit.maxDistance, 30.0f);
    // A one-shot is handed over with the game's scale already in its volume: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(hit.volume, 0.4f);
    EXPECT_EQ(crash->playingSound, nullptr);  // no copy from the container
    const RecordingDevice::OneShot& chime = device.oneShots[1];
    EXPECT_EQ(chime.name, u"Audio\\FX\\Pickup.WAV");
    // "Spatial" 0 sends it through the call without a position.
    EXPECT_FALSE(chime.positional);
    // No volume was given, so the default of 1 is halved by the game's scale.
    EXPECT_FLOAT_EQ(chime.volume, 0.5f);

    // Both are done at their next update, whatever their TTL.
    Step(crash, 0.01f);
    // The component is still in the scene at this point: playing the one-shot does not remove it,
    // the next update does.
    Step(manager.GetEntity(pickupId), 0.01f);
    EXPECT_EQ(manager.GetEntity(crashId), nullptr);
    EXPECT_EQ(manager.GetEntity(pickupId), nullptr);
}

TEST_F(EffectSoundTest, AMissingSourceIsNamedAndTheComponentLivesOutItsTimeSilently) {
    // A container that exists but holds no sounds. Its own "not found" line is written here,
    // before the loop starts capturing, so it does not count in the cases.
    AddContainer("<SoundContainer Name=\"Empty\" FileName=\"Audio\\FX\\None.WAV\"/>");
    struct Case {
        const char* text;
        const char16_t* line;  // null: says nothing
        float lifetime;
    };
    // A file pattern sets the lifetime to 0 even when nothing matches, as the one-shot path does
    // not wait. With a container the TTL of 3 stays, whether the name is unknown or the container
    // is empty.
    const Case cases[] = {
        {"<Sound FileName=\"Audio\\FX\\Bang*.WAV\" TTL=\"3\"/>",
         u"FileName Audio\\FX\\Bang*.WAV not found", 0.0f},
        {"<Sound Container=\"Nowhere\" TTL=\"3\"/>", u"SoundContainer Nowhere not found", 3.0f},
        {"<Sound Container=\"Empty\" TTL=\"3\"/>", nullptr, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each case, so lines from the one before are not counted.
        LogCapture log;
        qzEffectSound* sound = Read(c.text).sounds.at(0);
        const int32_t id = manager.AddEntity(sound);
        // Counts every line that says "not found", so a second, unexpected complaint would show up
        // as well as a missing one.
        const size_t said = std::count_if(
            log.Lines().begin(), log.Lines().end(),
            [](const std::u16string& line) { return line.find(u"not found") != line.npos; });
        EXPECT_EQ(said, c.line != nullptr ? 1u : 0u);
        if (c.line != nullptr) {
            EXPECT_EQ(log.Count(c.line), 1u);
        }
        EXPECT_EQ(sound->playingSound, nullptr);
        EXPECT_FLOAT_EQ(sound->lifetime, c.lifetime);
        if (c.lifetime > 0.0f) {
            // Runs to half a second before the end, where the component must still be there. The
            // step of 1 second further down then passes it: 2.5 + 1 = 3.5. With a lifetime of 0
            // that step is the first and ends it.
            Step(sound, c.lifetime - 0.5f);
            EXPECT_EQ(manager.GetEntity(id), sound);
        }
        Step(sound, 1.0f);
        EXPECT_EQ(manager.GetEntity(id), nullptr);
    }
    EXPECT_TRUE(device.oneShots.empty());
}

TEST_F(EffectSoundTest, TheModelAttachmentReadsItsPropertiesAndPlaysFromItsContainer) {
    // The fixture does not register the attachment itself, so this test does, and it clears the
    // factories again at its end.
    RegisterEffectSounds();
    qzAttachmentFactory* factory = NodeAttachmentFactories().Find(u"sound");
    ASSERT_NE(factory, nullptr);
    AddContainer("<SoundContainer Name=\"Crash\" FileName=\"Audio\\FX\\Crash2.WAV\"/>");

    qzPropertyList properties;
    // The attachment's keys differ from the element's: "Min" and "Max" stand for the ranges.
    // "OffsetX" and "OffsetZ" are left out on purpose and have to read as 0.
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Container", u"Crash"}, {u"OffsetY", u"2"}, {u"TTL", u"5"}, {u"Looping", u"1"},
        {u"Volume", u"0.7"},      {u"Min", u"2"},     {u"Max", u"20"}};
    for (const auto& [key, value] : keys) {
        properties.Set(key, value);
    }
    bool attach = true;
    // The factory hands back an entity that is in no scene yet. This one goes to the manager
    // below, while the bare one further down is deleted by the test.
    qzEntity* entity = factory->CreateNodeEntity(nullptr, nullptr, properties, &attach);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(attach);  // follows its node
    auto* sound = dynamic_cast<qzEffectSound*>(entity);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->containerName.View(), u"Crash");
    EXPECT_TRUE(sound->fileName.IsEmpty());
    EXPECT_EQ(sound->offset, (qzVector3{0.0f, 2.0f, 0.0f}));
    EXPECT_FLOAT_EQ(sound->lifetime, 5.0f);
    EXPECT_TRUE(sound->looping);
    EXPECT_FLOAT_EQ(sound->volume, 0.7f);
    EXPECT_FLOAT_EQ(sound->minRange, 2.0f);
    EXPECT_FLOAT_EQ(sound->maxRange, 20.0f);
    Place(sound, {0.0f, 1.0f, 0.0f});
    manager.AddEntity(sound);
    ASSERT_NE(sound->playingSound, nullptr);
    // The node's height of 1 plus the "OffsetY" of 2 gives 3.
    EXPECT_EQ(sound->playingSound->Get3D(), (qzVector3{0.0f, 3.0f, 0.0f}));
    EXPECT_EQ(sound->playingSound->voice.loopCount.load(), -1);

    // Every key it does not find reads as 0: no volume, no time to live.
    qzEntity* bare = factory->CreateNodeEntity(nullptr, nullptr, qzPropertyList(), &attach);
    auto* silent = dynamic_cast<qzEffectSound*>(bare);
    ASSERT_NE(silent, nullptr);
    // Here the attachment parts from the "Sound" element, whose volume is 1 when none is given.
    EXPECT_FLOAT_EQ(silent->volume, 0.0f);
    EXPECT_FLOAT_EQ(silent->lifetime, 0.0f);
    EXPECT_FALSE(silent->looping);
    delete bare;
    ClearMeshAttachmentFactories();
}

// The demo's effects: the level's global "Crash" container, the car crash and the coin pickup,
// over the sounds the demo builder wrote.
TEST_F(EffectSoundTest, TheDemoEffectsPlayTheDemoSounds) {
    const std::filesystem::path demo = std::filesystem::path(QZ_DATA_DIR) / "Audio" / "FX";
    // The generated sounds have to go first, or the "Crash*.WAV" pattern would match the fixture's
    // files as well as the demo's.
    std::filesystem::remove_all("Audio/FX");
    std::filesystem::copy(demo, "Audio/FX");

    // The container sits inside an "Effect" element here, which the root handler passes through.
    qzSoundContainer* crashes = AddContainer(
        "<Effect><SoundContainer Name=\"Crash\" Spatial=\"1\" Priority=\"0.8\""
        " FileName=\"Audio\\FX\\Crash*.WAV\"/></Effect>");
    ASSERT_EQ(crashes->sounds.size(), 2u);
    for (qzSound* variant : crashes->sounds) {
        EXPECT_GT(variant->GetLength(), 0.3f);  // short and punchy
        EXPECT_LT(variant->GetLength(), 1.5f);
    }
    RootHandler effects = Read(
        "<Effect>"
        "<Sound Container=\"Crash\"><Volume Value=\"1\" MinRange=\"10\" MaxRange=\"150\"/></Sound>"
        "<Sound FileName=\"Audio\\FX\\Pickup.WAV\">"
        "<Volume Value=\"0.9\" MinRange=\"15\" MaxRange=\"120\"/></Sound>"
        "</Effect>");
    ASSERT_EQ(effects.sounds.size(), 2u);
    manager.AddEntity(effects.sounds[0]);
    ASSERT_NE(effects.sounds[0]->playingSound, nullptr);
    EXPECT_TRUE(effects.sounds[0]->playingSound->IsPlaying());
    manager.AddEntity(effects.sounds[1]);
    // Just one: the crash comes from its container as a playing sound, so only the pickup arrives
    // as a one-shot.
    ASSERT_EQ(device.oneShots.size(), 1u);
    EXPECT_EQ(device.oneShots[0].name, u"Audio\\FX\\Pickup.WAV");
    // Without a "Spatial" attribute a one-shot is positional.
    EXPECT_TRUE(device.oneShots[0].positional);

    // Loud but never at full scale.
    for (const char* name : {"Crash1.WAV", "Crash2.WAV", "Pickup.WAV"}) {
        SCOPED_TRACE(name);
        std::ifstream file(demo / name, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        // 44 bytes is the size of the header of a plain PCM WAV file; the samples start right
        // behind it.
        ASSERT_GT(bytes.size(), 44u);
        int peak = 0;
        // Two bytes make one 16-bit sample, and the test on i + 1 keeps an odd last byte from
        // being read as half of one.
        for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
            // Low byte first. Going through uint8_t stops a byte of 0x80 or more from being
            // sign-extended over the other one: 0xFF, 0x7F gives 32767.
            const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                        (static_cast<uint8_t>(bytes[i + 1]) << 8));
            // Widened to int before abs, so that -32768 becomes 32768, which 16 bits could not
            // hold.
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        // Of a full scale of 32767, the peak has to lie between about 61 and 95 percent.
        EXPECT_GT(peak, 20000);
        EXPECT_LT(peak, 31000);
    }
}

}  // namespace
