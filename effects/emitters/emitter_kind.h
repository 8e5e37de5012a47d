// Emitter kinds: what an entity emitter (effects/emitters/entity_emitter.h) throws each time it
// spawns: flying meshes, sparks, decals, whole effects, physics props.
//
// The entity emitter decides when and where something is emitted; the kind decides what. A
// kind is a plain object (no message target) owned by its entity emitter, chosen by the name
// of the description element that made the emitter ("MeshEmitter", "SparkEmitter", ...), and
// made by the factory registered under that name. The subsystem that owns a kind registers it
// once at start-up from its own registration function:
//
//     class qzSparkEmitter : public qzEmitterKind {
//     public:
//         bool OnDescriptionElement(qzDescriptionStack&, const char* name,
//                                   const char** attributes) override;  // reads, pushes nothing
//         void Emit(qzEntityManager& manager, const qzVector3& position,
//                   const qzQuaternion& rotation, const qzVector3& velocity,
//                   const qzVector3& angularVelocity) override;     // makes one spark
//     };
//     RegisterEmitterKind(u"SparkEmitter", [] { return std::make_unique<qzSparkEmitter>(); });
//
// The entity emitter hands its kind every element it reads (its own element first, then each
// one nested in it), after reading its own attributes from it; the kind reads what it knows
// and pushes nothing: the entity emitter has pushed itself already. `Emit` is called once per
// emission with the entity emitter's manager, the spawn point and velocity in the world, the
// emitter's rotation and a zero angular velocity; the kind creates its object there and adds
// it to the manager, which owns it from then on. `ownerId` is the effect's "OwnerID" (0 for
// none), for kinds that pass the owner on.
//
// `EmitterKindRegistry` maps element names (letter case ignored) to factories; registering a
// name again replaces its factory. The kinds the description format knows ("MeshEmitter",
// "SphereMeshEmitter", "BoxMeshEmitter", "LSSMeshEmitter", "DecalEmitter", "SparkEmitter")
// say once per name that they are not available when a description asks for one whose
// factory is not registered; any other unknown name makes no kind, silently, as the
// description format wants.
// Start-up registration; main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class qzEmitterKind {
public:
    virtual ~qzEmitterKind() = default;

    // Reads the kind's own attributes from an element; pushes nothing. True when read.
    virtual bool OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                      const char** attributes) = 0;
    // The end of an element the entity emitter read; nothing to do for most kinds.
    virtual bool OnDescriptionEnd(qzDescriptionStack&) { return true; }
    // Creates one emitted object at `position` and adds it to `manager`.
    virtual void Emit(qzEntityManager& manager, const qzVector3& position,
                      const qzQuaternion& rotation, const qzVector3& velocity,
                      const qzVector3& angularVelocity) = 0;

    int32_t ownerId = 0;  // the effect's "OwnerID", 0 for none
};

using qzEmitterKindFactory = std::function<std::unique_ptr<qzEmitterKind>()>;
using qzEmitterKindMap = std::map<qzSharedString, qzEmitterKindFactory, qzNameLess>;

// The process-wide map from element name to the factory of its kind.
qzEmitterKindMap& EmitterKindRegistry();

// Enters (or replaces) the factory of the kind named by `elementName`; once at start-up.
void RegisterEmitterKind(const qzSharedString& elementName, qzEmitterKindFactory factory);

// A new kind for an element name, or null when no kind of that name is registered (a kind the
// description format knows then says once that it is not available yet).
std::unique_ptr<qzEmitterKind> CreateEmitterKind(const char* elementName);

// Empties the registry (between tests, at shut-down).
void ClearEmitterKinds();
