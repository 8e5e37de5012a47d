/*
 * Chooses a file for each texture parameter of a material, then declares the matching variables.
 * Planning only looks files up; loading happens afterwards, in plan order, through the caller's
 * loader.
 */
#include "video/material_textures.h"

#include <algorithm>

std::vector<qzMaterialTexture> PlanMaterialTextures(
    const std::vector<qzMaterialParameter>& parameters, const qzSharedString& suffix,
    const qzResourceFactory& textures) {
    // A material that names its own "Tex1" gets no companion.
    bool haveTex1 =
        std::any_of(parameters.begin(), parameters.end(),
                    [](const qzMaterialParameter& p) { return p.name.EqualsNoCase(u"Tex1"); });
    std::vector<qzMaterialTexture> plan;
    for (const qzMaterialParameter& parameter : parameters) {
        if (parameter.kind != qzMaterialParameter::kTextureFile) {
            continue;
        }
        // Clamped before the cast, so a huge size cannot turn negative.
        int32_t length = static_cast<int32_t>(std::min<size_t>(parameter.value.size(), INT32_MAX));
        qzSharedString written = qzSharedString::FromNarrowBytes(parameter.value.data(), length);
        // The name without its extension; a name too short to have one has no base.
        qzSharedString base = written.Mid(0, std::max(length - 4, 0));

        // "wall.tga" with suffix "_lo" tries "wall_lo.QZT". If that is not found, the name goes
        // into the plan as written, without a lookup of its own.
        qzSharedString candidate = FormatString(u"%ls%ls.QZT", base.CStr(), suffix.CStr());
        qzSharedString path;
        if (!textures.FindFile(path, candidate, false)) {
            candidate = written;
        }
        plan.push_back({parameter.name, candidate});

        // The companion name leaves out the suffix: "wall.tga" looks for "wall_S.QZT". The first
        // one found sets `haveTex1`, so later parameters cannot add a second.
        if (!haveTex1) {
            qzSharedString companion = FormatString(u"%ls_S.QZT", base.CStr());
            if (textures.FindFile(path, companion, false)) {
                plan.push_back({u"Tex1", companion});
                haveTex1 = true;
            }
        }
    }
    return plan;
}

void DeclareMaterialTextures(qzShaderVarSet& set, const std::vector<qzMaterialTexture>& plan,
                             const qzTextureLoader& load) {
    for (const qzMaterialTexture& texture : plan) {
        int32_t id = set.Declare(texture.variable, kShaderVarObject, false, true);
        set.SetPointer(id, load(texture.file));
    }
}
