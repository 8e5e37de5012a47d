/*
 * Reads the ranges, colours and gravity of a spark from the description and, at each emission,
 * draws one spark from them and hands it to the pool. The two stages share the public fields:
 * reading fills them, emitting only reads them. The pool's name is resolved once, while reading,
 * and its entity id is what every later emission uses.
 */
#include "effects/sparks/spark_emitter.h"

#include "effects/sparks/spark_container.h"
#include "foundation/console.h"
#include "foundation/math/random.h"

#include <algorithm>

namespace {

// An end that is not named keeps its value: `<Width Max="0.7"/>` on a new emitter gives the range
// 0 to 0.7. The ends are stored as written, neither sorted nor clamped.
void ReadRange(const char** attributes, float (&range)[2]) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Min")) {
            range[0] = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "Max")) {
            range[1] = DescriptionFloat(value);
        }
    });
}

}  // namespace

bool qzSparkEmitter::OnDescriptionElement(qzDescriptionStack&, const char* name,
                                          const char** attributes) {
    if (DescriptionNameIs(name, "SparkEmitter")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            // The other attributes of this element are passed over, so its own "TTL" does not
            // touch `lifetime`; that range comes from the child element "TTL" below.
            if (!DescriptionNameIs(key, "Container")) {
                return;
            }
            const qzSharedString containerName = DescriptionText(value);
            qzSparkContainer* container = nullptr;
            if (FindInNameMap(SparkContainerRegistry(), containerName, container) &&
                container != nullptr) {
                containerId = container->GetEntityId();
            } else {
                // Clears an id left by an earlier element, so a failed lookup turns `Emit` off
                // instead of feeding the previous pool.
                containerId = 0;
                ConsolePrintf(&g_Console, "SparkContainer %ls not found", containerName.CStr());
            }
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
    } else if (DescriptionNameIs(name, "TTL")) {
        ReadRange(attributes, lifetime);
    } else if (DescriptionNameIs(name, "Width")) {
        ReadRange(attributes, width);
    } else if (DescriptionNameIs(name, "TimeOffset")) {
        ReadRange(attributes, timeOffset);
    } else if (DescriptionNameIs(name, "FadeStart")) {
        ReadRange(attributes, fadeStart);
    } else if (DescriptionNameIs(name, "FadeSpeed")) {
        ReadRange(attributes, fadeSpeed);
    } else if (DescriptionNameIs(name, "Color0")) {
        ReadColourAttributes(attributes, colour0);
    } else if (DescriptionNameIs(name, "Color1")) {
        ReadColourAttributes(attributes, colour1);
    }
    return true;
}

void qzSparkEmitter::Emit(qzEntityManager& manager, const qzVector3& position, const qzQuaternion&,
                          const qzVector3& velocity, const qzVector3&) {
    if (containerId == 0) {
        return;
    }
    qzEntity* entity = manager.GetEntity(containerId);
    // The cast at the end of this method has no check of its own; it relies on this kind test to
    // prove that the entity found under the id is a spark pool.
    if (entity == nullptr || !entity->IsKindOf(qzSparkContainer::kTypeId)) {
        return;
    }
    qzFastSparkDesc spark;
    spark.position = position;
    spark.velocity = velocity;
    spark.acceleration = gravity;
    // The draws share one random sequence, so their order matters: removing the trail draw,
    // although `AddSpark` replaces its value, can change the lifetime and fade values drawn after
    // it.
    spark.halfWidth = RandomFloat(width[0], width[1]);
    spark.trail = RandomFloat(timeOffset[0], timeOffset[1]);
    spark.lifetime = RandomFloat(lifetime[0], lifetime[1]);
    spark.fadeStart = RandomFloat(fadeStart[0], fadeStart[1]);
    spark.fadeSpeed = RandomFloat(fadeSpeed[0], fadeSpeed[1]);
    std::copy(colour0, colour0 + 4, spark.colour0);
    std::copy(colour1, colour1 + 4, spark.colour1);
    static_cast<qzSparkContainer*>(entity)->AddSpark(spark);
}
