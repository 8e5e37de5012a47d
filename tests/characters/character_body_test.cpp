/*
 * Checks the physical side of a character: the bodies, boxes and hinges built from its skeleton,
 * the change between carried by animation and limp, contact filtering, and the refusal to restart
 * a list. The fixture builds a physics world and a level that points to it and to an entity
 * manager, and both must be in place before a character is made from the level. A test then writes
 * files to the temporary folder, loads or fills a type, calls SetupModel, adds the character to
 * the manager and runs frames by hand. Most checks read the bone records, which tie a skeleton
 * node to its body, box and hinge.
 */
#include "characters/character.h"
#include "foundation/math/matrix.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "tests/characters/demo_driver_files.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Ids come from the base class's own counter, which the constructor starts at 0x20000 before an
// entity can be added.
class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// Copies byte for byte through iterators, so zero bytes inside encoded files survive and the
// length stays right when the text goes to WriteHostFile.
std::string AsText(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The tolerance holds for each axis on its own, so a failure names the axis that is off.
void ExpectNear(const qzVector3& a, const qzVector3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Gives the place where the animation wants a bone's body. AnimatedPlacement answers relative to
// the character, so the offset is turned by the orientation and then added to the position: with
// no turn, position (100, 50, 0) and offset (0, 10, 0) give (100, 60, 0). The bone's rotation is
// not compared.
qzVector3 WorldOfRecord(qzCharacter& character, const qzCharacter::BoneRecord& record) {
    qzVector3 relative;
    qzQuaternion rotation;
    character.AnimatedPlacement(record, relative, rotation);
    return character.position + Vector3Rotate(relative, QuaternionToMatrix(character.orientation));
}

// Children are taken by value and moved in, which lets a whole tree be written as one nested
// expression. No index is set here, so NumberBonesDepthFirst has to run on the finished tree.
SkeletonBoneRecord Bone(const char* name, qzVector3 head, qzVector3 tail,
                        std::vector<SkeletonBoneRecord> children = {}) {
    SkeletonBoneRecord bone;
    bone.name = name;
    bone.head = head;
    bone.tail = tail;
    bone.children = std::move(children);
    return bone;
}

class CharacterBody : public TempFolderTest {
protected:
    // The physics library is registered before the world is created, and the level gets its
    // pointers last, once world and manager exist.
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, -100.0f, 0.0f});
        level.physicsWorld = world.get();
        level.entityManager = manager;
        // The scale is reached through the class and not through one character, so a value left by
        // an earlier test would otherwise change the sizes expected here.
        qzCharacter::Scale() = 1.0f;
    }
    // Goes back in the opposite order: the manager lets go of its characters while the world
    // holding their bodies still exists, then the world goes, then the library it was made with.
    void TearDown() override {
        manager->Release();
        world.reset();
        ShutdownPhysics();
        TempFolderTest::TearDown();
    }

    // The demo's driver, whole: body, skeleton, animations, cache file and action set.
    void WriteDriver() { WriteDemoDriverFiles(folder_); }

    // SetupModel runs before AddEntity, so the character enters the level with its bones already
    // built. With add false the character stays out of the manager and the fixture's owned pointer
    // keeps it.
    qzCharacter* Make(qzCharacterType* characterType, bool add = true) {
        auto* character = new qzCharacter(&level);
        character->SetupModel(characterType);
        if (add) {
            manager->AddEntity(character);
        } else {
            owned.reset(character);
        }
        return character;
    }

    // One frame is collide, step, update, in that order: the step uses the contacts just found,
    // and the character then sees its bodies where the step left them. OnUpdate takes a pointer,
    // so it gets a fresh copy and dt stays the same for the next frame.
    void Frames(qzCharacter& character, int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) {
            world->Collide();
            world->Step(dt);
            float step = dt;
            character.OnUpdate(&step);
        }
    }

    std::unique_ptr<qzPhysicsWorld> world;
    qzLevelMLP level;
    // Made with the fixture and given up through Release in TearDown, not deleted.
    Manager* manager = new Manager;
    // Holds a character that the manager does not, either from Make with add false or after
    // RemoveEntity.
    std::unique_ptr<qzCharacter> owned;
};

TEST_F(CharacterBody, TheDemoDriverGetsABodyPerBoneHingesBoxesAndItsActionSet) {
    WriteDriver();
    qzCharacterType type;
    type.Load(u"Driver.QZC");
    ASSERT_FALSE(type.joints.empty());
    // Counted before Make, because setting up the model appends a default joint to the type for
    // any pair it does not list. An unchanged count therefore shows that nothing had to be added.
    const size_t joints = type.joints.size();
    // Capture starts after the type is loaded, so only lines from building the character are
    // searched.
    LogCapture log;
    qzCharacter* character = Make(&type);
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"has no"), std::u16string::npos);
        EXPECT_EQ(line.find(u"Can not find"), std::u16string::npos);
    }
    EXPECT_EQ(type.joints.size(), joints);  // the cache file lists every pair

    ASSERT_FALSE(character->bones.empty());
    EXPECT_EQ(character->bones.front().node, character->skeleton->RootBone());
    size_t hinges = 0;
    for (const qzCharacter::BoneRecord& record : character->bones) {
        ASSERT_NE(record.body, nullptr);
        ASSERT_NE(record.box, nullptr);
        EXPECT_FALSE(record.body->IsEnabled());  // carried by the animation
        EXPECT_EQ(record.box->GetCategoryBits(), qzCharacter::kBoneCategory);
        // While the animation carries the bones their boxes collide with nothing by their own
        // bits; the collision box checked further down does that work.
        EXPECT_EQ(record.box->GetCollideBits(), 0u);
        EXPECT_EQ(record.box->owner, character);
        EXPECT_NE(record.box->flags & qzGeometry::Active, 0u);
        hinges += record.hinge != nullptr;
        // The children are indices into bones, not pointers. A record that is somebody's child
        // must have the hinge that ties it to that parent.
        for (int32_t child : record.children) {
            EXPECT_NE(character->bones[static_cast<size_t>(child)].hinge, nullptr);
        }
    }
    EXPECT_EQ(hinges, character->bones.size() - 1);  // every bone but the first
    for (const qzCharacter::BoneRecord& record : character->bones) {
        if (record.node->name.EqualsNoCase(u"Head")) {
            EXPECT_FLOAT_EQ(record.body->GetMass(), 5.0f);  // the cache file's joint mass
        }
    }
    EXPECT_EQ(character->collisionBox.GetCategoryBits(), qzCharacter::kBoxCategory);
    EXPECT_EQ(character->collisionBox.GetCollideBits(), qzCharacter::kBoxCollide);
    EXPECT_NE(character->collisionBox.flags & qzGeometry::InWorld, 0u);
    EXPECT_TRUE(character->boxBody.IsEnabled());

    // The action set: its states bound, its events in the level while the character is.
    ASSERT_FALSE(character->states.empty());
    ASSERT_NE(character->beginEvent, nullptr);
    EXPECT_TRUE(character->states.front()->active);
    EXPECT_TRUE(character->skeleton->IsBound(character->states.front()->animation.get()));
    ASSERT_FALSE(character->events.empty());
    for (qzAnimationEvent* event : character->events) {
        EXPECT_EQ(event->GetManager(), manager);
    }
    manager->RemoveEntity(character, 0);
    for (qzAnimationEvent* event : character->events) {
        EXPECT_EQ(event->GetManager(), nullptr);
    }
    // Leaving the manager also takes the collision box and the bone boxes out of the physics
    // world.
    EXPECT_EQ(character->collisionBox.flags & qzGeometry::InWorld, 0u);
    EXPECT_EQ(character->bones.front().box->flags & qzGeometry::InWorld, 0u);
    owned.reset(character);
}

TEST_F(CharacterBody, TheRagdollGoesLimpAndTheBodiesSnapBackToTheAnimation) {
    WriteDriver();
    qzCharacterType type;
    type.Load(u"Driver.QZC");
    // Make would add the character before its position could be set, so its steps are written out
    // here.
    auto* character = new qzCharacter(&level);
    character->SetupModel(&type);
    character->position = {100.0f, 50.0f, 0.0f};
    manager->AddEntity(character);
    Frames(*character, 2);
    for (const qzCharacter::BoneRecord& record : character->bones) {
        ExpectNear(record.body->GetPosition(), WorldOfRecord(*character, record));
    }

    character->limp = true;
    // Half a second, enough for the weight to reach exactly 1. From then on the collision box has
    // no category or collide bits and its body is disabled, so it cannot hold up the falling
    // bones.
    Frames(*character, 30);
    EXPECT_EQ(character->ragdollWeight, 1.0f);
    EXPECT_FALSE(character->boxBody.IsEnabled());
    EXPECT_EQ(character->collisionBox.GetCategoryBits(), 0u);
    EXPECT_EQ(character->collisionBox.GetCollideBits(), 0u);
    const qzCharacter::BoneRecord& first = character->bones.front();
    EXPECT_TRUE(first.body->IsEnabled());
    // Free fall at 100 units per second squared for 0.5 seconds covers about 12.5 units, so a
    // start near 50 ends well under 45.
    EXPECT_LT(first.body->GetPosition().y, 45.0f);  // it fell
    // The direction has turned round: a limp character takes its position from the first body,
    // where a carried body takes its place from the character.
    ExpectNear(character->position, first.body->GetPosition());
    for (const qzCharacter::BoneRecord& record : character->bones) {
        EXPECT_EQ(record.box->GetCollideBits(), qzCharacter::kBoneCollide);
        // The bones follow their bodies: the drawn bone is where its body is.
        const qzMatrix& matrix =
            character->skeleton->BoneMatrices()[static_cast<size_t>(record.node->index)];
        // The same way from character space to the world as in WorldOfRecord, but starting from
        // the skeleton's own matrix, which is what the limp bodies have to drive.
        const qzVector3 drawn =
            character->position + Vector3Rotate(matrix.TransformPoint(record.restPosition),
                                                QuaternionToMatrix(character->orientation));
        ExpectNear(drawn, record.body->GetPosition(), 0.05f);
    }
    // Hinged bodies stay together: each child's head is as far from its parent's as at rest.
    for (const qzCharacter::BoneRecord& record : character->bones) {
        for (int32_t index : record.children) {
            const qzCharacter::BoneRecord& child = character->bones[static_cast<size_t>(index)];
            const float rest = Vector3Length(child.restPosition - record.restPosition);
            const float now = Vector3Length(child.body->GetPosition() - record.body->GetPosition());
            // The solver lets hinges stretch a little, so the distance may be off by a tenth plus
            // half a unit: 1.0 for bones resting 5 apart.
            EXPECT_NEAR(now, rest, 0.1f * rest + 0.5f)
                << std::string(child.node->name.NewNarrow().get());
        }
    }

    character->limp = false;
    // A single frame of 0.1 seconds takes the weight from 1 to 0.8. The bodies are carried again
    // at once, without waiting for the weight to reach 0.
    Frames(*character, 1, 0.1f);
    EXPECT_NEAR(character->ragdollWeight, 0.8f, 1e-5f);
    EXPECT_TRUE(character->boxBody.IsEnabled());
    EXPECT_EQ(character->collisionBox.GetCollideBits(), qzCharacter::kBoxCollide);
    for (const qzCharacter::BoneRecord& record : character->bones) {
        EXPECT_FALSE(record.body->IsEnabled());
        EXPECT_EQ(record.box->GetCollideBits(), 0u);
        ExpectNear(record.body->GetPosition(), WorldOfRecord(*character, record));
    }
    // A carried body moves with the animation's speed; with no time step it has none.
    character->position = character->position + qzVector3{6.0f, 0.0f, 0.0f};
    // 6 units in 0.5 seconds make a speed of 12. The following call has neither movement nor time,
    // where a plain division would be 0 / 0, and must give zero.
    character->SyncBones(0.5f);
    ExpectNear(character->bones.front().body->GetLinearVel(), {12.0f, 0.0f, 0.0f});
    character->SyncBones(0.0f);
    ExpectNear(character->bones.front().body->GetLinearVel(), {0.0f, 0.0f, 0.0f});
}

TEST_F(CharacterBody, ParallelAndEmptyBonesAndDefaultJoints) {
    // The bones reach 10 units in x and 20 in y and are flat in z. Half of that is 5, 10 and 0, so
    // the collision box at the end is 5 / 3 wide each way and 10 high.
    std::vector<SkeletonBoneRecord> bones{
        Bone("Armature", {}, {},
             {Bone("Base", {0, 0, 0}, {0, 10, 0},
                   {Bone("Upper", {0, 10, 0}, {0, 20, 0}), Bone("Knot", {0, 10, 0}, {0, 10, 0}),
                    Bone("Arm", {0, 10, 0}, {10, 10, 0})})})};
    NumberBonesDepthFirst(bones);
    WriteHostFile(folder_ / "Characters" / "Stick" / "Body.QZSK", AsText(EncodeSkeleton(bones, 3)));
    WriteHostFile(folder_ / "Characters" / "Stick" / "Body.QZM", "not looked at headless");
    qzCharacterType type;
    type.name = u"Stick";
    type.folder = u"Characters\\Stick";
    qzCharacterJoint arm;
    // Written in a different letter case from the skeleton's Base and Arm, so the mass and stops
    // found below also show that pairs are matched without case.
    arm.parent = u"BASE";
    arm.child = u"arm";
    arm.mass = 3.0f;
    arm.limit1Enabled = 1;
    // Angles in the type are degrees and the hinge stops are radians: -90 becomes minus half pi
    // and 45 a quarter of pi.
    arm.minAngle1 = -90.0f;
    arm.maxAngle1 = 45.0f;
    type.joints.push_back(arm);

    LogCapture log;
    qzCharacter* character = Make(&type);
    EXPECT_EQ(log.Count(u"Can not find qzAction-file: Actions\\Stick.qzAction"), 1u);
    // Five bones are written and four get records. The outer Armature has none, and the rest
    // follow depth first: Base 0, Upper 1, Knot 2, Arm 3.
    ASSERT_EQ(character->bones.size(), 4u);
    const auto& base = character->bones[0];
    const auto& upper = character->bones[1];
    const auto& knot = character->bones[2];
    const auto& armRecord = character->bones[3];
    EXPECT_EQ(std::string(base.node->name.NewNarrow().get()), "Base");
    EXPECT_EQ(base.children, (std::vector<int32_t>{1, 2, 3}));
    // A bone of no length: a body without a box, in the hinges all the same.
    EXPECT_EQ(knot.box, nullptr);
    ASSERT_NE(knot.body, nullptr);
    ASSERT_NE(knot.hinge, nullptr);
    // The box's long side lies along its own z: Base is 10 long, so the half extent there is 5.
    ExpectNear(base.box->GetHalfExtents(), {2.0f, 2.0f, 5.0f});
    // Parallel bones turn about (0, 0, -1).
    qzVector3 axis;
    upper.hinge->GetAxis(axis);
    ExpectNear(axis, {0.0f, 0.0f, -1.0f});
    // Base points along (0, 1, 0) and Arm along (1, 0, 0), and their cross product is (0, 0, -1).
    armRecord.hinge->GetAxis(axis);
    ExpectNear(axis, {0.0f, 0.0f, -1.0f});  // up x right
    EXPECT_FLOAT_EQ(armRecord.body->GetMass(), 3.0f);
    EXPECT_NEAR(armRecord.hinge->GetLowStop(), -3.14159265f / 2.0f, 1e-4f);
    EXPECT_NEAR(armRecord.hinge->GetHighStop(), 3.14159265f / 4.0f, 1e-4f);
    // Pairs the type does not list get a default joint, appended to the type.
    ASSERT_EQ(type.joints.size(), 3u);
    // The listed arm stays at index 0; Upper and Knot are appended behind it in bone order, which
    // makes three.
    EXPECT_EQ(std::string(type.joints[1].child.NewNarrow().get()), "Upper");
    EXPECT_EQ(type.joints[1].mass, 10.0f);
    EXPECT_EQ(type.joints[1].kind, 2);
    EXPECT_EQ(type.joints[1].limit1Enabled, 0);
    EXPECT_FLOAT_EQ(upper.body->GetMass(), 10.0f);
    // The collision box: a third of the bones' larger half width, their half height.
    ExpectNear(character->collisionBox.GetHalfExtents(), {5.0f / 3.0f, 10.0f, 5.0f / 3.0f});
}

// A failed SetupModel does not stop a character from being added, updated and drawn. Three frames
// and a draw follow, and each message must still appear only once.
TEST_F(CharacterBody, AMissingSkeletonOrMeshIsSaidOnce) {
    qzCharacterType type;
    type.name = u"Ghost";
    type.folder = u"Characters\\Ghost";
    LogCapture log;
    qzCharacter* character = new qzCharacter(&level);
    EXPECT_FALSE(character->SetupModel(&type));
    manager->AddEntity(character);
    Frames(*character, 3);
    qzRender render;
    character->OnRender(&render);
    EXPECT_EQ(log.Count(u"Character Ghost has no skeleton: Characters\\Ghost\\Body.QZSK"), 1u);
    EXPECT_EQ(log.Count(u"Character Ghost has no body mesh: Characters\\Ghost\\Body.QZM"), 1u);
    EXPECT_TRUE(character->bones.empty());
    EXPECT_NE(character->collisionBox.flags & qzGeometry::InWorld, 0u);  // still on its box

    // A second capture keeps the count for the character without a type apart from the lines
    // above. SetupModel accepts a null type and answers false.
    LogCapture again;
    qzCharacter* typeless = new qzCharacter(&level);
    EXPECT_FALSE(typeless->SetupModel(nullptr));
    manager->AddEntity(typeless);
    Frames(*typeless, 2);
    EXPECT_EQ(again.Count(u"A character has no type: it has no body"), 1u);
}

TEST_F(CharacterBody, APreparedListOnTopIsNotPlayedAgain) {
    WriteDriver();
    const auto driver = folder_ / "Characters" / "Driver";
    // Reuses the demo's animation bytes under numbered names. The files have to be there before
    // the type is loaded and the model set up.
    for (const auto& [name, bytes] : DemoDriverAnimations()) {
        if (name == "Steer.QZA") {
            WriteHostFile(driver / "5.QZA", AsText(bytes));
        }
        if (name == "Hit.QZA") {
            WriteHostFile(driver / "6.QZA", AsText(bytes));
        }
    }
    qzCharacterType type;
    type.Load(u"Driver.QZC");
    qzCharacter* character = Make(&type);
    ASSERT_EQ(character->lists[qzCharacter::StandList].records.size(), 2u);
    EXPECT_TRUE(character->PlayList(qzCharacter::StandList, 0.0f, -1, 1.0f));
    const size_t playing = character->skeleton->PlayList().size();
    // Refused although the list has two records to pick from, and the skeleton's play list does
    // not grow.
    EXPECT_FALSE(character->PlayList(qzCharacter::StandList, 0.0f, -1, 1.0f));
    EXPECT_EQ(character->skeleton->PlayList().size(), playing);
    EXPECT_TRUE(character->PlayList(qzCharacter::List6, 0.5f, 1, 2.0f));
    EXPECT_EQ(character->skeleton->PlayList().back()->speed, 2.0f);
    EXPECT_EQ(character->skeleton->PlayList().back()->loops, 1);
    // The refusal goes by the list alone: a different speed and first number do not make it play
    // again.
    EXPECT_FALSE(character->PlayList(qzCharacter::List6, 0.0f, 1, 1.0f));
}

TEST_F(CharacterBody, ContactsFollowTheRagdollWeight) {
    WriteDriver();
    qzCharacterType type;
    type.Load(u"Driver.QZC");
    qzCharacter* character = Make(&type);
    qzBoxGeometry ground({100.0f, 1.0f, 100.0f});
    qzBody other(world.get());

    // Both boxes belong to this character and it is also the other handler, so the contact is
    // dropped. Friction and softness are filled in even then, and the body named is the collision
    // box's.
    qzContactInfo own;
    own.geometry = character->bones.front().box.get();
    own.otherGeometry = character->bones.back().box.get();
    own.otherHandler = character;
    character->OnContact(&own);
    EXPECT_EQ(own.keep, 0);
    EXPECT_EQ(own.mu, 0.0f);
    EXPECT_EQ(own.softErp, 0.6f);
    EXPECT_EQ(own.softCfm, 0.0001f);
    EXPECT_EQ(own.body, &character->boxBody);

    qzContactInfo floor;
    floor.geometry = &character->collisionBox;
    floor.otherGeometry = &ground;
    character->OnContact(&floor);
    EXPECT_EQ(floor.keep, 1);
    EXPECT_EQ(floor.body, &character->boxBody);

    // One limp frame is enough to change the rules for the bone boxes.
    character->limp = true;
    Frames(*character, 1);
    qzContactInfo bones;
    bones.geometry = character->bones.front().box.get();
    bones.otherGeometry = character->bones.back().box.get();
    bones.otherHandler = character;
    bones.otherBody = character->bones.back().body.get();
    character->OnContact(&bones);
    EXPECT_EQ(bones.keep, 0);  // the bones never push one another
    EXPECT_EQ(bones.soleResponse, 0);

    qzContactInfo still;
    still.geometry = character->bones.front().box.get();
    still.otherGeometry = &ground;
    character->OnContact(&still);
    EXPECT_EQ(still.keep, 1);  // static geometry stays
    EXPECT_EQ(still.soleResponse, 1);
    EXPECT_EQ(still.mu, 10.0f);

    // A copy of the kept contact in which only the other body differs, so the body alone must turn
    // keep from 1 to 0.
    qzContactInfo moving = still;
    moving.otherBody = &other;
    character->OnContact(&moving);
    EXPECT_EQ(moving.keep, 0);
}

}  // namespace
