// One skeleton update of a 60-bone figure blending two playing animations: sampling both at
// their current frames, blending them by weight and building every bone's matrix down the
// tree. The baseline does the same sampling, blending and matrix building with glm's
// quaternion slerp and matrix conversion over the same keys and bones.
#include "bench/ratio.h"
#include "model/animation/skeleton.h"
#include "tools/animation_writers.h"
#include "tools/sound_writers.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

// Bones are numbered 0 to 59 on both sides; the names, the keys and the baseline's arrays all
// follow that numbering.
constexpr int kBones = 60;
constexpr int kFrames = 12;
constexpr float kStep = 1.0f / 60.0f;

// Armature -> Root -> six chains of ten bones standing up from the root.
std::vector<SkeletonBoneRecord> FigureBones() {
    SkeletonBoneRecord root{"Bone1", {0, 1, 0}, {0, 1.1f, 0}, {}, 1, {}, {}, {}};
    int32_t index = 2;
    for (int chain = 0; chain < 6; ++chain) {
        // Starts again from the root for each chain, because a push_back there may move the root's
        // children and leave pointers into earlier chains dangling. Within a chain each list gets
        // one bone before the pointer moves down.
        std::vector<SkeletonBoneRecord>* children = &root.children;
        const float x = static_cast<float>(chain) * 0.2f - 0.5f;
        // The second condition cuts the sixth chain short: it starts at bone 52 and stops after
        // bone 59, with eight links.
        for (int link = 0; link < 10 && index < kBones; ++link, ++index) {
            const float y = 1.1f + 0.1f * static_cast<float>(link);
            children->push_back({"Bone" + std::to_string(index),
                                 {x, y, 0},
                                 {x, y + 0.1f, 0.02f},
                                 {},
                                 index,
                                 {},
                                 {},
                                 {}});
            children = &children->back().children;
        }
    }
    return {{"Bone0", {0, 0, 0}, {0, 0.1f, 0}, {}, 0, {}, {}, {root}}};
}

// Swings every bone by up to 0.3 radians, shifted by frame and bone: with phase 0, frame 2 and
// bone 10 give 0.3 * sin(2), about 0.27. The keys of a frame are added in the order of the names,
// and the names are those FigureBones gives its bones.
std::vector<uint8_t> SwingAnimation(float phase) {
    std::vector<std::string> names;
    for (int bone = 0; bone < kBones; ++bone) {
        names.push_back("Bone" + std::to_string(bone));
    }
    std::vector<AnimationFrameRecord> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        AnimationFrameRecord record{0.1f, {}};
        for (int bone = 0; bone < kBones; ++bone) {
            const float angle = 0.3f * std::sin(phase + 0.5f * frame + 0.1f * bone);
            const qzVector3 axis = Vector3Normalized({1.0f, 0.3f * bone / kBones, 0.2f});
            record.keys.push_back(
                {{0.01f * frame, 0.0f, 0.0f}, QuaternionFromAxisAngle(axis, angle)});
        }
        frames.push_back(record);
    }
    return EncodeAnimation(names, frames);
}

// Keeps the input files on disk while it lives. The process id in the folder name keeps two runs
// at once apart.
struct Files {
    Files() {
        folder = std::filesystem::temp_directory_path() /
                 ("qz_animation_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        WriteFileBytes((folder / "Figure.QZSK").string(), EncodeSkeleton(FigureBones(), 2));
        WriteFileBytes((folder / "Walk.QZA").string(), SwingAnimation(0.0f));
        WriteFileBytes((folder / "Wave.QZA").string(), SwingAnimation(1.3f));
    }
    ~Files() {
        // The overload with an error code reports a failed removal without throwing, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    qzSharedString Name(const char* file) const {
        return qzSharedString::FromNarrow((folder / file).string().c_str());
    }
    std::filesystem::path folder;
};

const Files& BenchFiles() {
    // Written on the first call, shared by both benchmarks and removed at normal program exit.
    static const Files files;
    return files;
}

void BM_SkeletonUpdate(benchmark::State& state) {
    const Files& files = BenchFiles();
    qzAnimation walk(files.Name("Walk.QZA"), true);
    qzAnimation wave(files.Name("Wave.QZA"), true);
    qzSkeleton skeleton(files.Name("Figure.QZSK"), nullptr);
    // With another bone count the two benchmarks would do unequal work and their ratio would mean
    // nothing.
    if (skeleton.BoneCount() != kBones) {
        state.SkipWithError("the figure did not load");
        return;
    }
    skeleton.BindAnimation(&walk);
    skeleton.BindAnimation(&wave);
    qzAnimationPlay bottom;
    bottom.animation = &walk;
    bottom.exclusive = 0;
    qzAnimationPlay top;
    top.animation = &wave;
    // The same 0.4 with which the baseline blends its second animation over the first.
    top.weight = 0.4f;
    top.exclusive = 0;
    skeleton.PlayAnimations({&bottom, &top});
    for (auto _ : state) {
        skeleton.Update(kStep);
        benchmark::DoNotOptimize(skeleton.BoneMatrices().data());
    }
    // The plays are declared after the skeleton and so destroyed before it; they are cleared while
    // they still exist.
    skeleton.ClearAnimations();
}
BENCHMARK(BM_SkeletonUpdate);

// The same keys sampled, blended and chained with glm.
void BM_SkeletonUpdate_Glm(benchmark::State& state) {
    const Files& files = BenchFiles();
    qzAnimation walk(files.Name("Walk.QZA"), true);
    qzAnimation wave(files.Name("Wave.QZA"), true);
    struct Key {
        glm::vec3 position;
        glm::quat rotation;
    };
    std::vector<Key> keys[2];
    const qzAnimation* animations[2] = {&walk, &wave};
    for (int a = 0; a < 2; ++a) {
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int bone = 0; bone < kBones; ++bone) {
                // Keys lie frame by frame with 60 bones in each, so bone 5 of frame 2 is at index
                // 125. The glm::quat constructor takes w first.
                const qzAnimationSample& s = animations[a]->Sample(frame, bone);
                keys[a].push_back(
                    {{s.position.x, s.position.y, s.position.z},
                     glm::quat(s.rotation.w, s.rotation.x, s.rotation.y, s.rotation.z)});
            }
        }
    }
    // Parents in the order the tree is laid out: 0 the armature, 1 the root, chains of ten.
    std::vector<int> parent(kBones, 1);
    parent[0] = -1;
    parent[1] = 0;
    // Bones 2, 12, 22 and so on begin a chain and hang from the root; the others hang from the
    // bone before them, as 13 does from 12.
    for (int bone = 2; bone < kBones; ++bone) {
        parent[bone] = (bone - 2) % 10 == 0 ? 1 : bone - 1;
    }
    std::vector<glm::mat4> world(kBones);
    float time = 0.0f;
    for (auto _ : state) {
        // Wraps at 1.1 seconds, where the last frame starts, so `frame` is at most 10 and `frame +
        // 1` still has keys. A time of 0.25 gives frame 2 and a `t` of 0.5.
        time = std::fmod(time + kStep, 0.1f * (kFrames - 1));
        const int frame = static_cast<int>(time / 0.1f);
        const float t = (time - 0.1f * frame) / 0.1f;
        // A parent has a lower number than its children, so its world matrix is already the one
        // for this step.
        for (int bone = 0; bone < kBones; ++bone) {
            Key sampled[2];
            for (int a = 0; a < 2; ++a) {
                const Key& k0 = keys[a][frame * kBones + bone];
                const Key& k1 = keys[a][(frame + 1) * kBones + bone];
                sampled[a] = {glm::mix(k0.position, k1.position, t),
                              glm::slerp(k0.rotation, k1.rotation, t)};
            }
            glm::mat4 local =
                glm::mat4_cast(glm::slerp(sampled[0].rotation, sampled[1].rotation, 0.4f));
            // glm matrices are stored by columns: the rotation fills the upper 3 by 3 part and
            // column 3 takes the position.
            local[3] = glm::vec4(glm::mix(sampled[0].position, sampled[1].position, 0.4f), 1.0f);
            world[bone] = parent[bone] < 0 ? local : world[parent[bone]] * local;
        }
        benchmark::DoNotOptimize(world.data());
    }
}
BENCHMARK(BM_SkeletonUpdate_Glm);

}  // namespace

QZ_BENCH_RATIOS({"skeleton update", "BM_SkeletonUpdate", "BM_SkeletonUpdate_Glm", qzRatio::kTime,
                 1.5})
