/*
 * Builds character paths and produces a separate type object for each request, made by the
 * installed maker or, without one, from the folder alone.
 */
#include "vehicles/types/driver_character.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

#include <string>

namespace {

// Not owned, so an installed maker must outlive its use here; null selects the fallback.
qzDriverCharacterMaker* g_maker = nullptr;

}  // namespace

qzSharedString CharacterPath(const qzSharedString& folder, const char16_t* name) {
    std::u16string path(folder.View());
    path += u'\\';
    path += name;
    return qzSharedString::FromWide(path.data(), static_cast<int32_t>(path.size()));
}

void SetDriverCharacterMaker(qzDriverCharacterMaker* maker) {
    g_maker = maker;
}

std::unique_ptr<qzDriverCharacterType> FindDriverCharacterType(const qzSharedString& name) {
    if (name.IsEmpty()) {
        return nullptr;
    }
    const std::u16string own(name.View());
    const qzSharedString folder = CharacterPath(u"Characters", own.c_str());
    if (!FileExists(CharacterPath(folder, u"Body.QZSK"))) {
        ConsolePrintf(&g_Console, "Character %ls not found: no %ls\\Body.QZSK", name.CStr(),
                      folder.CStr());
        return nullptr;
    }
    // The maker is asked only after the Body.QZSK check has passed, and its result is returned as
    // it is, null included.
    if (g_maker != nullptr) {
        return g_maker->MakeDriverCharacter(name);
    }
    auto type = std::make_unique<qzDriverCharacterType>();
    type->name = name;
    type->folder = folder;
    return type;
}
