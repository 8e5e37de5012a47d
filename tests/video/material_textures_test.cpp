/*
 * Checks how a material's parameters become texture variables. PlanMaterialTextures turns a
 * parameter list, a suffix and a factory's folders into an ordered list of variable and file
 * names, choosing by which converted files exist on disk; DeclareMaterialTextures then loads each
 * planned file and stores the object in a variable set. The first tests compare the plan alone as
 * pairs of names, and the last one runs both steps with a loader that returns test strings.
 */
#include "video/material_textures.h"

#include "tests/temp_folder.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MaterialTextures : public TempFolderTest {
protected:
    using Plan = std::vector<std::pair<std::u16string, std::u16string>>;

    Plan PlanFor(const std::vector<qzMaterialParameter>& parameters,
                 const qzSharedString& suffix = qzSharedString()) {
        qzResourceFactory textures(u"TextureFactory", u"Texture");
        // The folder is relative, so it reaches the files the tests write only while the current
        // directory is the temporary folder.
        textures.folders = {u"Textures"};
        Plan plan;
        for (const qzMaterialTexture& t : PlanMaterialTextures(parameters, suffix, textures)) {
            plan.emplace_back(t.variable.View(), t.file.View());
        }
        return plan;
    }

    static qzMaterialParameter Texture(const char16_t* name, std::string_view file) {
        return {name, qzMaterialParameter::kTextureFile, file};
    }
};

TEST_F(MaterialTextures, PrefersTheConvertedFileAndAddsTheCompanion) {
    // Nothing converted: the file as written, and no companion.
    EXPECT_EQ(PlanFor({Texture(u"DiffuseTex", "wall.tga")}), (Plan{{u"DiffuseTex", u"wall.tga"}}));

    // The presence of a file is what counts here, so one byte is enough. The base "wall" is
    // "wall.tga" without its four-character extension; adding ".QZT" and "_S.QZT" gives the two
    // names.
    WriteHostFile(folder_ / "Textures" / "wall.QZT", "x");
    WriteHostFile(folder_ / "Textures" / "wall_S.QZT", "x");
    EXPECT_EQ(PlanFor({Texture(u"DiffuseTex", "wall.tga")}),
              (Plan{{u"DiffuseTex", u"wall.QZT"}, {u"Tex1", u"wall_S.QZT"}}));

    // The suffix goes between the base and ".QZT"; the companion ignores it.
    WriteHostFile(folder_ / "Textures" / "wall_lo.QZT", "x");
    EXPECT_EQ(PlanFor({Texture(u"DiffuseTex", "wall.tga")}, u"_lo"),
              (Plan{{u"DiffuseTex", u"wall_lo.QZT"}, {u"Tex1", u"wall_S.QZT"}}));
}

TEST_F(MaterialTextures, CompanionOnlyOnceAndNeverOverAnOwnTex1) {
    WriteHostFile(folder_ / "Textures" / "a_S.QZT", "x");
    WriteHostFile(folder_ / "Textures" / "b_S.QZT", "x");
    // The kind decides, not the file name: with kind 0 this entry yields neither a texture nor a
    // companion, although a_S.QZT exists.
    qzMaterialParameter notTexture{u"Shininess", 0, "a.tga"};
    // b_S.QZT exists too, but "Tex1" is already taken by the companion of a.tga, which follows
    // directly after its own texture.
    EXPECT_EQ(
        PlanFor({notTexture, Texture(u"DiffuseTex", "a.tga"), Texture(u"NormalTex", "b.tga")}),
        (Plan{{u"DiffuseTex", u"a.tga"}, {u"Tex1", u"a_S.QZT"}, {u"NormalTex", u"b.tga"}}));

    // A "Tex1" parameter anywhere in the list, in any case, suppresses the companion.
    EXPECT_EQ(PlanFor({Texture(u"DiffuseTex", "a.tga"), Texture(u"TEX1", "detail.tga")}),
              (Plan{{u"DiffuseTex", u"a.tga"}, {u"TEX1", u"detail.tga"}}));

    // A name too short for an extension has an empty base.
    EXPECT_EQ(PlanFor({Texture(u"DiffuseTex", "ab")}), (Plan{{u"DiffuseTex", u"ab"}}));
}

TEST_F(MaterialTextures, DeclaresOwningTextureVariablesWithTheLoadedObjects) {
    WriteHostFile(folder_ / "Textures" / "wall_S.QZT", "x");
    std::vector<std::u16string> loaded;
    std::vector<std::u16string> objects;  // owned by the test: the record only points at them
    // The variables hold addresses of these elements. Two are loaded, so room for four means no
    // push moves the first one.
    objects.reserve(4);
    qzShaderVarSet set;
    DeclareMaterialTextures(set,
                            PlanMaterialTextures({Texture(u"DiffuseTex", "wall.tga")}, u"",
                                                 [] {
                                                     qzResourceFactory textures;
                                                     textures.folders = {u"Textures"};
                                                     return textures;
                                                 }()),
                            [&](const qzSharedString& file) -> void* {
                                loaded.emplace_back(file.View());
                                objects.emplace_back(file.View());
                                return &objects.back();
                            });
    EXPECT_EQ(loaded, (std::vector<std::u16string>{u"wall.tga", u"wall_S.QZT"}));
    for (const char16_t* name : {u"DiffuseTex", u"Tex1"}) {
        qzShaderVar* var = nullptr;
        ASSERT_TRUE(set.Find(GetShaderVarId(name), var));
        EXPECT_EQ(var->type, kShaderVarObject);
        EXPECT_TRUE(var->ownsCopy);
        EXPECT_FALSE(var->localOnly);
        EXPECT_TRUE(var->changed);
        // Four bytes are expected whatever the width of a host pointer.
        EXPECT_EQ(var->size, 4);
    }
    qzShaderVar* tex1 = nullptr;
    set.Find(GetShaderVarId(u"Tex1"), tex1);
    EXPECT_EQ(*static_cast<const std::u16string*>(tex1->Pointer()), u"wall_S.QZT");
}

}  // namespace
