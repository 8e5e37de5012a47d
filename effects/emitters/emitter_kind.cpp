/*
 * Keeps one process-wide map from element name to factory and makes emitter kinds from it.
 * Start-up code fills the map; a later lookup turns the element's name into a shared string, finds
 * its factory and calls it. A lookup that fails returns null, after a table of known names decides
 * whether anything is reported.
 */
#include "effects/emitters/emitter_kind.h"

#include "effects/system/effect_elements.h"

namespace {

// The kinds the description format names, with what a description that asks for one of them
// lacks while its factory is not registered.
struct KnownKind {
    const char16_t* name;
    const char16_t* what;
};

constexpr KnownKind kKnownKinds[] = {
    {u"MeshEmitter", u"qzMeshEmitter"},
    {u"SphereMeshEmitter", u"qzPhysicsMesh<qzSphereGeometry>"},
    {u"BoxMeshEmitter", u"qzPhysicsMesh<qzBoxGeometry>"},
    {u"LSSMeshEmitter", u"qzPhysicsMesh<qzLSSGeometry>"},
    {u"DecalEmitter", u"qzDecalEmitter"},
    {u"SparkEmitter", u"qzSparkEmitter"},
};

void SayKindNotAvailable(const char* elementName) {
    const qzSharedString name = DescriptionText(elementName);
    for (const KnownKind& known : kKnownKinds) {
        if (name.EqualsNoCase(known.name)) {
            qzEffectElement element;
            element.name = known.name;
            element.className = known.what;
            SayEffectElementNotAvailable(element, elementName);
            return;
        }
    }
}

}  // namespace

qzEmitterKindMap& EmitterKindRegistry() {
    // Built on the first call, so registration works whichever start-up function runs first.
    static qzEmitterKindMap registry;
    return registry;
}

void RegisterEmitterKind(const qzSharedString& elementName, qzEmitterKindFactory factory) {
    EmitterKindRegistry()[elementName] = std::move(factory);
}

std::unique_ptr<qzEmitterKind> CreateEmitterKind(const char* elementName) {
    if (elementName == nullptr) {
        return nullptr;
    }
    const qzEmitterKindMap& registry = EmitterKindRegistry();
    const auto found = registry.find(DescriptionText(elementName));
    // An entry holding an empty function counts as not registered: calling it would throw.
    if (found == registry.end() || !found->second) {
        SayKindNotAvailable(elementName);
        return nullptr;
    }
    return found->second();
}

void ClearEmitterKinds() {
    EmitterKindRegistry().clear();
}
