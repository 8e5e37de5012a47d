/*
 * Turns elapsed time into particles. Description elements fill in ranges and shapes, joining the
 * scene resolves the pool's name to an entity id, and orientation and variable messages keep the
 * placement and the amount current. Each update then adds time to an accumulator, and every
 * particle made takes one random interval back out of it. Spawn builds a complete record from the
 * state of that moment, so later changes to the emitter do not reach particles already handed
 * over.
 */
#include "effects/particles/particle_emitter.h"

#include "effects/particles/particle_container.h"
#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "race/session/level_runtime.h"
#include "video/animated_texture.h"
#include "video/camera.h"
#include "video/texture.h"

#include <cmath>
#include <limits>

namespace {

// A key that matches neither name leaves the range alone, so an end missing from the description
// keeps its earlier value.
void ReadRange(const char* key, const char* value, const char* first, const char* second,
               float (&range)[2]) {
    if (DescriptionNameIs(key, first)) {
        range[0] = DescriptionFloat(value);
    } else if (DescriptionNameIs(key, second)) {
        range[1] = DescriptionFloat(value);
    }
}

// Each attribute is offered to both ranges; the key names differ, so at most one of the four
// values changes.
void ReadStartSpeed(const char** attributes, float (&start)[2], float (&speed)[2]) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        ReadRange(key, value, "Start0", "Start1", start);
        ReadRange(key, value, "Speed0", "Speed1", speed);
    });
}

// 1 / frequency; a frequency of 0 gives an endless interval (the emitter then spawns nothing).
float SpawnInterval(float frequency) {
    // A frequency of 20 gives 0.05 seconds. A negative one gives a negative interval, which
    // OnUpdate refuses just as it does the endless one.
    return frequency != 0.0f ? 1.0f / frequency : std::numeric_limits<float>::infinity();
}

float Draw(const float (&range)[2]) {
    return RandomFloat(range[0], range[1]);
}

}  // namespace

qzParticleEmitter::qzParticleEmitter() = default;

qzParticleEmitter::~qzParticleEmitter() = default;

// One handler serves the emitter element and its child elements, told apart by name alone.
// Settings whose element is absent keep the defaults of the class.
void qzParticleEmitter::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                             const char** attributes) {
    stack.Push(this);
    if (DescriptionNameIs(name, "ParticleEmitter")) {
        ReadEmitter(attributes);
    } else if (DescriptionNameIs(name, "Pos")) {
        ReadPosElement(attributes, positionShape_, offset, axisBasis);
    } else if (DescriptionNameIs(name, "Vel")) {
        ReadVelElement(attributes, velocityShape_, worldSpaceVelocity, ownerVelocityScale);
    } else if (DescriptionNameIs(name, "Size")) {
        // These are half extents: x="6" makes a quad 12 units wide before any growth.
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            ReadRange(key, value, "x", "y", size);
        });
    } else if (DescriptionNameIs(name, "Gravity")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "x")) {
                gravity.x = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "y")) {
                gravity.y = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "z")) {
                gravity.z = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "Color0")) {
        ReadColourAttributes(attributes, colour0);
    } else if (DescriptionNameIs(name, "Color1")) {
        ReadColourAttributes(attributes, colour1);
    } else if (DescriptionNameIs(name, "Roll")) {
        ReadStartSpeed(attributes, rollStart, rollSpeed);
    } else if (DescriptionNameIs(name, "Fade")) {
        ReadStartSpeed(attributes, fadeStart, fadeSpeed);
    } else if (DescriptionNameIs(name, "Grow")) {
        ReadStartSpeed(attributes, growStart, growSpeed);
    } else if (DescriptionNameIs(name, "TTL")) {
        // This is the life of the particles; the attribute of the same name on the emitter element
        // is the life of the emitter.
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            ReadRange(key, value, "Min", "Max", particleLifetime);
        });
    }
}

void qzParticleEmitter::ReadEmitter(const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Container")) {
            containerName = DescriptionText(value);
        } else if (DescriptionNameIs(key, "TTL")) {
            lifetimeLeft = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "SpawnFreq0")) {
            // Min and Max follow the attribute order, not the size of the values: SpawnFreq0="20"
            // and SpawnFreq1="30" store 0.05 as Min and about 0.033 as Max.
            spawnIntervalMin = SpawnInterval(DescriptionFloat(value));
        } else if (DescriptionNameIs(key, "SpawnFreq1")) {
            spawnIntervalMax = SpawnInterval(DescriptionFloat(value));
        } else if (DescriptionNameIs(key, "Animated")) {
            animated = DescriptionInt(value) != 0 ? 1 : 0;
        } else if (DescriptionNameIs(key, "AmountVar")) {
            amountVariable = DescriptionText(value);
            // With a variable named, the amount drops from its default of 1 to 0, so no time
            // accumulates until the first matching message arrives.
            amount = 0.0f;
        } else if (DescriptionNameIs(key, "MaxSpawnDistance")) {
            // Stored squared so that the distance test needs no square root: 50 becomes 2500.
            // Without the attribute the limit stays near the largest float, which in practice
            // means no limit.
            const float distance = DescriptionFloat(value);
            maxSpawnDistanceSquared = distance * distance;
        }
    });
}

// The name is looked up only here. A pool that registers afterwards is not noticed until the
// emitter is added to a scene again.
void qzParticleEmitter::OnSceneAdd(uint8_t*) {
    qzParticleContainer* container = nullptr;
    if (FindInNameMap(ParticleContainerRegistry(), containerName, container) &&
        container != nullptr) {
        containerId_ = container->GetEntityId();
    } else {
        // An id of 0 is the mark for no pool, which Container tests before it asks the manager.
        containerId_ = 0;
        ConsolePrintf(&g_Console, "ParticleContainer %ls not found", containerName.CStr());
    }
}

void qzParticleEmitter::OnSceneDel(uint8_t*) {}

qzParticleContainer* qzParticleEmitter::Container() const {
    qzEntityManager* manager = GetManager();
    if (containerId_ == 0 || manager == nullptr) {
        return nullptr;
    }
    qzEntity* entity = manager->GetEntity(containerId_);
    // The kind is checked before the cast, so an id that answers to some other entity yields null
    // instead of a wrongly typed pointer.
    return entity != nullptr && entity->IsKindOf(qzParticleContainer::kTypeId)
               ? static_cast<qzParticleContainer*>(entity)
               : nullptr;
}

void qzParticleEmitter::OnUpdateOrientation(qzUpdateOrientationMsg* orientation) {
    const qzMatrix& placement = orientation->placement;
    // The translation sits in the fourth column of a row-major matrix, hence elements 3, 7 and 11.
    worldPosition = {placement.m[3], placement.m[7], placement.m[11]};
    worldRotation = QuaternionFromMatrix3(placement);
    ownerVelocity = orientation->linearVelocity;
}

// Messages about other variables pass without effect, and an emitter that names no variable keeps
// its amount.
void qzParticleEmitter::OnUpdateEffectVar(qzUpdateEffectVarMsg* variable) {
    if (variable->name != nullptr && variable->value != nullptr && !amountVariable.IsEmpty() &&
        amountVariable.EqualsNoCase(variable->name)) {
        amount = ParseFloat(variable->value);
    }
}

// Measures from the emitter's last reported position, not from the points where particles would
// appear.
bool qzParticleEmitter::PlayerNear() const {
    return PlayerCameraWithin(level_ != nullptr ? level_ : g_LevelRuntime, worldPosition,
                              maxSpawnDistanceSquared);
}

// The record is built even when there is no pool, so the shape and appearance draws use up the
// same random numbers either way; only the flip-book's head start is left out.
void qzParticleEmitter::Spawn(qzParticleContainer* container, const qzMatrix& world) {
    // 1 to 5: the point and velocity in the world.
    const qzSpawnStart start =
        PlaceSpawn(positionShape_.get(), velocityShape_.get(), axisBasis, offset, world,
                   worldSpaceVelocity != 0, ownerVelocity, ownerVelocityScale);
    const qzVector3& p = start.position;
    const qzVector3& v = start.velocity;
    // 6. The record, its random values in their order.
    qzFastParticle particle;
    qzFastParticleVertex& vertex = particle.vertex;
    vertex.position = p;
    for (int32_t i = 0; i < 4; ++i) {
        vertex.colour0[i] = colour0[i];
        vertex.colour1[i] = colour1[i];
    }
    vertex.texU = vertex.texV = 1.0f;
    vertex.acceleration = gravity;
    vertex.rollStart = Draw(rollStart);
    vertex.velocity = v;
    vertex.rollSpeed = Draw(rollSpeed);
    vertex.fadeStart = Draw(fadeStart);
    vertex.fadeSpeed = Draw(fadeSpeed);
    vertex.lifetime = Draw(particleLifetime);
    vertex.halfWidth = size[0];
    vertex.halfHeight = size[1];
    vertex.growStart = Draw(growStart);
    vertex.growSpeed = Draw(growSpeed);
    // 7. To the pool, with a flip-book copy of its own when animated.
    if (container == nullptr) {
        return;
    }
    qzTexture* texture = container->DefaultTexture();
    if (animated != 0 && texture != nullptr) {
        // Drawn before the texture's kind is known, so a plain texture uses up this random number
        // too. The head start lies between 0 and 2.
        const float headStart = RandomFloat(0.0f, 1.0f) * 2.0f;
        if (texture->GetKind() == kTextureKindAnimated) {
            std::unique_ptr<qzTexture> copy(texture->Clone());
            if (copy && copy.get() != texture && copy->GetKind() == kTextureKindAnimated) {
                // Particles born together would otherwise show the same frame. The copy is
                // advanced while still held here, since the next call gives its ownership away.
                static_cast<qzAnimatedTexture*>(copy.get())->Advance(headStart);
                container->AddParticle(particle, std::move(copy));
                return;
            }
            (void)copy.release();  // a clone that is the texture itself stays the pool's
        }
    }
    container->AddParticle(particle);
}

// Example with amount 1 and both intervals 0.05: an accumulator of 0.12 falls to 0.07, 0.02 and
// then -0.03, making three particles. The -0.03 stays as a debt that the next update's time must
// first repay, which keeps the average rate right across uneven frames.
void qzParticleEmitter::OnUpdate(float* dt) {
    // 1. Only near a player.
    if (PlayerNear()) {
        accumulator += amount * *dt;
    }
    // 2. Pay the accumulator back in particles.
    const bool spawns = spawnIntervalMin > 0.0f && spawnIntervalMax > 0.0f &&
                        std::isfinite(spawnIntervalMin) && std::isfinite(spawnIntervalMax);
    if (accumulator > 0.0f && spawns) {
        const qzMatrix world = MatrixFromQuaternionPosition(worldRotation, worldPosition);
        // Looked up once and used for the whole batch; the pointer is not kept beyond this update.
        qzParticleContainer* container = Container();
        int32_t made = 0;
        do {
            Spawn(container, world);
            // Paid after the particle is made, so a positive accumulator yields at least one
            // particle however small it is.
            accumulator -= RandomFloat(spawnIntervalMin, spawnIntervalMax);
        } while (accumulator >= 0.0f && ++made < kMaxSpawnsPerUpdate);
        // Still at or above zero here means that the loop stopped at its cap, not because the debt
        // was paid.
        if (accumulator >= 0.0f) {
            accumulator = 0.0f;
        }
    } else if (!spawns) {
        accumulator = 0.0f;
    }
    // 3. The emitter's own lifetime; nothing may touch it after Destroy.
    lifetimeLeft -= *dt;
    // Time runs down whether or not a player is near, and the check follows the spawning, so the
    // last update can still make particles.
    if (lifetimeLeft <= 0.0f) {
        Destroy(1);
    }
}
