/*
 * Keeps the list of usable vehicle types and answers look-ups by name id, name or index.
 * LoadCarTypes fills the list under the lock and returns at once when it already holds types; the
 * look-ups by id or name call it first, while CarTypeCount and CarTypeAt read the list as it
 * stands. An index is a position in the list, so it holds until ReleaseCarTypes empties it. The
 * console command reads descriptions into the existing objects, which leaves indices and pointers
 * unchanged.
 */
#include "vehicles/types/car_catalogue.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/file_system.h"
#include "foundation/lock.h"
#include "foundation/mlp.h"
#include "platform/text/random.h"
#include "vehicles/types/car_type.h"

#include <memory>
#include <vector>

namespace {

qzLock g_carTypeLock;
// Each type has its own allocation, so growing the list does not move it and pointers from
// CarTypeAt last until the list is cleared.
std::vector<std::unique_ptr<qzCarType>> g_catalogue;

QZ_CONSOLE_COMMAND(qzCarRefreshCommand, u"CARREFRESH");

void qzCarRefreshCommand::Execute(const qzSharedString&) {
    // A catalogue built just now has read every description already.
    const bool built = CarTypeCount() > 0;
    LoadCarTypes();
    const int32_t count = built ? ReloadCarTypesXml() : CarTypeCount();
    for (int32_t i = 0; i < count; ++i) {
        const qzCarType& type = *g_catalogue[static_cast<size_t>(i)];
        ConsolePrintf(
            &g_Console,
            "%ls: %d chassis models, %d skins, %d part groups, %d decal slots, "
            "%d cameras, %d engine sounds, %d weapons",
            type.name.CStr(), static_cast<int>(type.chassisModels.size()),
            static_cast<int>(type.skins.size()), static_cast<int>(type.partGroups.size()),
            static_cast<int>(type.decalSlots.size()), static_cast<int>(type.cameras.size()),
            static_cast<int>(type.engineSounds.size()), static_cast<int>(type.weapons.size()));
    }
    ConsolePrintf(&g_Console, "CARREFRESH read the description files of %d vehicle types",
                  static_cast<int>(count));
}

}  // namespace

void LoadCarTypes() {
    qzLockGuard guard(g_carTypeLock);
    // Tested under the lock, so a thread that waited for another's build finds the list filled and
    // adds nothing twice.
    if (!g_catalogue.empty()) {
        return;
    }
    for (const qzSharedString& file : ListFiles(u"Vehicles\\*.QZC")) {
        auto type = std::make_unique<qzCarType>();
        type->LoadBinary(file);
        // Checked after loading because the ram timer comes from the description file. A rejected
        // type is destroyed here and takes no index.
        if (const char16_t* why = type->WhyUnusable()) {
            ConsolePrintf(&g_Console, "Vehicle type %ls is not used: its %ls", type->name.CStr(),
                          why);
            continue;
        }
        g_catalogue.push_back(std::move(type));
    }
}

int32_t FindCarTypeIndex(int32_t nameId, bool random) {
    LoadCarTypes();
    const int32_t count = CarTypeCount();
    for (int32_t i = 0; i < count; ++i) {
        if (g_catalogue[static_cast<size_t>(i)]->nameId == nameId) {
            return i;
        }
    }
    if (count == 0 || !random) {
        return -1;
    }
    // The count is above 0 here, so the remainder is defined.
    return qz::platform::Rand() % count;
}

int32_t FindCarTypeIndexByName(const qzSharedString& name, bool random) {
    return FindCarTypeIndex(TypeNameId(name), random);
}

int32_t CarTypeCount() {
    return static_cast<int32_t>(g_catalogue.size());
}

qzCarType* CarTypeAt(int32_t index) {
    if (index < 0 || index >= CarTypeCount()) {
        return nullptr;
    }
    return g_catalogue[static_cast<size_t>(index)].get();
}

int32_t ReloadCarTypesXml() {
    for (const std::unique_ptr<qzCarType>& type : g_catalogue) {
        // Copied first because LoadXml writes over the type in place.
        const float ram[5] = {type->ramForce, type->ramTimer, type->ramMinSpeed, type->ramRotation,
                              type->ramDelay};
        type->LoadXml();
        // The negated comparison catches NaN as well as 0 and negatives. All five values go back
        // together, so old and new ram settings never mix.
        if (!(type->ramTimer > 0.0f)) {
            ConsolePrintf(
                &g_Console,
                "Vehicle type %ls keeps its ram settings: its new ram timer is not above 0",
                type->name.CStr());
            type->ramForce = ram[0];
            type->ramTimer = ram[1];
            type->ramMinSpeed = ram[2];
            type->ramRotation = ram[3];
            type->ramDelay = ram[4];
        }
    }
    return CarTypeCount();
}

void RegisterVehicleCommands(qzMLP& engine) {
    static qzCarRefreshCommand refresh;
    engine.AddCommand(&refresh);
}

void ReleaseCarTypes() {
    qzLockGuard guard(g_carTypeLock);
    g_catalogue.clear();
}
