// The common base of the engine's resource sources (textures, shaders, sounds, meshes,
// decoders): a name and a resource kind for its messages, and an ordered list of search folders
// in which a bare resource name is looked for.
//
//     qzResourceFactory textures(u"TextureFactory", u"Texture");
//     textures.folders.push_back(u"Textures");
//     textures.folders.push_back(u"Levels\\Town\\Textures");   // searched first
//     qzSharedString path;
//     if (textures.FindFile(path, u"Wood.QZT", true)) { ... load path ... }
//
// A name that is a file as it stands wins; otherwise the folder added last that holds it.
// Only sources that answer `IsFile` count (the folder and memory sources, not the archives).
//
// The process-wide factories below exist from before the program's first line; the engine
// fills their folder lists at start-up and the subsystems that load each kind of resource
// search through them.
#pragma once

#include "foundation/shared_string.h"

#include <vector>

class qzResourceFactory {
public:
    qzResourceFactory() : qzResourceFactory(u"ResourceFactory", u"Resource") {}
    qzResourceFactory(const qzSharedString& name, const qzSharedString& kind)
        : name_(name), kind_(kind) {}
    virtual ~qzResourceFactory() = default;

    // The path of an existing file for `name`, into `path`; with `report`, a miss is logged.
    // `path` is left alone on a miss.
    bool FindFile(qzSharedString& path, const qzSharedString& name, bool report) const;

    const qzSharedString& Name() const { return name_; }
    const qzSharedString& Kind() const { return kind_; }

    // Folder names without a trailing backslash, in the order added.
    std::vector<qzSharedString> folders;

private:
    qzSharedString name_;
    qzSharedString kind_;
};

// Textures, shaders and sounds load through decoders: their factories are in
// foundation/decoder_factory.h.
// The rigid meshes' search folders (model/mesh/mesh.h); its messages name it as a plain
// resource factory.
extern qzResourceFactory g_MeshFactory;  // "ResourceFactory", kind "Resource"
