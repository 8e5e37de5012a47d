/*
 * Loads plane and ship types from their folders and finds them by the hash of their name. One set
 * of templates serves both kinds: it lists the folders, derives the strings of each record, then
 * runs a step per kind that loads cameras and properties. The OnXmlElement methods copy attributes
 * into fields, and a field whose attribute is absent keeps its value. Lookups load on first use
 * and return pointers into the registries, which hold until ReleasePlaneShipTypes clears them.
 */
#include "aircraft/plane_ship_types.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/name_hash.h"
#include "vehicles/types/file_bytes.h"

#include <cstdlib>

namespace {

float Number(const char* value) {
    // A standard decimal conversion: blanks skipped, stops where the number ends, 0 for none.
    return std::strtof(value, nullptr);
}

// "Planes\B17" -> "B17".
qzSharedString NameOf(const qzSharedString& folder) {
    // Remembers the place after the last backslash. In "Planes\B17" it is at index 6, so start is
    // 7 and 10 - 7 = 3 characters remain. Without a backslash start stays 0 and the whole text is
    // the name.
    const char16_t* text = folder.CStr();
    int32_t start = 0;
    for (int32_t i = 0; text != nullptr && text[i] != 0; ++i) {
        if (text[i] == u'\\') {
            start = i + 1;
        }
    }
    return folder.Mid(start, folder.Length() - start);
}

// The order counts: the name comes from the folder and the id from the name. This must run before
// the step that loads cameras and properties, which builds its paths from `type.folder`.
template <typename Type>
void FillStrings(Type& type, const qzSharedString& folder) {
    type.folder = folder;
    type.name = NameOf(folder);
    type.nameId = HashString(type.name);
    type.engineSound = FormatString(u"%ls\\Engine.WAV", folder.CStr());
}

template <typename Type>
void ReadProperties(Type& type, bool (*parse)(Type&, const char*, size_t), const char* error) {
    std::vector<uint8_t> bytes;
    if (!ReadVehicleFile(FormatString(u"%ls\\Properties.XML", type.folder.CStr()), bytes)) {
        return;  // no file: the type keeps what it has
    }
    // A failed parse is only reported; the type stays in the registry and can still be found.
    if (!parse(type, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        ConsolePrintfLevel1(&g_Console, "%s", error);
    }
}

template <typename Type, typename Fill>
void LoadRegistry(std::vector<Type>& registry, const char16_t* pattern, Fill fill) {
    // Entries mean the folders were read already. An empty registry is searched for again on each
    // call, so a missing folder costs a disk search per lookup.
    if (!registry.empty()) {
        return;
    }
    std::vector<qzSharedString> folders;
    FindFiles(folders, qzSharedString(pattern), true, true);
    // All records are created before the first is filled, so their addresses do not move while
    // loading, and the pointers FindType gives out later stay good.
    registry.assign(folders.size(), Type());
    for (size_t i = 0; i < folders.size(); ++i) {
        FillStrings(registry[i], folders[i]);
        fill(registry[i]);
    }
}

template <typename Type>
Type* FindType(std::vector<Type>& registry, const qzVehicleSpawnData& data) {
    const uint32_t id = HashString(data.typeName);
    for (Type& type : registry) {
        if (type.nameId == id) {
            return &type;
        }
    }
    // An unknown name falls back to the first folder's type, so callers see null only when the
    // registry is empty.
    return registry.empty() ? nullptr : &registry.front();
}

// Reads a colour channel of 0..255 into 0..1.
void Channel(float& into, const char* value) {
    // A value of 51 gives 0.2. Nothing is clamped, so 510 gives 2, and text without a number gives
    // 0.
    into = Number(value) / 255.0f;
}

}  // namespace

std::vector<qzAirPlaneType>& PlaneTypes() {
    // Living inside the function, the registry is constructed on the first call, whatever the
    // order in which other static objects are set up.
    static std::vector<qzAirPlaneType> registry;
    return registry;
}

std::vector<qzShipType>& ShipTypes() {
    static std::vector<qzShipType> registry;
    return registry;
}

void qzAirPlaneType::LoadCameras() {
    LoadFixedCameras(folder, cameras);
}

bool qzAirPlaneType::SaveCameras() const {
    return SaveFixedCameras(folder, cameras);
}

void qzAirPlaneType::DrawPreview(const qzMatrix&, int32_t) const {}

void qzAirPlaneType::OnXmlElement(const char* element, const char* const* attributes) {
    if (!EqualsNoCase(element, "Plane")) {
        return;
    }
    // The list alternates names and values and ends with null, hence the step of two. Testing a[1]
    // as well stops at a name without a value. Unknown names are passed over, and of a repeated
    // name the last value wins.
    for (const char* const* a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr;
         a += 2) {
        const char* key = a[0];
        const char* value = a[1];
        auto is = [key](const char* name) { return EqualsNoCase(key, name); };
        if (is("AttackMode")) {
            // Compared without regard to case; any value other than "Bomber" gives 0.
            bomber = EqualsNoCase(value, "Bomber") ? 1 : 0;
        } else if (is("Speed")) {
            speed = Number(value);
        } else if (is("UpDown")) {
            upDown = Number(value);
        } else if (is("LeftRight")) {
            leftRight = Number(value);
        } else if (is("RollSpeed")) {
            rollSpeed = Number(value);
        } else if (is("RetargetTimer")) {
            retargetTimer = Number(value);
        } else if (is("TrailSize")) {
            trailSize = Number(value);
        } else if (is("TrailAlpha")) {
            trailAlpha = Number(value);
        } else if (is("HUDColorR")) {
            Channel(hudColor[0], value);
        } else if (is("HUDColorG")) {
            Channel(hudColor[1], value);
        } else if (is("HUDColorB")) {
            Channel(hudColor[2], value);
        } else if (is("HUDColorA")) {
            Channel(hudColor[3], value);
        } else if (is("HUDRadar")) {
            hudRadar = qzSharedString::FromNarrow(value);
        }
    }
}

void qzShipType::LoadCameras() {
    LoadFixedCameras(folder, cameras);
}

bool qzShipType::SaveCameras() const {
    return SaveFixedCameras(folder, cameras);
}

void qzShipType::DrawPreview(const qzMatrix&, int32_t) const {}

void qzShipType::OnXmlElement(const char* element, const char* const* attributes) {
    if (!EqualsNoCase(element, "Ship")) {
        return;
    }
    // The same walk over name and value pairs as for planes, with the ship's own set of names.
    for (const char* const* a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr;
         a += 2) {
        const char* key = a[0];
        const char* value = a[1];
        auto is = [key](const char* name) { return EqualsNoCase(key, name); };
        if (is("Speed")) {
            speed = Number(value);
        } else if (is("Steer")) {
            steer = Number(value);
        } else if (is("TrailSize")) {
            trailSize = Number(value);
        } else if (is("ExplodeWhileSinking")) {
            // Read as a number and not as a word, so "true" would give 0.
            explodeWhileSinking = Number(value);
        } else if (is("SinkRotSpeed")) {
            sinkRotSpeed = Number(value);
        } else if (is("TargetCenter")) {
            targetCenter = Number(value);
        } else if (is("HUDColorR")) {
            Channel(hudColor[0], value);
        } else if (is("HUDColorG")) {
            Channel(hudColor[1], value);
        } else if (is("HUDColorB")) {
            Channel(hudColor[2], value);
        } else if (is("HUDColorA")) {
            Channel(hudColor[3], value);
        } else if (is("HUDRadar")) {
            hudRadar = qzSharedString::FromNarrow(value);
        }
    }
}

void LoadPlaneTypes() {
    // The lambda runs once per folder, when `type.folder` is already set; both of its steps read
    // from that folder.
    LoadRegistry(PlaneTypes(), u"Planes\\*.", [](qzAirPlaneType& type) {
        type.LoadCameras();
        ReadProperties(type, ParsePlaneTypeXml, "qzAirPlaneType reading error");
    });
}

void LoadShipTypes() {
    LoadRegistry(ShipTypes(), u"Ships\\*.", [](qzShipType& type) {
        type.LoadCameras();
        ReadProperties(type, ParseShipTypeXml, "qzShipType reading error");
    });
}

qzAirPlaneType* FindPlaneType(const qzVehicleSpawnData& data) {
    // Loading here spares callers a separate call; once the registry holds types it returns at
    // once.
    LoadPlaneTypes();
    return FindType(PlaneTypes(), data);
}

qzShipType* FindShipType(const qzVehicleSpawnData& data) {
    LoadShipTypes();
    return FindType(ShipTypes(), data);
}

void ReleasePlaneShipTypes() {
    // Clearing destroys the records, so pointers from earlier lookups must no longer be used. The
    // next lookup reads the folders afresh.
    PlaneTypes().clear();
    ShipTypes().clear();
}
