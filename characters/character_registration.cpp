/*
 * Turns character types into the joint settings that the cars' driver figures use. Registration
 * installs one static maker; asked for a name, it takes the listed type or loads a temporary one,
 * and both ways end in the same field-by-field copy. Shutdown withdraws the maker and then empties
 * the list.
 */
#include "characters/character_registration.h"

#include "foundation/name_hash.h"

namespace {

class qzCharacterDriverMaker : public qzDriverCharacterMaker {
public:
    std::unique_ptr<qzDriverCharacterType> MakeDriverCharacter(
        const qzSharedString& name) override {
        // False asks for null on a miss; a random type here would give the figure foreign joints.
        if (const qzCharacterType* listed = FindCharacterType(HashString(name), false)) {
            return DriverCharacterFromType(*listed);
        }
        // This type dies on return, so the result must not point into it.
        qzCharacterType temporary;
        temporary.Load(FormatString(u"%ls.QZC", name.CStr()));
        return DriverCharacterFromType(temporary);
    }
};

qzCharacterDriverMaker g_driverMaker;

}  // namespace

std::unique_ptr<qzDriverCharacterType> DriverCharacterFromType(const qzCharacterType& type) {
    auto copy = std::make_unique<qzDriverCharacterType>();
    copy->name = type.name;
    copy->folder = type.folder;
    copy->joints.reserve(type.joints.size());
    for (const qzCharacterJoint& joint : type.joints) {
        qzJointSettings& settings = copy->joints.emplace_back();
        settings.parentBone = joint.parent;
        settings.childBone = joint.child;
        // A joint known only from the cache file has depth 0 here.
        settings.first = joint.depth;
        settings.mass = joint.mass;
        settings.second = joint.kind;
        settings.limitEnabled = joint.limit1Enabled;
        settings.lowStop = joint.minAngle1;
        settings.highStop = joint.maxAngle1;
        settings.values[0] = joint.stopCFM1;
        settings.values[1] = joint.stopERP1;
        settings.secondLimitEnabled = joint.limit2Enabled;
        settings.secondLowStop = joint.minAngle2;
        settings.secondHighStop = joint.maxAngle2;
        settings.secondValues[0] = joint.stopCFM2;
        settings.secondValues[1] = joint.stopERP2;
    }
    return copy;
}

void RegisterCharacters() {
    SetDriverCharacterMaker(&g_driverMaker);
}

void ReleaseCharacters() {
    // The maker goes first, because a look-up after the list is emptied would load every type
    // again.
    SetDriverCharacterMaker(nullptr);
    ReleaseCharacterTypes();
}
