// The elements an effect description may hold, and who builds them.
//
// The containers and components belong to the subsystems above and beside the effect system
// (the particles, meshes, sounds, lights...), so the table is a registry: the subsystem that owns
// a class registers its creator at start-up under the element's name, and the effect asks the
// table for every element it reads:
//
//     RegisterEffectElement(u"ParticleEmitter", qzEffectElementKind::kComponent,
//                           [](qzEffectSystem&, const char*) -> qzEffectElementObject {
//                               auto* emitter = new qzParticleEmitter;
//                               return {emitter, emitter};
//                           });
//
// The table starts with every name the description format knows, in its order of tests,
// without creators: "ParticleContainer", "MeshContainer", "SoundContainer", "TextureContainer",
// "ShaderContainer", "DecalContainer", "ScreenParticleContainer", "SparkContainer" and
// "LightContainer" (containers); "CameraRumble", "ForceField_Box", "ForceField",
// "ActionTrigger", "MotionBlur", "Sound", "Light", "ParticleEmitter" and
// "ScreenParticleEmitter" (components); then the fallback for any other name that ends in
// "Emitter" (the entity emitter, whose kind the name selects), registered with
// `RegisterEffectEmitterFallback`; then "ExplodingMesh". Names compare without regard to case.
// An entry without a creator says once per element name that it is not available.
//
// A container class that keeps peak counts (the particle containers) registers with a type id
// and implements `qzEffectStatsSource`; "EffectSystemStats" prints one line "%ls: %d" for each
// such entity of the running level.
// Start-up registration; main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <functional>
#include <vector>

class qzEffectSystem;
class qzEntity;

enum class qzEffectElementKind { kContainer, kComponent };

// The new object's message target and the handler that reads its element.
struct qzEffectElementObject {
    qzEntity* entity = nullptr;
    qzDescriptionHandler* handler = nullptr;
};

using qzEffectElementCreator =
    std::function<qzEffectElementObject(qzEffectSystem& effect, const char* elementName)>;

// What "EffectSystemStats" reports of a container.
class qzEffectStatsSource {
public:
    virtual ~qzEffectStatsSource() = default;
    virtual qzSharedString StatsName() const = 0;
    // The largest number of live items drawn since it was made.
    virtual int32_t StatsPeak() const = 0;
};

struct qzEffectElement {
    qzSharedString name;
    qzEffectElementKind kind = qzEffectElementKind::kComponent;
    qzSharedString className;  // named by the line that says it is not available
    qzEffectElementCreator create;
    int32_t statsTypeId = 0;  // entities of this type report to "EffectSystemStats"
};

// Sets the creator of a known name (or appends a new name at the end of the table).
void RegisterEffectElement(const qzSharedString& name, qzEffectElementKind kind,
                           qzEffectElementCreator create, int32_t statsTypeId = 0);
// The creator of the elements whose names end in "Emitter" and are not in the table.
void RegisterEffectEmitterFallback(qzEffectElementCreator create);
// The entry for an element name, or null for a name the effect handles itself or ignores.
const qzEffectElement* FindEffectElement(const char* name);
// "<name> is not available yet: this version has no <class>", once per element name (letter
// case ignored) until the table is cleared.
void SayEffectElementNotAvailable(const qzEffectElement& element, const char* name);
// Every entry with a stats type, in table order.
std::vector<const qzEffectElement*> EffectStatsElements();
// Back to the table without creators, nothing said yet (between tests, at shut-down).
void ClearEffectElements();
