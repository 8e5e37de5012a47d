/*
 * Turns effect descriptions into physical debris: an emitter collects its settings element by
 * element, and each emission makes a prop from a random mesh of its container. Emit fills the
 * prop's state first and adds it to the manager last, because OnSceneAdd builds the body from that
 * state. From then on OnUpdate ages the prop, applies drag and copies the body's placement to the
 * mesh. OnContact cancels contacts, spawns effects and shortens lifeLeft, but leaves the
 * destruction itself to OnUpdate. The three shapes share this code and differ only in how their
 * geometry is made and fitted.
 */
#include "effects/props/physics_prop.h"

#include "effects/system/effect_system.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "race/session/level_runtime.h"
#include "video/camera.h"

#include <algorithm>
#include <cmath>

namespace {

// Sets the bit of each attribute that names a category; other names and every value are
// ignored.
uint32_t ReadCategoryBits(const char** attributes) {
    // Starting from 0 makes an element replace the caller's default instead of adding to it: World
    // and Car give 0x1 | 0x200 = 0x201, and a Type element naming only Car drops the default
    // Detection bit.
    uint32_t bits = 0;
    ForEachAttribute(attributes, [&](const char* key, const char*) {
        if (DescriptionNameIs(key, "World")) {
            bits |= qzPropCategory::World;
        } else if (DescriptionNameIs(key, "Static")) {
            bits |= qzPropCategory::Static;
        } else if (DescriptionNameIs(key, "Real")) {
            bits |= qzPropCategory::Real;
        } else if (DescriptionNameIs(key, "Detection")) {
            bits |= qzPropCategory::Detection;
        } else if (DescriptionNameIs(key, "Car")) {
            bits |= qzPropCategory::Car;
        }
    });
    return bits;
}

// Appends every match of the pattern, folder kept, in the order the file sources give them.
void AppendMatches(std::vector<qzSharedString>& files, const char* patternText) {
    const qzSharedString pattern = DescriptionText(patternText);
    std::vector<qzSharedString> found;
    if (!FindFiles(found, pattern, true, false)) {
        ConsolePrintf(&g_Console, "%ls not found", pattern.CStr());
    }
    // Duplicates are kept, so a file matched by two patterns stands in the list twice and is
    // picked twice as often.
    files.insert(files.end(), found.begin(), found.end());
}

// The list must not be empty, as the modulo would divide by zero; Emit checks this before each
// call. The result refers into the list, so it has to be copied before the list changes.
const qzSharedString& PickName(const std::vector<qzSharedString>& names) {
    return names[static_cast<size_t>(qz::platform::Rand()) % names.size()];
}

// Null while there is no level runtime; Emit passes that on, and the prop is then shown without a
// body.
qzPhysicsWorld* RunningLevelPhysics() {
    return g_LevelRuntime != nullptr ? g_LevelRuntime->physicsWorld : nullptr;
}

// The shapes before fitting.
template <typename Geometry>
std::unique_ptr<Geometry> MakeUnfittedGeometry();
// The general template has no body, so each new shape needs its own specialisation here and its
// own FitShape overload below.
template <>
std::unique_ptr<qzSphereGeometry> MakeUnfittedGeometry() {
    return std::make_unique<qzSphereGeometry>(1.0f);
}
template <>
std::unique_ptr<qzBoxGeometry> MakeUnfittedGeometry() {
    return std::make_unique<qzBoxGeometry>(qzVector3{1.0f, 1.0f, 1.0f});
}
template <>
std::unique_ptr<qzLSSGeometry> MakeUnfittedGeometry() {
    return std::make_unique<qzLSSGeometry>(1.0f, 1.0f);
}

// Sizes the shape from the mesh's half extents and sets the matching inertia.
void FitShape(qzSphereGeometry& sphere, qzBody& body, const qzVector3& half, float scale) {
    // Half extents (1, 2, 0.5) at scale 1.5 give a radius of 2 * 1.5 = 3. The sphere reaches the
    // farthest face of the bounds but not always their corners: (1, 1, 1) gives radius 1, with
    // corners about 1.73 away.
    const float radius = std::max({half.x, half.y, half.z}) * scale;
    sphere.SetRadius(radius);
    body.SetSphereInertia(radius);
}
void FitShape(qzBoxGeometry& box, qzBody& body, const qzVector3& half, float scale) {
    box.SetHalfExtents(half * scale);
    qzVector3 squares;
    body.SetBoxInertia(squares, half * (scale * 0.5f));  // sides of h times s
}
// The capsule's length follows the mesh's y axis, and its radius is the half diagonal of the xz
// cross-section. Half extents (0.3, 1, 0.4) at scale 2 give length 2 and radius 0.5 * 2 = 1.
void FitShape(qzLSSGeometry& capsule, qzBody& body, const qzVector3& half, float scale) {
    capsule.SetLength(half.y * scale);
    capsule.SetRadius(std::sqrt(half.x * half.x + half.z * half.z) * scale);
    qzVector3 squares;
    body.SetBoxInertia(squares, half * (scale * 0.5f));
}

}  // namespace

// Both terms point against the motion; the second grows with the square of the speed. For a
// velocity of 10 along x with friction0 0.5 and friction1 0.1, the force is about -5 - 10 = -15
// along x.
qzVector3 PropAirFriction(const qzVector3& velocity, float friction0, float friction1) {
    const float speed = Vector3LengthFast(velocity);
    return velocity * (-friction0) - velocity * (friction1 * speed);
}

// ---- the prop

template <typename Geometry>
qzPhysicsMesh<Geometry>::qzPhysicsMesh(const qzStaticMesh* source, qzPhysicsWorld* world)
    : geometry(MakeUnfittedGeometry<Geometry>()), world_(world) {
    SetClonedMesh(nullptr, source);
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        variables.SetParent(g_LevelRuntime->sceneVariables);
    }
    geometry->owner = this;
}

template <typename Geometry>
qzPhysicsMesh<Geometry>::~qzPhysicsMesh() {
    // The shape leaves its body and the world before the body goes.
    geometry.reset();
}

// Called from OnSceneAdd and not from the constructor, because Emit sets sizeMultiplier only after
// the prop has been built.
template <typename Geometry>
void qzPhysicsMesh<Geometry>::FitGeometry() {
    geometry->SetOffset(bounds.centre);
    FitShape(*geometry, body, bounds.halfExtents, sizeMultiplier);
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnSceneAdd(uint8_t* payload) {
    // Without a world the prop still joins the scene as a plain mesh, and OnUpdate only counts its
    // life down.
    if (world_ != nullptr) {
        // Made once: a prop taken out of its manager and added again keeps its body.
        if (body.GetBodyId() == nullptr) {
            body.Create(world_);
            body.Enable();
            body.owner = this;
            body.SetMass(mass);
            geometry->SetBody(&body);
            FitGeometry();
            // The start values are read only here, so changing them once the body exists has no
            // effect.
            body.SetPose(startPosition, startRotation);
            body.SetLinearVel(startVelocity);
            body.SetAngularVel(startSpin);
        }
        // Stands outside the creation block because OnSceneDel takes the shape out of the world
        // each time while the body stays.
        world_->AddGeometry(geometry.get());
    }
    qzAdvancedMesh::OnSceneAdd(payload);
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnSceneDel(uint8_t* flag) {
    // A world that went first has let the shape forget it.
    if (qzPhysicsWorld* world = geometry->GetWorld()) {
        world->RemoveGeometry(geometry.get());
    }
    qzAdvancedMesh::OnSceneDel(flag);
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnGameReset(int32_t*) {
    Destroy(1);
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnUpdate(float* dt) {
    lifeLeft -= *dt;
    if (lifeLeft <= 0.0f) {
        Destroy(0);  // nothing may touch the prop after this
        return;
    }
    // Runs on below zero between touches, and OnContact needs it strictly negative. With an
    // interval of 0.25 and steps of 0.125, two updates bring it to 0 and only the third allows the
    // next contact effect.
    contactTimer -= *dt;
    if (body.GetBodyId() == nullptr) {
        return;  // no world: it stays where it was thrown
    }
    const qzVector3 velocity = body.GetLinearVel();
    body.AddForce(PropAirFriction(velocity, friction0, friction1));
    qzMatrix placement;
    body.GetTransform(placement);
    SetWorldMatrices(&placement, 1, velocity, body.GetAngularVel());
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnVisTest(qzVisTest* test) {
    if (test->camera == nullptr) {
        test->visible = 0;
        return;
    }
    qzBox box;
    // Visibility is judged by the collision shape's box, not by the bounds of the mesh that is
    // drawn.
    geometry->GetBoundingBox(box);
    test->visible = test->camera->frustum.IntersectsBox(box) ? 1 : 0;
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnRender(qzRender* message) {
    Render(*message, nullptr);
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::SpawnEffect(const qzSharedString& fileName) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    auto* effect = new qzEffectSystem(fileName, 1);
    if (ownerId != 0) {
        // The message holds only a pointer to this text, so the string has to live until the send
        // is over.
        const qzSharedString owner = FormatString(u"%d", ownerId);
        qzUpdateEffectVarMsg variable{u"OwnerID", owner.CStr()};
        SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &variable);
    }
    qzUpdateOrientationMsg where;
    body.GetTransform(where.placement);
    where.linearVelocity = body.GetLinearVel();
    where.angularVelocity = body.GetAngularVel();
    // Owner and placement are both sent before AddEntity, so the effect already has them when it
    // enters the manager.
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    manager->AddEntity(effect);
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnContact(qzContactInfo* contact) {
    // A contact without another geometry counts as category 0 and so can't set off the early end.
    const uint32_t otherCategories =
        contact->otherGeometry != nullptr ? contact->otherGeometry->GetCategoryBits() : 0;
    if ((otherCategories & destroyCategories) != 0) {
        if (contact->otherHandler != nullptr && contact->otherHandler->GetEntityId() != ownerId) {
            if (lifeLeft != 0.0f && !hitEffect.IsEmpty()) {
                // SpawnEffect takes the name by reference, so it needs this copy once the member
                // has been emptied.
                const qzSharedString file = hitEffect;
                hitEffect = qzSharedString();  // one hit effect a prop
                SpawnEffect(file);
            }
            // The minimum means a touch can shorten the life but not extend it. With a delay of
            // 0.5, a prop with 2 seconds left drops to 0.5, and one with 0.3 left keeps 0.3.
            lifeLeft = std::min(lifeLeft, destroyDelay);
        } else {
            contact->keep = 0;
        }
    }
    // Comes after the block above so that a destroy delay of 0 cancels the very touch that ended
    // the life; the prop itself goes at its next update.
    if (lifeLeft <= 0.0f) {
        contact->keep = 0;
    }
    // Does not look at keep, so a touch that was just cancelled can still spawn the contact
    // effect.
    if (contactTimer < 0.0f && !contactEffect.IsEmpty()) {
        SpawnEffect(contactEffect);
        contactTimer = contactInterval;
    }
}

template <typename Geometry>
void qzPhysicsMesh<Geometry>::OnUpdateEffectVar(qzUpdateEffectVarMsg* variable) {
    if (variable->name == nullptr || variable->value == nullptr) {
        return;
    }
    if (EqualsNoCase(variable->name, u"OwnerID")) {
        ownerId = ParseInt(variable->value);
    }
    // Every variable is passed on, OwnerID included.
    SendEffectVar(variable->name, variable->value);
}

// The header declares these three as extern templates, so their member code is generated here. A
// further shape needs a line here, a matching one there and its own qzPhysicsMeshName.
template class qzPhysicsMesh<qzSphereGeometry>;
template class qzPhysicsMesh<qzBoxGeometry>;
template class qzPhysicsMesh<qzLSSGeometry>;

// ---- the emitter

bool qzPhysicsPropEmitter::OnDescriptionElement(qzDescriptionStack&, const char* name,
                                                const char** attributes) {
    if (DescriptionNameIs(name, elementName_)) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Container")) {
                const qzSharedString containerName = DescriptionText(value);
                qzMeshContainer* found = nullptr;
                if (FindInNameMap(MeshContainerRegistry(), containerName, found) &&
                    found != nullptr) {
                    meshContainer = found;
                    containerId_ = found->GetEntityId();
                } else {
                    // Clearing both fields makes Container return null, so Emit does nothing until
                    // a later Container attribute names one that exists.
                    meshContainer = nullptr;
                    containerId_ = 0;
                    ConsolePrintf(&g_Console, "MeshContainer %ls not found", containerName.CStr());
                }
            } else if (DescriptionNameIs(key, "SizeMultiplier")) {
                sizeMultiplier = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Friction0")) {
                friction0 = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Friction1")) {
                friction1 = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Mass")) {
                mass = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "Roll")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Start0")) {
                rollStart[0] = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Start1")) {
                rollStart[1] = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Speed0")) {
                rollSpeed[0] = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Speed1")) {
                rollSpeed[1] = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "TTL")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Min")) {
                lifetime[0] = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Max")) {
                lifetime[1] = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "RollX") || DescriptionNameIs(name, "RollZ")) {
        const bool x = DescriptionNameIs(name, "RollX");
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Min")) {
                (x ? rollAxisMin.x : rollAxisMin.z) = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Max")) {
                (x ? rollAxisMax.x : rollAxisMax.z) = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "Type")) {
        categoryBits = ReadCategoryBits(attributes);
    } else if (DescriptionNameIs(name, "Collision")) {
        collideBits = ReadCategoryBits(attributes);
    } else if (DescriptionNameIs(name, "DestroyType")) {
        // The attributes are walked twice: ReadCategoryBits skips Delay, and the second pass reads
        // nothing else.
        destroyCategories = ReadCategoryBits(attributes);
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Delay")) {
                destroyDelay = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "HitEffect")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "FileName")) {
                AppendMatches(hitEffects, value);
            }
        });
    } else if (DescriptionNameIs(name, "ContactEffect")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "FileName")) {
                AppendMatches(contactEffects, value);
            } else if (DescriptionNameIs(key, "Delay")) {
                contactInterval = DescriptionFloat(value);
            }
        });
    }
    // Elements not handled above are accepted as well and change nothing.
    return true;
}

qzMeshContainer* qzPhysicsPropEmitter::Container(const qzEntityManager& manager) const {
    if (meshContainer == nullptr || containerId_ == 0) {
        return nullptr;
    }
    // The stored pointer is compared, not followed, so it may outlive its container. If the id now
    // belongs to another entity, the comparison fails and null is returned.
    return manager.GetEntity(containerId_) == meshContainer ? meshContainer : nullptr;
}

void qzPhysicsPropEmitter::Emit(qzEntityManager& manager, const qzVector3& position,
                                const qzQuaternion& rotation, const qzVector3& velocity,
                                const qzVector3& angularVelocity) {
    qzMeshContainer* container = Container(manager);
    const qzStaticMesh* picked =
        container != nullptr ? PickRandomElement(container->meshes) : nullptr;
    // Leaves before MakeProp allocates anything; after that no path returns before AddEntity
    // receives the prop.
    if (picked == nullptr) {
        return;
    }
    // MakeProp points both of these into the prop it returns, so setting them sets up that prop.
    qzPhysicsPropState* state = nullptr;
    qzGeometry* shape = nullptr;
    qzAdvancedMesh* prop =
        MakeProp(picked, world != nullptr ? world : RunningLevelPhysics(), state, shape);
    shape->SetCollideBits(collideBits);
    shape->SetCategoryBits(categoryBits);
    state->destroyCategories = destroyCategories;
    state->destroyDelay = destroyDelay;
    state->sizeMultiplier = sizeMultiplier;
    state->mass = mass;

    qzVector3 axis = RandomPointInShell(1.0f, 1.0f);
    // Braces evaluate their values left to right, which fixes the order of the draws as x, y, z;
    // seeded runs depend on it.
    const qzVector3 weights{RandomFloat(rollAxisMin.x, rollAxisMax.x),
                            RandomFloat(rollAxisMin.y, rollAxisMax.y),
                            RandomFloat(rollAxisMin.z, rollAxisMax.z)};
    // With the x and z weights at 0, a direction of (0.6, 0.64, 0.48) becomes (0, 0.64, 0) and
    // normalises to (0, 1, 0), so the prop spins purely about y.
    axis = {axis.x * weights.x, axis.y * weights.y, axis.z * weights.z};
    Vector3Normalize(axis);
    const float speed = RandomFloat(rollSpeed[0], rollSpeed[1]);
    const float startAngle = RandomFloat(rollStart[0], rollStart[1]);

    if (ownerId != 0) {
        const qzSharedString owner = FormatString(u"%d", ownerId);
        qzUpdateEffectVarMsg variable{u"OwnerID", owner.CStr()};
        // Sets the prop's ownerId through OnUpdateEffectVar before it can take part in any
        // contact, where that id is compared.
        SendMessageTo(prop, qzMessages::qzUpdateEffectVar, &variable);
    }
    state->friction0 = friction0;
    state->friction1 = friction1;
    state->startPosition = position;
    state->startRotation = rotation;
    QuaternionRotateLocalAxis(state->startRotation, axis, startAngle);
    state->startVelocity = velocity;
    state->startSpin = angularVelocity + axis * speed;
    state->lifeLeft = RandomFloat(lifetime[0], lifetime[1]);
    // An empty list takes no random draw and leaves the prop's effect name empty, which OnContact
    // reads as none.
    if (!hitEffects.empty()) {
        state->hitEffect = PickName(hitEffects);
    }
    if (!contactEffects.empty()) {
        state->contactEffect = PickName(contactEffects);
        state->contactInterval = contactInterval;
    }
    const qzMatrix placement = MatrixFromQuaternionPosition(rotation, position);
    // Gives the mesh a placement before any body exists; OnUpdate later replaces it with the
    // body's own.
    prop->SetWorldMatrices(&placement, 1, velocity, angularVelocity);
    manager.AddEntity(prop);
}

void RegisterPhysicsProps() {
    // The name is given twice: as the registry key and as the element whose attributes the emitter
    // reads. If the two differed, Container would not be read and nothing would be emitted. The
    // emitter keeps only the pointer, so the name must be a literal or live as long.
    RegisterEmitterKind(u"SphereMeshEmitter", [] {
        return std::make_unique<qzPhysicsMeshEmitter<qzSphereGeometry>>("SphereMeshEmitter");
    });
    RegisterEmitterKind(u"BoxMeshEmitter", [] {
        return std::make_unique<qzPhysicsMeshEmitter<qzBoxGeometry>>("BoxMeshEmitter");
    });
    RegisterEmitterKind(u"LSSMeshEmitter", [] {
        return std::make_unique<qzPhysicsMeshEmitter<qzLSSGeometry>>("LSSMeshEmitter");
    });
}
