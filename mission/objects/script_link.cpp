/*
 * Links a second mission script in one of two ways, chosen by `cleanOldScript`. When it is set,
 * precaching does nothing and a pulse only requests a switch of script. When it is clear,
 * precaching reads the script through the level's own entity manager and gathers `roots`, which a
 * later pulse fires; a pulse before that finds no roots.
 */
#include "mission/objects/script_link.h"

#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "mission/core/mission_factory.h"

void qzScriptLink::Save(qzSerializeSave* writer) {
    writer->WriteString(scriptName);
    writer->WriteByte(cleanOldScript);
    qzTrigger::Save(writer);
}

void qzScriptLink::Load(qzSerializeLoad* reader) {
    scriptName = reader->ReadString();
    if (reader->GetDataVersion() >= 48) {
        cleanOldScript = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

qzSharedString qzScriptLink::LinkedScriptPath() const {
    const qzSharedString path = FormatString(u"Scripts\\%ls.qzScript", scriptName.CStr());
    if (FileExists(path) || GetOwner() == nullptr) {
        return path;
    }
    // With "Scripts\Town\Main.qzScript" as the level's script and "Bonus" as the name, this gives
    // "Scripts\Town\Bonus.qzScript". Whether that file exists is not tested here.
    const qzSharedString& own = GetOwner()->scriptPath;
    const std::u16string_view text = own.View();
    const size_t slash = text.rfind(u'\\');
    const qzSharedString folder = slash == std::u16string_view::npos
                                      ? qzSharedString()
                                      : own.Mid(0, static_cast<int32_t>(slash));
    return FormatString(u"%ls\\%ls.qzScript", folder.CStr(), scriptName.CStr());
}

void qzScriptLink::OnTriggerPreCache(uint8_t*) {
    if (cleanOldScript != 0) {
        return;
    }
    RegisterMissionObjectCreators();
    qzSerializeLoad reader;
    reader.SetOwner(GetOwner());
    reader.SetEntityManager(GetManager());
    AddMissionObjectCreators(reader);
    reader.ReadDump(LinkedScriptPath(), roots, true);
}

void qzScriptLink::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    const int32_t from = sender != nullptr ? *sender : 0;
    ReplicateToClients(GetEntityId(), from);
    if (cleanOldScript != 0) {
        if (qzGameContext* context = GetGameContext()) {
            context->RequestScriptSwitch(FormatString(u"Scripts\\%ls.qzScript", scriptName.CStr()));
        }
        return;
    }
    qzEntityManager* manager = GetManager();
    // The loop walks a copy, so a root that changes `roots` while handling the pulse cannot upset
    // it.
    const std::vector<int32_t> list = roots;
    for (int32_t root : list) {
        qzEntity* entity = manager != nullptr ? manager->GetEntity(root) : nullptr;
        if (entity != nullptr) {
            // Each root gets its own payload, so a handler that writes to it does not change the
            // sender the next root sees.
            int32_t payload = from;
            entity->Dispatch(qzMessages::qzTriggerMessage.Id(), &payload, sizeof(payload), 0);
        }
    }
}
