/*
 * Loads a bone tree, plays keyframe animations on it and turns the blended result into one matrix
 * per bone for the body's shader. An animation is bound first, which matches its tracks to bones
 * by name, and can then be played, which puts a record on the play list. Update moves the records'
 * clocks, drops those that are fully covered, poses each remaining one and blends them from the
 * bottom of the list to the top. Two numberings run side by side: a bone's `order` is its
 * depth-first position and leads to steps and tracks, while its `index` is its slot among matrices
 * and poses.
 */
#include "model/animation/skeleton.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "model/animation/quaternion_interpolation.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"

#include <algorithm>

namespace {

constexpr int32_t kShortestFile = 10;
// Steps over frames that one record may take in one update; more time than that is dropped.
constexpr int32_t kCatchUpSteps = 1 << 16;

// The matrices the body meshes read; filled by each Render right before its mesh draws.
qzMatrix g_boneScratch[qzSkeleton::kMaxBones];

qzVector3 ReadVector(qzInputStream& in) {
    qzVector3 v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}

// Reads the bone tree depth first. Every count is checked against the bytes left and against
// the bone limit before anything is allocated for it, which also bounds the recursion.
class BoneReader {
public:
    // Adds up the smallest record each version can have: 8 bytes for the name's length and the
    // child count, then 28 for two vectors and an index, 12 for one vector, 24 for two more.
    // Version 4 comes to 72 bytes with an empty name.
    BoneReader(qzInputStream& in, uint32_t version) : in_(in), version_(version) {
        recordBytes_ = 8;
        if (version >= 2) {
            recordBytes_ += 28;
        }
        if (version >= 3) {
            recordBytes_ += 12;
        }
        if (version >= 4) {
            recordBytes_ += 24;
        }
    }

    // False when `count` more bones cannot be in the file or exceed the limit.
    bool Room(uint32_t count) {
        // With 720 bytes left, a version 4 file has room for at most 720 / 72 = 10 more bones.
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(in_.Size()) - in_.Tell());
        if (count > left / recordBytes_) {
            return false;
        }
        if (static_cast<int64_t>(bonesRead_) + count > qzSkeleton::kMaxBones) {
            // Remembered so that Load can report the limit rather than a damaged file.
            tooMany_ = true;
            return false;
        }
        return true;
    }

    bool ReadBone(qzBone& bone, const qzBone* parent) {
        bone.name = in_.ReadString();
        if (version_ >= 2) {
            bone.head = ReadVector(in_);
            bone.tail = ReadVector(in_);
            if (version_ >= 3) {
                bone.extraVector = ReadVector(in_);
            }
            bone.index = static_cast<int32_t>(in_.ReadU32());
            if (version_ >= 4) {
                bone.pivot = ReadVector(in_);
                bone.pivotSwitch = ReadVector(in_);
            }
        } else {
            bone.index = bonesRead_;
        }
        // Numbers the bones parent first, in the same sequence in which AddSteps and
        // VisitDepthFirst walk the tree. Lookups by `order` depend on the three staying alike.
        bone.order = bonesRead_++;
        if (parent != nullptr) {
            bone.parentOffset = Vector3Subtract(bone.head, parent->tail);
        }
        const uint32_t childCount = in_.ReadU32();
        // Asked for leaves as well: Room(0) still compares the bones read so far, this one
        // included, with the limit. Siblings that were announced earlier therefore cannot carry
        // the total past it.
        if (in_.Failed() || !Room(childCount)) {
            return false;
        }
        bone.children.resize(childCount);
        for (qzBone& child : bone.children) {
            if (!ReadBone(child, &bone)) {
                return false;
            }
        }
        return true;
    }

    int32_t BonesRead() const { return bonesRead_; }
    bool TooMany() const { return tooMany_; }

private:
    qzInputStream& in_;
    uint32_t version_;
    int64_t recordBytes_;
    int32_t bonesRead_ = 0;
    bool tooMany_ = false;
};

// Bind-pose values every update needs, and a check that each bone owns one slot.
bool PrepareBone(qzBone& bone, std::vector<uint8_t>& slotTaken) {
    // The table has one entry per bone read, so indices that are in range and not repeated fill
    // the slots 0 to n - 1 exactly. Three bones with indices 0, 2, 2 are refused at the third.
    // Poses and matrices are later indexed by these values without another check.
    if (bone.index < 0 || bone.index >= static_cast<int32_t>(slotTaken.size()) ||
        slotTaken[bone.index]) {
        return false;
    }
    slotTaken[bone.index] = 1;
    qzVector3 direction = Vector3Subtract(bone.tail, bone.head);
    Vector3Normalize(direction);
    // The bind frame looks from head to tail. It has to be ready before the pivot below, which may
    // be rotated by it.
    bone.frame = Matrix3FromForward(direction);
    bone.bindRotation = QuaternionFromMatrix3(bone.frame);
    QuaternionNormalize(bone.bindRotation);
    // A non-zero switch vector selects the stored pivot, turned into the bind frame. Otherwise the
    // bone turns about its middle: head (0, 0, 0) and tail (0, 2, 0) give (0, 1, 0).
    if (bone.pivotSwitch != kZeroVector3) {
        bone.pivotPoint = Vector3Rotate(bone.pivot, bone.frame);
    } else {
        bone.pivotPoint = Vector3Scale(Vector3Add(bone.head, bone.tail), 0.5f);
    }
    for (qzBone& child : bone.children) {
        if (!PrepareBone(child, slotTaken)) {
            return false;
        }
    }
    return true;
}

template <typename Visit>
void VisitDepthFirst(qzBone& bone, const Visit& visit) {
    visit(bone);
    for (qzBone& child : bone.children) {
        VisitDepthFirst(child, visit);
    }
}

}  // namespace

// The shader variables are declared once, before loading, and do not depend on the file: element 0
// goes by the plain array name, the others by "WorldArray[1]" and so on. The result of Load is not
// looked at, so a file that fails leaves a skeleton without bones.
qzSkeleton::qzSkeleton(const qzSharedString& fileName, qzSkeletonBody* body) : body_(body) {
    if (body_ != nullptr) {
        qzShaderVarSet& variables = body_->BoneVariables();
        variables_[0] = variables.Declare(u"WorldArray", kShaderVarMatrix, true, false);
        for (int32_t i = 1; i < kMaxBones; ++i) {
            variables_[i] = variables.Declare(FormatString(u"WorldArray[%d]", i), kShaderVarMatrix,
                                              true, false);
        }
    }
    Load(fileName);
}

qzSkeleton::~qzSkeleton() {
    Unload();
}

void DeleteSkeleton(qzSkeleton* skeleton) {
    delete skeleton;
}

// Bindings hold pointers into the bone tree and tables sized for it, so they go together with the
// bones; after another Load the animations must be bound again. SIZE_MAX equals no bone's order,
// which turns root motion off until a root is found.
void qzSkeleton::Unload() {
    ClearAnimations();
    bindings_.clear();
    matrices_.clear();
    steps_.clear();
    poseFrames_.clear();
    root_ = nullptr;
    topLevelBones_.clear();
    rootMotionOrder_ = SIZE_MAX;
    rootMotion_ = kZeroVector3;
}

// Flattens the tree so that posing is a plain loop with parents ahead of their children. Step k
// writes pose frame k + 1, because slot 0 stands for the parent of the top level. A bone A with
// children B and C, B having a child D, gives the steps A, B, D, C with parent slots 0, 1, 2, 1.
void qzSkeleton::AddSteps(const qzBone& bone, int32_t parentSlot) {
    steps_.push_back({bone.bindRotation, bone.pivotPoint, bone.index, parentSlot});
    // Taken after the push, so the size is this bone's own step number plus one, which is its
    // slot.
    const int32_t slot = static_cast<int32_t>(steps_.size());
    for (const qzBone& child : bone.children) {
        AddSteps(child, slot);
    }
}

// Starts by unloading, so a failed load leaves the skeleton empty instead of keeping the previous
// bones.
bool qzSkeleton::Load(const qzSharedString& fileName) {
    Unload();
    std::unique_ptr<qzInputStream> in = OpenFile(fileName);
    if (in->Size() < kShortestFile) {
        ConsolePrintfLevel1(&g_Console, "%ls is not a valid skeleton", fileName.CStr());
        return false;
    }
    for (char expected : {'Q', 'Z', '2'}) {
        if (in->ReadU8() != static_cast<uint8_t>(expected)) {
            ConsolePrintfLevel1(&g_Console, "%ls is not a valid skeleton", fileName.CStr());
            return false;
        }
    }
    in->ReadU32();
    if (in->ReadU32() != kKind) {
        ConsolePrintfLevel1(&g_Console, "%ls is not a skeleton", fileName.CStr());
        return false;
    }
    const uint32_t version = in->ReadU32();
    if (version > 1) {
        in->ReadU32();
    }
    BoneReader reader(*in, version);
    const uint32_t topLevelCount = in->ReadU32();
    // The version is tested first, as Room's record size is meant for versions 1 to 4, and the
    // stream before the count is believed.
    bool read = version >= 1 && version <= 4 && !in->Failed() && reader.Room(topLevelCount);
    if (read) {
        topLevelBones_.resize(topLevelCount);
        for (qzBone& bone : topLevelBones_) {
            if (!reader.ReadBone(bone, nullptr)) {
                read = false;
                break;
            }
        }
    }
    // Sized by the bones actually read. After a failed read the loop below does not run, so a
    // partial tree is not prepared.
    std::vector<uint8_t> slotTaken(static_cast<size_t>(reader.BonesRead()), 0);
    for (size_t i = 0; read && i < topLevelBones_.size(); ++i) {
        read = PrepareBone(topLevelBones_[i], slotTaken);
    }
    if (!read) {
        topLevelBones_.clear();
        if (reader.TooMany()) {
            ConsolePrintfLevel1(&g_Console, "%ls has more than %d bones", fileName.CStr(),
                                kMaxBones);
        } else {
            ConsolePrintfLevel1(&g_Console, "%ls is not a valid skeleton", fileName.CStr());
        }
        return false;
    }
    if (!topLevelBones_.empty() && !topLevelBones_.back().children.empty()) {
        // The root is the first child of the last top-level bone. Root motion and FindBone both
        // start from it. The pointer leads into the tree, so topLevelBones_ must not be resized
        // while it is in use.
        root_ = &topLevelBones_.back().children.front();
    }
    matrices_.assign(static_cast<size_t>(reader.BonesRead()), kIdentityMatrix);
    for (const qzBone& top : topLevelBones_) {
        AddSteps(top, 0);
    }
    // The identity in slot 0 is the parent of the top-level bones.
    PoseFrame identity;
    // A pose frame keeps three rows of four floats, with the translation in elements 3, 7 and 11,
    // so the fourth row of the matrix is left out.
    std::copy(kIdentityMatrix.m, kIdentityMatrix.m + 12, identity.rows);
    poseFrames_.assign(steps_.size() + 1, identity);
    if (root_ != nullptr) {
        rootMotionOrder_ = static_cast<size_t>(root_->order);
    }
    return true;
}

// Needs the bones loaded, since the tables are sized and filled from them. Binding an animation
// twice adds a second entry, but playing uses the first.
void qzSkeleton::BindAnimation(qzAnimation* animation) {
    if (animation == nullptr) {
        return;
    }
    // Records keep the address of their binding, so elements of bindings_ must stay in place while
    // others are added or erased.
    qzAnimationBinding& binding = bindings_.emplace_back();
    binding.animation = animation;
    binding.bones.assign(animation->TrackCount(), nullptr);
    binding.trackOfBone.assign(static_cast<size_t>(BoneCount()), -1);
    for (qzBone& top : topLevelBones_) {
        VisitDepthFirst(top, [&](qzBone& bone) {
            const int32_t track = FindNameIndex(animation->TrackNames(), bone.name);
            if (track >= 0) {
                // If several bones share a name, the last one visited takes the track. The earlier
                // ones keep track -1 and simply follow their parents.
                binding.bones[track] = &bone;
            }
        });
    }
    // Inverts the table: PoseRecord goes through the bones by order and needs the track of each.
    for (size_t track = binding.bones.size(); track-- > 0;) {
        if (binding.bones[track] != nullptr) {
            binding.trackOfBone[binding.bones[track]->order] = static_cast<int32_t>(track);
        }
    }
}

void qzSkeleton::BindAnimations(const std::vector<qzAnimationPlay*>& records) {
    for (qzAnimationPlay* record : records) {
        if (record != nullptr) {
            BindAnimation(record->animation);
        }
    }
}

qzAnimationBinding* qzSkeleton::FirstBinding(const qzAnimation* animation) {
    for (qzAnimationBinding& binding : bindings_) {
        if (binding.animation == animation) {
            return &binding;
        }
    }
    return nullptr;
}

bool qzSkeleton::IsBound(const qzAnimation* animation) const {
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const qzAnimationBinding& b) { return b.animation == animation; });
}

// Removes the first binding of the animation and the records that use it. The records go first,
// because they point at the binding that is erased at the end; a second binding of the same
// animation stays, with its records.
void qzSkeleton::UnbindAnimation(qzAnimation* animation) {
    auto found = std::find_if(bindings_.begin(), bindings_.end(), [&](const qzAnimationBinding& b) {
        return b.animation == animation;
    });
    if (found == bindings_.end()) {
        return;
    }
    std::erase_if(playList_, [&](qzAnimationPlay* record) {
        if (record->binding != &*found) {
            return false;
        }
        record->binding = nullptr;
        if (record->owned) {
            delete record;
        }
        return true;
    });
    bindings_.erase(found);
}

// Puts a record at the start of its animation; used for the skeleton's own records and for the
// caller's, so a record can be played again after it was dropped. The whole start time is put into
// frame 0, and the first Advance walks it on to the right frame.
void qzSkeleton::StartRecord(qzAnimationPlay& record, qzAnimationBinding& binding) {
    record.binding = &binding;
    record.keyIndex = 0;
    record.elapsed = record.startTime;
    record.timeInKey = record.startTime;
    record.loopsCompleted = 0.0f;
    record.poses.assign(static_cast<size_t>(BoneCount()), qzBonePose());
    // No fade means full weight at once and avoids a division by zero. A fade of 0.5 s starts at
    // weight 0 and rises by 2 per second.
    if (record.fadeTime == 0.0f) {
        record.fadeWeight = 1.0f;
        record.fadeRate = 0.0f;
    } else {
        record.fadeWeight = 0.0f;
        record.fadeRate = 1.0f / record.fadeTime;
    }
    record.loopDisplacement = record.rootPosition = record.previousRootPosition = kZeroVector3;
    if (root_ != nullptr) {
        const int32_t track = binding.trackOfBone[root_->order];
        if (track >= 0) {
            qzVector3 first;
            qzVector3 last;
            record.animation->GetTrackEnds(track, first, last);
            // How far the root travels in one cycle. With z at 0 in the first frame and 3 in the
            // last, each completed loop carries the root 3 further.
            record.loopDisplacement = Vector3Subtract(last, first);
            qzQuaternion unused;
            record.animation->SampleTrack(track, 0, 0.0f, record.rootPosition, unused, false);
            // Starting from equal positions keeps the root's initial offset from being counted as
            // movement.
            record.previousRootPosition = record.rootPosition;
        }
    }
}

// Does nothing when the animation is not bound. The record made here is marked owned, so the
// skeleton deletes it when it is dropped, and exclusive, so it removes the records below once its
// weight reaches 1.
void qzSkeleton::PlayAnimation(qzAnimation* animation, float startTime, int32_t loops,
                               float fadeTime, float speed) {
    qzAnimationBinding* binding = FirstBinding(animation);
    if (binding == nullptr) {
        return;
    }
    auto* record = new qzAnimationPlay();
    record->animation = animation;
    record->weight = 1.0f;
    record->startTime = startTime;
    record->loops = loops;
    record->fadeTime = fadeTime;
    record->speed = speed;
    record->exclusive = 1;
    record->owned = 1;
    StartRecord(*record, *binding);
    playList_.push_back(record);
}

void qzSkeleton::PlayAnimations(const std::vector<qzAnimationPlay*>& records) {
    for (qzAnimationPlay* record : records) {
        if (record == nullptr ||
            std::find(playList_.begin(), playList_.end(), record) != playList_.end()) {
            continue;
        }
        if (qzAnimationBinding* binding = FirstBinding(record->animation)) {
            StartRecord(*record, *binding);
            // The list holds the caller's pointer, so the record must stay alive until it is
            // dropped, which shows as a null binding.
            playList_.push_back(record);
        }
    }
}

// Does not take the record off the play list. The caller must do so, because an owned record no
// longer exists afterwards.
void qzSkeleton::DropRecord(qzAnimationPlay* record) {
    record->binding = nullptr;
    if (record->owned) {
        delete record;
    }
}

void qzSkeleton::ClearAnimations() {
    for (qzAnimationPlay* record : playList_) {
        DropRecord(record);
    }
    playList_.clear();
}

// A record with no loops left stays on the list and holds its last frame, but no longer counts as
// animating. A negative loop count is not counted down and runs on.
bool qzSkeleton::IsAnimating() const {
    return std::any_of(playList_.begin(), playList_.end(),
                       [](const qzAnimationPlay* record) { return record->loops != 0; });
}

// Moves one record's clock. Time from earlier updates is first walked across the frames, then this
// update's time is added. With frames of 0.5 s, 0.7 s in frame 0 becomes 0.2 s in frame 1. The
// added time may exceed the frame until the next update; sampling clamps the fraction meanwhile.
void qzSkeleton::Advance(qzAnimationPlay& record, float dt) {
    const qzAnimation& animation = *record.animation;
    const int32_t frameCount = animation.FrameCount();
    if (frameCount > 0) {
        if (record.loops != 0) {
            // `consumed` tells whether the cycle in progress has taken any time: a cycle of
            // frames without duration ends the catch-up until the next update.
            bool consumed = false;
            for (int32_t step = 0;; ++step) {
                const float duration = animation.FrameDuration(record.keyIndex);
                if (!(record.timeInKey >= duration)) {
                    break;
                }
                if (step == kCatchUpSteps) {
                    record.timeInKey = 0.0f;
                    break;
                }
                record.timeInKey -= duration;
                consumed = consumed || duration > 0.0f;
                record.keyIndex += 1;
                // The last frame takes no time of its own, as it closes the loop: with 4 frames,
                // reaching frame 3 ends the cycle. Time left over is kept and counts towards frame
                // 0.
                if (record.keyIndex >= frameCount - 1) {
                    if (record.loops > 0) {
                        record.loops -= 1;
                        // Leaves keyIndex on the last frame, and loopsCompleted as it is: the
                        // sampled root position already contains this cycle's travel, so counting
                        // it again would push the root one cycle too far.
                        if (record.loops == 0) {
                            break;
                        }
                    }
                    record.loopsCompleted += 1.0f;
                    record.keyIndex = 0;
                    record.elapsed = 0.0f;
                    if (!consumed) {
                        break;
                    }
                    consumed = false;
                }
            }
        }
        record.elapsed += record.speed * dt;
        record.timeInKey += record.speed * dt;
        // Matters for an animation of one frame, where the final loop ends with keyIndex 1,
        // outside the frames.
        record.keyIndex %= frameCount;
    }
    if (record.fadeWeight != 1.0f) {
        // Fading follows real time, not the record's speed. The minimum makes the weight land on
        // exactly 1, which the comparison with 1 in Update relies on.
        record.fadeWeight = std::min(1.0f, record.fadeWeight + dt * record.fadeRate);
    }
    record.effectiveWeight = record.weight * record.fadeWeight;
}

void qzSkeleton::Update(float dt) {
    for (qzAnimationPlay* record : playList_) {
        Advance(*record, dt);
    }
    // Looks from the top for a record that is exclusive and at full weight. Blending it in would
    // replace everything below, so those records are dropped. Of A, B, C with B such a record, A
    // goes while B and C stay.
    for (size_t i = playList_.size(); i-- > 0;) {
        const qzAnimationPlay* record = playList_[i];
        if (record->effectiveWeight == 1.0f && record->exclusive) {
            for (size_t below = 0; below < i; ++below) {
                DropRecord(playList_[below]);
            }
            playList_.erase(playList_.begin(), playList_.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
    // Without records the matrices and the root motion keep their last values.
    if (playList_.empty()) {
        return;
    }
    rootMotion_ = kZeroVector3;
    for (qzAnimationPlay* record : playList_) {
        PoseRecord(*record);
        // Measured from the position at the last GetRootMotion, not from the last update, so two
        // updates without a call in between yield the movement of both.
        rootMotion_ = Vector3Add(
            rootMotion_,
            Vector3Scale(Vector3Subtract(record->rootPosition, record->previousRootPosition),
                         record->effectiveWeight));
    }
    const qzBonePose* bottom = playList_.front()->poses.data();
    for (const BoneStep& step : steps_) {
        const size_t l = static_cast<size_t>(step.index);
        // The bottom record is the base and is taken in full, whatever its weight; each later one
        // is blended over the result so far. Two records of weight 0.5 above it leave the shares
        // 0.25, 0.25 and 0.5.
        qzVector3 position = bottom[l].position;
        qzQuaternion rotation = bottom[l].rotation;
        for (size_t j = 1; j < playList_.size(); ++j) {
            const qzAnimationPlay& record = *playList_[j];
            const qzBonePose& pose = record.poses[l];
            position = Vector3LerpClamped(position, pose.position, record.effectiveWeight);
            rotation = QuaternionSlerp(rotation, pose.rotation, record.effectiveWeight);
        }
        // Each bone owns its slot, so the order of the bones does not matter here.
        UpdateBone(step, rotation, position);
    }
}

// Computes one record's pose for the whole skeleton, relative to the skeleton's origin. The pose
// frames are scratch space that the next record overwrites; what remains is in record.poses,
// stored by bone index, for Update to blend.
void qzSkeleton::PoseRecord(qzAnimationPlay& record) {
    const qzAnimation& animation = *record.animation;
    const qzAnimationCursor cursor =
        animation.CursorAt(record.keyIndex, record.timeInKey, record.loops != 0);
    const int32_t* trackOfBone = record.binding->trackOfBone.data();
    qzBonePose* poses = record.poses.data();
    PoseFrame* frames = poseFrames_.data();
    for (size_t order = 0; order < steps_.size(); ++order) {
        const BoneStep& step = steps_[order];
        qzBonePose& pose = poses[step.index];
        const int32_t track = trackOfBone[order];
        const bool rootMotion = rootMotionOn_ && order == rootMotionOrder_;
        if (track < 0) {
            // A bone without a track gets no local movement and so takes over its parent's frame.
            pose.position = kZeroVector3;
            pose.rotation = qzQuaternion();
            if (rootMotion) {
                record.rootPosition = kZeroVector3;
            }
        } else if (rootMotion) {
            // Without looping: past the last frame the loop displacement carries the root on.
            animation.SampleTrack(track, record.keyIndex, record.timeInKey, record.rootPosition,
                                  pose.rotation, false);
            // The root's travel is handed out through rootMotion_, so it is taken out of the pose;
            // otherwise the mesh would move twice once the caller applies it.
            pose.position = kZeroVector3;
        } else {
            animation.SampleAt(cursor, static_cast<uint32_t>(track), pose.position, pose.rotation);
        }
        // The pose's matrix = parent x local, composed as quaternions: the parent's rotation
        // after the local one, the local position carried by the parent.
        const PoseFrame& parent = frames[step.parentSlot];
        PoseFrame& frame = frames[order + 1];
        const qzQuaternion rotation = QuaternionMultiply(pose.rotation, parent.rotation);
        frame.rotation = rotation;
        const float* p = parent.rows;
        float* m = frame.rows;
        qz::detail::WriteQuaternionRotation(m, rotation);
        const qzVector3& local = pose.position;
        // The translation must be complete before the pivot is carried through the same rows
        // below.
        m[3] = p[0] * local.x + p[1] * local.y + p[2] * local.z + p[3];
        m[7] = p[4] * local.x + p[5] * local.y + p[6] * local.z + p[7];
        m[11] = p[8] * local.x + p[9] * local.y + p[10] * local.z + p[11];
        // The pose becomes the bone's own frame (the bind frame turned by the pose) and its pivot.
        pose.rotation = QuaternionMultiply(step.bindRotation, rotation);
        const qzVector3& pivot = step.pivotPoint;
        pose.position = {m[0] * pivot.x + m[1] * pivot.y + m[2] * pivot.z + m[3],
                         m[4] * pivot.x + m[5] * pivot.y + m[6] * pivot.z + m[7],
                         m[8] * pivot.x + m[9] * pivot.y + m[10] * pivot.z + m[11]};
        if (rootMotion) {
            // Keeps the position continuous when the clock returns to frame 0. After 2 loops of 3
            // units, a sample at 1 gives 1 + 2 * 3 = 7.
            record.rootPosition = Vector3Add(
                record.rootPosition, Vector3Scale(record.loopDisplacement, record.loopsCompleted));
        }
    }
}

// Builds the matrix that takes bind-pose points to the animated pose. If the animated rotation
// equals the bind rotation, the two cancel and the bone is merely moved.
void qzSkeleton::UpdateBone(const BoneStep& step, const qzQuaternion& animated,
                            const qzVector3& position) {
    // Undo the bind-pose frame, then turn by the animated one, about the pivot.
    const qzQuaternion rotation =
        QuaternionMultiply(QuaternionConjugate(step.bindRotation), animated);
    qzMatrix& m = matrices_[step.index];
    m = MatrixFromQuaternionPosition(rotation, kZeroVector3);
    const qzVector3 pivot = m.TransformVector(step.pivotPoint);
    // Subtracting the turned pivot makes the matrix carry pivotPoint exactly onto `position`.
    // Without a turn, pivot (0, 1, 0) and position (0, 1, 2) give the translation (0, 0, 2).
    m.m[3] = position.x - pivot.x;
    m.m[7] = position.y - pivot.y;
    m.m[11] = position.z - pivot.z;
}

// Takes a bone's index, not its order. The matrix lasts until the next Update that has a record to
// play, which writes the slots of all bones anew.
void qzSkeleton::SetBoneMatrix(int32_t index, const qzMatrix& matrix) {
    if (index >= 0 && static_cast<size_t>(index) < matrices_.size()) {
        matrices_[static_cast<size_t>(index)] = matrix;
    }
}

// Returns the movement found by the last Update and makes the current positions the new starting
// point. The value itself is not cleared, so a second call before the next Update returns the same
// movement again.
qzVector3 qzSkeleton::GetRootMotion() {
    for (qzAnimationPlay* record : playList_) {
        record->previousRootPosition = record->rootPosition;
    }
    return rootMotion_;
}

qzAnimation* qzSkeleton::GetTopAnimation() const {
    // The top is the end of the list, the record started last among those still there.
    return playList_.empty() ? nullptr : playList_.back()->animation;
}

float qzSkeleton::GetTopAnimationTime() const {
    return playList_.empty() ? 0.0f : playList_.back()->elapsed;
}

void qzSkeleton::Render(const qzMatrix& world, int32_t passIndex, int32_t passId) {
    // The pass index selects a bit of a 32-bit mask, so it must lie in 0 to 31 before the shift.
    if (body_ == nullptr || passIndex < 0 || passIndex > 31 ||
        (body_->GetPassMask(passId) & (1u << passIndex)) == 0) {
        return;
    }
    qzShaderVarSet& variables = body_->BoneVariables();
    const size_t count = std::min<size_t>(matrices_.size(), kMaxBones);
    for (size_t i = 0; i < count; ++i) {
        // The scratch array is shared by all skeletons, so it has to be filled right before this
        // body draws, with no other skeleton's Render in between.
        g_boneScratch[i] = MatrixMultiply(matrices_[i], world);
        variables.SetMatrix(variables_[i], g_boneScratch[i].m);
    }
    body_->Render(world, passIndex, passId);
}

// Searches a bone before its children and returns the first match, so of several equal names the
// earliest in depth-first order is found.
qzBone* FindBoneByName(qzBone* bone, const qzSharedString& name) {
    if (bone == nullptr) {
        return nullptr;
    }
    if (bone->name.EqualsNoCase(name)) {
        return bone;
    }
    for (qzBone& child : bone->children) {
        if (qzBone* found = FindBoneByName(&child, name)) {
            return found;
        }
    }
    return nullptr;
}

qzBone* qzSkeleton::FindBone(const qzSharedString& name) {
    // Covers the root's subtree; the top-level bones and their other branches are outside the
    // search. Without a root the result is null.
    return FindBoneByName(root_, name);
}

// Identity matrices leave the mesh in its bind pose. The play list is untouched, so the next
// Update with a record poses the bones again.
void qzSkeleton::ResetMatrices() {
    std::fill(matrices_.begin(), matrices_.end(), kIdentityMatrix);
}

// Moves a bind-pose point along with the bone as last posed. An index outside the skeleton leaves
// the point as it was.
void qzSkeleton::TransformPointByBone(const qzBone& bone, qzVector3& point) const {
    if (bone.index >= 0 && bone.index < BoneCount()) {
        point = matrices_[bone.index].TransformPoint(point);
    }
}
