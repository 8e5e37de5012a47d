// Menu files and the menu loader.
//
// A menu is an XML file ".qzMenu" in the menu folder ("Menu\<name>"). The loader parses it with
// expat (menu/menu_file.cpp, the one file that sees expat): each top-level XML element whose
// name is an element kind (exact case) creates a root element through the kind's factory; every
// XML element nested inside goes to the enclosing element's `ParseElement`; each element gets
// one `Init` at its own end tag. Top-level or nested elements that nobody takes are
// transparent: their children are read as if written in their place. Text content is ignored.
//
//     std::vector<qzGameMenuItem*> roots;
//     LoadMenu(roots, u"Main.qzMenu", true, parameters);   // "Menu\Main.qzMenu"
//
// Two caches keyed by path (letter case ignored) make a menu parse once and let a menu that
// refers back to itself during its own load see its partly built roots instead of recursing.
//
// Menu names come from files, links and dropped files, so they are held to the data tree: a
// name that is absolute (begins with a slash or a backslash, or holds a drive colon) or has a
// ".." component is refused with a console line. A file that includes itself, directly or
// through others, is refused the same way, and includes nest 32 deep at most.
//
// Ownership: every root element the loader creates is entered in the root register, and only
// `DeleteMenuRoot` deletes one: it first takes the element out of both caches and the register,
// so a deleted element is never handed out again. Children belong to their containers. The
// live menu (menu/live_menu.h) decides when a root is no longer used. Main thread only.
#pragma once

#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_item.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One file being parsed; every element's ParseElement and EndElement receive it.
struct qzMenuLoadContext {
    std::vector<qzGameMenuItem*> roots;
    // The element receiving nested XML elements is the last entry.
    std::vector<qzGameMenuItem*> stack;
    qzSharedString path;
    qzPropertyList parameters;
    // The files being parsed into this context, outermost first.
    std::vector<qzSharedString> includes;
};

class qzMenuElementFactory {
public:
    virtual ~qzMenuElementFactory() = default;
    virtual int32_t GetTypeId() const = 0;
    virtual qzGameMenuItem* Create() const = 0;
};

template <class Kind>
class qzMenuElementFactoryOf final : public qzMenuElementFactory {
public:
    int32_t GetTypeId() const override { return Kind::kTypeId; }
    qzGameMenuItem* Create() const override { return new Kind(); }
};

std::vector<qzGameMenuItem*>& LoadMenu(std::vector<qzGameMenuItem*>& roots,
                                       const qzSharedString& name, bool caching,
                                       const qzPropertyList& parameters);
qzGameMenuItem* LoadMenuElement(const qzSharedString& name, bool caching,
                                const qzPropertyList& parameters);
// Parses a further file into an existing context ("File" inside a container).
void LoadMenuFile(qzMenuLoadContext& context, const qzSharedString& name);
void ParseMenuFile(qzMenuLoadContext& context, const qzSharedString& path);
// Parses text already in memory, as ParseMenuFile does with a file's bytes. False on an XML
// error (reported under the context's path).
bool ParseMenuText(qzMenuLoadContext& context, const char* text, int32_t length);

void ClearMenuCache();
// Whether the file at the path is being parsed right now (its roots are not complete).
bool IsMenuBeingLoaded(const qzSharedString& path);
void RemoveMenuFromCaches(const qzSharedString& path);

// The path a menu name loads from ("Menu\%ls" unless it begins with the menu folder); false
// (with the reason logged) for a name that would leave the data tree.
bool MenuPathForName(const qzSharedString& name, qzSharedString& path);

// Element kinds by the HashName of their class name; the factories live until the program ends.
// The kinds of this build are registered by RegisterMenuElementKinds (menu/menu_element_kinds.h).
qzGameMenuItem* CreateMenuElement(const char* kindName);
void RegisterMenuElementKind(std::unique_ptr<qzMenuElementFactory> factory);

// The root register.
bool IsMenuRoot(const qzEntity* element);
// Enters an element the parser created at the top of a file.
void RegisterMenuRoot(qzGameMenuItem* element, const qzSharedString& path);
// The path of the file a registered root was read from; null for other elements.
const qzSharedString* MenuRootPath(const qzEntity* element);
void DeleteMenuRoot(qzGameMenuItem* element);
// Takes a root out of the register and the caches without deleting it: the caller owns it from
// then on (rows built from a template file). False when it was no registered root.
bool ReleaseMenuRoot(qzGameMenuItem* element);
// Every registered root that the filter lets go; used at shut-down and by tests.
template <typename Filter>
void DeleteMenuRootsIf(Filter&& filter);
std::vector<qzGameMenuItem*> MenuRoots();

// Enters the pair unless the name is present already; true when it was entered.
template <typename Map, typename Value>
bool MapInsertByName(Map& map, const qzSharedString& name, Value&& value) {
    return map.emplace(name, std::forward<Value>(value)).second;
}

// Moves the colour of the record toward a colour written as "r,g,b,a" (fewer parts leave the
// rest unchanged); t is clamped to [0, 1].
void LerpColorFromText(qzMenuColorMsg* colour, const qzSharedString& text, float t);
// The language text of the record's text key.
qzSharedString GetMenuKeyText(const qzMenuTextMsg& request);

template <typename Filter>
void DeleteMenuRootsIf(Filter&& filter) {
    for (qzGameMenuItem* root : MenuRoots()) {
        if (filter(root)) {
            DeleteMenuRoot(root);
        }
    }
}
