// Shared pieces of the animation tests: a data folder to write skeleton and animation files
// into, the comparisons of poses, and a body mesh stand-in that records what a skeleton hands
// it.
#pragma once

#include "../../temp_folder.h"
#include "foundation/math/matrix.h"
#include "model/animation/skeleton.h"
#include "tools/animation_writers.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

class AnimationFilesTest : public TempFolderTest {
protected:
    // `path` is relative to the data folder, with '/' between folders.
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        WriteHostFile(folder_ / path, std::string(bytes.begin(), bytes.end()));
    }
};

inline void ExpectNear(const qzVector3& actual, const qzVector3& expected,
                       float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Equal as rotations: q and -q are the same turn.
inline void ExpectSameRotation(const qzQuaternion& actual, const qzQuaternion& expected,
                               float tolerance = 1e-5f) {
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z +
                      actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

inline void ExpectNear(const qzMatrix& actual, const qzMatrix& expected, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

inline qzQuaternion Turn(const qzVector3& axis, float degrees) {
    return QuaternionFromAxisAngle(axis, degrees * 3.14159265f / 180.0f);
}

inline SkeletonBoneRecord BoneRecord(const char* name, int32_t index, qzVector3 head,
                                     qzVector3 tail,
                                     std::vector<SkeletonBoneRecord> children = {}) {
    SkeletonBoneRecord bone;
    bone.name = name;
    bone.index = index;
    bone.head = head;
    bone.tail = tail;
    bone.children = std::move(children);
    return bone;
}

// A body mesh stand-in: its variable set, a pass mask, and the draws it was asked for.
class RecordingBody : public qzSkeletonBody {
public:
    qzShaderVarSet& BoneVariables() override { return variables; }
    uint32_t GetPassMask(int32_t passId) override { return passMask; }
    void Render(const qzMatrix& world, int32_t passIndex, int32_t passId) override { ++renders; }

    // The matrix the variable named `name` points at, or null.
    const float* Matrix(const char16_t* name) {
        for (const auto& [id, record] : variables.Records()) {
            if (record->name.View() == std::u16string_view(name)) {
                return static_cast<const float*>(record->Pointer());
            }
        }
        return nullptr;
    }

    qzShaderVarSet variables;
    uint32_t passMask = 1;
    int renders = 0;
};
