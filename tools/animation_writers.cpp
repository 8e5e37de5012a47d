/*
 * Builds skeleton and animation files in memory. Each encoder appends its fields in file order to
 * a ByteWriter and moves the finished bytes out to the caller. Nothing is patched afterwards, so
 * every count is written ahead of its items. Bone indices are written as they stand, so a caller
 * that wants them in file order runs NumberBonesDepthFirst before EncodeSkeleton.
 */
#include "tools/animation_writers.h"

#include "foundation/math/matrix.h"

#include <bit>

namespace {

class ByteWriter {
public:
    void Bytes(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(text[i]));
        }
    }
    // Shifting makes the order low byte first on any host: 0x100000 becomes 00 00 10 00.
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void Float(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Vector(const qzVector3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    // The length goes first and no terminating zero follows: "Hips" takes 4 + 4 = 8 bytes.
    void String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }

    std::vector<uint8_t> bytes;
};

// The version decides which fields exist, and the order matters: `extraVector` sits between tail
// and index, the pivots after the index. A childless "Hips" in version 3 takes 8 + 36 + 4 + 4 = 52
// bytes.
void WriteBone(ByteWriter& out, const SkeletonBoneRecord& bone, uint32_t version) {
    out.String(bone.name);
    if (version >= 2) {
        out.Vector(bone.head);
        out.Vector(bone.tail);
        if (version >= 3) {
            out.Vector(bone.extraVector);
        }
        out.U32(static_cast<uint32_t>(bone.index));
        if (version >= 4) {
            out.Vector(bone.pivot);
            out.Vector(bone.pivotSwitch);
        }
    }
    // Written for leaves too, as 0, since this count is all that marks where a subtree ends.
    out.U32(static_cast<uint32_t>(bone.children.size()));
    for (const SkeletonBoneRecord& child : bone.children) {
        WriteBone(out, child, version);
    }
}

// `next` is shared by reference, so a sibling continues after the whole subtree before it: a root
// with children A (holding B) and C gives 0, 1, 2, 3.
void Number(SkeletonBoneRecord& bone, int32_t& next) {
    bone.index = next++;
    for (SkeletonBoneRecord& child : bone.children) {
        Number(child, next);
    }
}

}  // namespace

std::vector<uint8_t> EncodeSkeleton(const std::vector<SkeletonBoneRecord>& topLevelBones,
                                    uint32_t version) {
    ByteWriter out;
    out.Bytes("QZ2", 3);
    out.U32(0);
    out.U32(4);
    out.U32(version);
    if (version > 1) {
        out.U32(0);
    }
    out.U32(static_cast<uint32_t>(topLevelBones.size()));
    for (const SkeletonBoneRecord& bone : topLevelBones) {
        WriteBone(out, bone, version);
    }
    // `bytes` is a member, not a local variable, so without the move the return would copy it.
    return std::move(out.bytes);
}

std::vector<uint8_t> EncodeAnimation(const std::vector<std::string>& trackNames,
                                     const std::vector<AnimationFrameRecord>& frames) {
    ByteWriter out;
    out.Bytes("QZ2", 3);
    out.U32(0x100000);
    out.U32(static_cast<uint32_t>(trackNames.size()));
    for (const std::string& name : trackNames) {
        out.String(name);
    }
    out.U32(static_cast<uint32_t>(frames.size()));
    for (const AnimationFrameRecord& frame : frames) {
        out.Float(frame.duration);
        // No key count is written, so each frame must hold exactly one key per track, in the order
        // of the names. With two tracks a frame takes 4 + 2 * 64 = 132 bytes.
        for (const AnimationKey& key : frame.keys) {
            // Stored for row vectors: the engine's matrix transposed.
            const qzMatrix stored =
                MatrixTranspose(MatrixFromQuaternionPosition(key.rotation, key.position));
            for (float element : stored.m) {
                out.Float(element);
            }
        }
    }
    return std::move(out.bytes);
}

std::vector<uint8_t> EncodeOlderAnimation(const std::vector<std::string>& trackNames,
                                          const std::vector<AnimationFrameRecord>& frames,
                                          float cycleLength) {
    ByteWriter out;
    out.Bytes("QZ2", 3);
    out.U32(1);
    out.U32(0x100000);
    out.U32(0);
    // Stored as given; it is not checked against the sum of the frame durations.
    out.Float(cycleLength);
    out.Float(0.0f);
    out.U32(static_cast<uint32_t>(trackNames.size()));
    for (const std::string& name : trackNames) {
        out.String(name);
        for (int i = 0; i < 7; ++i) {
            out.Float(0.0f);
        }
    }
    out.U32(static_cast<uint32_t>(frames.size()));
    for (const AnimationFrameRecord& frame : frames) {
        out.Float(frame.duration);
        for (const AnimationKey& key : frame.keys) {
            // Seven floats a key, 28 bytes against the matrix layout's 64, with the quaternion's w
            // last.
            out.Vector(key.position);
            out.Float(key.rotation.x);
            out.Float(key.rotation.y);
            out.Float(key.rotation.z);
            out.Float(key.rotation.w);
        }
    }
    return std::move(out.bytes);
}

// One counter runs through all top-level bones, so indices are unique across the skeleton; any set
// before are overwritten.
void NumberBonesDepthFirst(std::vector<SkeletonBoneRecord>& topLevelBones) {
    int32_t next = 0;
    for (SkeletonBoneRecord& bone : topLevelBones) {
        Number(bone, next);
    }
}
