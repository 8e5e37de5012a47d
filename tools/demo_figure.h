// The demo data set's animated figure: a skeleton of eight bones (an armature node, the hips
// as root bone, spine, head, two arms, two legs) and two short loops, a walk that moves the
// figure one unit forward per second and a wave of the right arm, and its skinned body: one box
// per bone below the armature, each carried by its bone and coloured through its texture
// coordinate, drawn with the effect "Shaders\Skin\Skin.QZS". The builder writes them as
// "Characters\Figure\Body.QZSK", "Body.QZM", "Walk.QZA" and "Wave.QZA"; the tests read them
// back.
#pragma once

#include "tools/animation_writers.h"
#include "tools/skinned_mesh_writer.h"

#include <string>
#include <vector>

std::vector<SkeletonBoneRecord> DemoFigureBones();
std::vector<uint8_t> DemoFigureSkeleton();
std::vector<uint8_t> DemoWalkAnimation();
SkinnedMeshRecord DemoFigureBody();
std::vector<uint8_t> DemoWaveAnimation();

inline constexpr const char* kDemoSkinEffect = "Shaders\\Skin\\Skin.QZS";

// A key that turns a bone by `angle` about `axis` through the point `joint` (model space),
// the way every track of the demo turns its bone about the bone's head.
AnimationKey KeyAboutJoint(const qzVector3& joint, const qzVector3& axis, float angle);
