/*
 * Loads groups of sounds and makes each group findable by name. The description handler sets the
 * name and loads the files, scene entry puts the container in a shared map, and scene exit or
 * destruction takes it out. The map only points to containers, while each container owns its
 * sounds. The name must be set before entry and stay the same while registered, because removal
 * looks the entry up by the current name.
 */
#include "effects/sound/sound_container.h"

#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/file_system.h"

#include <algorithm>
#include <unordered_map>

namespace {

using ContainerRegistry =
    std::unordered_map<qzStringKey, qzSoundContainer*, qzStringKey::Hasher, qzStringKey::Equal>;

// Built on the first call, so it does not depend on the order in which static objects are
// initialised.
ContainerRegistry& Registry() {
    static ContainerRegistry registry;
    return registry;
}

void EraseEntryOf(qzSoundContainer* container) {
    ContainerRegistry& registry = Registry();
    const auto entry = registry.find(qzStringKey::Borrow(container->name.CStr()));
    if (entry != registry.end() && entry->second == container) {
        registry.erase(entry);
    }
}

}  // namespace

qzSoundContainer* FindSoundContainer(const qzSharedString& name) {
    ContainerRegistry& registry = Registry();
    const auto entry = registry.find(qzStringKey::Borrow(name.CStr()));
    return entry != registry.end() ? entry->second : nullptr;
}

qzSoundContainer::~qzSoundContainer() {
    EraseEntryOf(this);
    if (qzAudio* audio = EngineAudio()) {
        for (qzSound* sound : sounds) {
            audio->ReleaseSound(sound);
        }
    }
    sounds.clear();
}

void qzSoundContainer::Register(uint8_t* /*payload*/) {
    // The key owns a copy of the name because the entry outlasts this call; lookups can borrow
    // theirs.
    Registry().emplace(qzStringKey::Own(name.Clone()), this);
}

void qzSoundContainer::Unregister(uint8_t* /*payload*/) {
    EraseEntryOf(this);
}

void qzSoundContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                            const char** attributes) {
    stack.Push(this);
    if (!DescriptionNameIs(element, "SoundContainer")) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name = DescriptionText(value);
        } else if (DescriptionNameIs(key, "Spatial")) {
            spatial = DescriptionInt(value) != 0;
        } else if (DescriptionNameIs(key, "FileName")) {
            LoadSounds(DescriptionText(value));
        } else if (DescriptionNameIs(key, "Priority")) {
            priority = DescriptionFloat(value);
        }
    });
}

void qzSoundContainer::LoadSounds(const qzSharedString& pattern) {
    const std::vector<qzSharedString> files = FindDistinctFiles(pattern);
    if (files.empty()) {
        ConsolePrintf(&g_Console, "%ls not found", pattern.CStr());
        return;
    }
    qzAudio* audio = EngineAudio();
    if (audio == nullptr) {
        return;
    }
    for (const qzSharedString& file : files) {
        // Files that yield no sound are skipped, so the list holds no null and a random pick can
        // be cloned without a check.
        if (qzSound* sound = audio->PlaySound(file, spatial, false, false)) {
            sounds.push_back(sound);
        }
    }
}
