/*
 * Branches a pulse on whether two groups of entities overlap. OnTriggerMessage resolves the listed
 * objects to the entities they stand for, tests the groups for a shared id, and fires either the
 * normal targets or alternateList. In a network game, or while disabled, a pulse does nothing.
 */
#include "mission_actions/compare_trigger.h"

#include "mission/objects/id_lists.h"

#include <algorithm>

namespace {

// The entities the objects of the list stand for, in order.
std::vector<int32_t> EntitiesOf(qzEntityManager* manager, const std::vector<int32_t>& objects) {
    std::vector<int32_t> entities;
    for (int32_t object : objects) {
        const std::vector<int32_t> ids = TriggerTargetsOf(manager, object);
        entities.insert(entities.end(), ids.begin(), ids.end());
    }
    return entities;
}

bool SharesAny(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    // False when either list is empty.
    return std::any_of(a.begin(), a.end(),
                       [&b](int32_t id) { return std::find(b.begin(), b.end(), id) != b.end(); });
}

bool IsNetworkGame(qzGameContext* context) {
    return context != nullptr &&
           (context->GetServerManager() != nullptr || context->GetClientManager() != nullptr ||
            context->NetworkServer() != nullptr || context->NetworkClient() != nullptr);
}

}  // namespace

const char16_t* CompareOperatorText(int32_t op) {
    return op == qzCompareTrigger::kNotEqual ? u"!=" : u"==";
}

int32_t ParseCompareOperator(const qzSharedString& text) {
    // Any text other than "!=" reads as equality, including empty or unknown text.
    return text.EqualsNoCase(u"!=") ? qzCompareTrigger::kNotEqual : qzCompareTrigger::kEqual;
}

void qzCompareTrigger::Save(qzSerializeSave* writer) {
    writer->WriteInt32(op);
    SaveIdList(writer, subjectList);
    SaveIdList(writer, targetList);
    SaveIdList(writer, alternateList);
    qzTrigger::Save(writer);
}

void qzCompareTrigger::Load(qzSerializeLoad* reader) {
    op = reader->ReadInt32();
    subjectList = LoadIdList(reader);
    targetList = LoadIdList(reader);
    alternateList.clear();
    if (reader->GetDataVersion() >= kAlternateListVersion) {
        alternateList = LoadIdList(reader);
    }
    qzTrigger::Load(reader);
}

void qzCompareTrigger::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag() || IsNetworkGame(GetGameContext())) {
        return;
    }
    qzEntityManager* manager = GetManager();
    std::vector<int32_t> groupA = EntitiesOf(manager, targetList);
    // The sender stands in whenever targetList yields no entities, even if the list itself has
    // entries.
    if (groupA.empty()) {
        groupA = TriggerTargetsOf(manager, *sender);
    }
    const std::vector<int32_t> groupB = EntitiesOf(manager, subjectList);
    bool result = false;
    if (op == kEqual) {
        // One common id is enough: {4, 7} against {7, 9} is equal through 7. An empty groupA is
        // never equal, which keeps the kNotEqual case the exact opposite.
        result = !groupA.empty() && SharesAny(groupA, groupB);
    } else if (op == kNotEqual) {
        result = groupA.empty() || !SharesAny(groupA, groupB);
    } else {
        // An operator value outside the two, possible since Load takes it unchecked, fires neither
        // list.
        return;
    }
    if (result) {
        FireTargets(0);
    } else {
        // Passes a copy, so a fired target that changes alternateList does not alter the list
        // being fired.
        FireTargetList(std::vector<int32_t>(alternateList), 0);
    }
}
