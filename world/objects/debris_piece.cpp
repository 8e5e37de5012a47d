// Debris pieces: set-up of their bodies and geometries, damping and the carried part.
#include "world/objects/debris_piece.h"

#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_world.h"
#include "world/objects/world_object.h"

#include <algorithm>

int32_t DebrisSwitch(const char16_t* name) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() ? variable.GetInt(0) : 0;
}

// The box starts as a unit cube. qzObjectDebris replaces its half extents once it has read the
// bounds of the object's mesh.
qzDebrisPiece::qzDebrisPiece(qzPhysicsWorld* physics) : physics(physics) {
    body = std::make_unique<qzOffsetBody>(physics);
    geometry = std::make_unique<qzBoxGeometry>(qzVector3{0.5f, 0.5f, 0.5f});
}

// Members are destroyed in reverse order of declaration, which would take the body first, so both
// are reset by hand here.
qzDebrisPiece::~qzDebrisPiece() {
    // The geometry leaves its body and the world before the body goes.
    geometry.reset();
    body.reset();
}

qzDebrisPiece::Contact* qzDebrisPiece::FindContact(int32_t entityId) {
    for (Contact& contact : contacts) {
        if (contact.entityId == entityId) {
            return &contact;
        }
    }
    return nullptr;
}

void qzDebrisPiece::SetUpGeometry(qzEntity* owner) {
    geometry->owner = owner;
    geometry->SetCategoryBits(kDebrisCategory);
    // The switch is read once, at set-up, so changing the variable later affects only pieces made
    // after the change.
    geometry->SetCollideBits(DebrisSwitch(u"DebrisWorldCollision") != 0 ? 1u : 0u);
}

void qzDebrisPiece::Update(float elapsed) {
    if (body == nullptr) {
        return;
    }
    // A step of 0.02 seconds gives a factor of 0.002, so the body loses 0.2 percent of its
    // velocity.
    body->SetLinearVel(Vector3LerpClamped(body->GetLinearVel(), kZeroVector3, elapsed * 0.1f));
    CarryPart();
    geometry->GetBoundingBox(box);
    life -= elapsed;
    // The part was already carried above, so it keeps this last placement. After the reset the
    // null body makes later calls return at once.
    if (life < 0.0f) {
        geometry.reset();
        body.reset();
    }
}

qzObjectDebris::qzObjectDebris(qzPhysicsWorld* physics, qzWorldObject* object,
                               const qzPropertyList* properties)
    : qzDebrisPiece(physics), object(object) {
    float mass = 100.0f;
    if (properties != nullptr) {
        mass = properties->Get(u"Mass").GetFloat(100.0f);
    }
    SetUpGeometry(object);
    qzBox local;
    if (object->meshGroup != nullptr) {
        local = object->meshGroup->localBox;
    }
    // Slightly smaller than the mesh bounds: a half extent of 2 becomes 1.98, and one of 0 is
    // raised to 0.01 below.
    qzVector3 half = Vector3Scale(local.halfExtents, 0.99f);
    // A flat or empty group still gets a box the library takes.
    half = {std::max(half.x, 0.01f), std::max(half.y, 0.01f), std::max(half.z, 0.01f)};
    geometry->SetHalfExtents(half);
    if (DebrisSwitch(u"DebrisCollision") != 0) {
        physics->AddGeometry(geometry.get());
    }
    body->SetGeometry(geometry.get());
    body->SetMass(mass > 0.0f ? mass : 100.0f);
    body->offset = local.centre;
    body->SetQuaternion(object->orientation);
    body->SetPosition(object->position);
    // The radius is half the box's diagonal, taken from the unscaled bounds: half extents 1, 2, 2
    // give 3.
    body->SetSphereInertia(Vector3Length(local.halfExtents));
    body->owner = object;
    body->Enable();
    life = kLife;
    // A zero step damps nothing and uses up no life, but it fills the box and places the object
    // straight away. CarryPart may be called here because the constructor running is already that
    // of qzObjectDebris.
    Update(0.0f);
}

void qzObjectDebris::CarryPart() {
    object->position = body->GetPosition();
    body->GetQuaternion(object->orientation);
    object->RebuildWorldMatrix();
    geometry->GetBoundingBox(object->worldBox);
}
