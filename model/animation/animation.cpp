/*
 * Turns a keyframe file into flat arrays and answers where a track stands at a given frame and
 * time. The constructor checks the header, lets one of two layout readers fill the names,
 * durations and samples, and then measures the arcs between neighbouring keys, which needs the
 * complete samples. Samples and arcs share one numbering, frame * tracks + track. For sampling,
 * CursorAt settles the frame, its neighbour and the fraction between them, and SampleAt blends one
 * track from that.
 */
#include "model/animation/animation.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "model/animation/quaternion_interpolation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int32_t kShortestFile = 10;
constexpr int32_t kMatrixBytes = 64;
constexpr int32_t kOlderTrackSkip = 28;
// Seven floats of 4 bytes: three for the position and four for the rotation.
constexpr int32_t kOlderSampleBytes = 28;

int64_t BytesLeft(qzInputStream& in) {
    return std::max<int64_t>(0, static_cast<int64_t>(in.Size()) - in.Tell());
}

// Keys are unit quaternions, which the blends rely on; a key that is no rotation at all
// (zero or not finite) rests at the identity.
qzQuaternion UnitRotation(qzQuaternion q) {
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Negated so that a NaN sum takes this branch too; a sum that overflows to infinity is caught
    // by the second test.
    if (!(squared > 1e-12f) || !std::isfinite(squared)) {
        return qzQuaternion();
    }
    return QuaternionNormalize(q);
}

float ReadDuration(qzInputStream& in) {
    const float duration = in.ReadFloat();
    return std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
}

}  // namespace

qzAnimation::qzAnimation(const qzSharedString& name, bool reportMissing) {
    const qzSharedString path =
        name.Mid(0, std::max(0, name.Length() - 4)).Concat(qzSharedString(u".QZA"));
    // Opened rather than asked about first: archives answer only opens.
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    if (in->Size() == -1) {
        ConsolePrintf(&g_Console, "Failed loading animation %ls", name.CStr());
        // Set by hand to agree with each other: 1 + 1 = 2 for the whole cycle, 1 without the last
        // frame. There are no samples, so no arcs need measuring.
        durations_ = {1.0f, 1.0f};
        cycleLength_ = 2.0f;
        cycleLengthWithoutLastFrame_ = 1.0f;
        return;
    }
    if (in->Size() < kShortestFile) {
        if (reportMissing) {
            ConsolePrintf(&g_Console, "Failed loading animation %ls", name.CStr());
        }
        return;
    }
    for (char expected : {'Q', 'Z', '2'}) {
        if (in->ReadU8() != static_cast<uint8_t>(expected)) {
            ConsolePrintf(&g_Console, "%ls is NOT a QZA File", name.CStr());
            return;
        }
    }
    const uint32_t kind = in->ReadU32();
    // The second word is read only when the first is not kKind, so either way the stream stands
    // just behind the header when a layout reader takes over.
    if (kind != kKind && in->ReadU32() != kKind) {
        ConsolePrintf(&g_Console, "%ls is NOT a QZA File", name.CStr());
        return;
    }
    const bool read = kind == kKind ? ReadCurrentLayout(*in) : ReadOlderLayout(*in);
    // The readers do not check the stream after their sample loops, so a read that ran short there
    // shows up in Failed().
    if (!read || in->Failed()) {
        // A half-read animation would pair frames with the wrong tracks: nothing is kept.
        Clear();
        ConsolePrintf(&g_Console, "Failed loading animation %ls: the file is damaged", name.CStr());
        return;
    }
    MeasureArcs();
}

void qzAnimation::MeasureArcs() {
    const size_t tracks = trackNames_.size();
    arcs_.resize(samples_.size());
    for (size_t i = 0; i < samples_.size(); ++i) {
        // Adding the track count moves to the same track one frame on, and the remainder wraps the
        // last frame to the first. With 3 frames of 2 tracks, sample 4 (frame 2, track 0) gives (4
        // + 2) % 6 = 0. Without samples the loop does not run, so the remainder never divides by
        // zero.
        const size_t next = (i + tracks) % samples_.size();
        arcs_[i] = QuaternionSlerpArc(samples_[i].rotation, samples_[next].rotation);
    }
}

qzAnimation::~qzAnimation() = default;

void qzAnimation::Clear() {
    trackNames_.clear();
    durations_.clear();
    samples_.clear();
    arcs_.clear();
    cycleLength_ = 0.0f;
    cycleLengthWithoutLastFrame_ = 0.0f;
}

bool qzAnimation::ReadCurrentLayout(qzInputStream& in) {
    const uint32_t trackCount = in.ReadU32();
    // A name takes at least the 4 bytes of its length, so a larger count cannot be true and is
    // refused before the resize.
    if (trackCount > BytesLeft(in) / 4) {
        return false;
    }
    trackNames_.resize(trackCount);
    for (qzSharedString& trackName : trackNames_) {
        trackName = in.ReadString();
    }
    const uint32_t frameCount = in.ReadU32();
    // At least 4 even without tracks, so the division below is defined; 64-bit, as a large track
    // count times 64 would overflow 32 bits. Twenty tracks make 4 + 20 * 64 = 1284 bytes a frame.
    const int64_t frameBytes = 4 + static_cast<int64_t>(trackCount) * kMatrixBytes;
    if (in.Failed() || frameCount > BytesLeft(in) / frameBytes) {
        return false;
    }
    durations_.resize(frameCount);
    samples_.resize(static_cast<size_t>(frameCount) * trackCount);
    qzAnimationSample* sample = samples_.data();
    for (uint32_t frame = 0; frame < frameCount; ++frame) {
        const float duration = ReadDuration(in);
        durations_[frame] = duration;
        for (uint32_t track = 0; track < trackCount; ++track, ++sample) {
            qzMatrix stored;
            for (float& element : stored.m) {
                element = in.ReadFloat();
            }
            const qzMatrix matrix = MatrixTranspose(stored);
            sample->rotation = UnitRotation(QuaternionFromMatrix3(matrix));
            sample->position = MatrixTranslation(matrix);
        }
        cycleLength_ += duration;
        // Three frames of 0.5 s give 1.5 for the cycle and 1.0 without the last frame.
        if (frame + 1 < frameCount) {
            cycleLengthWithoutLastFrame_ += duration;
        }
    }
    return true;
}

bool qzAnimation::ReadOlderLayout(qzInputStream& in) {
    in.ReadU32();
    cycleLength_ = in.ReadFloat();
    in.ReadFloat();
    const uint32_t trackCount = in.ReadU32();
    // Here a track takes at least 4 + 28 = 32 bytes: the length of its name and the skipped block.
    if (trackCount > BytesLeft(in) / (4 + kOlderTrackSkip)) {
        return false;
    }
    trackNames_.resize(trackCount);
    for (qzSharedString& trackName : trackNames_) {
        trackName = in.ReadString();
        in.Skip(kOlderTrackSkip);
    }
    const uint32_t frameCount = in.ReadU32();
    const int64_t frameBytes = 4 + static_cast<int64_t>(trackCount) * kOlderSampleBytes;
    if (in.Failed() || frameCount > BytesLeft(in) / frameBytes) {
        return false;
    }
    durations_.resize(frameCount);
    samples_.resize(static_cast<size_t>(frameCount) * trackCount);
    qzAnimationSample* sample = samples_.data();
    for (uint32_t frame = 0; frame < frameCount; ++frame) {
        durations_[frame] = ReadDuration(in);
        for (uint32_t track = 0; track < trackCount; ++track, ++sample) {
            sample->position.x = in.ReadFloat();
            sample->position.y = in.ReadFloat();
            sample->position.z = in.ReadFloat();
            sample->rotation.x = in.ReadFloat();
            sample->rotation.y = in.ReadFloat();
            sample->rotation.z = in.ReadFloat();
            sample->rotation.w = in.ReadFloat();
            sample->rotation = UnitRotation(sample->rotation);
        }
    }
    return true;
}

// The pointers lead into this animation's own arrays, so a cursor must not outlive it. Of 4
// frames, frame 3 is followed by frame 0 with `loop` and is held without it; a single frame is
// held in both cases.
qzAnimationCursor qzAnimation::CursorAt(int32_t frame, float timeInFrame, bool loop) const {
    qzAnimationCursor cursor;
    const int32_t frameCount = FrameCount();
    if (frameCount == 0) {
        return cursor;
    }
    frame = std::clamp(frame, 0, frameCount - 1);
    int32_t next = frame + 1;
    if (next == frameCount) {
        next = loop ? 0 : frame;
    }
    const size_t first = static_cast<size_t>(frame) * trackNames_.size();
    cursor.from = samples_.data() + first;
    if (next != frame) {
        cursor.to = samples_.data() + static_cast<size_t>(next) * trackNames_.size();
        cursor.arcs = arcs_.data() + first;
        const float duration = durations_[frame];
        // Not clamped here, since both blends in SampleAt clamp it: 0.2 s into a frame of 0.5 s
        // gives 0.4. A frame without duration gives 1, the next frame's pose, and avoids dividing
        // by zero.
        cursor.t = duration > 0.0f ? timeInFrame / duration : 1.0f;
    }
    return cursor;
}

void qzAnimation::SampleTrack(uint32_t track, int32_t frame, float timeInFrame, qzVector3& position,
                              qzQuaternion& rotation, bool loop) const {
    // SampleAt indexes the samples without a check, so a track out of range has to stop here.
    if (track >= TrackCount()) {
        position = kZeroVector3;
        rotation = qzQuaternion();
        return;
    }
    SampleAt(CursorAt(frame, timeInFrame, loop), track, position, rotation);
}

void qzAnimation::GetTrackEnds(uint32_t track, qzVector3& first, qzVector3& last) const {
    if (FrameCount() == 0 || track >= TrackCount()) {
        first = last = kZeroVector3;
        return;
    }
    first = Sample(0, track).position;
    last = Sample(FrameCount() - 1, track).position;
}

int32_t FindNameIndex(const std::vector<qzSharedString>& names, const qzSharedString& name) {
    for (size_t i = 0; i < names.size(); ++i) {
        // With duplicate names the lowest index wins.
        if (names[i].EqualsNoCase(name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}
