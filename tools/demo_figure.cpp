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
    auto index = [&bones](const char* name) {
        // Depth first, as the bones are numbered.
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
    };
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
