// A small mission for the mission tests: a manager handing out ids from 0x10000, a game whose
// network role each test chooses, and three kinds of mission object that write what they
// receive into one shared log.
#pragma once

#include "foundation/entity_manager.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "scene/player_camera.h"
#include "vehicles/drivers/player_slot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace mission_test {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x10000); }
    int32_t NewId() override { return TakeNextId(); }
};

// The session and its host: local unless a test gives it a server or a client manager.
class Game final : public qzLevelMLP, public qzGameContext, public qzGameNetHost {
public:
    struct Sent {
        int32_t target;
        int32_t message;
        int32_t sender;
        int32_t size;
        int32_t connection;
    };

    Game() { gameContext = this; }
    qzGameNetHost* GetServerManager() override { return server ? this : nullptr; }
    qzEntityManager* GetClientManager() override { return client ? &clientManager : nullptr; }
    bool IsReplayPlaying() override { return replay; }
    qzReplayRecording* ReplayRecorder() override { return recorder; }
    bool HasGhostFile() override { return ghost; }
    qzPlayerCamera* GetPlayerCamera(int32_t index) const override {
        return index >= 0 && index < static_cast<int32_t>(playerCameras.size())
                   ? playerCameras[static_cast<size_t>(index)]
                   : nullptr;
    }
    std::vector<qzPlayerSlot>* PlayerSlots() override { return &slots; }
    void RequestScriptSwitch(const qzSharedString& script) override {
        switches.push_back(std::string(script.NewNarrow().get()));
    }
    void Send(int32_t target, int32_t message, const void* payload, int32_t size,
              int32_t connection) override {
        int32_t sender = 0;
        if (size >= 4) {
            std::memcpy(&sender, payload, 4);
        }
        sent.push_back({target, message, sender, size, connection});
        const auto* bytes = static_cast<const uint8_t*>(payload);
        payloads.emplace_back(bytes, bytes + size);
    }

    bool server = false;
    bool client = false;
    bool replay = false;
    bool ghost = false;
    qzReplayRecording* recorder = nullptr;
    std::vector<qzPlayerCamera*> playerCameras;  // parallel to `players`
    std::vector<Sent> sent;
    std::vector<std::vector<uint8_t>> payloads;
    Manager clientManager;
    std::vector<qzPlayerSlot> slots;
    std::vector<std::string> switches;
};

// What the objects received, in order: "<name> pulse <sender>", "<name> else <sender>",
// "<name> delay <force>".
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Receives pulses and does nothing more.
class Probe : public qzTrigger {
    QZ_CLASS_NAMED(Probe, qzTrigger, "qzTestProbe", QZ_ON(qzMessages::qzTriggerMessage, OnPulse),
                   QZ_ON(qzMessages::qzTriggerAlternateMessage, OnElse))
public:
    void OnPulse(int32_t* sender) {
        Log().push_back(name + " pulse " + std::to_string(*sender));
        if (onPulse) {
            onPulse(this);
        }
    }
    void OnElse(int32_t* sender) { Log().push_back(name + " else " + std::to_string(*sender)); }

    std::string name = "probe";
    std::function<void(Probe*)> onPulse;
};

// Takes the delay probe, so it is served after every other target.
class DelayProbe : public Probe {
    QZ_CLASS_NAMED(DelayProbe, Probe, "qzTestDelay", QZ_ON(qzMessages::qzTriggerDelay, OnDelay))
public:
    void OnDelay(uint8_t* force) { Log().push_back(name + " delay " + std::to_string(*force)); }
};

// Passes a pulse on as itself, as most triggers do, mirroring it to the clients first.
class Relay : public qzTrigger {
    QZ_CLASS_NAMED(Relay, qzTrigger, "qzTestRelay", QZ_ON(qzMessages::qzTriggerMessage, OnPulse))
public:
    void OnPulse(int32_t* sender) {
        if (!IsEnabledFlag()) {
            return;
        }
        ReplicateToClients(GetEntityId(), *sender);
        FireTargets(0);
    }
};

// A record with fields of every kind before the base fields.
class Record : public qzTrigger {
    QZ_CLASS_NAMED(Record, qzTrigger, "qzTestRecord", QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd))
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteString(text);
        writer->WriteByte(flag);
        writer->WriteVec3(position);
        writer->WriteQuaternion(rotation);
        writer->WriteFloat(speed);
        qzTrigger::Save(writer);
    }
    void Load(qzSerializeLoad* reader) override {
        text = reader->ReadString();
        flag = reader->ReadByte();
        position = reader->ReadVec3();
        rotation = reader->ReadQuaternion();
        speed = reader->ReadFloat();
        qzTrigger::Load(reader);
    }
    void OnSceneAdd(uint8_t*) { Log().push_back("scene " + std::to_string(GetEntityId())); }

    qzSharedString text;
    uint8_t flag = 0;
    qzVector3 position;
    qzQuaternion rotation;
    float speed = 0.0f;
};

inline void RegisterTestCreators(qzSerializeLoad& reader) {
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzTrigger>>());
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<Probe>>());
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<DelayProbe>>());
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<Relay>>());
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<Record>>());
}

class MissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        g_TriggerForceFire = 0;
    }
    void TearDown() override {
        manager->Release();
        Log().clear();
        g_TriggerForceFire = 0;
    }

    template <class Class>
    Class* Add(const std::string& name = {}) {
        Class* object = new Class;
        if constexpr (std::is_base_of_v<Probe, Class>) {
            object->name = name;
        }
        object->SetOwner(&game);
        manager->AddEntity(object);
        return object;
    }

    Game game;
    Manager* manager = new Manager;
};

}  // namespace mission_test
