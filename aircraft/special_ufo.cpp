/*
 * Moves a mesh along a timed height curve above a car and ends it by age or by contact with the
 * ground. The car is remembered by id and looked up again on each update, which places the mesh
 * and then aims the probe from the same point. Both endings go through one clock: an explosion
 * only sets it to the lifetime, and the next update destroys the saucer. Visibility works from the
 * placement that the last such update left.
 */
#include "aircraft/special_ufo.h"

#include "effects/system/effect_system.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "foundation/shared_string.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "video/camera.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr qzVector3 kDown{0.0f, -1.0f, 0.0f};

// x of an ease over `span` seconds; a span that is not positive is over at once (rather than a
// division by zero that would place the saucer nowhere).
float Progress(float time, float span) {
    return span > 0.0f ? time / span : 1.0f;
}

}  // namespace

float SpecialUfoEase(float x) {
    // Without this cut the cosine would climb again: x = 1.5 would give 0.5, and the saucer would
    // rise during its hang.
    if (x >= 1.0f) {
        return 0.0f;
    }
    return (1.0f + std::cos(kPi * x)) * 0.5f;
}

qzSpecialUFO::qzSpecialUFO(qzCar* target, float heightAdd, float heightMul, float moveTime,
                           float hangTime, float lifetime, int32_t ownerId)
    : heightAdd(heightAdd),
      heightMul(heightMul),
      moveTime(moveTime),
      hangTime(hangTime),
      lifetime(lifetime),
      ownerId(ownerId) {
    LoadMesh(this, kSpecialUfoMesh, u"");
    if (target != nullptr) {
        level_ = target->Level();
        targetId = target->GetEntityId();
    }
    if (level_ != nullptr && level_->sceneVariables != nullptr) {
        variables.SetParent(level_->sceneVariables);
    }
    probe.owner = this;
    probe.SetCategoryBits(kSpecialUfoProbeCategory);
    probe.SetCollideBits(kSpecialUfoProbeCollide);
    probe.Disable();
    probe.flags |= qzGeometry::Active;
    SendEffectVar(u"OwnerID", FormatString(u"%d", ownerId).CStr());
}

void qzSpecialUFO::OnGameReset(int32_t*) {
    Destroy(1);
}

float qzSpecialUFO::HeightAt(float time) const {
    // With heights 10 and 40 and times 2, 8 and 10: at 1 s the ease is 0.5 and the height 30, at 5
    // s it is 0 and the height 10, at 9 s the mirrored ease gives 30 again. Both branches give 0
    // at the hang time, so there is no jump.
    const float a = time <= hangTime
                        ? SpecialUfoEase(Progress(time, moveTime))
                        : 1.0f - SpecialUfoEase(Progress(time - hangTime, lifetime - hangTime));
    return a * heightMul + heightAdd;
}

void qzSpecialUFO::OnUpdate(float* dt) {
    elapsed += *dt;
    // The negated form also ends the saucer when either value is not-a-number.
    if (!(lifetime > elapsed)) {
        Destroy(1);
        return;
    }
    qzEntityManager* manager = GetManager();
    qzEntity* target = manager != nullptr ? manager->GetEntity(targetId) : nullptr;
    // The cast below is unchecked, so the kind has to be tested first.
    if (target == nullptr || !target->IsKindOf(qzCar::kTypeId)) {
        return;
    }
    qzVector3 position = static_cast<qzCar*>(target)->GetPosition();
    position.y += HeightAt(elapsed);
    position += RandomPointInShell(0.0f, kSpecialUfoJitter);
    const qzMatrix placement = MatrixFromTranslation(position);
    SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);

    // The ray starts at the jittered position, so it matches the mesh as just placed. Without a
    // mesh its length is 0, which ProbeTouchesGround takes as no contact.
    probe.Set(position, kDown);
    probe.SetLength(mesh ? GetWorldBounds().halfExtents.y : 0.0f);
    if (ProbeTouchesGround()) {
        Explode();
    }
}

bool qzSpecialUFO::ProbeTouchesGround() {
    // Casting a null level gives null, so it ends as no contact too.
    const auto* owner = dynamic_cast<const qzCameraOwner*>(level_);
    qzGeometry* ground = owner != nullptr ? owner->StaticWorld() : nullptr;
    return ground != nullptr && probe.GetLength() > 0.0f && probe.CollideWith(ground);
}

void qzSpecialUFO::Explode() {
    // Placed before it joins the scene: its emitters start from where it stands.
    auto* effect = new qzEffectSystem(kSpecialUfoDestroyedEffect, 1);
    qzUpdateOrientationMsg where;
    where.placement = GetWorldMatrix();
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    const qzSharedString id = FormatString(u"%d", GetEntityId());
    qzUpdateEffectVarMsg owner{u"OwnerID", id.CStr()};
    SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &owner);
    GetManager()->AddEntity(effect);
    // Equality is enough, as the test in OnUpdate is strict: even a zero time step destroys the
    // saucer before it could explode twice.
    elapsed = lifetime;
}

void qzSpecialUFO::OnVisTest(qzVisTest* test) {
    // The mesh's own half extents serve in world space because OnUpdate places it by translation
    // alone.
    const qzVector3 half = mesh ? mesh->bounds.halfExtents : kZeroVector3;
    const qzVector3 centre = worldMatrices.empty() ? kZeroVector3 : GetWorldPosition();
    test->visible =
        test->camera != nullptr && test->camera->frustum.IntersectsBox({centre, half}) ? 1 : 0;
}

void qzSpecialUFO::OnRender(qzRender* message) {
    Render(*message, nullptr);
}
