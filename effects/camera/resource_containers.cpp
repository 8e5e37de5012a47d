/*
 * Fills containers with the textures or shaders that file patterns match, and lists the containers
 * by name. Both kinds share one template for reading the description and one for leaving the
 * registry; they differ in registry, element name and load call. The description has to be read
 * before registering, because it supplies the key.
 */
#include "effects/camera/resource_containers.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "video/video.h"

namespace {

// The search uses the container's current name, so the name must not change while it is
// registered. A second call finds no entry of its own and does nothing, which lets the destructor
// follow an earlier Unregister.
template <typename Container>
void EraseEntryOf(qzNameMap<Container>& registry, Container* container) {
    const auto entry = registry.find(container->name);
    // If A and B are both named "Particles" and A entered first, B finds A's entry here and leaves
    // it in place.
    if (entry != registry.end() && entry->second == container) {
        registry.erase(entry);
    }
}

// Reads "Name" and "FileName" of the container's own element in document order; `load` makes
// one resource of a file name (null when it does not load).
template <typename Container, typename Load>
void ReadContainer(Container& container, const char* element, const char* expected,
                   const char** attributes, Load&& load) {
    if (!DescriptionNameIs(element, expected)) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            container.name = DescriptionText(value);
        } else if (DescriptionNameIs(key, "FileName")) {
            const qzSharedString pattern = DescriptionText(value);
            const std::vector<qzSharedString> files = FindDistinctFiles(pattern);
            if (files.empty()) {
                ConsolePrintf(&g_Console, "%ls not found", pattern.CStr());
                // This leaves only the handler for this attribute; the ones after it are still
                // read.
                return;
            }
            qzVideo* video = CurrentVideoDevice();
            for (const qzSharedString& file : files) {
                // An entry is added for every matched file, loaded or not, so three matches with
                // one failure give three entries, and users must test each for null.
                container.resources.emplace_back(video != nullptr ? load(*video, file) : nullptr);
            }
        }
    });
}

}  // namespace

qzNameMap<qzTextureContainer>& TextureContainerRegistry() {
    // Built on the first call, so it is ready whichever code asks first.
    static qzNameMap<qzTextureContainer> registry;
    return registry;
}

qzNameMap<qzShaderContainer>& ShaderContainerRegistry() {
    static qzNameMap<qzShaderContainer> registry;
    return registry;
}

qzTextureContainer::~qzTextureContainer() {
    EraseEntryOf(TextureContainerRegistry(), this);
}

void qzTextureContainer::Register(uint8_t* /*payload*/) {
    // A container turned away because its name is taken is not entered when the holder leaves; it
    // needs another Register.
    TextureContainerRegistry().emplace(name, this);
}

void qzTextureContainer::Unregister(uint8_t* /*payload*/) {
    EraseEntryOf(TextureContainerRegistry(), this);
}

void qzTextureContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                              const char** attributes) {
    stack.Push(this);
    ReadContainer(
        *this, element, "TextureContainer", attributes,
        [](qzVideo& video, const qzSharedString& file) { return video.LoadTexture(file); });
}

// The shader containers have a registry of their own, so a texture container may bear the same
// name without a clash.
qzShaderContainer::~qzShaderContainer() {
    EraseEntryOf(ShaderContainerRegistry(), this);
}

void qzShaderContainer::Register(uint8_t* /*payload*/) {
    ShaderContainerRegistry().emplace(name, this);
}

void qzShaderContainer::Unregister(uint8_t* /*payload*/) {
    EraseEntryOf(ShaderContainerRegistry(), this);
}

void qzShaderContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                             const char** attributes) {
    stack.Push(this);
    ReadContainer(*this, element, "ShaderContainer", attributes,
                  [](qzVideo& video, const qzSharedString& file) {
                      return video.LoadShader(file, qzPropertyList());
                  });
}
