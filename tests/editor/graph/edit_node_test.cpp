/*
 * Checks that an editor node and the runtime entity inside it act as one object. A test makes its
 * own Document, adds nodes through Add, which also enters the runtime part in the entity manager,
 * and then sends messages to that runtime part. The effects are read back from the node's own
 * fields, from the class's static message table or from the manager. The return value of
 * SendMessageTo tells whether the message was answered, 1 for yes and 0 for no.
 */
#include "editor/graph/edit_node.h"

#include "editor/graph/edit_classes.h"
#include "foundation/math/quaternion.h"
#include "tests/editor/graph/graph_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace editor_test;

TEST(EditNodeIdentity, AnswersAsTheRuntimeClassButNamesTheEditorClass) {
    Document document;
    auto* time = document.Add<qzEditTimeTrigger>({});
    qzEntity* runtime = time->GetRuntimeObject();
    // Name and id differ on purpose: the name is the editor class's, while the id and IsKindOf
    // follow the runtime class, so code searching by runtime type finds edited objects too.
    EXPECT_EQ(runtime->GetTypeName()->View(), u"qzEditTimeTrigger");
    EXPECT_EQ(runtime->GetTypeId(), qzTimeTrigger::kTypeId);
    EXPECT_TRUE(runtime->IsKindOf(qzTimeTrigger::kTypeId));
    EXPECT_TRUE(runtime->IsKindOf(qzTrigger::kTypeId));
    EXPECT_FALSE(runtime->IsKindOf(qzCountTrigger::kTypeId));
    EXPECT_EQ(document.manager->FindEntityOfType(qzTimeTrigger::kTypeId), runtime);

    auto* volume = document.Add<qzEditVolumeTrigger>({});
    EXPECT_TRUE(volume->GetRuntimeObject()->IsKindOf(qzVolumeTrigger::kTypeId));
    // A volume trigger is not a kind of qzTrigger, unlike the time trigger above, so its node must
    // not claim to be one.
    EXPECT_FALSE(volume->GetRuntimeObject()->IsKindOf(qzTrigger::kTypeId));
    EXPECT_EQ(volume->GetRuntimeObject()->GetTypeName()->View(), u"qzEditVolumeTrigger");
}

TEST(EditNodeRouting, TheNodeAnswersItsOwnMessagesAndPassesTheRest) {
    Document document;
    auto* node = document.Add<qzEditTimeTrigger>({});
    qzEntity* runtime = node->GetRuntimeObject();
    qzGraphNode* slot = nullptr;
    EXPECT_EQ(SendMessageTo(runtime, qzMessages::qzGetNodeMessage, &slot), 1);
    EXPECT_EQ(slot, node);
    EXPECT_EQ(FindNodeOfEntity(document.manager, runtime->GetEntityId()), node);

    // A plain runtime object is no node.
    qzTimeTrigger plain;
    // The slot still holds the node from the question above; without this reset the null check
    // below could not pass.
    slot = nullptr;
    EXPECT_EQ(SendMessageTo(&plain, qzMessages::qzGetNodeMessage, &slot), 0);
    EXPECT_EQ(slot, nullptr);

    // Saving and enabling have no row in the editor table checked below, so these answers come
    // from the runtime class behind it.
    EXPECT_TRUE(runtime->HandlesMessage(qzMessages::qzSerializeSave.Id()));
    EXPECT_TRUE(runtime->HandlesMessage(qzMessages::qzTriggerEnable.Id()));
    EXPECT_FALSE(runtime->HandlesMessage(qzMessages::qzTriggerSendOrientation.Id()));
    qzTriggerPlacement placement;
    EXPECT_EQ(SendMessageTo(runtime, qzMessages::qzTriggerSendOrientation, &placement), 0);
    // Runtime messages reach the runtime part.
    SendMessageTo(runtime, qzMessages::qzTriggerDisable, nullptr);
    EXPECT_FALSE(node->IsEnabledFlag());

    // The table: loading, then the node question; the second node registers nothing.
    document.Add<qzEditTimeTrigger>({});
    const auto rows = qzEditTimeTrigger::EditTable().Rows();
    // The size is asserted because the next lines index the rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].messageId, qzMessages::qzSerializeLoad.Id());
    EXPECT_EQ(rows[1].messageId, qzMessages::qzGetNodeMessage.Id());
}

TEST(EditNodeRouting, PlacementsFromTheFreeCamera) {
    Document document;
    auto* ped = document.Add<qzEditCreatePed>({});
    auto* volume = document.Add<qzEditVolumeTrigger>({});
    auto* sound = document.Add<qzEditCreateSound>({});
    auto* hud = document.Add<qzEditHUDLink>({});
    auto* target = document.Add<qzEditTriggerTarget>({});
    const auto rows = qzEditCreatePed::EditTable().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].messageId, qzMessages::qzTriggerSendOrientation.Id());

    qzTriggerPlacement placement;
    placement.position = {1.0f, 2.0f, 3.0f};
    placement.orientation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    // The HUD link only has to answer; the other four are also checked for the values they took
    // over.
    for (qzTriggerNode* node : std::vector<qzTriggerNode*>{ped, volume, sound, hud, target}) {
        EXPECT_EQ(SendMessageTo(node->GetRuntimeObject(), qzMessages::qzTriggerSendOrientation,
                                &placement),
                  1);
    }
    EXPECT_FLOAT_EQ(volume->position.y, 2.0f);
    EXPECT_FLOAT_EQ(sound->offset.z, 3.0f);
    EXPECT_FLOAT_EQ(target->position.x, 1.0f);
    EXPECT_FLOAT_EQ(target->rotation.w, placement.orientation.w);
    // The pedestrian faces back: half a turn more about the up axis (0.5 + pi).
    const qzQuaternion expected = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f + 3.14159265f);
    // A quaternion and its negative are the same rotation, so magnitudes are compared. The half
    // angle is (0.5 + pi) / 2, which gives y about 0.969 and w about -0.247.
    EXPECT_NEAR(std::fabs(ped->rotation.y), std::fabs(expected.y), 1e-5f);
    EXPECT_NEAR(std::fabs(ped->rotation.w), std::fabs(expected.w), 1e-5f);
    EXPECT_NEAR(ped->rotation.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ped->position.z, 3.0f);

    auto* effect = document.Add<qzEditCreatePostEffect>({});
    qzTriggerRenderRequest render;
    EXPECT_EQ(SendMessageTo(effect->GetRuntimeObject(), qzMessages::qzTriggerRender, &render), 1);
}

TEST(EditNodeLifetime, DestroyingTheRuntimePartDeletesTheNode) {
    Document document;
    auto* node = document.Add<qzEditTimeTrigger>({});
    // Taken now, because the node may not be touched once the deletes are flushed.
    const int32_t id = node->GetRuntimeId();
    // The trigger's destroy asks the manager to delete it; the sanitizer sees the whole node go.
    SendMessageTo(node->GetRuntimeObject(), qzMessages::qzTriggerDestroy, nullptr);
    // Deletion is deferred to this call, so a message handler never runs on an object that is
    // already gone.
    document.manager->FlushDeletes();
    EXPECT_EQ(document.manager->GetEntity(id), nullptr);
    // The list still holds the address of the deleted node, so it is emptied.
    document.nodes.clear();
}
