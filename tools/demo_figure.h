// The demo data set's animated figures. The walker: a skeleton of eight bones (an armature node,
// the hips as root bone, spine, head, two arms, two legs) and two short loops, a walk that moves
// the figure one unit forward per second and a wave of the right arm, and its skinned body: one box
// per bone below the armature, each carried by its bone and coloured through its texture
// coordinate, drawn with the effect "Shaders\Skin\Skin.QZS". The builder writes them as
// "Characters\Figure\Body.QZSK", "Body.QZM", "Walk.QZA" and "Wave.QZA"; the tests read them
// back.
#pragma once

#include "tools/animation_writers.h"
#include "tools/skinned_mesh_writer.h"

#include <string>
#include <utility>
#include <vector>

std::vector<SkeletonBoneRecord> DemoFigureBones();
std::vector<uint8_t> DemoFigureSkeleton();
std::vector<uint8_t> DemoWalkAnimation();
SkinnedMeshRecord DemoFigureBody();
std::vector<uint8_t> DemoWaveAnimation();

// The driver who sits in the demo cars ("Characters\\Driver"): the same eight bones in a seated
// pose, sized for the cars (whose models are 20 units a metre) and the figure's scale of
// 1.3091233, with its origin on the seat and its face to -z. Its animations are the ones a
// driver figure plays: "SlowSteer" and "Steer" (the hands on the wheel from full left lock to
// full right lock over their length), "JumpSteer" (the same with the arms up), "LookLeft",
// "LookRight", "Hit", "SpecialAction", the action objects' "ActionSpin", "ActionDelay" and
// "ActionForceSteer", and the pickups' "Pickup0" to "Pickup6" (the arms up); and on foot, the
// lists a character plays from the digit keys: "5.QZA" standing, "6.QZA" walking (1.4 m a second),
// "7.QZA" running (3.5 m a second), "8.QZA" standing with the arms up and "9.QZA" stepping back
// (0.8 m a second), each lifting the figure off its seat onto its legs and moving its hips by the
// root motion the character walks by, and "0.QZA" sitting down where it is; every animation file
// by name.
std::vector<SkeletonBoneRecord> DemoDriverBones();
SkinnedMeshRecord DemoDriverBody();
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoDriverAnimations();

inline constexpr const char* kDemoSkinEffect = "Shaders\\Skin\\Skin.QZS";

// A key that turns a bone by `angle` about `axis` through the point `joint` (model space),
// the way every track of the demo turns its bone about the bone's head.
AnimationKey KeyAboutJoint(const qzVector3& joint, const qzVector3& axis, float angle);
