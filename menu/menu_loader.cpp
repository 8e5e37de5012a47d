/*
 * Turns menu names into paths, loads menus into root elements and keeps account of those roots.
 * LoadMenu checks the name and the file, then the two caches, and otherwise parses into a context
 * of its own, whose roots go to the caller and, when caching, into the loaded cache. Factories
 * must be registered before a file that uses their kind is parsed. The root register stands apart
 * from the caches: clearing the caches deletes no element, while releasing a root takes it out of
 * both.
 */
#include "menu/menu_loader.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/containers.h"
#include "foundation/file_system.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

std::map<int32_t, std::unique_ptr<qzMenuElementFactory>>& Kinds() {
    static std::map<int32_t, std::unique_ptr<qzMenuElementFactory>> kinds;
    return kinds;
}

// The pointers lead to contexts on the stack of running LoadMenu calls, so an entry must be gone
// before its call returns.
std::map<qzSharedString, qzMenuLoadContext*, qzNameLess>& MenusBeingLoaded() {
    static std::map<qzSharedString, qzMenuLoadContext*, qzNameLess> menus;
    return menus;
}

std::map<qzSharedString, std::vector<qzGameMenuItem*>, qzNameLess>& LoadedMenus() {
    static std::map<qzSharedString, std::vector<qzGameMenuItem*>, qzNameLess> menus;
    return menus;
}

// In creation order, so that shut-down deletes in a fixed order.
std::vector<qzGameMenuItem*>& Roots() {
    static std::vector<qzGameMenuItem*> roots;
    return roots;
}

std::map<const qzEntity*, qzSharedString>& RootPaths() {
    static std::map<const qzEntity*, qzSharedString> paths;
    return paths;
}

bool StartsWithMenuFolder(const qzSharedString& name) {
    return name.StartsWithNoCase(u"Menu\\");
}

// Absolute names and ".." components would reach outside the data tree.
bool LeavesDataTree(const qzSharedString& name) {
    std::u16string_view text = name.View();
    if (!text.empty() && (text[0] == u'/' || text[0] == u'\\')) {
        return true;
    }
    if (text.find(u':') != std::u16string_view::npos) {
        return true;
    }
    size_t start = 0;
    // Compares whole components, so "a..b" passes, while "a\..\b" is refused: start 0 yields "a",
    // then start 2 yields "..".
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        if (text.substr(start, end - start) == u"..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

bool MenuPathForName(const qzSharedString& name, qzSharedString& path) {
    if (LeavesDataTree(name)) {
        ConsolePrintf(&g_Console, "Menu name %ls refused: menus are read from the data tree only",
                      name.CStr());
        return false;
    }
    if (StartsWithMenuFolder(name)) {
        path = name;
    } else {
        path.Format(u"Menu\\%ls", name.CStr());
    }
    return true;
}

std::vector<qzGameMenuItem*>& LoadMenu(std::vector<qzGameMenuItem*>& roots,
                                       const qzSharedString& name, bool caching,
                                       const qzPropertyList& parameters) {
    // Cleared first, so a refused name or a missing file leaves an empty list, not the caller's
    // old entries. The returned reference is this same list.
    roots.clear();
    qzSharedString path;
    if (!MenuPathForName(name, path)) {
        return roots;
    }
    if (!FileExists(path)) {
        ConsolePrintf(&g_Console, "%ls could not be found", name.CStr());
        return roots;
    }
    if (caching) {
        auto loading = MenusBeingLoaded().find(path);
        if (loading != MenusBeingLoaded().end()) {
            // A menu that asks for itself during its own load gets the roots entered so far, which
            // may be none.
            roots = loading->second->roots;
            return roots;
        }
        auto loaded = LoadedMenus().find(path);
        if (loaded != LoadedMenus().end()) {
            // A hit hands out the elements built by the earlier load, so the parameters passed now
            // have no effect on them.
            roots = loaded->second;
            return roots;
        }
    }
    qzMenuLoadContext context;
    context.path = path;
    context.parameters = parameters;
    if (!caching) {
        context.parameters.Set(u"PreCache", u"0");
    } else {
        MapInsertByName(MenusBeingLoaded(), path, &context);
    }
    ParseMenuFile(context, path);
    if (caching) {
        MenusBeingLoaded().erase(path);
        // An empty result is stored too, so the file is not parsed again until its entry is
        // removed.
        LoadedMenus().emplace(path, context.roots);
    }
    roots = context.roots;
    return roots;
}

qzGameMenuItem* LoadMenuElement(const qzSharedString& name, bool caching,
                                const qzPropertyList& parameters) {
    std::vector<qzGameMenuItem*> roots;
    LoadMenu(roots, name, caching, parameters);
    return roots.empty() ? nullptr : roots.front();
}

void LoadMenuFile(qzMenuLoadContext& context, const qzSharedString& name) {
    qzSharedString path;
    if (!MenuPathForName(name, path)) {
        return;
    }
    if (!FileExists(path)) {
        ConsolePrintf(&g_Console, "Cannot find menu %ls", name.CStr());
        return;
    }
    // A file may be included many times, but never inside itself.
    for (const qzSharedString& open : context.includes) {
        if (open.EqualsNoCase(path)) {
            ConsolePrintf(&g_Console, "Menu: %ls includes itself; the include is skipped",
                          path.CStr());
            return;
        }
    }
    // Parses into the caller's context without consulting the caches, so each include is read
    // afresh with the parameters that context holds.
    ParseMenuFile(context, path);
}

void ClearMenuCache() {
    // Only the cache entries go. The elements stay in the root register until they are released or
    // deleted, and the next LoadMenu builds new ones.
    MenusBeingLoaded().clear();
    LoadedMenus().clear();
}

bool IsMenuBeingLoaded(const qzSharedString& path) {
    return MenusBeingLoaded().count(path) != 0;
}

void RemoveMenuFromCaches(const qzSharedString& path) {
    LoadedMenus().erase(path);
    MenusBeingLoaded().erase(path);
}

qzGameMenuItem* CreateMenuElement(const char* kindName) {
    if (!kindName) {
        return nullptr;
    }
    auto it = Kinds().find(HashName(kindName));
    return it == Kinds().end() ? nullptr : it->second->Create();
}

void RegisterMenuElementKind(std::unique_ptr<qzMenuElementFactory> factory) {
    if (factory) {
        int32_t id = factory->GetTypeId();
        // The first factory under an id stays; a later one for the same id is destroyed when this
        // function returns.
        Kinds().emplace(id, std::move(factory));
    }
}

bool IsMenuRoot(const qzEntity* element) {
    return element && std::find(Roots().begin(), Roots().end(), element) != Roots().end();
}

void RegisterMenuRoot(qzGameMenuItem* element, const qzSharedString& path) {
    // Call this once per element: ReleaseMenuRoot erases a single entry, so a second one would
    // outlast the element.
    Roots().push_back(element);
    RootPaths()[element] = path;
}

const qzSharedString* MenuRootPath(const qzEntity* element) {
    auto it = RootPaths().find(element);
    return it == RootPaths().end() ? nullptr : &it->second;
}

void DeleteMenuRoot(qzGameMenuItem* element) {
    // Elements that are not registered roots, such as the children of a container, are left alone.
    if (ReleaseMenuRoot(element)) {
        delete element;
    }
}

bool ReleaseMenuRoot(qzGameMenuItem* element) {
    auto it = std::find(Roots().begin(), Roots().end(), element);
    if (it == Roots().end()) {
        return false;
    }
    Roots().erase(it);
    // A later element may be allocated at the same address, so the path must not stay behind.
    RootPaths().erase(element);
    for (auto entry = LoadedMenus().begin(); entry != LoadedMenus().end();) {
        std::vector<qzGameMenuItem*>& list = entry->second;
        if (std::find(list.begin(), list.end(), element) != list.end()) {
            // The whole entry goes, because a list short of one root would pass for the complete
            // menu. If a menu has roots A and B, releasing A leaves B registered, and the next
            // cached load builds both anew.
            entry = LoadedMenus().erase(entry);
        } else {
            ++entry;
        }
    }
    for (auto& [path, context] : MenusBeingLoaded()) {
        // A menu still being parsed loses just this element; otherwise LoadMenu would copy the
        // pointer into the loaded cache when the parse ends.
        std::erase(context->roots, element);
    }
    return true;
}

std::vector<qzGameMenuItem*> MenuRoots() {
    // Returned as a copy, so DeleteMenuRootsIf can delete roots while it walks the list.
    return Roots();
}

void LerpColorFromText(qzMenuColorMsg* colour, const qzSharedString& text, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    float* parts[4] = {&colour->colour.r, &colour->colour.g, &colour->colour.b, &colour->colour.a};
    int32_t position = 0;
    // The parts are read in the order r, g, b, a, and the first missing comma ends the loop. From
    // (0, 0, 0, 1), the text "1,0.5" with t 0.5 gives r 0.5 and g 0.25, and leaves b and a as they
    // were.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            int32_t comma = text.FindChar(u',', 1, position);
            if (comma >= text.Length()) {
                break;
            }
            position = comma + 1;
        }
        float read = text.ToFloat(position);
        *parts[i] = *parts[i] + (read - *parts[i]) * t;
    }
}

qzSharedString GetMenuKeyText(const qzMenuTextMsg& request) {
    return g_Engine.Language().GetText(request.textKey.CStr());
}
