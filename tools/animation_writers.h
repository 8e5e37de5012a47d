// Writers of skeleton (".QZSK") and animation (".QZA") files, for the demo data set and the
// tests' fixtures. The engine reads both formats and writes neither; the layouts are those of
// model/animation/skeleton.h and model/animation/animation.h.
//
//     SkeletonBoneRecord hips{"Hips", {0, 1, 0}, {0, 1.2f, 0}};
//     WriteFileBytes("Body.QZSK", EncodeSkeleton({{"Figure", {}, {}, {}, 0, {}, {}, {hips}}}, 3));
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <cstdint>
#include <string>
#include <vector>

struct SkeletonBoneRecord {
    std::string name;
    qzVector3 head;
    qzVector3 tail;
    qzVector3 extraVector;
    // Written from version 2 on; a version 1 reader numbers bones in file order instead.
    int32_t index = 0;
    qzVector3 pivot;
    qzVector3 pivotSwitch;
    std::vector<SkeletonBoneRecord> children;
};

// The header and the bones depth first; each version writes the fields it holds.
std::vector<uint8_t> EncodeSkeleton(const std::vector<SkeletonBoneRecord>& topLevelBones,
                                    uint32_t version);

struct AnimationKey {
    qzVector3 position;
    qzQuaternion rotation;
};

struct AnimationFrameRecord {
    float duration;
    std::vector<AnimationKey> keys;  // one per track
};

// The current layout: each key stored as a 4x4 matrix with its translation in floats 12..14.
std::vector<uint8_t> EncodeAnimation(const std::vector<std::string>& trackNames,
                                     const std::vector<AnimationFrameRecord>& frames);

// The older layout, with its stored cycle length and the keys as position and quaternion.
std::vector<uint8_t> EncodeOlderAnimation(const std::vector<std::string>& trackNames,
                                          const std::vector<AnimationFrameRecord>& frames,
                                          float cycleLength);

// Bone numbering in file order (depth first), as version 1 files number them.
void NumberBonesDepthFirst(std::vector<SkeletonBoneRecord>& topLevelBones);
