// The fixture of the mission action tests: the mission test's manager and game (a local level
// whose game speed the time scalar drives) with the creators of every mission action and event;
// stand-ins for them to act on (an object that stands for fixed entities, an entity that takes
// damage and kill listeners and writes down what it received); and, for the sound actions, a
// temporary data folder (the current folder: the data tree) and the real sound device (SDL's
// dummy driver) behind a device that records what the actions ask of it.
#pragma once

#include "app/engine.h"
#include "audio/audio.h"
#include "audio/audio_device_install.h"
#include "audio/sound.h"
#include "audio/sound_decoders.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/id_lists.h"
#include "mission_actions/registration.h"
#include "tests/mission/object_fixture.h"
#include "tools/sound_writers.h"
#include "world/objects/damage_messages.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace actions_test {

using namespace mission_test;

// Answers `qzGetTriggerTarget` by appending its ids (as a spawner stands for its cars).
class Stand : public qzTrigger {
    QZ_CLASS_NAMED(Stand, qzTrigger, "qzTestStand",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    void OnGetTriggerTarget(qzGetTriggerTarget* record) {
        record->ids.insert(record->ids.end(), ids.begin(), ids.end());
    }
    std::vector<int32_t> ids;
};

// An entity that can be hurt and killed: it keeps the damage records it was sent and its
// listeners, and stands for itself.
class Victim : public qzEntity {
    QZ_CLASS_NAMED(Victim, qzEntity, "qzTestVictim", QZ_ON(qzMessages::qzDamageMessage, OnDamage),
                   QZ_ON(qzMessages::qzAddEntityListener, OnAddListener),
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    void OnDamage(qzDamageMessageInfo* damage) {
        hits.push_back(*damage);
        damage->absorbed = 1;  // must not reach the next receiver
    }
    void OnAddListener(int32_t* id) { listeners.push_back(*id); }
    void OnGetTriggerTarget(qzGetTriggerTarget* record) { record->ids.push_back(GetEntityId()); }

    // Tells every listener of its death, as a car does.
    void Die(int32_t killer) {
        qzEntityKilledInfo kill{killer, GetEntityId()};
        for (int32_t id : listeners) {
            if (qzEntity* listener = GetManager()->GetEntity(id)) {
                SendMessageTo(listener, qzMessages::qzEntityKilled, &kill);
            }
        }
    }

    std::vector<qzDamageMessageInfo> hits;
    std::vector<int32_t> listeners;
};

class ActionTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        RegisterMissionActions();
    }

    Stand* AddStand(std::vector<int32_t> ids) {
        Stand* stand = Add<Stand>();
        stand->ids = std::move(ids);
        return stand;
    }
    Victim* AddVictim() {
        auto* victim = new Victim;
        manager->AddEntity(victim);
        return victim;
    }
};

class RecordingDevice final : public qzAudio {
public:
    struct OneShot {
        std::u16string name;
        bool positional;
        qzVector3 position;
        float volume;
    };

    void Init(int unused, qzWindow* window) override { real->Init(unused, window); }
    qzAudioListener* AddListener(qzAudioListenerSource* source) override {
        return real->AddListener(source);
    }
    bool RemoveListener(qzAudioListenerSource* source) override {
        return real->RemoveListener(source);
    }
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}
    void SetMaxVoices(int count) override { real->SetMaxVoices(count); }
    qzSound* CreateSound(qzSoundDescription& description) override {
        created.push_back(std::u16string(description.name.View()));
        return real->CreateSound(description);
    }
    void ReleaseSound(qzSound* sound) override {
        released.push_back(sound);
        real->ReleaseSound(sound);
    }
    void PlayOnFreeSlot3D(qzSoundDescription&, const qzVector3&, float, float, float,
                          qzSoundHandle*) override {}
    void PlayOnFreeSlot(qzSoundDescription&, float, qzSoundHandle*) override {}
    void PlaySoundEx(const qzSharedString& name, const qzVector3& position, float, float,
                     float volume, qzSoundHandle*) override {
        oneShots.push_back({std::u16string(name.View()), true, position, volume});
    }
    void PlaySoundVolume(const qzSharedString& name, float volume, qzSoundHandle*) override {
        oneShots.push_back({std::u16string(name.View()), false, {}, volume});
    }
    void ForgetSoundHandle(qzSoundHandle* handle) override { real->ForgetSoundHandle(handle); }
    void SetSoundEnabled(float enabled) override { real->SetSoundEnabled(enabled); }
    void SetMasterPitch(float pitch) override { real->SetMasterPitch(pitch); }
    void StopAll() override { real->StopAll(); }
    void PrintStats() override {}

    std::unique_ptr<qzAudio> real;
    std::vector<std::u16string> created;  // the names of the sounds made, as resolved
    std::vector<qzSound*> released;
    std::vector<OneShot> oneShots;
};

// With a data folder of its own and the sound device.
class SoundActionsTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_test_" + std::to_string(seed()) + "_" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        device.real.reset(CreateAudioDevice(nullptr));
        if (!device.real) {
            GTEST_SKIP() << "no sound device";
        }
        g_Engine.Attach(nullptr, &device, nullptr);
        RegisterSoundDecoders();
        g_GameTimeScale.SetScale(1.0f);
    }
    void TearDown() override {
        // The actions release their sounds while the device is still there.
        manager->Release();
        manager = new Manager;
        g_Engine.Attach(nullptr, nullptr, nullptr);
        device.real.reset();
        g_GameTimeScale.SetScale(1.0f);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
        ActionTest::TearDown();
    }

    static void WriteSound(const std::string& path, float seconds) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteFileBytes(
            path, EncodeWav(MakeTones({{440.0f, seconds}}, 22050, 1, 0.5f), 22050, 1)));
    }
    static void WriteMusic(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteFileBytes(
            path, EncodeOggVorbis(MakeTones({{330.0f, 0.5f}}, 22050, 2, 0.3f), 22050, 2, 0.1f)));
    }

    RecordingDevice device;

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

// The byte offset, in a dump of one root, where the root's own record starts: the header and
// the root's instance number and class id.
inline constexpr size_t kOwnRecordStart = 27;

// Reads a dump with the factory into a fresh manager; the root (null when none was read).
template <class Class>
Class* ReadRoot(const Bytes& bytes, qzLevelMLP* owner, Manager*& fresh) {
    fresh = new Manager;
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(fresh, bytes, owner, &whole);
    EXPECT_TRUE(whole);
    return roots.empty() ? nullptr : dynamic_cast<Class*>(fresh->GetEntity(roots[0]));
}

}  // namespace actions_test
