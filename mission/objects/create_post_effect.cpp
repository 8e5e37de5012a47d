/*
 * Adds a bloom or cartoon effect entity to the manager on each pulse, according to the saved
 * choice.
 */
#include "mission/objects/create_post_effect.h"

#include "foundation/entity_manager.h"
#include "render/pipeline/post_effects.h"
#include "video/video.h"

void qzCreatePostEffect::Save(qzSerializeSave* writer) {
    writer->WriteInt32(choice);
    qzTrigger::Save(writer);
}

void qzCreatePostEffect::Load(qzSerializeLoad* reader) {
    choice = reader->ReadInt32();
    qzTrigger::Load(reader);
}

void qzCreatePostEffect::OnTriggerReset(uint8_t*) {
    choice = kBloom;
}

// Any value other than kCartoon is named Bloom, although a pulse adds nothing for an unknown
// value.
const char16_t* qzCreatePostEffect::ChoiceName(int32_t value) {
    return value == kCartoon ? u"Cartoon" : u"Bloom";
}

void qzCreatePostEffect::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    if (manager != nullptr && EngineVideo() != nullptr) {
        if (choice == kBloom) {
            manager->AddEntity(new qzPostBloom);
        } else if (choice == kCartoon) {
            manager->AddEntity(new qzPostCartoon);
        }
    }
    // Replication happens even when no effect was added here, for example without a video device.
    ReplicateToClients(GetEntityId(), *sender);
}
