/*
 * Turns a resource name into the path of an existing file by probing one candidate after another
 * with IsFile() until one answers.
 */
#include "foundation/resource_factory.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

bool qzResourceFactory::FindFile(qzSharedString& path, const qzSharedString& name,
                                 bool report) const {
    if (IsFile(name)) {
        path = name;
        return true;
    }
    // Folders added later are more specific (a level's own folder after the shared ones).
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // Folder `Textures` and name `Wood.QZT` give `Textures\Wood.QZT`; the separator is added
        // here, which is why the folder names carry none.
        qzSharedString candidate = FormatString(u"%ls\\%ls", folder->CStr(), name.CStr());
        if (IsFile(candidate)) {
            path = candidate;
            return true;
        }
    }
    if (report) {
        ConsolePrintf(&g_Console, "%ls: %ls ^1%ls^7 not found!", name_.CStr(), kind_.CStr(),
                      name.CStr());
    }
    return false;
}
