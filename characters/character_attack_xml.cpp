// The reader of attack files, the one file of the characters that sees expat. Every element,
// whatever its name, applies its attributes to the attack being read; a "Combo" reads (or
// reuses) another attack through the type, with that attack as its own target, so the
// attributes of a file always land on that file's attack.
#include "characters/character_type.h"
#include "foundation/console.h"

#include <expat.h>

#include <memory>

namespace {

struct AttackReading {
    // This struct is the user data expat hands back to the callbacks. It lives on the stack of
    // `ParseCharacterAttack`, which is long enough because the whole text is parsed in one call
    // there.
    qzCharacterType* type;
    qzCharacterAttack* attack;
};

qzSharedString Text(const char* value) {
    return qzSharedString::FromNarrow(value);
}

// The attack owns the animation through a unique_ptr, so the raw pointer in the record stays good
// when `animations` grows; the record must not outlive the attack.
qzAnimationPlay PlayRecord(qzCharacterAttack& attack, const char* file) {
    auto& animation =
        attack.animations.emplace_back(std::make_unique<qzAnimation>(Text(file), true));
    qzAnimationPlay record;
    record.animation = animation.get();
    record.weight = 1.0f;
    return record;
}

void Apply(AttackReading& reading, const char* name, const char* value) {
    qzCharacterAttack& attack = *reading.attack;
    auto is = [name](const char* field) { return EqualsNoCase(name, field); };
    if (is("Key")) {
        attack.key = ActionKeyCode(value);
    } else if (is("KeyModifier")) {
        // Modifiers add up over the file: "AK_WALK" and then "AK_HIKICK" give 32 | 3 = 35. An
        // unknown name adds 0, whereas a later "Key" replaces the earlier one.
        attack.keyModifier |= ActionKeyCode(value);
    } else if (is("Begin")) {
        attack.beginAnimations.push_back(PlayRecord(attack, value));
    } else if (is("End")) {
        attack.endAnimations.push_back(PlayRecord(attack, value));
    } else if (is("Combo")) {
        // The combo's file is parsed by a nested parser with its own `AttackReading`, so this
        // reading goes on with its own attack afterwards.
        reading.type->LoadAttacks(Text(value), attack.combos);
    } else if (is("Damage")) {
        attack.damage = ParseFloat(Text(value).CStr());
    } else if (is("Force")) {
        attack.force = ParseFloat(Text(value).CStr());
    } else if (is("RagdollTime")) {
        attack.ragdollTime = ParseFloat(Text(value).CStr());
    } else if (is("BeginSound")) {
        attack.beginSound = Text(value);
    } else if (is("HitSound")) {
        attack.hitSound = Text(value);
    } else if (is("EndSound")) {
        attack.endSound = Text(value);
    } else if (is("DamageBone")) {
        const int32_t bone = reading.type->BoneIndex(value);
        // An unknown bone gives -1 and is dropped, which keeps every entry a valid index into the
        // type's bone list.
        if (bone >= 0) {
            attack.damageBones.push_back(bone);
        }
    }
}

void XMLCALL StartElement(void* userData, const XML_Char*, const XML_Char** attributes) {
    auto* reading = static_cast<AttackReading*>(userData);
    // expat passes names and values alternately in one array that ends with a null pointer, hence
    // the steps of two.
    for (const XML_Char** a = attributes; a && a[0] && a[1]; a += 2) {
        Apply(*reading, a[0], a[1]);
    }
}

void XMLCALL EndElement(void*, const XML_Char*) {}

}  // namespace

void ParseCharacterAttack(qzCharacterType& type, qzCharacterAttack& attack,
                          const qzSharedString& fileName, const char* text, int32_t length) {
    AttackReading reading{&type, &attack};
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        ConsolePrintf(&g_Console, "%ls contains errors", fileName.CStr());
        return;
    }
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // The final 1 marks this as the last piece, so a document cut off in the middle counts as an
    // error. Attributes applied before the error stay in the attack.
    if (XML_Parse(parser, text != nullptr ? text : "", length, 1) == XML_STATUS_ERROR) {
        ConsolePrintf(&g_Console, "%ls contains errors", fileName.CStr());
    }
    XML_ParserFree(parser);
}
