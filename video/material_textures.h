// Texture variables of a mesh's materials.
//
// A mesh file gives each submesh a list of material parameters; those of the texture kind name
// an image file ("wall.tga"), and each becomes an owning texture variable of the submesh's
// variable set under the parameter's name ("DiffuseTex"). A converted texture file of the same
// base name with ".QZT" (plus a caller's suffix) is preferred to the image the mesh names, and a
// companion "<base>_S.QZT" becomes "Tex1" unless the material names a "Tex1" of its own.
//
// `PlanMaterialTextures` works out which variable gets which file; `DeclareMaterialTextures`
// declares each as an owning texture variable and stores what the loader gives for the file,
// whatever that is for a missing file:
//
//     DeclareMaterialTextures(set, PlanMaterialTextures(params, u"", g_TextureFactory),
//                             [&](const qzSharedString& file) { return video.LoadTexture(file); });
#pragma once

#include "foundation/resource_factory.h"
#include "foundation/shared_string.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <functional>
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

// Loads one texture file; the object it returns is adopted by the variable.
using qzTextureLoader = std::function<void*(const qzSharedString& file)>;

// Declares each planned variable in `set` (an object, not local-only, owning) and stores the
// loaded texture in it.
void DeclareMaterialTextures(qzShaderVarSet& set, const std::vector<qzMaterialTexture>& plan,
                             const qzTextureLoader& load);
