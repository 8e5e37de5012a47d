/*
 * Launches whole effects as particles: each emission picks one of the files found for the
 * description's patterns, and the effect then flies by itself. Emit hands over the starting motion
 * and the values drawn from flight, then gives the new entity to the manager. From there
 * qzEmitterEffect::OnUpdate moves, turns and finally ends it, without the emitter.
 */
#include "effects/emitters/effect_emitter.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh_messages.h"
#include "platform/text/random.h"

bool qzEffectEmitter::OnDescriptionElement(qzDescriptionStack&, const char* name,
                                           const char** attributes) {
    if (!DescriptionNameIs(name, "EffectEmitter")) {
        flight.ReadElement(name, attributes);
        return true;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (!DescriptionNameIs(key, "FileName")) {
            return;
        }
        const qzSharedString pattern = DescriptionText(value);
        // Found apart and then appended: sorting in place would reorder earlier patterns' names.
        std::vector<qzSharedString> found;
        FindFiles(found, pattern, true, true);
        effectFiles.insert(effectFiles.end(), found.begin(), found.end());
        if (effectFiles.empty()) {
            ConsolePrintf(&g_Console, "%ls not found", pattern.CStr());
        }
    });
    return true;
}

void qzEffectEmitter::Emit(qzEntityManager& manager, const qzVector3& position,
                           const qzQuaternion& rotation, const qzVector3& velocity,
                           const qzVector3& angularVelocity) {
    // An empty list would make the remainder below divide by zero.
    if (effectFiles.empty()) {
        return;
    }
    const size_t index = static_cast<size_t>(qz::platform::Rand()) % effectFiles.size();
    auto* flying = new qzEmitterEffect(effectFiles[index]);
    const float startAngle = flight.DrawSpinStart();
    flying->spinSpeed = flight.DrawSpinSpeed();
    flying->spinAxis = flight.DrawSpinAxis();
    flying->velocity = velocity;
    flying->spin = angularVelocity;
    flying->orientation = rotation;
    // Needs both the copied rotation and the drawn axis, so it follows those assignments.
    QuaternionRotateLocalAxis(flying->orientation, flying->spinAxis, startAngle);
    flying->position = position;
    flying->gravity = flight.gravity;
    flying->lifetimeLeft = flight.DrawLifetime();
    if (ownerId != 0) {
        // The message carries a pointer into this string, so it has to live until SendMessageTo
        // returns.
        const qzSharedString owner = FormatString(u"%d", ownerId);
        qzUpdateEffectVarMsg variable{u"OwnerID", owner.CStr()};
        SendMessageTo(flying, qzMessages::qzUpdateEffectVar, &variable);
    }
    manager.AddEntity(flying);
}

qzEmitterEffect::qzEmitterEffect(const qzSharedString& fileName) {
    // Load is given no file name, so the name is set first.
    name = fileName;
    Load(1);
}

void qzEmitterEffect::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    // Reports the pose from before this step; spin is only passed on here, while spinAxis and
    // spinSpeed do the turning.
    qzUpdateOrientationMsg where{MatrixFromQuaternionPosition(orientation, position), velocity,
                                 spin};
    SendMessageTo(this, qzMessages::qzUpdateOrientation, &where);
    velocity = velocity + gravity * dt;
    // Uses the velocity just changed: from rest, gravity -10 and dt 0.1 give velocity -1 and a
    // move of -0.1.
    position = position + velocity * dt;
    QuaternionRotateWorldAxis(orientation, spinAxis, spinSpeed * dt);
    // Nothing may touch the effect after Destroy, and the effect's own update may end it.
    lifetimeLeft -= dt;
    if (lifetimeLeft <= 0.0f) {
        Destroy(0);
        return;
    }
    qzEffectSystem::OnUpdate(elapsed);
}

void RegisterEffectEmitters() {
    RegisterEmitterKind(u"EffectEmitter", [] { return std::make_unique<qzEffectEmitter>(); });
}
