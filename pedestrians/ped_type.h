// Pedestrian types: everything loaded once for one kind of pedestrian. Every folder directly
// under "Pedestrians" is one type, named after the folder; its files have fixed names inside
// it and there is no description file:
//
//     Body.QZM, Body.QZSK                    the skinned body and its skeleton
//     Walk.QZA ... Pray.QZA                  the seventeen animations (kAnimationNames)
//     AttackH*.QZA, AttackL*.QZA             high and low attacks, each with <name>.WAV
//     Hit*.WAV Die*.WAV Scream*.WAV Shout*.WAV gun_fire*.WAV Pray*.WAV   the six sound sets
//
//     LoadPedTypes();                                   // every spawner's precache
//     qzPedType* type = FindPedType(u"walker");         // prefix, letter case ignored
//     skeleton.PlayAnimation(type->Animation(qzPedType::Idle), 0.0f, -1, 0.25f, 1.0f);
//
// Decisions taken here:
//   - The body is always a skinned mesh (`qzSoftMesh`): it is the only mesh a skeleton drives
//     here. Without a video device there is no body; the bounds are then zero.
//   - Walk, Jump, Run, die_front, die_back and Hit are required: a missing one says "Failed
//     loading animation <path>" and stays an empty animation. The optional ones are left null
//     when their file is missing, which says nothing (the animation reader speaks of every
//     missing file it is asked to open); playing or binding a null animation does nothing.
//   - Each LoadPedTypes builds fresh records. Records of an earlier call are kept (owned by the
//     module) until ReleasePedTypes, since pedestrians made from them may still stand in the
//     level; the list itself holds only the newest records.
//   - FindPedType with no type loaded says "Unable to find Ped: <name>" and gives null; callers
//     say what they then leave out.
//   - The mission editor's preview model of a type is not built (there is no editor yet).
//
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/animation/animation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzSoftMesh;

class qzPedType {
public:
    enum AnimationIndex : int32_t {
        Walk,
        Run,
        Jump,
        Wave,
        Hit,
        DieFront,
        DieBack,
        Launch,
        Show1,
        Show2,
        Idle,
        Pray,
        StandShoot,
        WalkFShoot,
        RunFShoot,
        WalkLShoot,
        WalkRShoot,
        AnimationCount
    };
    enum SoundSet : int32_t {
        HitSounds,
        DieSounds,
        ScreamSounds,
        ShoutSounds,
        GunFireSounds,
        PraySounds,
        SoundSetCount
    };
    static const char16_t* const kAnimationNames[AnimationCount];

    qzPedType();
    ~qzPedType();
    qzPedType(const qzPedType&) = delete;
    qzPedType& operator=(const qzPedType&) = delete;

    // The animation, or null when an optional one has no file.
    qzAnimation* Animation(int32_t index) const { return animations[index].get(); }
    // "Pedestrians\<name>\<file>".
    qzSharedString FilePath(const char16_t* file) const;

    qzSharedString name;
    qzSharedString skeletonPath;
    std::unique_ptr<qzSoftMesh> body;  // null without a video device
    std::array<std::unique_ptr<qzAnimation>, AnimationCount> animations;
    std::vector<qzAnimation*> attackAnimations;  // high attacks first, then low ones
    std::vector<qzSharedString> attackSounds;    // one per attack animation
    std::vector<std::unique_ptr<qzAnimation>> highAttacks;
    std::vector<std::unique_ptr<qzAnimation>> lowAttacks;
    std::array<std::vector<qzSharedString>, SoundSetCount> soundSets;
    qzVector3 boundsCentre;
    qzVector3 boundsSize;
    float walkSpeed = 20.0f;
    float runSpeed = 60.0f;
    float sideSpeed = 20.0f;
};

// Rebuilds the list from the folders "Pedestrians\*." (sorted, letter case ignored).
void LoadPedTypes();
// One type from its folder.
std::unique_ptr<qzPedType> LoadPedType(const qzSharedString& name);
// The first type whose name begins with `name` (letter case ignored); else "Unable to find Ped:
// <name>" and the first type; null when no type is loaded.
qzPedType* FindPedType(const qzSharedString& name);
// The current list, in folder order.
const std::vector<qzPedType*>& PedTypes();
// Frees every record ever loaded (shutdown, and tests that change the folder).
void ReleasePedTypes();
