/*
 * Turns elapsed time into emissions. Reading the description sets the shapes, intervals and kind;
 * orientation and variable messages then keep the placement, owner velocity and amount current.
 * Each update near a player adds scaled time to an accumulator, and each emission pays a random
 * interval back out of it while the kind makes the object. Within an update emission comes first
 * and the lifetime check last, since the emitter may destroy itself there.
 */
#include "effects/emitters/entity_emitter.h"

#include "effects/system/effect_elements.h"
#include "foundation/math/random.h"
#include "race/session/level_runtime.h"
#include "video/camera.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool EndsWithEmitter(const char* name) {
    static constexpr char kEnd[] = "emitter";
    const size_t length = std::strlen(name);
    const size_t endLength = sizeof(kEnd) - 1;
    // The length test must come first, or a short name would put the pointer before its own start.
    // For "MeshEmitter", 11 - 7 = 4, which leaves "Emitter" to compare.
    return length >= endLength && DescriptionNameIs(name + length - endLength, kEnd);
}

// 1 / frequency; a frequency of 0 gives an endless interval (the emitter then emits nothing).
float SpawnInterval(float frequency) {
    return frequency != 0.0f ? 1.0f / frequency : std::numeric_limits<float>::infinity();
}

bool Usable(float interval) {
    // An infinite interval would leave the accumulator at minus infinity for good; a NaN fails the
    // first comparison.
    return interval > 0.0f && std::isfinite(interval);
}

}  // namespace

qzEntityEmitter::qzEntityEmitter() = default;

qzEntityEmitter::~qzEntityEmitter() = default;

void qzEntityEmitter::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                           const char** attributes) {
    // Pushed for unknown elements too, because `OnDescriptionEnd` pops once whatever the element
    // was.
    stack.Push(this);
    if (EndsWithEmitter(name)) {
        ReadEmitter(name, attributes);
    } else if (DescriptionNameIs(name, "Pos")) {
        ReadPosElement(attributes, positionShape_, offset, axisBasis);
    } else if (DescriptionNameIs(name, "Vel")) {
        ReadVelElement(attributes, velocityShape_, worldSpaceVelocity, ownerVelocityScale);
    }
    // Comes after `ReadEmitter` so that a kind made from this very element also reads its
    // attributes.
    if (kind_) {
        kind_->OnDescriptionElement(stack, name, attributes);
    }
}

void qzEntityEmitter::OnDescriptionEnd(qzDescriptionStack& stack) {
    if (kind_) {
        kind_->OnDescriptionEnd(stack);
    }
    stack.Pop();
}

void qzEntityEmitter::ReadEmitter(const char* name, const char** attributes) {
    if (std::unique_ptr<qzEmitterKind> made = CreateEmitterKind(name)) {
        kind_ = std::move(made);
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "TTL")) {
            lifetimeLeft = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "SpawnFreq0")) {
            spawnIntervalMin = SpawnInterval(DescriptionFloat(value));
        } else if (DescriptionNameIs(key, "SpawnFreq1")) {
            spawnIntervalMax = SpawnInterval(DescriptionFloat(value));
        } else if (DescriptionNameIs(key, "AmountVar")) {
            amountVariable = DescriptionText(value);
            // Nothing is emitted until the named variable arrives with a value above 0.
            amount = 0.0f;
        } else if (DescriptionNameIs(key, "MaxSpawnDistance")) {
            maxSpawnDistance = DescriptionFloat(value);
        }
    });
}

void qzEntityEmitter::OnUpdateOrientation(qzUpdateOrientationMsg* orientation) {
    const qzMatrix& placement = orientation->placement;
    worldPosition = MatrixTranslation(placement);
    worldRotation = QuaternionFromMatrix3(placement);
    ownerLinearVelocity = orientation->linearVelocity;
    ownerAngularVelocity = orientation->angularVelocity;
}

void qzEntityEmitter::OnUpdateEffectVar(qzUpdateEffectVarMsg* variable) {
    if (variable->name == nullptr || variable->value == nullptr) {
        return;
    }
    // The amount variable is matched first: were it named "OwnerID", the kind would not hear the
    // owner.
    if (!amountVariable.IsEmpty() && amountVariable.EqualsNoCase(variable->name)) {
        amount = ParseFloat(variable->value);
    } else if (kind_ && qzSharedString(variable->name).EqualsNoCase(u"OwnerID")) {
        kind_->ownerId = ParseInt(variable->value);
    }
}

bool qzEntityEmitter::PlayerNear() const {
    return PlayerCameraWithin(level_ != nullptr ? level_ : g_LevelRuntime, worldPosition,
                              maxSpawnDistance * maxSpawnDistance);
}

void qzEntityEmitter::EmitOne(qzEntityManager* manager, const qzMatrix& world) {
    const qzSpawnStart start =
        PlaceSpawn(positionShape_.get(), velocityShape_.get(), axisBasis, offset, world,
                   worldSpaceVelocity != 0, ownerLinearVelocity, ownerVelocityScale);
    if (kind_ && manager != nullptr) {
        kind_->Emit(*manager, start.position, worldRotation, start.velocity, qzVector3{});
    }
}

void qzEntityEmitter::OnUpdate(float* dt) {
    if (PlayerNear()) {
        accumulator += amount * *dt;
    }
    const bool emits = Usable(spawnIntervalMin) && Usable(spawnIntervalMax);
    if (accumulator > 0.0f && emits) {
        const qzMatrix world = MatrixFromQuaternionPosition(worldRotation, worldPosition);
        qzEntityManager* manager = GetManager();
        int32_t made = 0;
        // With 0.05 s owed and a fixed interval of 0.02, the accumulator goes 0.03, 0.01, -0.01:
        // three emissions, and the debt of 0.01 carries into the next update, which keeps the
        // average rate right.
        do {
            EmitOne(manager, world);
            accumulator -= RandomFloat(spawnIntervalMin, spawnIntervalMax);
        } while (accumulator >= 0.0f && ++made < kMaxEmissionsPerUpdate);
        if (accumulator >= 0.0f) {
            accumulator = 0.0f;
        }
    } else if (!emits) {
        accumulator = 0.0f;
    }
    // Nothing may touch the emitter after Destroy.
    lifetimeLeft -= *dt;
    // The lifetime runs down even while no player is near.
    if (lifetimeLeft <= 0.0f) {
        Destroy(1);
    }
}

void RegisterEntityEmitters() {
    RegisterEffectEmitterFallback([](qzEffectSystem&, const char*) -> qzEffectElementObject {
        // The element's name is ignored here; `ReadEmitter` picks the kind from it later.
        auto* emitter = new qzEntityEmitter;
        return {emitter, emitter};
    });
}
