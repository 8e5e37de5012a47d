/*
 * Builds the files of one demo character in memory and hands them back as pairs of path and bytes;
 * writing them is left to the caller. The bone tree is walked to give a ragdoll joint for each
 * parent and child pair, while small helpers turn attack text and camera placements into bytes.
 */
#include "tools/demo_characters.h"

#include "characters/character_type.h"
#include "tools/demo_figure.h"
#include "tools/sound_writers.h"
#include "vehicles/types/cam_mode.h"

#include <string_view>

namespace {

struct JointLimits {
    const char* child;
    float mass;
    float low;  // degrees
    float high;
};

// The seated driver's joints by child bone: heavy body, light limbs, the head and the spine
// bending less than the arms and legs.
constexpr JointLimits kDriverJoints[] = {
    {"Hips", 20.0f, -20.0f, 20.0f}, {"Spine", 15.0f, -30.0f, 30.0f}, {"Head", 5.0f, -40.0f, 40.0f},
    {"ArmL", 4.0f, -90.0f, 90.0f},  {"ArmR", 4.0f, -90.0f, 90.0f},   {"LegL", 8.0f, -10.0f, 100.0f},
    {"LegR", 8.0f, -10.0f, 100.0f},
};

// Walks the tree depth first, so a joint comes before those further down its limb. The bone passed
// in gets no joint of its own here, and a bone without children adds none. A child whose name has
// no exact match in kDriverJoints keeps the values a new joint starts with.
void AddJoints(const SkeletonBoneRecord& bone, qzCharacterType& type) {
    for (const SkeletonBoneRecord& child : bone.children) {
        qzCharacterJoint& joint = type.joints.emplace_back();
        joint.parent = qzSharedString::FromNarrow(bone.name.c_str());
        joint.child = qzSharedString::FromNarrow(child.name.c_str());
        for (const JointLimits& limits : kDriverJoints) {
            if (child.name == limits.child) {
                joint.mass = limits.mass;
                joint.limit1Enabled = 1;
                joint.minAngle1 = limits.low;
                joint.maxAngle1 = limits.high;
            }
        }
        // The recursion appends to the same list and may move its elements, so joint must not be
        // used after this call.
        AddJoints(child, type);
    }
}

std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> Camera(qzVector3 position, qzVector3 target) {
    qzCamMode camera;
    camera.Position = position;
    camera.Target = target;
    return CameraViewBytes(camera, false);
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoCharacterFiles() {
    qzCharacterType driver;
    driver.name = u"Driver";
    for (const SkeletonBoneRecord& top : DemoDriverBones()) {
        AddJoints(top, driver);
    }
    // These names must agree with the Punch.xml and Wave.xml entries returned below.
    driver.attackFiles = {u"Characters\\Driver\\Punch.xml", u"Characters\\Driver\\Wave.xml"};

    // The 22050 and 1 must match those given to EncodeWav, or the sound plays at another pitch and
    // length.
    const std::vector<int16_t> step = MakeTones({{180.0f, 0.06f}, {0.0f, 0.1f}}, 22050, 1, 0.4f);
    const std::vector<int16_t> jump = MakeTones({{330.0f, 0.08f}, {495.0f, 0.12f}}, 22050, 1, 0.4f);
    // The fourth camera is 160 units up but also 20 back, so its view is never exactly vertical.
    return {
        {"Driver.QZC", CharacterCacheBytes(driver)},
        {"Driver/1.CAM", Camera({0.0f, 40.0f, 120.0f}, {0.0f, 20.0f, 0.0f})},
        {"Driver/2.CAM", Camera({0.0f, 30.0f, 60.0f}, {0.0f, 22.0f, 0.0f})},
        {"Driver/3.CAM", Camera({90.0f, 25.0f, 0.0f}, {0.0f, 20.0f, 0.0f})},
        {"Driver/4.CAM", Camera({0.0f, 160.0f, 20.0f}, {0.0f, 0.0f, 0.0f})},
        {"Driver/Run.wav", EncodeWav(step, 22050, 1)},
        {"Driver/Jump.wav", EncodeWav(jump, 22050, 1)},
        {"Driver/Punch.xml",
         Text("<Attack Key=\"AK_HIPUNCH\" Damage=\"25\" Force=\"300\" RagdollTime=\"1.5\">\n"
              "  <Animation Begin=\"Characters\\Driver\\SpecialAction.QZA\"/>\n"
              "  <Sound HitSound=\"Audio\\FX\\Crash1.WAV\"/>\n"
              "  <Hurt DamageBone=\"ArmR\"/>\n"
              "</Attack>\n")},
        {"Driver/Wave.xml",
         Text("<Attack Key=\"AK_LOPUNCH\" KeyModifier=\"AK_WALK\" Damage=\"10\">\n"
              "  <Animation Begin=\"Characters\\Driver\\Pickup0.QZA\""
              " End=\"Characters\\Driver\\Hit.QZA\"/>\n"
              "  <Hurt DamageBone=\"ArmL\" Combo=\"Characters\\Driver\\Punch.xml\"/>\n"
              "</Attack>\n")},
    };
}
