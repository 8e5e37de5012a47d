/*
 * Keeps one program-wide list of helicopter types, filled from disk on the first lookup and handed
 * out as pointers into it. Loading sizes the list once, derives each record's strings and id from
 * its folder, then reads its cameras. Because helicopters hold pointers to the elements, the list
 * must not grow or be cleared while one exists.
 */
#include "aircraft/chopper_type.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/name_hash.h"
#include "vehicles/types/file_bytes.h"

#include <algorithm>

namespace {

std::vector<qzChopperType>& Registry() {
    static std::vector<qzChopperType> types;
    return types;
}

bool g_saidNoType = false;

}  // namespace

void qzChopperType::Load() {
    const qzSharedString path = FilePath(u"Properties.XML");
    std::vector<uint8_t> bytes;
    if (!ReadVehicleFile(path, bytes)) {
        ConsolePrintf(&g_Console, "Cannot find %ls", path.CStr());
        LoadText(path, nullptr, 0);
        return;
    }
    LoadText(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void qzChopperType::LoadText(const qzSharedString& path, const char* text, size_t length) {
    cameras.clear();
    if (text != nullptr && !ReadCameraElements(folder, text, length, cameras)) {
        ConsolePrintf(&g_Console, "Car reading error in %ls", path.CStr());
    }
    if (cameras.empty()) {
        cameras.emplace_back();
    }
}

bool qzChopperType::SaveCameras() const {
    bool ok = true;
    const size_t count = std::min<size_t>(cameras.size(), kFixedCameraFiles);
    for (size_t i = 0; i < count; ++i) {
        // The call stands before `&& ok`, so one failed file does not stop the others from being
        // written. Files count from 1: cameras[0] goes to number 1.
        ok = SaveCameraView(CameraFilePath(folder, static_cast<int32_t>(i + 1)), cameras[i]) && ok;
    }
    return ok;
}

void qzChopperType::DrawPreview(const qzMatrix&, uint32_t) const {}

qzSharedString qzChopperType::FilePath(const char16_t* file) const {
    return FormatString(u"%ls\\%ls", folder.CStr(), file);
}

int32_t ChopperTypeNameId(const qzSharedString& name) {
    return static_cast<int32_t>(HashString(name));
}

void LoadChopperTypes() {
    std::vector<qzChopperType>& types = Registry();
    // An empty list counts as not loaded, so while no folder exists each lookup searches the disk
    // again.
    if (!types.empty()) {
        return;
    }
    const std::vector<qzSharedString> folders = FindDistinctFiles(u"Choppers\\*.");
    types.resize(folders.size());
    for (size_t i = 0; i < folders.size(); ++i) {
        qzChopperType& type = types[i];
        type.folder = folders[i];
        const std::u16string_view path = folders[i].View();
        // For "Choppers\Gunship" the last backslash is at index 8, so the name starts at 9 and has
        // 16 - 8 - 1 = 7 characters. A path without a backslash is the name itself.
        const size_t slash = path.rfind(u'\\');
        type.name = slash == std::u16string_view::npos
                        ? folders[i]
                        : folders[i].Mid(static_cast<int32_t>(slash + 1),
                                         static_cast<int32_t>(path.size() - slash - 1));
        type.engineSound = type.FilePath(u"EngineBase.WAV");
        type.nameId = ChopperTypeNameId(type.name);
        type.Load();
    }
}

qzChopperType* FindChopperType(const qzSharedString& name) {
    LoadChopperTypes();
    std::vector<qzChopperType>& types = Registry();
    if (types.empty()) {
        if (!g_saidNoType) {
            g_saidNoType = true;
            ConsolePrintf(&g_Console, "No helicopter type in Choppers: cannot make %ls",
                          name.CStr());
        }
        return nullptr;
    }
    const int32_t id = ChopperTypeNameId(name);
    for (qzChopperType& type : types) {
        // Only ids are compared, so of two names with the same hash the earlier folder wins.
        if (type.nameId == id) {
            return &type;
        }
    }
    return &types.front();
}

const std::vector<qzChopperType>& ChopperTypes() {
    return Registry();
}

void ReleaseChopperTypes() {
    Registry().clear();
    // Lets the message about missing types appear once more after a release.
    g_saidNoType = false;
}
