// Texture variables of a mesh's materials.
//
// A mesh file gives each submesh a list of material parameters; those of the texture kind name
// an image file ("wall.tga"), and each becomes an owning texture variable of the submesh's
// variable set under the parameter's name ("DiffuseTex"). A converted texture file of the same
// base name with ".QZT" (plus a caller's suffix) is preferred to the image the mesh names, and a
// companion "<base>_S.QZT" becomes "Tex1" unless the material names a "Tex1" of its own.
//
// `PlanMaterialTextures` works out which variable gets which file; the loader that turns the
// plan into texture objects and stores them in a set with `SetPointer` follows once textures
// exist.
//
//     for (const qzMaterialTexture& t : PlanMaterialTextures(params, u"", g_TextureFactory)) {
//         int32_t id = set.Declare(t.variable, kShaderVarObject, false, true);
//         set.SetPointer(id, video.LoadTexture(t.file));
//     }
#pragma once

#include "foundation/resource_factory.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <string_view>
#include <vector>

// One material parameter as the mesh file stores it: a name, a kind and a byte value.
struct qzMaterialParameter {
    static constexpr int32_t kTextureFile = 1;  // the value is an 8-bit texture file name

    qzSharedString name;
    int32_t kind = 0;
    std::string_view value;
};

// A texture variable to declare and the file name to load into it.
struct qzMaterialTexture {
    qzSharedString variable;
    qzSharedString file;
};

// The texture variables of the parameters, in parameter order, with at most one companion
// "Tex1" right after the parameter that brought it. `textures` resolves the candidates.
std::vector<qzMaterialTexture> PlanMaterialTextures(
    const std::vector<qzMaterialParameter>& parameters, const qzSharedString& suffix,
    const qzResourceFactory& textures);
