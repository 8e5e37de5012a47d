/*
 * Turns the text of a weapon property into an entity through a table of creator functions, one
 * slot per fixed name. Registration fills a slot and creation calls it, both finding it by the
 * same case-blind search, so a creator must be registered before a turret asks for its kind. A
 * separate helper writes one shader value across a turret's submesh batches.
 */
#include "weapons/weapon_kinds.h"

#include "foundation/console.h"
#include "model/mesh/mesh.h"
#include "video/shader_instance.h"

#include <array>
#include <set>
#include <string>

namespace {

// A name's position here is also its slot in Creators(): u"qzRocket" is slot 3.
constexpr std::array<const char16_t*, 6> kKinds = {u"qzTankCannon",     u"qzChaingun",
                                                   u"qzRocketLauncher", u"qzRocket",
                                                   u"qzBombLauncher",   u"qzMineLauncher"};

// Built on the first call, so it is ready however early a registration runs; a null slot means not
// registered.
std::array<qzWeaponCreator, kKinds.size()>& Creators() {
    static std::array<qzWeaponCreator, kKinds.size()> creators{};
    return creators;
}

int KindIndex(const qzSharedString& value) {
    for (size_t i = 0; i < kKinds.size(); ++i) {
        if (value.EqualsNoCase(kKinds[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

bool RegisterWeaponKind(const char16_t* name, qzWeaponCreator creator) {
    const int kind = KindIndex(qzSharedString(name));
    if (kind < 0) {
        return false;
    }
    Creators()[kind] = creator;
    return true;
}

qzEntity* CreateWeapon(const qzSharedString& value, const qzWeaponSetup& setup) {
    if (value.EqualsNoCase(u"None")) {
        return nullptr;
    }
    const int kind = KindIndex(value);
    if (kind < 0) {
        ConsolePrintf(&g_Console, "Invalid weapon %ls", value.CStr());
        return nullptr;
    }
    if (Creators()[kind] == nullptr) {
        // Lasts for the whole program: ClearWeaponKinds does not reset it, so a kind already
        // reported stays quiet.
        static std::set<int> said;
        if (said.insert(kind).second) {
            ConsolePrintf(&g_Console, "The weapon %ls is not available yet", kKinds[kind]);
        }
        return nullptr;
    }
    return Creators()[kind](setup);
}

void ClearWeaponKinds() {
    Creators().fill(nullptr);
}

void SetSubmeshShaderValue(const std::vector<qzSubmesh*>& submeshes, int32_t variable,
                           float value) {
    for (qzSubmesh* submesh : submeshes) {
        if (submesh == nullptr) {
            continue;
        }
        for (qzSubmeshBatch& part : submesh->batches) {
            if (part.effect != nullptr) {
                part.effect->SetValue(variable, value);
            }
        }
    }
}
