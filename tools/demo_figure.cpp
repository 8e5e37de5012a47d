#include "tools/demo_figure.h"

#include "foundation/math/matrix.h"

namespace {

SkeletonBoneRecord Bone(const char* name, qzVector3 head, qzVector3 tail,
                        std::vector<SkeletonBoneRecord> children = {}) {
    SkeletonBoneRecord bone;
    bone.name = name;
    bone.head = head;
    bone.tail = tail;
    bone.children = std::move(children);
    return bone;
}

// A bone's index by name, depth first as the bones are numbered; 0 when there is none.
int32_t BoneIndexByName(const std::vector<SkeletonBoneRecord>& bones, const char* name) {
    std::vector<const SkeletonBoneRecord*> stack{&bones.front()};
    while (!stack.empty()) {
        const SkeletonBoneRecord* bone = stack.back();
        stack.pop_back();
        if (bone->name == name) {
            return bone->index;
        }
        for (const SkeletonBoneRecord& child : bone->children) {
            stack.push_back(&child);
        }
    }
    return 0;
}

constexpr qzVector3 kHipsHead{0.0f, 1.0f, 0.0f};
constexpr qzVector3 kLegLeftHead{0.1f, 1.0f, 0.0f};
constexpr qzVector3 kLegRightHead{-0.1f, 1.0f, 0.0f};
constexpr qzVector3 kArmLeftHead{0.2f, 1.55f, 0.0f};
constexpr qzVector3 kArmRightHead{-0.2f, 1.55f, 0.0f};
constexpr qzVector3 kAxisX{1.0f, 0.0f, 0.0f};
constexpr qzVector3 kAxisZ{0.0f, 0.0f, 1.0f};

}  // namespace

AnimationKey KeyAboutJoint(const qzVector3& joint, const qzVector3& axis, float angle) {
    const qzQuaternion rotation = QuaternionFromAxisAngle(axis, angle);
    const qzVector3 turned = QuaternionToMatrix(rotation).TransformVector(joint);
    return {Vector3Subtract(joint, turned), rotation};
}

std::vector<SkeletonBoneRecord> DemoFigureBones() {
    std::vector<SkeletonBoneRecord> bones{
        Bone("Figure", {0.0f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f},
             {Bone("Hips", kHipsHead, {0.0f, 1.1f, 0.0f},
                   {Bone("Spine", {0.0f, 1.1f, 0.0f}, {0.0f, 1.6f, 0.0f},
                         {Bone("Head", {0.0f, 1.6f, 0.0f}, {0.0f, 1.9f, 0.0f}),
                          Bone("ArmL", kArmLeftHead, {0.7f, 1.55f, 0.0f}),
                          Bone("ArmR", kArmRightHead, {-0.7f, 1.55f, 0.0f})}),
                    Bone("LegL", kLegLeftHead, {0.1f, 0.0f, 0.0f}),
                    Bone("LegR", kLegRightHead, {-0.1f, 0.0f, 0.0f})})})};
    NumberBonesDepthFirst(bones);
    return bones;
}

std::vector<uint8_t> DemoFigureSkeleton() {
    return EncodeSkeleton(DemoFigureBones(), 3);
}

SkinnedMeshRecord DemoFigureBody() {
    const std::vector<SkeletonBoneRecord> bones = DemoFigureBones();
    auto index = [&bones](const char* name) { return BoneIndexByName(bones, name); };
    SkinnedMeshRecord body;
    body.effect = kDemoSkinEffect;
    body.helpers = {"Head"};
    // Texture coordinates pick the colours: (u, v, 1 - u).
    AddSkinnedBox(body, {0.0f, 1.0f, 0.0f}, {0.17f, 0.08f, 0.1f}, index("Hips"), 0.3f, 0.3f);
    AddSkinnedBox(body, {0.0f, 1.33f, 0.0f}, {0.17f, 0.23f, 0.1f}, index("Spine"), 0.2f, 0.4f);
    AddSkinnedBox(body, {0.0f, 1.72f, 0.0f}, {0.1f, 0.12f, 0.1f}, index("Head"), 0.9f, 0.75f);
    AddSkinnedBox(body, {0.45f, 1.5f, 0.0f}, {0.25f, 0.05f, 0.05f}, index("ArmL"), 0.9f, 0.55f);
    AddSkinnedBox(body, {-0.45f, 1.5f, 0.0f}, {0.25f, 0.05f, 0.05f}, index("ArmR"), 0.9f, 0.55f);
    AddSkinnedBox(body, {0.1f, 0.5f, 0.0f}, {0.06f, 0.47f, 0.07f}, index("LegL"), 0.3f, 0.3f);
    AddSkinnedBox(body, {-0.1f, 0.5f, 0.0f}, {0.06f, 0.47f, 0.07f}, index("LegR"), 0.3f, 0.3f);
    return body;
}

std::vector<uint8_t> DemoWalkAnimation() {
    // Five keys a quarter second apart; the last closes the loop one unit further on.
    const float swing[5] = {0.4f, 0.0f, -0.4f, 0.0f, 0.4f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back({0.25f,
                          {{{0.0f, 0.0f, 0.25f * static_cast<float>(i)}, qzQuaternion()},
                           KeyAboutJoint(kLegLeftHead, kAxisX, swing[i]),
                           KeyAboutJoint(kLegRightHead, kAxisX, -swing[i]),
                           KeyAboutJoint(kArmLeftHead, kAxisX, -0.5f * swing[i]),
                           KeyAboutJoint(kArmRightHead, kAxisX, 0.5f * swing[i])}});
    }
    return EncodeAnimation({"Hips", "LegL", "LegR", "ArmL", "ArmR"}, frames);
}

std::vector<uint8_t> DemoWaveAnimation() {
    const float raise[5] = {0.0f, -1.2f, -0.7f, -1.2f, 0.0f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back({0.3f, {KeyAboutJoint(kArmRightHead, kAxisZ, raise[i])}});
    }
    return EncodeAnimation({"ArmR"}, frames);
}

namespace {

// Seated proportions in metres, then in model units: the cars' 20 units a metre divided by the
// figure's scale.
constexpr float kDriverUnits = 20.0f / 1.3091233f;

qzVector3 Seated(float x, float y, float z) {
    return {x * kDriverUnits, y * kDriverUnits, z * kDriverUnits};
}

const qzVector3 kShoulderLeft = Seated(0.2f, 0.48f, 0.05f);
const qzVector3 kShoulderRight = Seated(-0.2f, 0.48f, 0.05f);
const qzVector3 kWheelCentre = Seated(0.0f, 0.3f, -0.42f);
const qzVector3 kNeck = Seated(0.0f, 0.55f, 0.05f);

// Three keys, at the start, the middle and the end: the wheel turned by +lock (left), straight,
// and -lock (right), with both arms raised by `raise` about the shoulders.
std::vector<uint8_t> SteeringAnimation(float lock, float raise) {
    const float turn[3] = {lock, 0.0f, -lock};
    const float durations[3] = {0.5f, 0.5f, 0.0f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 3; ++i) {
        AnimationKey left = KeyAboutJoint(kWheelCentre, kAxisZ, turn[i]);
        AnimationKey right = left;
        if (raise != 0.0f) {
            const AnimationKey lift = KeyAboutJoint(kShoulderLeft, kAxisX, raise);
            const AnimationKey liftRight = KeyAboutJoint(kShoulderRight, kAxisX, raise);
            left = {Vector3Add(QuaternionToMatrix(left.rotation).TransformVector(lift.position),
                               left.position),
                    QuaternionMultiply(lift.rotation, left.rotation)};
            right = {
                Vector3Add(QuaternionToMatrix(right.rotation).TransformVector(liftRight.position),
                           right.position),
                QuaternionMultiply(liftRight.rotation, right.rotation)};
        }
        frames.push_back({durations[i], {left, right}});
    }
    return EncodeAnimation({"ArmL", "ArmR"}, frames);
}

// The head turned about the neck and back: to `angle` in a third of the time, held, returned.
std::vector<uint8_t> HeadAnimation(const qzVector3& axis, float angle) {
    const float turn[4] = {0.0f, angle, angle, 0.0f};
    const float durations[4] = {0.3f, 0.5f, 0.3f, 0.0f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back({durations[i], {KeyAboutJoint(kNeck, axis, turn[i])}});
    }
    return EncodeAnimation({"Head"}, frames);
}

std::vector<uint8_t> ArmsUpAnimation() {
    const float raise[4] = {0.0f, 1.6f, 1.6f, 0.0f};
    const float durations[4] = {0.3f, 0.6f, 0.3f, 0.0f};
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back({durations[i],
                          {KeyAboutJoint(kShoulderLeft, kAxisX, raise[i]),
                           KeyAboutJoint(kShoulderRight, kAxisX, raise[i])}});
    }
    return EncodeAnimation({"ArmL", "ArmR"}, frames);
}

// On foot: the whole figure lifted by the length of a leg, the legs turned down from the seat
// and the arms hanging. With `stride` the legs and arms swing over a second (five keys a quarter
// second apart) and the hips move `pace` seated metres a second along the face (-z): the root
// motion a character walks by. Without it the figure stands still. `arms` turns the arms about
// the shoulders from their reach for the wheel (-1.2 hangs them, 1.6 raises them).
std::vector<uint8_t> OnFootAnimation(float stride, float pace, float arms = -1.2f) {
    const float swing[5] = {1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
    const float durations[5] = {0.25f, 0.25f, 0.25f, 0.25f, 0.0f};
    const qzVector3 hipLeft = Seated(0.1f, 0.0f, 0.0f);
    const qzVector3 hipRight = Seated(-0.1f, 0.0f, 0.0f);
    constexpr float kDown = -1.5707963f;  // forward along the seat to straight down
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        const float leg = stride * swing[i];
        frames.push_back(
            {durations[i],
             {{Seated(0.0f, 0.6f, 0.0f), qzQuaternion()},
              {Seated(0.0f, 0.0f, -0.25f * pace * static_cast<float>(i)), qzQuaternion()},
              KeyAboutJoint(hipLeft, kAxisX, kDown + leg),
              KeyAboutJoint(hipRight, kAxisX, kDown - leg),
              KeyAboutJoint(kShoulderLeft, kAxisX, arms - 0.6f * leg),
              KeyAboutJoint(kShoulderRight, kAxisX, arms + 0.6f * leg)}});
    }
    return EncodeAnimation({"Figure", "Hips", "LegL", "LegR", "ArmL", "ArmR"}, frames);
}

// Back on the seat: every bone of the figure at rest.
std::vector<uint8_t> SeatedAnimation() {
    return EncodeAnimation({"Figure"}, {{0.0f, {{kZeroVector3, qzQuaternion()}}}});
}

}  // namespace

std::vector<SkeletonBoneRecord> DemoDriverBones() {
    std::vector<SkeletonBoneRecord> bones{
        Bone("Figure", Seated(0.0f, 0.0f, 0.0f), Seated(0.0f, 0.05f, 0.0f),
             {Bone("Hips", Seated(0.0f, 0.0f, 0.0f), Seated(0.0f, 0.1f, 0.0f),
                   {Bone("Spine", Seated(0.0f, 0.1f, 0.0f), kNeck,
                         {Bone("Head", kNeck, Seated(0.0f, 0.8f, 0.05f)),
                          Bone("ArmL", kShoulderLeft, Seated(0.17f, 0.32f, -0.4f)),
                          Bone("ArmR", kShoulderRight, Seated(-0.17f, 0.32f, -0.4f))}),
                    Bone("LegL", Seated(0.1f, 0.0f, 0.0f), Seated(0.1f, 0.0f, -0.6f)),
                    Bone("LegR", Seated(-0.1f, 0.0f, 0.0f), Seated(-0.1f, 0.0f, -0.6f))})})};
    NumberBonesDepthFirst(bones);
    return bones;
}

SkinnedMeshRecord DemoDriverBody() {
    const std::vector<SkeletonBoneRecord> bones = DemoDriverBones();
    auto index = [&bones](const char* name) { return BoneIndexByName(bones, name); };
    SkinnedMeshRecord body;
    body.effect = "Shaders\\Skin\\Driver.QZS";  // the scene's pass, with the cars
    body.helpers = {"Head"};
    // Overalls in the blue of the track's signs, a light helmet, bare arms.
    AddSkinnedBox(body, Seated(0.0f, 0.05f, 0.0f), Seated(0.17f, 0.07f, 0.12f), index("Hips"), 0.3f,
                  0.3f);
    AddSkinnedBox(body, Seated(0.0f, 0.32f, 0.05f), Seated(0.18f, 0.22f, 0.1f), index("Spine"),
                  0.2f, 0.4f);
    AddSkinnedBox(body, Seated(0.0f, 0.67f, 0.05f), Seated(0.11f, 0.13f, 0.12f), index("Head"),
                  0.95f, 0.9f);
    AddSkinnedBox(body, Seated(0.18f, 0.4f, -0.17f), Seated(0.05f, 0.05f, 0.24f), index("ArmL"),
                  0.9f, 0.55f);
    AddSkinnedBox(body, Seated(-0.18f, 0.4f, -0.17f), Seated(0.05f, 0.05f, 0.24f), index("ArmR"),
                  0.9f, 0.55f);
    AddSkinnedBox(body, Seated(0.1f, 0.0f, -0.3f), Seated(0.07f, 0.07f, 0.3f), index("LegL"), 0.3f,
                  0.3f);
    AddSkinnedBox(body, Seated(-0.1f, 0.0f, -0.3f), Seated(0.07f, 0.07f, 0.3f), index("LegR"), 0.3f,
                  0.3f);
    return body;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoDriverAnimations() {
    return {{"SlowSteer.QZA", SteeringAnimation(0.5f, 0.0f)},
            {"Steer.QZA", SteeringAnimation(0.9f, 0.0f)},
            {"JumpSteer.QZA", SteeringAnimation(0.9f, 0.6f)},
            {"LookLeft.QZA", HeadAnimation(kWorldUp, 1.1f)},
            {"LookRight.QZA", HeadAnimation(kWorldUp, -1.1f)},
            {"Hit.QZA", HeadAnimation(kAxisX, 0.5f)},
            {"SpecialAction.QZA", ArmsUpAnimation()},
            {"ActionSpin.QZA", HeadAnimation(kWorldUp, 1.4f)},
            {"ActionDelay.QZA", HeadAnimation(kAxisX, 0.4f)},
            {"ActionForceSteer.QZA", SteeringAnimation(0.9f, 0.3f)},
            {"Pickup0.QZA", ArmsUpAnimation()},
            {"Pickup1.QZA", ArmsUpAnimation()},
            {"Pickup2.QZA", ArmsUpAnimation()},
            {"Pickup3.QZA", ArmsUpAnimation()},
            {"Pickup4.QZA", ArmsUpAnimation()},
            {"Pickup5.QZA", ArmsUpAnimation()},
            {"Pickup6.QZA", ArmsUpAnimation()},
            {"5.QZA", OnFootAnimation(0.0f, 0.0f)},
            {"6.QZA", OnFootAnimation(0.45f, 1.4f)},
            {"7.QZA", OnFootAnimation(0.7f, 3.5f)},
            {"8.QZA", OnFootAnimation(0.0f, 0.0f, 1.6f)},
            {"9.QZA", OnFootAnimation(0.3f, -0.8f)},
            {"0.QZA", SeatedAnimation()}};
}
