/*
 * Keeps the car choice as text in the global variable table: number setters format to decimal
 * text, and number getters parse it back or give 0 for an undefined name. Each write is followed
 * by a call to the installed marker. ApplyCarConfig copies the car, skin and decal into one static
 * set-up, which keeps those values until the next call, so a later setter does not show there by
 * itself.
 */
#include "net/online/car_config.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "net/online/room_config.h"

namespace {

qzCarConfigChangeMarker* g_marker = nullptr;

void MarkChanged() {
    // The setters call this after their write, even when the new value equals the old one.
    if (g_marker != nullptr) {
        g_marker->MarkChanged();
    }
}

int32_t IntVariable(const char16_t* name) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() ? variable.GetInt(0) : 0;
}

void SetNumber(const qzSharedString& name, int32_t value) {
    g_Variables.Set(name, FormatString(u"%d", static_cast<int>(value)));
    MarkChanged();
}

qzSharedString PartName(int32_t slot) {
    // Slot 3 gives "PART3". A negative slot would give a name such as "PART-1", so both callers
    // test the sign first.
    return FormatString(u"PART%d", static_cast<int>(slot));
}

}  // namespace

void SetCarConfigChangeMarker(qzCarConfigChangeMarker* marker) {
    g_marker = marker;
}

qzSharedString qzCarConfig::GetCar() {
    return g_Variables.Get(u"CAR").Text();
}

void qzCarConfig::SetCar(const qzSharedString& name) {
    g_Variables.Set(u"CAR", name);
    MarkChanged();
}

int32_t qzCarConfig::GetSkin() {
    return IntVariable(u"SKIN");
}

void qzCarConfig::SetSkin(int32_t skin) {
    SetNumber(u"SKIN", skin);
}

int32_t qzCarConfig::GetDecal() {
    return IntVariable(u"Decal");
}

void qzCarConfig::SetDecal(int32_t decal) {
    SetNumber(u"Decal", decal);
}

qzSharedString qzCarConfig::GetLicensePlate() {
    return g_Variables.Get(u"LicensePlate").Text();
}

int32_t qzCarConfig::GetPart(int32_t slot) {
    if (slot < 0) {
        return 0;
    }
    qzVariable& variable = g_Variables.Get(PartName(slot));
    return variable.IsDefined() ? variable.GetInt(0) : 0;
}

void qzCarConfig::SetPart(int32_t slot, int32_t value) {
    if (slot < 0) {
        ConsolePrintf(&g_Console, "Car configuration: part slot %d does not exist",
                      static_cast<int>(slot));
        return;
    }
    SetNumber(PartName(slot), value);
}

qzOnlineCarSetup& OnlineCarSetup() {
    static qzOnlineCarSetup online;
    return online;
}

void ApplyCarConfig() {
    qzOnlineCarSetup& online = OnlineCarSetup();
    online.car = qzCarConfig::GetCar();
    online.setup.skinIndex = qzCarConfig::GetSkin();
    // Only the first decal slot is written; the others keep what they held.
    online.setup.decalVariants[0] = qzCarConfig::GetDecal();
}

qzSharedString OnlinePlayerName() {
    if (const qzRoomConfig* room = RoomConfig()) {
        return room->account.loginName;
    }
    return g_Engine.Language().GetText(80032);
}
