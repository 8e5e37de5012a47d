/*
 * Collects the bodies that touch a sensor shape during the physics pass and pushes them on the
 * next update. OnCollision first decides whether a pair is kept, OnContact then stores a body's
 * contact or sends damage to a bodiless object, and OnUpdate turns the stored contacts into forces
 * and empties the list. The pushed-body list closes the loop: ApplyForces fills it in impulse mode
 * and OnCollision reads it to turn those bodies away. All of this sits in the shared base, which
 * reaches the sphere or the box through Geometry() and a few virtual hooks for size, extra
 * elements and drawing.
 */
#include "effects/actions/force_field.h"

#include "effects/system/effect_elements.h"
#include "foundation/math/icosphere.h"
#include "foundation/math/matrix.h"
#include "foundation/math/scalar.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/body.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "scene/level.h"
#include "video/video.h"
#include "world/objects/damage_messages.h"

#include <algorithm>
#include <cmath>

namespace {

const qzColour kFieldColour{1.0f, 0.0f, 0.0f, 1.0f};

// Writes only the axes that are present, so a missing one keeps what the caller had in the vector.
void ReadXyz(const char** attributes, qzVector3& out) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "x")) {
            out.x = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "y")) {
            out.y = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "z")) {
            out.z = DescriptionFloat(value);
        }
    });
}

// The share of the force a contact at `distance` gets taken away: 0 at MinRadius and nearer,
// 1 at MaxRadius and beyond.
float Falloff(float distance, float minRadius, float maxRadius) {
    // Handled apart because the division below would have a zero divisor.
    if (maxRadius == minRadius) {
        return distance <= minRadius ? 0.0f : 1.0f;
    }
    // With MinRadius 2 and MaxRadius 6 a contact at distance 5 gives (5 - 2) / 4 = 0.75, so a
    // quarter of the force remains. The clamp keeps nearer contacts from getting more than the
    // full force and farther ones from being pulled backwards.
    const float t = (distance - minRadius) / (maxRadius - minRadius);
    return std::clamp(t, 0.0f, 1.0f);
}

bool InWorld(const qzPhysicsWorld* world, const qzBody* body) {
    if (world == nullptr || body == nullptr) {
        return false;
    }
    // Compares addresses only and never reads through the body pointer, because a body taken out
    // since the contact was reported may no longer exist.
    for (const qzBodyRecord& record : world->GetBodyRecords()) {
        if (record.body == body) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- both shapes

void qzForceFieldBase::SetUpGeometry() {
    // Called from the shapes' constructors and not from the base's: Geometry() is pure virtual
    // there, and the shape member it returns is not yet constructed.
    qzGeometry& geometry = Geometry();
    geometry.owner = this;
    geometry.flags |= qzGeometry::Active;
    geometry.SetCategoryBits(kCategoryBits);
    geometry.SetCollideBits(kCollideBits);
}

qzPhysicsWorld* qzForceFieldBase::LevelPhysicsWorld() const {
    // A level set with SetLevel wins over the running one. OnSceneAdd asks for this only once, so
    // a later SetLevel does not move a field that is already in a world.
    const qzLevelMLP* level = level_ != nullptr ? level_ : g_LevelRuntime;
    return level != nullptr ? level->physicsWorld : nullptr;
}

void qzForceFieldBase::OnSceneAdd(uint8_t*) {
    // Comes before joining the world, so the geometry already has its final size when the physics
    // first sees it.
    PrepareGeometry();
    if (qzPhysicsWorld* world = LevelPhysicsWorld()) {
        world->AddGeometry(&Geometry());
    }
}

void qzForceFieldBase::OnSceneDel(uint8_t*) {
    // The geometry forgets a world that went first.
    if (qzPhysicsWorld* world = Geometry().GetWorld()) {
        world->RemoveGeometry(&Geometry());
    }
    // The entries hold plain body pointers, which must not be carried over to a later stay in a
    // scene.
    contacts.clear();
}

void qzForceFieldBase::OnGameReset(int32_t*) {
    // Drops pushes that were reported before the reset, so they are not applied after it. The
    // remaining ttl and the pushed-body list are left alone.
    contacts.clear();
}

void qzForceFieldBase::OnUpdate(float* elapsed) {
    ttl -= elapsed != nullptr ? *elapsed : 0.0f;
    // Tested before the forces, so contacts still waiting when the time runs out are never
    // applied. The return is needed because the object may already be gone.
    if (ttl <= 0.0f) {
        Destroy(0);  // may delete this object at once when no manager owns it
        return;
    }
    ApplyForces();
}

void qzForceFieldBase::ApplyForces() {
    // The geometry's own position, which includes PosOffset, so the push spreads from the shifted
    // shape and not from the effect's origin.
    const qzVector3 centre = Geometry().GetPosition();
    const qzPhysicsWorld* world = Geometry().GetWorld();
    for (const Contact& contact : contacts) {
        if (!InWorld(world, contact.body)) {
            continue;
        }
        const qzVector3 d = contact.point - centre;
        // The squared length gives both results from one inverse root: for d = (30, 0, 0), s is
        // 900, r about 1/30 and distance about 30. At s of 1e-5 or less, roughly 0.003 units, the
        // distance is taken as 0 instead of dividing by r.
        const float s = Vector3Dot(d, d);
        const float r = FastInverseSqrt(s);
        const float distance = s <= 1e-5f ? 0.0f : 1.0f / r;
        const float t = Falloff(distance, minRadius, maxRadius);
        const qzVector3 n = d * r;
        // Multiplied axis by axis, so RelForce is a strength per world axis and not a single
        // magnitude. With n = (1, 0, 0) and RelForce (900000, 0, 900000) the result is (900000, 0,
        // 0); at a distance of 30 with radii 0 and 120, t is 0.25 and about 675000 is left.
        const qzVector3 along{n.x * relativeForce.x, n.y * relativeForce.y, n.z * relativeForce.z};
        const qzVector3 force = (absoluteForce + along) * (1.0f - t);
        // A body at (10, 0, 0) with the centre at the origin and a blend of 0.5 is pushed at (5,
        // 0, 0). The contact point sets only direction and falloff, not where the force acts.
        const qzVector3 at =
            Vector3LerpClamped(contact.body->GetPosition(), centre, worldSpaceBlend);
        contact.body->AddForceAtPos(force, at);
        contact.body->Enable();
        if (impulse != 0) {
            // Noted only after the force has been added, so that OnCollision turns the body away
            // in later passes but not before it got its push.
            pushedBodies.push_back(contact.body);
        }
    }
    // Without this the same contacts would push again on every later update, even after the bodies
    // had left the field.
    contacts.clear();
}

void qzForceFieldBase::OnRender(qzRender* message) {
    if (message == nullptr || message->pass != kDebugPass || message->techniqueOverride != 0 ||
        g_Variables.Get(u"ShowForceField").GetInt(0) == 0) {
        return;
    }
    if (qzVideo* video = CurrentVideoDevice()) {
        DrawShape(*video);
    }
}

void qzForceFieldBase::OnUpdateOrientation(qzUpdateOrientationMsg* orientation) {
    if (orientation == nullptr) {
        return;
    }
    // The offset goes onto a copy, along the axes of the placement, and starts from the new
    // placement each time, so it never builds up.
    qzMatrix transform = orientation->placement;
    MatrixTranslateLocal(transform, positionOffset);
    Geometry().SetTransform(transform);
}

void qzForceFieldBase::OnUpdateEffectVar(qzUpdateEffectVarMsg* variable) {
    if (variable != nullptr && variable->name != nullptr &&
        EqualsNoCase(variable->name, u"OwnerID")) {
        // A null value is parsed as an empty text, so the parser is never given a null pointer.
        ownerId = ParseInt(variable->value != nullptr ? variable->value : u"");
    }
}

void qzForceFieldBase::OnCollision(qzCollisionInfo* pair) {
    qzGeometry* other = pair != nullptr ? pair->otherGeometry : nullptr;
    if (other == nullptr) {
        return;
    }
    // Refused at this early stage, so a geometry of the owner yields no contact and thus neither
    // force nor damage.
    if (other->owner != nullptr && other->owner->GetEntityId() == ownerId) {
        pair->keep = 0;
        return;
    }
    if (qzBody* body = other->GetBody()) {
        // Stays empty unless impulse is on, so without it every body is kept each time it is
        // reported. A geometry without a body leaves keep as it came in.
        const bool pushed =
            std::find(pushedBodies.begin(), pushedBodies.end(), body) != pushedBodies.end();
        pair->keep = pushed ? 0 : 1;
    }
}

void qzForceFieldBase::OnContact(qzContactInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    // Not solid, and one point per touching geometry.
    contact->keep = 0;
    contact->continuePair = 0;
    qzGeometry* other = contact->otherGeometry;
    if (other == nullptr) {
        return;
    }
    // Only stored here; the force waits for OnUpdate, which has the centre, the radii and the
    // check that the body is still in the world.
    if (qzBody* body = other->GetBody()) {
        contacts.push_back({body, contact->position});
        return;
    }
    // The id is compared again because this is the contact's handler, whereas OnCollision tested
    // the geometry's owner.
    if (contact->otherHandler != nullptr && contact->otherHandler->GetEntityId() != ownerId) {
        qzDamageMessageInfo damage;
        damage.attacker = GetEntityId();
        damage.amount = kDamageAmount;
        damage.kind = kDamageKind;
        SendMessageTo(contact->otherHandler, qzMessages::qzDamageMessage, &damage, GetEntityId());
    }
}

void qzForceFieldBase::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                            const char** attributes) {
    stack.Push(this);
    // Both names lead to the same attributes, so the shape is settled by the class that was
    // created and not by the element being read.
    if (DescriptionNameIs(name, "ForceField") || DescriptionNameIs(name, "ForceField_Box")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "TTL")) {
                ttl = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "MinRadius")) {
                minRadius = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "MaxRadius")) {
                maxRadius = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "WorldCollision")) {
                worldCollision = DescriptionInt(value) != 0 ? 1 : 0;
                // Set again in both cases, so "0" returns to the narrower mask. 0x205 is 0x204
                // plus the lowest bit.
                Geometry().SetCollideBits(worldCollision != 0 ? kWorldCollideBits : kCollideBits);
            } else if (DescriptionNameIs(key, "Impulse")) {
                impulse = DescriptionInt(value) != 0 ? 1 : 0;
            } else if (DescriptionNameIs(key, "WorldSpaceBlend")) {
                worldSpaceBlend = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "AbsForce")) {
        ReadXyz(attributes, absoluteForce);
    } else if (DescriptionNameIs(name, "RelForce")) {
        ReadXyz(attributes, relativeForce);
    } else if (DescriptionNameIs(name, "PosOffset")) {
        ReadXyz(attributes, positionOffset);
    } else {
        // Whatever the base does not know goes to the shape. The box takes Size from it; the
        // sphere keeps the empty default and ignores it.
        ReadShapeElement(name, attributes);
    }
}

// ---- the sphere

qzForceField::qzForceField() {
    SetUpGeometry();
}

void qzForceField::PrepareGeometry() {
    // Copied once at scene entry. Changing maxRadius later alters the falloff but not the sphere's
    // reach until the field enters a scene again.
    sphere.SetRadius(maxRadius);
}

void qzForceField::DrawShape(qzVideo& video) {
    // One mesh for all spheres, built at the first draw; each draw then scales and moves its own
    // copy of the vertices.
    static const auto unit = [] {
        struct Mesh {
            std::vector<qzVector3> vertices;
            std::vector<uint32_t> indices;
        } mesh;
        std::vector<int32_t> indices;
        BuildIcosphere(mesh.vertices, indices, 1);
        mesh.indices.assign(indices.begin(), indices.end());
        return mesh;
    }();
    const float radius = sphere.GetRadius();
    const qzVector3 centre = sphere.GetPosition();
    std::vector<qzVector3> vertices(unit.vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = unit.vertices[i] * radius + centre;
    }
    video.DrawIndexedUserPrimitives(
        unit.indices.data(), {0, static_cast<int32_t>(unit.indices.size())}, vertices.data(),
        {0, static_cast<int32_t>(vertices.size())}, kFieldColour, kPrimitiveTriangles);
}

// ---- the box

qzForceField_Box::qzForceField_Box() {
    SetUpGeometry();
}

void qzForceField_Box::ReadShapeElement(const char* name, const char** attributes) {
    if (DescriptionNameIs(name, "Size")) {
        // Starts at zero and not at the box's current size, so an axis left out of Size ends up
        // with a half extent of 0.
        qzVector3 half{};
        ReadXyz(attributes, half);
        box.SetHalfExtents(half);
    }
}

void qzForceField_Box::DrawShape(qzVideo& video) {
    qzVector3 corners[8];
    // A box has 12 edges with two corner indices each, hence 24, drawn as separate lines. They are
    // copied to unsigned because the draw call takes that type.
    int32_t edges[24];
    box.GetCorners(corners, edges);
    uint32_t indices[24];
    for (int i = 0; i < 24; ++i) {
        indices[i] = static_cast<uint32_t>(edges[i]);
    }
    video.DrawIndexedUserPrimitives(indices, {0, 24}, corners, {0, 8}, kFieldColour,
                                    kPrimitiveLines);
}

void RegisterForceFields() {
    // Each factory returns its object twice, once as the entity and once as the reader of its
    // description elements.
    RegisterEffectElement(u"ForceField_Box", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* field = new qzForceField_Box;
                              return {field, field};
                          });
    RegisterEffectElement(u"ForceField", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* field = new qzForceField;
                              return {field, field};
                          });
}
