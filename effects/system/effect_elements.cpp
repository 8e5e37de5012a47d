/*
 * Keeps the process-wide table that turns an element name of an effect description into the entry
 * that can create it. The table starts with known names that have no creator; registration fills
 * creators in or appends new names. Lookup tests the named entries, then the "Emitter" ending,
 * then the appended entries. Lookups return pointers into the table, so registration belongs
 * before any of them are held.
 */
#include "effects/system/effect_elements.h"

#include "foundation/console.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct KnownName {
    const char16_t* name;
    qzEffectElementKind kind;
    const char16_t* className;
};

constexpr qzEffectElementKind kContainer = qzEffectElementKind::kContainer;
constexpr qzEffectElementKind kComponent = qzEffectElementKind::kComponent;

// In the order the names are tested; the emitter fallback follows "ScreenParticleEmitter".
constexpr KnownName kKnownNames[] = {
    {u"ParticleContainer", kContainer, u"qzParticleContainer"},
    {u"MeshContainer", kContainer, u"qzMeshContainer"},
    {u"SoundContainer", kContainer, u"qzSoundContainer"},
    {u"TextureContainer", kContainer, u"qzTextureContainer"},
    {u"ShaderContainer", kContainer, u"qzShaderContainer"},
    {u"DecalContainer", kContainer, u"qzDecalContainer"},
    {u"ScreenParticleContainer", kContainer, u"qzScreenParticleContainer"},
    {u"SparkContainer", kContainer, u"qzSparkContainer"},
    {u"LightContainer", kContainer, u"qzLightContainer"},
    {u"CameraRumble", kComponent, u"qzCameraRumble"},
    {u"ForceField_Box", kComponent, u"qzForceField_Box"},
    {u"ForceField", kComponent, u"qzForceField"},
    {u"ActionTrigger", kComponent, u"qzActionTrigger"},
    {u"MotionBlur", kComponent, u"qzEffectMotionBlur"},
    {u"Sound", kComponent, u"qzEffectSound"},
    {u"Light", kComponent, u"qzEffectLight"},
    {u"ParticleEmitter", kComponent, u"qzParticleEmitter"},
    {u"ScreenParticleEmitter", kComponent, u"qzScreenParticleEmitter"},
};

// `emitter` stands apart from the lists because it matches by ending: its name "*Emitter" is never
// compared in a lookup.
struct Table {
    std::vector<qzEffectElement> named;
    qzEffectElement emitter;
    std::vector<qzEffectElement> after;  // tested after the emitter fallback
    std::set<std::u16string> said;       // lower-case names already reported
};

// Sets no creators, so whatever was registered before a refill has to be registered again.
void Fill(Table& table) {
    table.named.clear();
    for (const KnownName& known : kKnownNames) {
        qzEffectElement element;
        element.name = known.name;
        element.kind = known.kind;
        element.className = known.className;
        table.named.push_back(std::move(element));
    }
    table.emitter = {};
    table.emitter.name = u"*Emitter";
    table.emitter.kind = kComponent;
    table.emitter.className = u"qzEntityEmitter";
    table.after.clear();
    qzEffectElement exploding;
    exploding.name = u"ExplodingMesh";
    exploding.kind = kComponent;
    exploding.className = u"qzExplodingMesh";
    table.after.push_back(std::move(exploding));
    table.said.clear();
}

// Filled on the first call, so a registration made during static initialisation already finds the
// known names.
Table& Elements() {
    static Table table = [] {
        Table filled;
        Fill(filled);
        return filled;
    }();
    return table;
}

bool EndsWithEmitter(const char* name) {
    static constexpr char kEnd[] = "emitter";
    const size_t length = std::strlen(name);
    // `sizeof` counts the terminator, so this is 7. For "SparkEmitter", 12 characters, the
    // comparison starts at offset 5, on "Emitter". The length test keeps a shorter name from being
    // read before its first character.
    const size_t endLength = sizeof(kEnd) - 1;
    return length >= endLength && DescriptionNameIs(name + length - endLength, kEnd);
}

bool NameIs(const qzEffectElement& element, const char* name) {
    return element.name.EqualsNoCase(DescriptionText(name));
}

}  // namespace

void RegisterEffectElement(const qzSharedString& name, qzEffectElementKind kind,
                           qzEffectElementCreator create, int32_t statsTypeId) {
    Table& table = Elements();
    for (std::vector<qzEffectElement>* list : {&table.named, &table.after}) {
        for (qzEffectElement& element : *list) {
            // A known name is updated in place and keeps its position and class name: registering
            // "SparkContainer" only supplies its creator, kind and stats type. Returning at once
            // also means `create` is moved from a single time.
            if (element.name.EqualsNoCase(name)) {
                element.kind = kind;
                element.create = std::move(create);
                element.statsTypeId = statsTypeId;
                return;
            }
        }
    }
    qzEffectElement element;
    element.name = name;
    element.kind = kind;
    element.className = name;
    element.create = std::move(create);
    element.statsTypeId = statsTypeId;
    // May move the list's storage, which invalidates pointers to `after` entries returned earlier.
    table.after.push_back(std::move(element));
}

void RegisterEffectEmitterFallback(qzEffectElementCreator create) {
    // Only the creator changes; the kind and class name stay as `Fill` set them.
    Elements().emitter.create = std::move(create);
}

const qzEffectElement* FindEffectElement(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    Table& table = Elements();
    // Has to come before the ending test: "ParticleEmitter" and "ScreenParticleEmitter" have
    // entries of their own, which the fallback would otherwise hide.
    for (const qzEffectElement& element : table.named) {
        if (NameIs(element, name)) {
            return &element;
        }
    }
    if (EndsWithEmitter(name)) {
        return &table.emitter;
    }
    for (const qzEffectElement& element : table.after) {
        if (NameIs(element, name)) {
            return &element;
        }
    }
    return nullptr;
}

void SayEffectElementNotAvailable(const qzEffectElement& element, const char* name) {
    const qzSharedString text = DescriptionText(name);
    std::u16string key(text.View());
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    // The key is the name as written in the description, lowered for ASCII letters only, not the
    // entry's name. Two different emitter names that both end at the fallback are therefore each
    // reported once, while a change of case is not reported again.
    if (Elements().said.insert(key).second) {
        ConsolePrintf(&g_Console, "%ls is not available yet: this version has no %ls", text.CStr(),
                      element.className.CStr());
    }
}

std::vector<const qzEffectElement*> EffectStatsElements() {
    std::vector<const qzEffectElement*> found;
    Table& table = Elements();
    // The emitter fallback is left out; its registration takes no stats type. The pointers
    // returned last only as long as those of `FindEffectElement`.
    for (std::vector<qzEffectElement>* list : {&table.named, &table.after}) {
        for (const qzEffectElement& element : *list) {
            if (element.statsTypeId != 0) {
                found.push_back(&element);
            }
        }
    }
    return found;
}

// Goes back to the starting table instead of an empty one: known names are still found but have no
// creator, added names are gone, and names already reported can be reported again. Pointers to
// entries obtained before this call must not be used afterwards.
void ClearEffectElements() {
    Fill(Elements());
}
