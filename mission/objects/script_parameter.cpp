/*
 * A pulse hands this object's targets to every registered implementation whose parameter name
 * matches, ignoring case. The registry is one list of entity ids shared by all parameters, and the
 * same walk drops ids whose entity is gone.
 */
#include "mission/objects/script_parameter.h"

#include "foundation/entity_manager.h"

namespace {

std::vector<int32_t>& Registry() {
    static std::vector<int32_t> registry;
    return registry;
}

}  // namespace

void RegisterScriptParameterImplementation(int32_t entityId) {
    Registry().push_back(entityId);
}

const std::vector<int32_t>& ScriptParameterImplementations() {
    return Registry();
}

void qzScriptParameter::Save(qzSerializeSave* writer) {
    writer->WriteString(name);
    qzTrigger::Save(writer);
}

void qzScriptParameter::Load(qzSerializeLoad* reader) {
    name = reader->ReadString();
    qzTrigger::Load(reader);
}

void qzScriptParameter::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    std::vector<int32_t>& registry = Registry();
    qzEntityManager* manager = GetManager();
    // The index moves on only when nothing is erased, as erasing pulls the next id into its place:
    // with {4, 7, 9} and 7 gone, the list becomes {4, 9} and index 1 is tried again, now for 9.
    for (size_t i = 0; i < registry.size();) {
        qzEntity* entity = manager != nullptr ? manager->GetEntity(registry[i]) : nullptr;
        if (entity == nullptr) {
            registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        auto* implementation = dynamic_cast<qzScriptParameterImplementation*>(entity);
        if (implementation != nullptr && implementation->ParameterName().EqualsNoCase(name)) {
            const std::vector<int32_t> targets = Targets();
            implementation->ApplyParameter(targets);
        }
        ++i;
    }
}
