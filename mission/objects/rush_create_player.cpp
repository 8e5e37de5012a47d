/*
 * Prepares one player's car in two passes driven by a pulse. The first record, built from the
 * player slot, goes to this object and, where there is a server manager, out through it as well;
 * its handler readies the spawners among the targets. Only then are the targets fired, and the
 * second record follows, because its handler asks those same targets which car they made. That
 * handler copies the player's data into the car and stores its id in `carId`, in the slot and in
 * the level's player list, where other objects can find it.
 */
#include "mission/objects/rush_create_player.h"

#include "foundation/entity_manager.h"
#include "foundation/name_hash.h"
#include "mission/actions/car_spawner.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/drivers/player_slot.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kNamePrefixLength = 7;  // "Player "

}  // namespace

void RegisterRushCreatePlayerNames() {
    // The static's initialiser runs on the first call only, so both record constructors can call
    // this every time.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzRushCreatePlayer1);
        RegisterMessageName(qzMessages::qzRushCreatePlayer2);
        return true;
    }();
    (void)registered;
}

qzRushCreatePlayer1Record::qzRushCreatePlayer1Record() {
    qzCarSetup base;
    base.InitBase();
    // The dressing is the leading part of a set-up's bytes, so copying only that many leaves the
    // rest of the set-up out.
    std::memcpy(dressing, base.ToBytes().data(), sizeof(dressing));
    RegisterRushCreatePlayerNames();
}

qzRushCreatePlayer2Record::qzRushCreatePlayer2Record() {
    std::memcpy(setup, qzCarSetup(0).ToBytes().data(), sizeof(setup));
    RegisterRushCreatePlayerNames();
}

// Load reads the fields in this same order, with the base's fields last; a change here needs the
// same change there and a version test for older data.
void qzRushCreatePlayer::Save(qzSerializeSave* writer) {
    writer->WriteString(name);
    writer->WriteByte(allowAI);
    writer->WriteByte(allowCarSelect);
    writer->WriteInt32(aiName);
    qzTrigger::Save(writer);
}

void qzRushCreatePlayer::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    name = reader->ReadString();
    allowAI = reader->ReadByte();
    // Older data has no such byte, and reading one anyway would shift every field after it. The
    // member then keeps its value, 1 on a new object.
    if (version >= 24) {
        allowCarSelect = reader->ReadByte();
    }
    if (version >= 32) {
        aiName = reader->ReadInt32();
    }
    qzTrigger::Load(reader);
}

void qzRushCreatePlayer::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    // The id is 0 until a second record has found a car, and then nothing is reported.
    if (carId != 0) {
        record->ids.push_back(carId);
    }
}

int32_t qzRushCreatePlayer::SlotIndex() const {
    if (name.Length() <= kNamePrefixLength) {
        return -1;
    }
    // The first seven characters are skipped without being compared, and at most four more are
    // read. "Player 3" gives "3", so index 2; "Player 0" gives -1, which Slot refuses.
    return name.Mid(kNamePrefixLength, 4).ToInt() - 1;
}

// The pointer leads into the session's vector, so it holds only while that vector is unchanged;
// look the slot up again after running other objects' code.
qzPlayerSlot* qzRushCreatePlayer::Slot() {
    qzGameContext* context = GetGameContext();
    std::vector<qzPlayerSlot>* slots = context != nullptr ? context->PlayerSlots() : nullptr;
    const int32_t index = SlotIndex();
    if (slots == nullptr || index < 0 || index >= static_cast<int32_t>(slots->size())) {
        return nullptr;
    }
    return &(*slots)[static_cast<size_t>(index)];
}

void qzRushCreatePlayer::OnTriggerMessage(int32_t*) {
    if (!IsEnabledFlag()) {
        return;
    }
    const qzPlayerSlot* slot = Slot();
    if (slot == nullptr) {
        return;
    }
    // No null test is needed: Slot found a slot, which it can do only through a context.
    qzGameContext* context = GetGameContext();
    qzGameNetHost* host = context->GetServerManager();

    qzRushCreatePlayer1Record first;
    first.carNameId = static_cast<int32_t>(HashString(slot->carName));
    std::memcpy(first.dressing, slot->setup.data(), sizeof(first.dressing));
    first.aiFlag = slot->aiFlag;
    // The local handler gets a pointer it may write through, so the copy to send is taken first
    // and the clients receive the record as it was built.
    const qzRushCreatePlayer1Record firstSent = first;
    SendMessageTo(this, qzMessages::qzRushCreatePlayer1, &first);
    if (host != nullptr) {
        host->Send(GetEntityId(), qzMessages::qzRushCreatePlayer1.Id(), &firstSent,
                   sizeof(firstSent), 0);
    }

    // The spawners must have their dressing and vehicle type before they are fired, so this comes
    // after the first record is handled.
    FireTargets(0);

    // The spawners' targets may have changed the slots: look the slot up again.
    slot = Slot();
    if (slot == nullptr) {
        return;
    }
    qzRushCreatePlayer2Record second;
    // One unit is kept for the terminator: a name of 70 units is cut to 63 and ends at index 63,
    // while one of 3 units ends at index 3.
    const int32_t units =
        std::min(slot->name.TextLength(), qzRushCreatePlayer2Record::kNameUnits - 1);
    std::copy_n(slot->name.CStr(), units, second.name);
    second.name[units] = u'\0';
    second.connectionId = slot->remoteId;
    second.slotNumber = slot->slotNumber;
    second.aiFlag = slot->aiFlag;
    std::memcpy(second.setup, slot->setup.data(), sizeof(second.setup));
    second.ghost = slot->ghost != nullptr ? SlotIndex() + 1 : 0;
    std::copy_n(slot->factors, 7, second.factors);
    const qzRushCreatePlayer2Record secondSent = second;
    SendMessageTo(this, qzMessages::qzRushCreatePlayer2, &second);
    if (host != nullptr) {
        host->Send(GetEntityId(), qzMessages::qzRushCreatePlayer2.Id(), &secondSent,
                   sizeof(secondSent), 0);
    }
}

void qzRushCreatePlayer::OnRushCreatePlayer1(qzRushCreatePlayer1Record* record) {
    qzPlayerSlot* slot = Slot();
    if (slot == nullptr) {
        return;
    }
    const int32_t typeIndex = FindCarTypeIndex(record->carNameId, false);
    const qzCarType* type = typeIndex != -1 ? CarTypeAt(typeIndex) : nullptr;
    // An id that matches no vehicle type leaves the slot's car name and AI flag as they were, yet
    // the spawners may still get the dressing.
    if (type != nullptr) {
        slot->carName = type->name;
        slot->aiFlag = record->aiFlag;
    }
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    for (int32_t target : Targets()) {
        auto* spawner = dynamic_cast<qzCreateCar*>(manager->GetEntity(target));
        if (spawner == nullptr) {
            continue;
        }
        // A computer player's spawner takes the dressing even where car selection is off, but
        // keeps its own vehicle type. A human's spawner takes neither unless selection is allowed.
        if (record->aiFlag != 0 || allowCarSelect != 0) {
            spawner->SetDressing(record->dressing);
            if (allowCarSelect != 0 && type != nullptr) {
                spawner->carTypeName = type->name;
            }
        }
    }
}

void qzRushCreatePlayer::OnRushCreatePlayer2(qzRushCreatePlayer2Record* record) {
    qzPlayerSlot* slot = Slot();
    if (slot == nullptr) {
        return;
    }
    std::copy_n(record->setup, qzCarSetup::kSize, slot->setup.data());
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // The last id of the last target that answers wins: answers of {5} and then {8, 9} give 9, so
    // a single car is bound to the player.
    int32_t lastId = 0;
    for (int32_t target : Targets()) {
        qzGetTriggerTarget query;
        if (QueryTriggerTargets(manager, target, &query, GetEntityId()) != 0 &&
            !query.ids.empty()) {
            lastId = query.ids.back();
        }
    }
    auto* car = dynamic_cast<qzCar*>(lastId != 0 ? manager->GetEntity(lastId) : nullptr);
    if (car == nullptr) {
        return;
    }
    // The record may have come over the network, so the terminator is set again before the name is
    // read as a string.
    record->name[qzRushCreatePlayer2Record::kNameUnits - 1] = u'\0';
    car->name = qzSharedString(record->name);
    car->ownerConnection = record->connectionId;
    car->computerDriven = record->aiFlag != 0;
    std::copy_n(record->factors, 7, car->raceParameters);
    car->setup.ReadFrom(record->setup);
    // The factors multiply what the car already holds, so they expect a newly made car: health 100
    // with condition 0.5 becomes 50, and a second pass would make it 25.
    car->health *= car->setup.condition;
    car->maxHealth *= car->setup.maxHealthFactor;
    if (qzCarBoost* boost = car->GetBoost()) {
        boost->fuel *= car->setup.nitro;
    }
    // A ghost handle means something only to the machine that built it.
    car->ghost = nullptr;
    qzGameContext* context = GetGameContext();
    std::vector<qzPlayerSlot>* slots = context != nullptr ? context->PlayerSlots() : nullptr;
    if (record->ghost > 0 && slots != nullptr && context->GetClientManager() == nullptr &&
        record->ghost <= static_cast<int32_t>(slots->size())) {
        car->ghost = (*slots)[static_cast<size_t>(record->ghost - 1)].ghost;
    }
    carId = car->GetEntityId();
    if (slot->playerListIndex != -1 && GetOwner() != nullptr) {
        GetOwner()->SetPlayerEntityId(slot->playerListIndex, carId);
    }
    if (slots != nullptr) {
        // The slot is matched by the number in the record, not by this object's name, and only the
        // first match takes the car id.
        for (qzPlayerSlot& each : *slots) {
            if (each.slotNumber == record->slotNumber) {
                each.carId = carId;
                break;
            }
        }
    }
}
