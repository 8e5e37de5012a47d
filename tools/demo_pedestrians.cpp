/*
 * Builds a pedestrian type's files in memory: a skeleton, a skinned mesh made of boxes, keyframe
 * animations and two cries. At and Size turn metres into model units for bones, boxes and joints
 * alike, so a shoulder lies at the same place for all of them. The mesh refers to bones by number
 * and the animations by name, so both depend on the tree that DemoFigureBones returns. Nothing is
 * written to disk here; DemoPedestrianFiles hands back paths with their bytes.
 */
#include "tools/demo_pedestrians.h"

#include "tools/animation_writers.h"
#include "tools/demo_figure.h"
#include "tools/skinned_mesh_writer.h"
#include "tools/sound_writers.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
// Metres to model units: 20 units a metre, drawn at 1.61.
constexpr float kUnits = 20.0f / 1.61f;
// At adds this after scaling, so a height of 0 m becomes -10 and the hip at 1 m becomes 12.42 - 10
// = 2.42.
constexpr float kFeet = -10.0f;
constexpr qzVector3 kAxisX{1.0f, 0.0f, 0.0f};
constexpr qzVector3 kAxisY{0.0f, 1.0f, 0.0f};
constexpr qzVector3 kAxisZ{0.0f, 0.0f, 1.0f};

// A point of the standing figure, given in metres above its feet.
qzVector3 At(float x, float y, float z) {
    return {x * kUnits, y * kUnits + kFeet, z * kUnits};
}

// Leaves out the kFeet offset, because an extent has no position to shift.
qzVector3 Size(float x, float y, float z) {
    return {x * kUnits, y * kUnits, z * kUnits};
}

// Converts a bone and its whole subtree in place. It must run once per tree: a second pass would
// scale and lower the points again.
void Place(SkeletonBoneRecord& bone) {
    bone.head = At(bone.head.x, bone.head.y, bone.head.z);
    bone.tail = At(bone.tail.x, bone.tail.y, bone.tail.z);
    for (SkeletonBoneRecord& child : bone.children) {
        Place(child);
    }
}

std::vector<SkeletonBoneRecord> Bones() {
    std::vector<SkeletonBoneRecord> bones = DemoFigureBones();
    for (SkeletonBoneRecord& bone : bones) {
        Place(bone);
    }
    return bones;
}

// Depth first as the figure numbers them: Figure 0, Hips 1, Spine 2, Head 3, ArmL 4, ArmR 5,
// LegL 6, LegR 7.
SkinnedMeshRecord Body() {
    SkinnedMeshRecord body;
    body.effect = "Shaders\\Skin\\Driver.QZS";  // the scene's pass, lit by the sun
    body.helpers = {"Head"};
    // The number after the size is the bone a box follows. Bone 0, the root, gets no box, and a
    // change in the bone order would hang boxes on the wrong limbs.
    AddSkinnedBox(body, At(0.0f, 1.0f, 0.0f), Size(0.17f, 0.08f, 0.1f), 1, 0.3f, 0.3f);
    AddSkinnedBox(body, At(0.0f, 1.33f, 0.0f), Size(0.17f, 0.23f, 0.1f), 2, 0.85f, 0.2f);
    AddSkinnedBox(body, At(0.0f, 1.72f, 0.0f), Size(0.1f, 0.12f, 0.1f), 3, 0.9f, 0.75f);
    // The nose shares bone 3 with the head, so it turns with it.
    AddSkinnedBox(body, At(0.0f, 1.72f, 0.12f), Size(0.02f, 0.02f, 0.03f), 3, 0.9f, 0.55f);
    AddSkinnedBox(body, At(0.25f, 1.33f, 0.0f), Size(0.05f, 0.22f, 0.05f), 4, 0.85f, 0.2f);
    AddSkinnedBox(body, At(-0.25f, 1.33f, 0.0f), Size(0.05f, 0.22f, 0.05f), 5, 0.85f, 0.2f);
    AddSkinnedBox(body, At(0.1f, 0.5f, 0.0f), Size(0.06f, 0.47f, 0.07f), 6, 0.3f, 0.3f);
    AddSkinnedBox(body, At(-0.1f, 0.5f, 0.0f), Size(0.06f, 0.47f, 0.07f), 7, 0.3f, 0.3f);
    return body;
}

// Arms hang at the sides: they turn about the shoulders.
const qzVector3 kShoulderL = At(0.2f, 1.55f, 0.0f);
const qzVector3 kShoulderR = At(-0.2f, 1.55f, 0.0f);
const qzVector3 kHip = At(0.0f, 1.0f, 0.0f);
const qzVector3 kHipL = At(0.1f, 1.0f, 0.0f);
const qzVector3 kHipR = At(-0.1f, 1.0f, 0.0f);
const qzVector3 kNeck = At(0.0f, 1.6f, 0.0f);
const qzVector3 kGround = At(0.0f, 0.0f, 0.0f);

// The phase runs 0, 1, 0, -1, 0, so the last frame equals the first and the loop closes without a
// jump. Both arms add the same 0.05 * phase and so sway to the same side together.
std::vector<uint8_t> Idle() {
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        const float phase = std::sin(0.5f * kPi * static_cast<float>(i));
        frames.push_back({0.5f,
                          {KeyAboutJoint(kShoulderL, kAxisZ, 0.08f + 0.05f * phase),
                           KeyAboutJoint(kShoulderR, kAxisZ, -0.08f + 0.05f * phase),
                           KeyAboutJoint(kNeck, kAxisY, 0.15f * phase)}});
    }
    return EncodeAnimation({"ArmL", "ArmR", "Head"}, frames);
}

// Starts and ends at full swing. The legs mirror each other, and each arm goes against the leg on
// its side at 0.6 of the angle: a swing of 0.4 gives the arms 0.24.
std::vector<uint8_t> Stride(float swing, float step) {
    const float sway[5] = {1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        const float a = swing * sway[i];
        frames.push_back({step,
                          {KeyAboutJoint(kHipL, kAxisX, a), KeyAboutJoint(kHipR, kAxisX, -a),
                           KeyAboutJoint(kShoulderL, kAxisX, -0.6f * a),
                           KeyAboutJoint(kShoulderR, kAxisX, 0.6f * a)}});
    }
    return EncodeAnimation({"LegL", "LegR", "ArmL", "ArmR"}, frames);
}

std::vector<uint8_t> ArmsUp() {
    const float raise[3] = {0.0f, 2.6f, 0.0f};
    std::vector<AnimationFrameRecord> frames;
    for (float r : raise) {
        frames.push_back(
            {0.3f, {KeyAboutJoint(kShoulderL, kAxisZ, r), KeyAboutJoint(kShoulderR, kAxisZ, -r)}});
    }
    // The names must stand in the order of the keys in each frame.
    return EncodeAnimation({"ArmL", "ArmR"}, frames);
}

// The right arm raised over the head, waving from side to side; the left hangs. Loops.
std::vector<uint8_t> Wave() {
    const float swing[5] = {2.4f, 2.9f, 2.4f, 2.9f, 2.4f};
    std::vector<AnimationFrameRecord> frames;
    for (float s : swing) {
        frames.push_back(
            {0.2f,
             {KeyAboutJoint(kShoulderR, kAxisZ, -s), KeyAboutJoint(kShoulderL, kAxisZ, 0.08f)}});
    }
    return EncodeAnimation({"ArmR", "ArmL"}, frames);
}

// A negative turn about x leans backwards, as in Fall, here by 0.4 radians at the middle frame.
std::vector<uint8_t> Flinch() {
    const float bend[3] = {0.0f, -0.4f, 0.0f};
    std::vector<AnimationFrameRecord> frames;
    for (float b : bend) {
        frames.push_back({0.2f, {KeyAboutJoint(kHip, kAxisX, b)}});
    }
    return EncodeAnimation({"Spine"}, frames);
}

// The whole figure tips over about its feet, flat after 0.6 s, with a small bounce; the arms
// fly up. `direction` -1 falls backwards (the face to the sky), +1 forwards.
std::vector<uint8_t> Fall(float direction) {
    // 1.571 is a quarter turn, flat on the ground; the last 1.5 is the bounce.
    const float tip[5] = {0.0f, 0.5f, 1.35f, 1.571f, 1.5f};
    const float arms[5] = {0.0f, 0.8f, 1.4f, 1.2f, 1.2f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back({0.15f,
                          {KeyAboutJoint(kGround, kAxisX, direction * tip[i]),
                           KeyAboutJoint(kShoulderL, kAxisZ, arms[i]),
                           KeyAboutJoint(kShoulderR, kAxisZ, -arms[i])}});
    }
    return EncodeAnimation({"Figure", "ArmL", "ArmR"}, frames);
}

// Six equal pitch steps; dividing by 5 makes the last one land on `to`, as in 660, 594, 528, 462,
// 396, 330.
std::vector<uint8_t> Cry(float from, float to) {
    std::vector<ToneStep> steps;
    for (int i = 0; i < 6; ++i) {
        steps.push_back({from + (to - from) * static_cast<float>(i) / 5.0f, 0.06f});
    }
    return EncodeWav(MakeTones(steps, 22050, 1, 0.35f), 22050, 1);
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoPedestrianFiles() {
    return {
        {"Walker/Body.QZSK", EncodeSkeleton(Bones(), 3)},
        {"Walker/Body.QZM", EncodeSkinnedMesh(Body())},
        {"Walker/Idle.QZA", Idle()},
        {"Walker/Walk.QZA", Stride(0.4f, 0.25f)},
        {"Walker/Run.QZA", Stride(0.8f, 0.15f)},
        {"Walker/Jump.QZA", ArmsUp()},
        {"Walker/Wave.QZA", Wave()},
        {"Walker/Hit.QZA", Flinch()},
        {"Walker/die_back.QZA", Fall(-1.0f)},
        {"Walker/die_front.QZA", Fall(1.0f)},
        {"Walker/Die1.WAV", Cry(660.0f, 330.0f)},
        {"Walker/Die2.WAV", Cry(520.0f, 260.0f)},
    };
}
