/*
 * Both actions turn a pulse into changes on cars by way of ForEachCar, which resolves sources to
 * entity ids and hands each car found to the action's Apply. The targets fire only after the cars
 * have been changed. The item action also answers target queries by forwarding them to its own
 * list, so it can itself serve as a source in another action's list.
 */
#include "mission_actions/vehicle_items.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_special.h"

namespace {

// Applies `operation` to the cars of each source (the sender alone for an empty list): every
// car each answers, or only its last id.
template <class Operation>
void ForEachCar(qzTrigger& action, const std::vector<int32_t>& targetList, int32_t sender,
                bool lastOnly, Operation operation) {
    qzEntityManager* manager = action.GetManager();
    if (manager == nullptr) {
        return;
    }
    const std::vector<int32_t> sources =
        targetList.empty() ? std::vector<int32_t>{sender} : targetList;
    // Each source gets a fresh record, so a car reached through two sources is changed twice: two
    // boost gifts would add 0.10.
    for (int32_t source : sources) {
        qzGetTriggerTarget query;
        QueryTriggerTargets(manager, source, &query, action.GetEntityId());
        if (lastOnly && !query.ids.empty()) {
            // Ids {4, 9, 12} shrink to {12}. This is done per source, and if the last id is not a
            // car, no earlier one takes its place.
            query.ids.erase(query.ids.begin(), query.ids.end() - 1);
        }
        for (int32_t id : query.ids) {
            if (auto* car = dynamic_cast<qzCar*>(manager->GetEntity(id))) {
                operation(*car);
            }
        }
    }
}

}  // namespace

void qzControlItem::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetList);
    writer->WriteInt32(control);
    writer->WriteInt32(state);
    writer->WriteReference(subject);
    writer->WriteByte(lastOnly);
    qzTrigger::Save(writer);
}

void qzControlItem::Load(qzSerializeLoad* reader) {
    targetList = LoadIdList(reader);
    control = reader->ReadInt32();
    state = reader->ReadInt32();
    reader->ReadReference(subject);
    // Save writes this byte unconditionally, but records up to version 16 lack it; reading it
    // there would shift the base's fields, so `lastOnly` keeps its current value.
    if (reader->GetDataVersion() > 16) {
        lastOnly = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

void qzControlItem::Apply(qzCar& car) const {
    // Any state other than kStop counts as a press, including values outside the enum.
    const bool start = state != kStop;
    if (control == kBoost) {
        if (qzCarBoost* boost = car.GetBoost()) {
            boost->SetPressed(start);
        }
    } else if (control == kHorn) {
        if (qzCarSpecial* special = car.GetSpecial()) {
            special->OnActionKey(start, start);
        }
    }
}

void qzControlItem::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ForEachCar(*this, targetList, *sender, lastOnly != 0, [this](qzCar& car) { Apply(car); });
    FireTargetsAs(*sender, 0);
}

void qzGiveItem::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetList);
    writer->WriteInt32(item);
    writer->WriteByte(lastOnly);
    qzTrigger::Save(writer);
}

void qzGiveItem::Load(qzSerializeLoad* reader) {
    targetList = LoadIdList(reader);
    item = reader->ReadInt32();
    if (reader->GetDataVersion() > 16) {
        lastOnly = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

void qzGiveItem::Apply(qzCar& car) const {
    if (item == kBoost) {
        if (qzCarBoost* boost = car.GetBoost()) {
            boost->fuel += kBoostGift;
        }
    } else if (item == kNothing || item == kNoSpecial) {
        // Shared by all qzGiveItem objects and not reset, so the notice appears once per run of
        // the program.
        static bool said = false;
        if (!said) {
            said = true;
            ConsolePrintf(&g_Console,
                          "Attached specials are not available: qzGiveItem leaves the car its own "
                          "special");
        }
    }
}

void qzGiveItem::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ForEachCar(*this, targetList, *sender, lastOnly != 0, [this](qzCar& car) { Apply(car); });
    FireTargetsAs(targetList.empty() ? *sender : GetEntityId(), 0);
}

void qzGiveItem::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    if (answering_) {
        return;  // a loop of links back to this action adds nothing more
    }
    answering_ = true;
    // Looping over a copy keeps the iteration valid if a queried object changes the list.
    for (int32_t object : std::vector<int32_t>(targetList)) {
        QueryTriggerTargets(GetManager(), object, record, GetEntityId());
    }
    // Without this, every later query would be taken for a loop and get no answer.
    answering_ = false;
}
