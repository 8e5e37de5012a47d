#include "vehicles/types/driver_character.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

#include <map>
#include <memory>
#include <string>

qzSharedString CharacterPath(const qzSharedString& folder, const char16_t* name) {
    std::u16string path(folder.View());
    path += u'\\';
    path += name;
    return qzSharedString::FromWide(path.data(), static_cast<int32_t>(path.size()));
}

qzDriverCharacterType* FindDriverCharacterType(const qzSharedString& name) {
    static std::map<std::u16string, std::unique_ptr<qzDriverCharacterType>> types;
    if (name.IsEmpty()) {
        return nullptr;
    }
    std::u16string key(name.View());
    for (char16_t& c : key) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    auto found = types.find(key);
    if (found != types.end()) {
        return found->second.get();
    }
    const std::u16string own(name.View());
    const qzSharedString folder = CharacterPath(u"Characters", own.c_str());
    if (!FileExists(CharacterPath(folder, u"Body.QZSK"))) {
        ConsolePrintf(&g_Console, "Character %ls not found: no %ls\\Body.QZSK", name.CStr(),
                      folder.CStr());
        return nullptr;
    }
    auto type = std::make_unique<qzDriverCharacterType>();
    type->name = name;
    type->folder = folder;
    qzDriverCharacterType* result = type.get();
    types.emplace(key, std::move(type));
    return result;
}
