// What the driver figure needs of a character type, until the characters bring their own type
// files: the folder "Characters\\<name>" (found when it holds "Body.QZSK") and the joint
// settings list, which starts empty, so that every joint of the figure's ragdoll takes the
// default record (mass 10, no stops) that the figure appends. The types are made once and kept
// for the process by name (letter case ignored):
//
//     qzDriverCharacterType* type = FindDriverCharacterType(u"Driver");
//
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

// One joint's settings between a parent and a child bone.
struct qzJointSettings {
    qzSharedString parentBone;
    qzSharedString childBone;
    int32_t first = 0;
    float mass = 10.0f;
    int32_t second = 2;
    int32_t limitEnabled = 0;
    float lowStop = 0.0f;  // degrees
    float highStop = 0.0f;
    float values[2] = {0.0f, 0.0f};
    int32_t secondLimitEnabled = 0;
    float secondLowStop = 0.0f;
    float secondHighStop = 0.0f;
    float secondValues[2] = {0.0f, 0.0f};
};

// What the figure needs of a character type: its folder and its joint settings.
struct qzDriverCharacterType {
    qzSharedString name;
    qzSharedString folder;  // "Characters\<name>"
    std::vector<qzJointSettings> joints;
};

// The character type of that name, made once per process; null (with a console line) when the
// name is empty or its folder holds no "Body.QZSK".
qzDriverCharacterType* FindDriverCharacterType(const qzSharedString& name);

// "<folder>\\<name>": a file of a character's folder.
qzSharedString CharacterPath(const qzSharedString& folder, const char16_t* name);
