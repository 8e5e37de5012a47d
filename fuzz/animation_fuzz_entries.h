// Entry points that feed arbitrary bytes to the skeleton and animation readers. Each writes the
// bytes to a scratch file, loads it the way a character does, binds and plays the animation on
// the demo figure's skeleton (or plays the demo walk on the damaged skeleton) for a few updates
// of odd lengths, and aborts when a loaded object breaks its promises (a bone index outside the
// bone count, a pose array of another size, a frame index outside the frames). The unit tests
// run them over seeds and fixed mutations; the fuzz targets hand them to libFuzzer.
#pragma once

#include "fuzz/format_fuzz_entries.h"
#include "model/animation/skeleton.h"
#include "tools/demo_figure.h"

#include <filesystem>
#include <fstream>

namespace animation_fuzz {

// A scratch file with the given extension beside the shared one, removed at exit.
class ExtensionScratch {
public:
    explicit ExtensionScratch(const char* extension)
        : path_(format_fuzz::ScratchFile().string() + extension) {}
    ~ExtensionScratch() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    qzSharedString Write(const uint8_t* data, size_t size) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return qzSharedString::FromNarrow(path_.c_str());
    }
    qzSharedString Write(const std::vector<uint8_t>& bytes) const {
        return Write(bytes.data(), bytes.size());
    }

private:
    std::string path_;
};

// The demo figure's skeleton and walk, written once beside the inputs' scratch files.
inline const qzSharedString& FigureName() {
    static const ExtensionScratch scratch("_figure.QZSK");
    static const qzSharedString name = scratch.Write(DemoFigureSkeleton());
    return name;
}
inline const qzSharedString& WalkName() {
    static const ExtensionScratch scratch("_walk.QZA");
    static const qzSharedString name = scratch.Write(DemoWalkAnimation());
    return name;
}

inline void Play(qzSkeleton& skeleton, qzAnimation& animation) {
    using format_fuzz::Check;
    Check(animation.FrameCount() >= 0);
    skeleton.BindAnimation(&animation);
    skeleton.PlayAnimation(&animation, 0.0f, 2, 0.1f, 1.0f);
    skeleton.PlayAnimation(&animation, 0.3f, -1, 0.0f, -0.5f);
    for (float dt : {0.0f, 0.07f, 0.5f, 3.0f, 1e9f}) {
        skeleton.Update(dt);
        skeleton.GetRootMotion();
        for (const qzAnimationPlay* record : skeleton.PlayList()) {
            Check(record->poses.size() == static_cast<size_t>(skeleton.BoneCount()));
            Check(record->keyIndex >= 0 &&
                  (animation.FrameCount() == 0 || record->keyIndex < animation.FrameCount()));
        }
    }
    Check(skeleton.BoneMatrices().size() == static_cast<size_t>(skeleton.BoneCount()));
    skeleton.UnbindAnimation(&animation);
    Check(skeleton.PlayList().empty());
}

inline void SkeletonFile(const uint8_t* data, size_t size) {
    using format_fuzz::Check;
    static const ExtensionScratch scratch(".QZSK");
    qzSkeleton skeleton(scratch.Write(data, size), nullptr);
    Check(skeleton.BoneCount() <= qzSkeleton::kMaxBones);
    std::vector<const qzBone*> stack;
    for (const qzBone& bone : skeleton.TopLevelBones()) {
        stack.push_back(&bone);
    }
    int32_t seen = 0;
    while (!stack.empty()) {
        const qzBone* bone = stack.back();
        stack.pop_back();
        ++seen;
        Check(bone->index >= 0 && bone->index < skeleton.BoneCount());
        for (const qzBone& child : bone->children) {
            stack.push_back(&child);
        }
    }
    Check(seen == skeleton.BoneCount());
    qzAnimation walk(WalkName(), false);
    Play(skeleton, walk);
}

inline void AnimationFile(const uint8_t* data, size_t size) {
    static const ExtensionScratch scratch(".QZA");
    qzSkeleton skeleton(FigureName(), nullptr);
    qzAnimation animation(scratch.Write(data, size), false);
    Play(skeleton, animation);
}

}  // namespace animation_fuzz
