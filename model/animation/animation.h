// Keyframed bone animations: the ".QZA" file, and sampling a track at any time.
//
// An animation is a list of track names (one per bone name, matched without regard to case)
// and a list of frames; each frame holds one position and one rotation per track and the time
// until the next frame. A skeleton (model/animation/skeleton.h) binds an animation by its track
// names and samples it every update:
//
//     qzAnimation walk(u"Characters\\Figure\\Walk.QZA", true);
//     qzVector3 position;
//     qzQuaternion rotation;
//     walk.SampleTrack(track, frame, timeInFrame, position, rotation, true);
//
// The file, little-endian; strings are a uint32 byte count and that many 8-bit characters:
//
//     'Q' 'Z' '2', uint32 kind 0x100000, uint32 track count T, T track names,
//     uint32 frame count F, F frames of {float duration, T matrices of 16 floats}
//
// A stored matrix keeps its translation in floats 12..14 (points as row vectors); it is
// transposed on reading, and the sample takes its rotation and translation. An older layout is
// read too: after the magic a uint32 that is not 0x100000, a uint32 that must be 0x100000, a
// uint32, the float cycle length, a float, uint32 T, T times {name, 28 skipped bytes}, uint32
// F, F times {float duration, T times {3 floats position, 4 floats rotation x, y, z, w}}.
//
// Loading never throws and always leaves a usable object. A missing file logs "Failed loading
// animation NAME" and gives a placeholder of two one-second frames and no tracks; a short file,
// a wrong magic or kind, or counts that the bytes left cannot hold give an animation with no
// frames and no tracks, with a line on the console. A duration that is negative or not a
// number is read as 0, so that every frame's length is usable in sums and loops; rotations are
// normalised, and one of no length (or not a number) reads as the identity.
//
// The names are widened byte for byte. Objects are read-only after loading and may be shared
// by any number of skeletons; the owner must unbind them before deleting one.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/animation/quaternion_interpolation.h"

#include <cstdint>
#include <vector>

struct qzAnimationSample {
    qzVector3 position;
    qzQuaternion rotation;
};

// Where SampleTrack reads every track at one time: the frame, the next one and the fraction
// between them, found once for all the tracks a skeleton samples in an update.
struct qzAnimationCursor {
    const qzAnimationSample* from = nullptr;  // the frame's samples; null without frames
    const qzAnimationSample* to = nullptr;    // the next frame's; null when the frame is held
    const qzSlerpArc* arcs = nullptr;         // the frame's arcs to the next
    float t = 0.0f;
};

class qzAnimation {
public:
    static constexpr uint32_t kKind = 0x100000;

    // Loads "NAME" with its last four characters (its extension) replaced by ".QZA".
    // `reportMissing` asks for a line also when the file is shorter than a header.
    qzAnimation(const qzSharedString& name, bool reportMissing);
    ~qzAnimation();
    qzAnimation(const qzAnimation&) = delete;
    qzAnimation& operator=(const qzAnimation&) = delete;

    // The sum of all frame durations, or without the last frame: the length of one cycle of a
    // looping playback, whose last frame only closes the loop. The older layout gives its
    // stored cycle length and 0 without the last frame.
    float GetDuration(bool withoutLastFrame) const {
        return withoutLastFrame ? cycleLengthWithoutLastFrame_ : cycleLength_;
    }

    // Track `track` between frame `frame` and the next one, `timeInFrame` seconds into the
    // frame (a fraction of its duration clamped to [0, 1]; a frame of no duration counts as
    // already over). The next frame of the last one is the first with `loop`, else the last one
    // itself. A track or frame the animation does not have gives position 0 and the identity;
    // a negative frame reads as frame 0 and one past the end as the last.
    void SampleTrack(uint32_t track, int32_t frame, float timeInFrame, qzVector3& position,
                     qzQuaternion& rotation, bool loop) const;
    // SampleTrack at one frame and time, for any number of tracks through SampleAt.
    qzAnimationCursor CursorAt(int32_t frame, float timeInFrame, bool loop) const;
    // SampleTrack of a track below TrackCount() at the cursor's frame and time.
    void SampleAt(const qzAnimationCursor& cursor, uint32_t track, qzVector3& position,
                  qzQuaternion& rotation) const {
        if (cursor.from == nullptr) {
            position = kZeroVector3;
            rotation = qzQuaternion();
            return;
        }
        const qzAnimationSample& from = cursor.from[track];
        if (cursor.to == nullptr) {
            position = from.position;
            rotation = from.rotation;
            return;
        }
        const qzAnimationSample& to = cursor.to[track];
        position = Vector3LerpClamped(from.position, to.position, cursor.t);
        rotation = QuaternionSlerpAlong(from.rotation, to.rotation, cursor.arcs[track], cursor.t);
    }
    // The track's position in the first and in the last frame (zero for no frames).
    void GetTrackEnds(uint32_t track, qzVector3& first, qzVector3& last) const;

    const std::vector<qzSharedString>& TrackNames() const { return trackNames_; }
    uint32_t TrackCount() const { return static_cast<uint32_t>(trackNames_.size()); }
    int32_t FrameCount() const { return static_cast<int32_t>(durations_.size()); }
    float FrameDuration(int32_t frame) const { return durations_[frame]; }
    const qzAnimationSample& Sample(int32_t frame, uint32_t track) const {
        return samples_[static_cast<size_t>(frame) * trackNames_.size() + track];
    }

private:
    // Each returns false on counts beyond the bytes left or a short read.
    bool ReadCurrentLayout(qzInputStream& in);
    bool ReadOlderLayout(qzInputStream& in);
    void Clear();
    void MeasureArcs();

    std::vector<qzSharedString> trackNames_;
    float cycleLength_ = 0.0f;
    float cycleLengthWithoutLastFrame_ = 0.0f;
    std::vector<float> durations_;            // one per frame
    std::vector<qzAnimationSample> samples_;  // frame by frame, each frame track by track
    // For each sample, the arc to the same track in the next frame (the first after the last).
    std::vector<qzSlerpArc> arcs_;
};

// The index of the first name equal to `name` without regard to case, or -1.
int32_t FindNameIndex(const std::vector<qzSharedString>& names, const qzSharedString& name);
