/*
 * Builds cars for a mission and remembers the ids of those it built. A pulse reaches
 * OnTriggerMessage, which picks an id, sends it to the clients when this machine hosts, and calls
 * BuildCar with scaled health; a client gets the id in OnCreateCarMessage and calls the same
 * BuildCar with raw health. BuildCar places the car, applies the settings and appends the id to
 * cars, which OnGetTriggerTarget prunes and Destroy walks. Save and Load carry the settings as
 * untagged fields, so both must keep the same order.
 */
#include "mission/actions/car_spawner.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "scene/car_shadow.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_special.h"
#include "vehicles/car/driver_figure.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The caller's flag decides the scope: a static one limits the line to once per program, a member
// to once per spawner.
void SayOnce(bool& said, const char* line) {
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "%s", line);
    }
}

// The set-up's dressing bytes [from, from + count) read raw from the file.
void ReadSetupBytes(qzSerializeLoad* reader, std::array<uint8_t, qzCarSetup::kSize>& bytes,
                    int32_t from, int32_t count) {
    // If the data ends early, ReadBytes fills the range with zeros, so these bytes do not fall
    // back to their defaults.
    reader->ReadBytes(bytes.data() + from, count);
}

}  // namespace

void RegisterCarSpawnerNames() {
    // The initialiser of a function-local static runs on the first call only, which makes later
    // calls free of effect.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzCreateCarMessage);
        RegisterMessageName(qzMessages::qzTriggerPreCache);
        return true;
    }();
    (void)registered;
}

void ApplySpawnSettings(qzCar& car, float health, float maxHealth, float priority, uint8_t horn,
                        uint8_t lights) {
    car.health = health;
    car.maxHealth = maxHealth;
    car.priority = priority;
    // A car without a special ignores the horn setting.
    if (qzCarSpecial* special = car.GetSpecial()) {
        if (horn != 0) {
            special->SwitchOn();
        } else {
            special->SwitchOff();
        }
    }
    car.headlights = lights != 0;
}

qzCreateCar::qzCreateCar() {
    setup.InitBase();
}

void qzCreateCar::SetDressing(const uint8_t* bytes) {
    // The round trip through the full byte image keeps the part of the set-up behind the dressing
    // as it was. The caller must supply kDressingSize readable bytes.
    std::array<uint8_t, qzCarSetup::kSize> all = setup.ToBytes();
    std::memcpy(all.data(), bytes, qzCarSetup::kDressingSize);
    setup.ReadFrom(all.data());
}

// The buffer must have room for kDressingSize bytes.
void qzCreateCar::GetDressing(uint8_t* bytes) const {
    const std::array<uint8_t, qzCarSetup::kSize> all = setup.ToBytes();
    std::memcpy(bytes, all.data(), qzCarSetup::kDressingSize);
}

// Fields carry no tags or lengths, so a new one needs the same place in Load, behind a check for
// the data version that introduces it.
void qzCreateCar::Save(qzSerializeSave* writer) {
    writer->WriteString(carTypeName);
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteVec3(velocity);
    writer->WriteFloat(health);
    writer->WriteFloat(maxHealth);
    writer->WriteByte(horn);
    writer->WriteByte(lights);
    writer->WriteString(driver);
    writer->WriteFloat(priority);
    uint8_t dressing[qzCarSetup::kDressingSize];
    GetDressing(dressing);
    writer->WriteBytes(dressing, qzCarSetup::kDressingSize);
    writer->WriteByte(allowSpot);
    writer->WriteFloat(boost);
    qzTrigger::Save(writer);
}

// A field newer than the file's version is not read and keeps its present value. In a new spawner
// a version 9 record thus fills health and driver, while priority stays 0.5 and boost 1.0.
void qzCreateCar::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    carTypeName = reader->ReadString();
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    velocity = reader->ReadVec3();
    if (version > 2) {
        health = reader->ReadFloat();
        maxHealth = reader->ReadFloat();
        horn = reader->ReadByte();
        lights = reader->ReadByte();
    }
    if (version > 7) {
        driver = reader->ReadString();
    }
    if (version > 10) {
        priority = reader->ReadFloat();
    }
    if (version >= 26) {
        // Starting from the current set-up lets the bytes an older layout lacks keep their values.
        std::array<uint8_t, qzCarSetup::kSize> bytes = setup.ToBytes();
        if (version <= 58) {
            ReadSetupBytes(reader, bytes, 0, 4);
        } else if (version <= 60) {
            // The three reads are contiguous and end at 4 + 132 + 16 = 152. Version 60 resumes at
            // 152 + 32 = 184 and ends at 184 + 132 = 316, the full dressing size.
            ReadSetupBytes(reader, bytes, 0, 4);
            ReadSetupBytes(reader, bytes, 4, 132);
            ReadSetupBytes(reader, bytes, 136, 16);
            if (version == 60) {
                // The 32 bytes after them keep their defaults; the next 132 are read.
                ReadSetupBytes(reader, bytes, 184, 132);
            }
        } else {
            ReadSetupBytes(reader, bytes, 0, qzCarSetup::kDressingSize);
        }
        setup.ReadFrom(bytes.data());
    }
    if (version > 27) {
        allowSpot = reader->ReadByte();
    }
    if (version > 29) {
        boost = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

void qzCreateCar::Destroy() {
    if (qzEntityManager* manager = GetManager()) {
        // Iterates over a copy, so a change to cars during the destruction cannot invalidate the
        // loop.
        const std::vector<int32_t> made = cars;
        for (int32_t id : made) {
            // The cast yields null both for a car that is already gone and for an id that now
            // belongs to something other than a car.
            auto* car = dynamic_cast<qzCar*>(manager->GetEntity(id));
            if (car == nullptr) {
                continue;
            }
            // The driver goes with its car: a car left without one would stand in the race.
            if (qzEntity* carDriver = car->GetDriver()) {
                manager->DestroyEntityById(carDriver->GetEntityId(), 1);
            }
            manager->DestroyEntityById(id, 1);
        }
    }
    qzTrigger::Destroy();
}

void qzCreateCar::OnTriggerPreCache(uint8_t*) {
    qzEntityManager* manager = GetManager();
    // Shadows are only of use with a video device, so a program without one leaves here silently.
    if (VehicleVideoDevice() == nullptr || manager == nullptr) {
        return;
    }
    qzCarShadowMaker* maker = CarShadowMaker();
    if (maker == nullptr) {
        static bool said = false;
        SayOnce(said, "Car shadows are not available in this program: the car spawners place none");
        return;
    }
    if (g_Variables.Get(u"LightingQuality").GetInt(0) != 0) {
        // The search by type keeps several spawners in one level from each adding a shadow entity.
        if (manager->FindEntityOfType(kCarShadowTypeId) == nullptr) {
            manager->AddEntity(maker->MakeCarShadow(GetOwner()));
        }
        return;
    }
    if (manager->FindEntityOfType(kProjectedCarShadowTypeId) == nullptr) {
        manager->AddEntity(maker->MakeProjectedCarShadow(GetOwner()));
    }
    if (manager->FindEntityOfType(kDecalCarShadowTypeId) == nullptr) {
        manager->AddEntity(maker->MakeDecalCarShadow(GetOwner()));
    }
}

// Shared by the host, local and client paths; only the id, the health values and the scaling
// differ between them.
qzCar* qzCreateCar::BuildCar(int32_t id, float carHealth, float carMaxHealth, bool scaleHealth) {
    qzCarType* type = CarTypeAt(FindCarTypeIndexByName(carTypeName, true));
    if (type == nullptr) {
        SayOnce(saidNoType_, "qzCreateCar: no vehicle type is loaded, so no car is built");
        return nullptr;
    }
    auto* car = new qzCar(GetOwner(), type, setup);
    // The car's placement turns the velocity by the rotation itself: it gets the car's own.
    const qzVector3 start{velocity.x * kVelocityScale, velocity.y * kVelocityScale,
                          velocity.z * kVelocityScale};
    qzCar::Spawn(car, position, rotation, start, id);
    // A type with a hitpointsScale of 1.5 turns 1000 health into 1500 when scaling is asked for;
    // otherwise it stays 1000. Health and maximum get the same factor, so their ratio holds.
    const float factor = scaleHealth ? type->hitpointsScale : 1.0f;
    ApplySpawnSettings(*car, carHealth * factor, carMaxHealth * factor, priority, horn, lights);
    if (!driver.IsEmpty()) {
        static bool said = false;
        SayOnce(said, "Driver meshes are not available yet: spawned cars have none");
    }
    // The boost setting is dropped for a car that has no boost.
    if (qzCarBoost* carBoost = car->GetBoost()) {
        carBoost->fuel = boost;
    }
    // Ids are kept rather than pointers, because a car can be destroyed without the spawner being
    // told; users of the list look each id up again.
    cars.push_back(car->GetEntityId());
    return car;
}

void qzCreateCar::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    if (manager != nullptr && CarTypeAt(FindCarTypeIndexByName(carTypeName, true)) != nullptr) {
        // The id is chosen before the car exists so that the message to the clients and the local
        // build use the same one.
        const int32_t id = FreshEntityId(manager);
        qzGameContext* context = GetGameContext();
        // The host pointer is null in a local game and on a client, so neither sends anything.
        if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
            // While a replay plays, the car is built here but not announced.
            if (!context->IsReplayPlaying()) {
                // The name must be in the map before the message is sent.
                RegisterCarSpawnerNames();
                qzCreateCarRecord record{sender != nullptr ? *sender : 0, id};
                host->Send(GetEntityId(), qzMessages::qzCreateCarMessage.Id(), &record,
                           sizeof(record), 0);
            }
        }
        if (qzCar* car = BuildCar(id, health, maxHealth, true)) {
            // The animated driver figure: a forced figure of the type, else the driver setting.
            qzSharedString figure = driver;
            // For a type named Runner the variable is Runner_ForcedDriver. Once defined it wins
            // even when its text is empty, and then no figure is made.
            const qzSharedString forced =
                FormatString(u"%ls_ForcedDriver", car->Type()->name.CStr());
            const qzVariable& forcedFigure = g_Variables.Get(forced);
            if (forcedFigure.IsDefined()) {
                figure = forcedFigure.Text();
            }
            if (!figure.IsEmpty() && car->Type()->hasDriverSeat) {
                CreateDriverFigure(car, figure);  // null: it has said why
            }
        }
    } else {
        BuildCar(0, health, maxHealth, true);  // says why there is no car
    }
    // Targets fire whether or not a car was built, so the mission goes on without one.
    FireTargets(0);
}

// Builds the client's copy under the host's id. An id of 0 or one already in use is refused, since
// the copy could not then share the host's id.
void qzCreateCar::OnCreateCarMessage(qzCreateCarRecord* record) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    if (record->carId == 0 || manager->GetEntity(record->carId) != nullptr) {
        ConsolePrintf(&g_Console, "qzCreateCar: car id %d cannot be used here", record->carId);
        return;
    }
    BuildCar(record->carId, health, maxHealth, false);
}

void qzCreateCar::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    // Dead ids are dropped before the copy, so the asker receives only cars that still exist;
    // without a manager the list is emptied.
    std::erase_if(cars, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    record->ids = cars;
}

// Answers with the spawner's own placement, not that of a car it made.
void qzCreateCar::OnTriggerOrientation(qzTriggerOrientation* record) {
    record->position = position;
    record->rotation = rotation;
}
