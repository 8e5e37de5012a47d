// Skeletons: the bone tree of a skinned body, the animations playing on it, and the bone
// matrices handed to the body mesh.
//
// A skeleton is read from a ".QZSK" file next to its body mesh. Animations (animation.h) are
// bound to its bones once, by track name, then played any number of times; every frame the
// owner calls `Update` with the frame time, which samples every playing animation, blends them
// bottom to top by weight into one matrix per bone and collects the root bone's motion, then
// `Render`, which hands the matrices (times the world matrix) to the mesh as "WorldArray" and
// "WorldArray[1]".."WorldArray[99]" and draws it:
//
//     qzSkeleton skeleton(u"Characters\\Figure\\Body.QZSK", &body);
//     skeleton.BindAnimation(&walk);
//     skeleton.PlayAnimation(&walk, 0.0f, -1, 0.25f, 1.0f);   // endless, fading in
//     skeleton.Update(dt);
//     owner.Move(skeleton.GetRootMotion());
//     skeleton.Render(world, passIndex, passId);
//
// The file, little-endian; strings are a uint32 byte count and that many 8-bit characters:
//
//     'Q' 'Z' '2', uint32 (ignored), uint32 kind 4, uint32 version 1..4,
//     uint32 (ignored, versions 2 and up), uint32 top-level bone count, the bones depth first
//
// A bone: its name; from version 2 head and tail (3 floats each), from version 3 a third
// vector, from version 2 its int32 index, from version 4 pivot and pivot switch (3 floats each);
// then uint32 child count and the children. In version 1 the index is the bone's place in the
// file and the vectors are zero. The root bone, whose translation becomes the owner's motion,
// is the first child of the last top-level bone; a skeleton without one has no root motion.
//
// Decisions taken here:
//   - A skeleton holds at most 100 bones, the number of bone variables a body mesh carries;
//     a file with more, an index outside the bone count, a count beyond the bytes left or a
//     version outside 1..4 is refused with a console line and leaves a skeleton without bones
//     (which computes no poses and sets no bone variables).
//   - Records made by `PlayAnimation` are owned by the skeleton and deleted when they leave the
//     play list; records handed to `PlayAnimations` stay the caller's (unless the caller set
//     their `owned` flag) and must live while they are in the list.
//   - Unbinding an animation drops the records that play it, so no record keeps a binding that
//     is gone. An animation must be unbound (or the skeleton deleted) before it is deleted.
//   - A record whose animation has no frames is not advanced and poses its bones at rest; the
//     catch-up over frames in one update is bounded (it stops after a cycle that took no time
//     and after 65,536 steps), so frames of no duration cannot hold it. A frame of no duration
//     samples as already over; a cycle is complete once the key index reaches the last frame,
//     so a one-frame animation never runs past its frames.
//   - Poses are composed as quaternions (parent after local, the bind frame before the pose)
//     and each bone matrix is built from the blended rotation directly, never read back from
//     matrices; the arcs between neighbouring keys are measured once when the animation loads.
//   - An update walks a flat list of the bones in depth-first order, made when the file loads,
//     each with its parent's place in the list; a record is posed in one pass over it, each
//     bone carried by its parent's rotation and three matrix rows kept for that pass only.
//   - The matrices the mesh receives live in one array shared by all skeletons, filled right
//     before the mesh draws; the mesh's bone variables point into it and never dangle.
//
// Everything runs on the main thread.
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/animation/animation.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class qzShaderVarSet;

// What a skeleton needs of the body mesh it animates: the variable set that holds the bone
// matrices, the passes the mesh draws in, and its drawing.
class qzSkeletonBody {
public:
    virtual ~qzSkeletonBody() = default;
    virtual qzShaderVarSet& BoneVariables() = 0;
    virtual uint32_t GetPassMask(int32_t passId) = 0;
    virtual void Render(const qzMatrix& world, int32_t passIndex, int32_t passId) = 0;
};

struct qzBone {
    qzSharedString name;
    int32_t index = 0;  // the bone's slot in the matrix array and in every pose array
    qzVector3 head;     // start and end in the bind pose, model space
    qzVector3 tail;
    qzVector3 extraVector;
    qzVector3 parentOffset;  // head minus the parent's tail; zero for top-level bones
    std::vector<qzBone> children;
    qzVector3 pivot;  // in the bone's own frame; used when pivotSwitch is not zero
    qzVector3 pivotSwitch;

    // Filled by the loader: the bind-pose frame (forward along tail - head), its rotation, the
    // pivot point in model space, and the bone's place in depth-first order.
    qzMatrix3 frame;
    qzQuaternion bindRotation;
    qzVector3 pivotPoint;
    int32_t order = 0;
};

// A bone as one record poses it, in model space: its own frame (the bind frame turned by the
// pose) and its pivot point. The skeleton blends these into the bone matrices.
struct qzBonePose {
    qzVector3 position;
    qzQuaternion rotation;
};

inline void InitBonePose(qzBonePose& pose) {
    pose = qzBonePose();
}

struct qzAnimationBinding {
    qzAnimation* animation = nullptr;
    std::vector<qzBone*> bones;  // one per track; null when no bone has the track's name
    // For each bone in depth-first order, the first track bound to it, or -1.
    std::vector<int32_t> trackOfBone;
};

// One playing animation. Copies and assignments copy the poses.
struct qzAnimationPlay {
    qzAnimation* animation = nullptr;
    float weight = 1.0f;
    float startTime = 0.0f;  // the first `elapsed` and `timeInKey`
    int32_t loops = -1;      // cycles still to play; -1 (any negative) endless; 0 resting
    float fadeTime = 0.0f;   // seconds to fade in; 0 = at once
    float speed = 1.0f;
    uint8_t exclusive = 1;  // at full effective weight, every record below it is dropped
    qzAnimationBinding* binding = nullptr;
    int32_t keyIndex = 0;
    float elapsed = 0.0f;  // time played in the current cycle
    float timeInKey = 0.0f;
    float loopsCompleted = 0.0f;
    qzVector3 loopDisplacement;  // the root track's last position minus its first
    qzVector3 rootPosition;
    qzVector3 previousRootPosition;
    std::vector<qzBonePose> poses;  // by bone index
    float fadeWeight = 1.0f;
    float fadeRate = 0.0f;
    float effectiveWeight = 0.0f;  // weight * fadeWeight, set by each Update
    uint8_t owned = 0;             // the skeleton deletes the record when it leaves the list
};

class qzSkeleton {
public:
    static constexpr uint32_t kKind = 4;
    static constexpr int32_t kMaxBones = 100;

    // Without a body the skeleton animates but draws nothing.
    qzSkeleton(const qzSharedString& fileName, qzSkeletonBody* body);
    virtual ~qzSkeleton();
    qzSkeleton(const qzSkeleton&) = delete;
    qzSkeleton& operator=(const qzSkeleton&) = delete;

    // Replaces the bones (and drops every binding and playing record). False, with a console
    // line, when the file is missing or not a usable skeleton.
    bool Load(const qzSharedString& fileName);

    void BindAnimation(qzAnimation* animation);
    void BindAnimations(const std::vector<qzAnimationPlay*>& records);
    // Erases the first binding of the animation and drops the records that play through it.
    void UnbindAnimation(qzAnimation* animation);
    bool IsBound(const qzAnimation* animation) const;

    // A new record on top of the play list; nothing when the animation is not bound.
    void PlayAnimation(qzAnimation* animation, float startTime, int32_t loops, float fadeTime,
                       float speed);
    // Puts the caller's records on top, in order, each started as PlayAnimation starts its own
    // but keeping its weight, loops, speed, exclusive and owned flags. Records whose animation
    // is not bound, and records already in the list, are left out.
    void PlayAnimations(const std::vector<qzAnimationPlay*>& records);
    void ClearAnimations();
    bool IsAnimating() const;

    void Update(float dt);
    // The root motion of the last Update; the next Update counts from here.
    qzVector3 GetRootMotion();
    // Whether the root bone's animated translation is taken out of its pose and collected as
    // root motion (on unless turned off); while off the root moves in the pose and no motion is
    // collected.
    void SetRootMotion(bool on) { rootMotionOn_ = on; }
    bool RootMotionOn() const { return rootMotionOn_; }

    qzAnimation* GetTopAnimation() const;
    float GetTopAnimationTime() const;

    // Writes world x each bone matrix into the body's bone variables and draws the body, when
    // the body draws in pass `passIndex` of `passId`.
    void Render(const qzMatrix& world, int32_t passIndex, int32_t passId);

    qzBone* FindBone(const qzSharedString& name);
    void ResetMatrices();
    // Replaces a bone's matrix until the next Update (a ragdoll posing the bones); nothing for
    // an index outside the bones.
    void SetBoneMatrix(int32_t index, const qzMatrix& matrix);
    void TransformPointByBone(const qzBone& bone, qzVector3& point) const;

    qzBone* RootBone() const { return root_; }
    const std::vector<qzBone>& TopLevelBones() const { return topLevelBones_; }
    int32_t BoneCount() const { return static_cast<int32_t>(matrices_.size()); }
    const std::vector<qzMatrix>& BoneMatrices() const { return matrices_; }
    const std::vector<qzAnimationPlay*>& PlayList() const { return playList_; }

private:
    void Unload();
    void StartRecord(qzAnimationPlay& record, qzAnimationBinding& binding);
    void DropRecord(qzAnimationPlay* record);
    qzAnimationBinding* FirstBinding(const qzAnimation* animation);
    void Advance(qzAnimationPlay& record, float dt);
    void AddSteps(const qzBone& bone, int32_t parentSlot);
    // Samples the record's tracks and fills its poses, parents before children.
    void PoseRecord(qzAnimationPlay& record);

    // What an update reads of a bone, made once by Load; kept in depth-first order, so that
    // a bone's parent is always posed before it.
    struct BoneStep {
        qzQuaternion bindRotation;
        qzVector3 pivotPoint;
        int32_t index = 0;
        int32_t parentSlot = 0;  // the parent's slot in poseFrames_: its order + 1, or 0
    };
    // A bone's composed pose while a record is posed: its rotation and the upper three rows of
    // its matrix, which its children and its pivot are carried by.
    struct PoseFrame {
        qzQuaternion rotation;
        float rows[12];
    };
    // The bone's matrix from its blended frame and pivot.
    void UpdateBone(const BoneStep& step, const qzQuaternion& animated, const qzVector3& position);

    qzBone* root_ = nullptr;
    std::vector<qzBone> topLevelBones_;
    std::vector<qzMatrix> matrices_;     // by bone index
    std::vector<BoneStep> steps_;        // depth first
    std::vector<PoseFrame> poseFrames_;  // slot 0 the identity, then the bones depth first
    size_t rootMotionOrder_ = SIZE_MAX;  // the root bone's order; SIZE_MAX without root motion
    bool rootMotionOn_ = true;
    std::list<qzAnimationBinding> bindings_;
    std::vector<qzAnimationPlay*> playList_;  // bottom first
    qzVector3 rootMotion_;
    qzSkeletonBody* body_ = nullptr;
    int32_t variables_[kMaxBones] = {};
};

// Owners hold skeletons by pointer and delete them through this.
void DeleteSkeleton(qzSkeleton* skeleton);

// Depth first from `bone`, without regard to case; null when none.
qzBone* FindBoneByName(qzBone* bone, const qzSharedString& name);
