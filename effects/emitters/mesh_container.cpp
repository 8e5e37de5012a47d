/*
 * Loads the meshes that file patterns match and publishes the list by name for the whole process.
 * Reading a description fills the name and the meshes; Register then makes the container findable,
 * so the name must have been read by that time.
 */
#include "effects/emitters/mesh_container.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

qzNameMap<qzMeshContainer>& MeshContainerRegistry() {
    static qzNameMap<qzMeshContainer> registry;
    return registry;
}

qzMeshContainer::qzMeshContainer() = default;

qzMeshContainer::~qzMeshContainer() {
    // The registry keeps a plain pointer, which would dangle if the entry outlived the container.
    MeshContainerRegistry().erase(name_);
}

void qzMeshContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                           const char** attributes) {
    stack.Push(this);
    if (!DescriptionNameIs(name, "MeshContainer")) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name_ = DescriptionText(value);
        } else if (DescriptionNameIs(key, "FileName")) {
            const qzSharedString pattern = DescriptionText(value);
            std::vector<qzSharedString> files;
            if (!FindFiles(files, pattern, true, true)) {
                ConsolePrintf(&g_Console, "%ls not found", pattern.CStr());
                // Leaves just the handling of this attribute; the remaining ones are still read.
                return;
            }
            for (const qzSharedString& file : files) {
                meshes.push_back(std::make_unique<qzStaticMesh>(file));
            }
        }
    });
}

void qzMeshContainer::Register() {
    MeshContainerRegistry().emplace(name_, this);
}

void qzMeshContainer::Unregister() {
    MeshContainerRegistry().erase(name_);
}
