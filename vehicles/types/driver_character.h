// What the driver figure needs of a character type: its folder "Characters\\<name>" (whose
// "Body.QZSK" and "Body.QZM" make the figure) and its ragdoll joint settings. The character
// types sit above the cars, so they install a maker here at start-up
// (`SetDriverCharacterMaker`, done by `RegisterCharacters`), and each figure gets its own copy,
// which it may extend with default joints without changing the type:
//
//     std::unique_ptr<qzDriverCharacterType> type = FindDriverCharacterType(u"Driver");
//
// Without a maker (a program that registers no characters, the vehicle tests) the copy is made
// from the folder alone, with no joint settings, so every joint of the figure's ragdoll takes
// the default record (mass 10, no stops) that the figure appends.
//
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <memory>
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

class qzDriverCharacterMaker {
public:
    virtual ~qzDriverCharacterMaker() = default;
    // The figure's copy of the named character type, or null (said why).
    virtual std::unique_ptr<qzDriverCharacterType> MakeDriverCharacter(
        const qzSharedString& name) = 0;
};

void SetDriverCharacterMaker(qzDriverCharacterMaker* maker);

// A copy of the character type of that name for one figure; null (with a console line) when the
// name is empty or its folder holds no "Body.QZSK".
std::unique_ptr<qzDriverCharacterType> FindDriverCharacterType(const qzSharedString& name);

// "<folder>\\<name>": a file of a character's folder.
qzSharedString CharacterPath(const qzSharedString& folder, const char16_t* name);
