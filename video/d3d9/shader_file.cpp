// The .QZS reader: the one module that sees the XML library.
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader.h"
#include "video/shader_compiler.h"
#include "video/shader_keywords.h"
#include "video/shader_var_name.h"
#include "video/video.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// "Load" elements may name each other; deeper chains are cut here.
constexpr int32_t kLoadDepthLimit = 16;

// Element and attribute names match without regard to case.
bool Is(const char* name, const char* wanted) {
    return strcasecmp(name, wanted) == 0;
}

qzSharedString Text(const char* value) {
    return qzSharedString::FromNarrow(value);
}

int32_t Integer(const char* value) {
    return Text(value).ToInt();
}

// Expat passes attributes as name and value pointers in turn, ended by a null. Returns the first
// match, or null when the attribute is absent; the text belongs to the parser and lasts only for
// the callback.
const char* Attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        if (Is(a[0], name)) {
            return a[1];
        }
    }
    return nullptr;
}

void Keyword(uint32_t& field, uint32_t (*parse)(const qzSharedString&), const char* value) {
    field = parse(Text(value));
}

// Resolves the program file, compiles it with the defines gathered so far and puts it in the
// fragment. If the file is not found the fragment's program stays as it was; in a new fragment
// that makes ApplyPassFragment refuse it.
void CompileProgram(qzShader* effect, qzShaderTechnique& technique, qzShaderFragment& fragment,
                    const char* value, bool vertex) {
    const qzSharedString wanted = Text(value);
    qzShader::ProgramFile* file = nullptr;
    for (qzShader::ProgramFile& known : effect->programFiles) {
        // The whole name is compared exactly, case included. Each file is looked up once per load,
        // and its source record is shared by the fragments that name it.
        if (std::u16string_view(known.name.CStr(), static_cast<size_t>(known.name.Length())) ==
            std::u16string_view(wanted.CStr(), static_cast<size_t>(wanted.Length()))) {
            file = &known;
            break;
        }
    }
    if (!file) {
        qzShader::ProgramFile found;
        found.name = wanted;
        if (!g_ShaderFactory.FindFile(found.path, wanted, false)) {
            // A failed lookup is remembered as an empty path, so later fragments naming the file
            // do not search again.
            found.path = qzSharedString();
        }
        effect->programFiles.push_back(std::move(found));
        file = &effect->programFiles.back();
    }
    const qzSharedString path = file->path;
    if (path.IsEmpty()) {
        effect->keepable = false;
        ConsolePrintf(&g_Console, "%ls: %ls ^1%ls^7 not found while compiling %ls!",
                      g_ShaderFactory.Name().CStr(), g_ShaderFactory.Kind().CStr(), wanted.CStr(),
                      effect->fileName.CStr());
        return;
    }
    // The order is effect, technique, fragment. The technique's list already begins with the
    // global defines, so those come after the effect's own.
    std::vector<qzShaderDefine> defines = effect->defines;
    defines.insert(defines.end(), technique.defines.begin(), technique.defines.end());
    defines.insert(defines.end(), fragment.defines.begin(), fragment.defines.end());
    const void* made = nullptr;
    int32_t uses = 0;
    if (vertex) {
        qzVertexProgram* program =
            CompileVertexProgram(effect->owner, path, defines, &file->source);
        // The fragment's former program is released before useCount is read, so a fragment that
        // names the same program twice does not count its old use.
        ReleaseVertexProgram(fragment.vertexProgram);
        fragment.vertexProgram = program;
        made = program;
        uses = program ? program->useCount : 0;
    } else {
        qzPixelProgram* program = CompilePixelProgram(effect->owner, path, defines, &file->source);
        ReleasePixelProgram(fragment.pixelProgram);
        fragment.pixelProgram = program;
        made = program;
        uses = program ? program->useCount : 0;
    }
    // Whether a later read would make the same program is known only for a program made here
    // from the text read here: a missing one, a fixed-function one (which reads its own file)
    // or one another effect made leave the effect unkept when it goes.
    auto& own = effect->ownPrograms;
    // The first fragment to use a new program sees a count of 1 and records it. A second fragment
    // of this effect sees 2 and finds it recorded, so the effect stays keepable. A program made by
    // another effect also shows 2 or more but is not in the list.
    if (!made || !file->source.read) {
        effect->keepable = false;
    } else if (uses == 1) {
        own.push_back(made);
    } else if (std::find(own.begin(), own.end(), made) == own.end()) {
        effect->keepable = false;
    }
}

// Works through one attribute at a time, in the order of the tag. Programs compile as soon as they
// are named, so a define reaches only the programs named after it in the same tag.
void FragmentAttribute(qzShader* effect, qzShaderTechnique& technique, qzShaderFragment& f,
                       const char* name, const char* value) {
    if (Is(name, "Define")) {
        // Here the attribute's value is the name being defined, and the define itself has empty
        // text.
        f.defines.push_back({Text(value), u""});
    } else if (Is(name, "VShader")) {
        CompileProgram(effect, technique, f, value, true);
    } else if (Is(name, "PShader")) {
        CompileProgram(effect, technique, f, value, false);
    } else if (Is(name, "ZWrite")) {
        f.depthWrite = Integer(value) != 0;
    } else if (Is(name, "SeperateAlphaBlend")) {
        f.separateAlphaBlend = Integer(value) != 0;
    } else if (Is(name, "SrcBlendAlpha")) {
        Keyword(f.alphaSourceBlend, ParseBlendFactor, value);
    } else if (Is(name, "DestBlendAlpha")) {
        Keyword(f.alphaDestinationBlend, ParseBlendFactor, value);
    } else if (Is(name, "BlendOpAlpha")) {
        Keyword(f.alphaBlendOp, ParseBlendOp, value);
    } else if (Is(name, "AlphaBlend")) {
        f.alphaBlend = Integer(value) != 0;
    } else if (Is(name, "SrcBlend")) {
        Keyword(f.sourceBlend, ParseBlendFactor, value);
    } else if (Is(name, "DestBlend")) {
        Keyword(f.destinationBlend, ParseBlendFactor, value);
    } else if (Is(name, "BlendOp")) {
        Keyword(f.blendOp, ParseBlendOp, value);
    } else if (Is(name, "ZTest")) {
        Keyword(f.depthTest, ParseCompareFunc, value);
    } else if (Is(name, "AlphaTest")) {
        Keyword(f.alphaTest, ParseCompareFunc, value);
    } else if (Is(name, "RefAlpha")) {
        // Only the low eight bits are kept, so 255 stays 255 and 256 becomes 0. The stencil
        // reference and masks below are cut the same way.
        f.alphaReference = static_cast<uint8_t>(Integer(value));
    } else if (Is(name, "StencilEnable")) {
        f.stencilEnable = Integer(value) != 0;
    } else if (Is(name, "StencilFail")) {
        Keyword(f.stencilFail, ParseStencilOp, value);
    } else if (Is(name, "StencilZFail")) {
        Keyword(f.stencilDepthFail, ParseStencilOp, value);
    } else if (Is(name, "StencilPass")) {
        Keyword(f.stencilPass, ParseStencilOp, value);
    } else if (Is(name, "StencilTest")) {
        Keyword(f.stencilTest, ParseCompareFunc, value);
    } else if (Is(name, "StencilEnable2")) {
        f.twoSidedStencil = Integer(value) != 0;
    } else if (Is(name, "StencilFail2")) {
        Keyword(f.backStencilFail, ParseStencilOp, value);
    } else if (Is(name, "StencilZFail2")) {
        Keyword(f.backStencilDepthFail, ParseStencilOp, value);
    } else if (Is(name, "StencilPass2")) {
        Keyword(f.backStencilPass, ParseStencilOp, value);
    } else if (Is(name, "StencilTest2")) {
        Keyword(f.backStencilTest, ParseCompareFunc, value);
    } else if (Is(name, "RefStencilID")) {
        f.stencilReferenceVar = GetShaderVarId(Text(value));
    } else if (Is(name, "RefStencil")) {
        f.stencilReference = static_cast<uint8_t>(Integer(value));
    } else if (Is(name, "StencilMask")) {
        f.stencilReadMask = static_cast<uint8_t>(Integer(value));
    } else if (Is(name, "StencilWriteMask")) {
        f.stencilWriteMask = static_cast<uint8_t>(Integer(value));
    } else if (Is(name, "Culling")) {
        const uint32_t mode = ParseCullMode(Text(value));
        // A result of 0 leaves the mode the fragment already had.
        if (mode != 0) {
            f.cullMode = mode;
        }
    } else if (Is(name, "ZBias")) {
        f.depthBias = Text(value).ToFloat();
    } else if (Is(name, "ZSlopeBias")) {
        f.slopeDepthBias = Text(value).ToFloat();
    } else if (strncasecmp(name, "TSSProject", 10) == 0 && name[10] >= '0' && name[10] <= '3' &&
               name[11] == '\0') {
        // The digit picks the stage, so TSSProject2 marks stage 2. Flags are combined with OR, so
        // this and TSSTransform2 may come in either order.
        f.stageTransformFlags[static_cast<size_t>(name[10] - '0')] |= 0x100;
    } else if (strncasecmp(name, "TSSTransform", 12) == 0 && name[12] >= '0' && name[12] <= '3' &&
               name[13] == '\0') {
        f.stageTransformFlags[static_cast<size_t>(name[12] - '0')] |=
            static_cast<uint32_t>(Integer(value));
    } else if (Is(name, "ClipPlane")) {
        // Position matters: the first ClipPlane attribute becomes plane 0, the next plane 1, and
        // so on.
        f.clipPlaneVars.push_back(GetShaderVarId(Text(value)));
    } else {
        // A name not matched above becomes a define, so Foo="2" defines Foo as 2. A misspelt state
        // name therefore raises no error and ends up here.
        f.defines.push_back({Text(name), Text(value)});
    }
}

// Only the newest style is searched, so null also results when a style has just been opened and
// has no technique yet.
qzShaderTechnique* LastTechnique(qzShader* effect) {
    if (effect->styles.empty() || effect->styles.back().techniques.empty()) {
        return nullptr;
    }
    return &effect->styles.back().techniques.back();
}

void AddStyle(qzShader* effect, const qzSharedString& name) {
    qzShaderStyle style;
    style.name = name;
    style.id = HashResourceName(name);
    // A style without a name can be reached only by its position. For a repeated name emplace
    // keeps the first entry, so the later style is also reached only by position. The index is
    // taken before push_back, which makes it the new style's own place.
    if (!name.IsEmpty()) {
        effect->styleIndexMap.emplace(style.id, static_cast<int32_t>(effect->styles.size()));
    }
    effect->styles.push_back(std::move(style));
}

void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char** attributes) {
    OnShaderElement(static_cast<qzShader*>(user), name, attributes);
}

// Closing tags need no work, as each new element attaches to the most recently opened style,
// technique or pass.
void XMLCALL EndElement(void*, const XML_Char*) {}

}  // namespace

// Builds the tree of styles, techniques, passes and fragments as the tags arrive. An element whose
// parent has not been opened is ignored.
void OnShaderElement(qzShader* effect, const char* element, const char** attributes) {
    if (Is(element, "Load")) {
        const char* name = Attribute(attributes, "Name");
        qzSharedString path;
        if (name && g_ShaderFactory.FindFile(path, Text(name), true)) {
            // The depth is 1 while the outermost file is parsed, so a chain holds at most 16
            // files. A file that loads itself stops here instead of recursing without end.
            if (effect->loadDepth >= kLoadDepthLimit) {
                effect->keepable = false;
                ConsolePrintf(&g_Console, "D3D9Video: %ls loads too deeply nested files",
                              effect->fileName.CStr());
                return;
            }
            // The loaded file is parsed on the spot into the same effect, so its styles take their
            // place before those that follow this tag.
            LoadShaderFile(effect, path, Text(name));
            return;
        }
        // A file not found leaves a style named Missing with one technique and no passes, so it
        // has no fragments to draw. The effect is not kept, because a later read might find the
        // file.
        effect->keepable = false;
        AddStyle(effect, u"Missing");
        qzShaderTechnique technique;
        technique.defines = ShaderDefines();
        effect->styles.back().techniques.push_back(std::move(technique));
    } else if (Is(element, "Style")) {
        const char* name = Attribute(attributes, "Name");
        AddStyle(effect, name ? Text(name) : qzSharedString());
    } else if (Is(element, "Technique")) {
        if (effect->styles.empty()) {
            return;
        }
        qzShaderTechnique technique;
        const char* detail = Attribute(attributes, "DetailID");
        // Without a DetailID the technique gets -1, which the level search in Validate, running
        // down to 1, never matches. It is still reached as the first technique or as a fallback
        // after one that failed.
        technique.detailId = detail ? Integer(detail) : -1;
        technique.defines = ShaderDefines();
        effect->styles.back().techniques.push_back(std::move(technique));
    } else if (Is(element, "Pass")) {
        qzShaderTechnique* technique = LastTechnique(effect);
        if (!technique) {
            return;
        }
        qzShaderPass pass;
        const char* index = Attribute(attributes, "Index");
        pass.index = index ? Integer(index) : 0;
        technique->passes.push_back(std::move(pass));
    } else if (Is(element, "Define")) {
        // Fragments compile while their tag is read, so a define here affects only the fragments
        // that come after it in the technique.
        qzShaderTechnique* technique = LastTechnique(effect);
        if (!technique) {
            return;
        }
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            technique->defines.push_back({Text(a[0]), Text(a[1])});
        }
    } else if (Is(element, "Fragment")) {
        qzShaderTechnique* technique = LastTechnique(effect);
        if (!technique || technique->passes.empty()) {
            return;
        }
        auto& fragments = technique->passes.back().fragments;
        fragments.push_back(std::make_unique<qzShaderFragment>());
        qzShaderFragment& fragment = *fragments.back();
        // The fragment starts from its default states, and the attributes present change only what
        // they name.
        for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
            FragmentAttribute(effect, *technique, fragment, a[0], a[1]);
        }
        // A pass that leaves the colour as it is writes no colour at all; the layer always
        // offers colour-write masking.
        if (fragment.alphaBlend && fragment.sourceBlend == 1 && fragment.destinationBlend == 2) {
            fragment.colourWriteMask = 0;
            // With no colour written, blending has nothing to act on and is switched off too;
            // depth and stencil still follow the fragment's settings.
            fragment.alphaBlend = 0;
        }
    }
}

// Returns false for text that is not well formed, but elements read before the error stay in the
// effect.
bool ParseShaderText(qzShader* effect, const char* text, size_t size) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return false;
    }
    XML_SetUserData(parser, effect);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // Files beyond what a length of int holds are not effects.
    const bool ok = size <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
                    XML_Parse(parser, text, static_cast<int>(size), XML_TRUE) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    // A depth of 0 means the text was passed in directly, with no LoadShaderFile around it to
    // clear these records. Inside a load they must survive, since the outermost call still takes
    // the program texts from them.
    if (effect->loadDepth == 0) {
        effect->programFiles.clear();
    }
    return ok;
}

// Reads one file into the effect and runs again for each nested Load. Only the outermost call
// resets the records and notes the defines and profiles in force, which ReadsTheSame later
// compares.
void LoadShaderFile(qzShader* effect, const qzSharedString& path, const qzSharedString& lookedUp) {
    LogPrintfVerbose(&g_Console, "D3D9Video: Loading %ls", path.CStr());
    if (effect->loadDepth == 0) {
        effect->sources.clear();
        effect->keepable = true;
        effect->ownPrograms.clear();
        effect->globalDefines = ShaderDefines();
        if (effect->owner) {
            effect->vertexProfile = effect->owner->VertexShaderProfile();
            effect->pixelProfile = effect->owner->PixelShaderProfile();
            effect->pixelVersion = effect->owner->pixelShaderVersion;
        }
    }
    std::string bytes;
    // Returning here leaves loadDepth untouched and the styles read so far in place.
    if (!ReadWholeShaderFile(path, bytes)) {
        effect->keepable = false;
        ConsolePrintf(&g_Console, "D3D9Video: %ls contains errors", path.CStr());
        return;
    }
    // Raised before parsing so that nested loads see they are not outermost and leave the records
    // alone.
    ++effect->loadDepth;
    const bool ok = ParseShaderText(effect, bytes.data(), bytes.size());
    // The text may be moved away only now that the parser is done with it. Nested files finish
    // first, so they come before the file that loaded them.
    effect->sources.push_back({lookedUp, path, std::move(bytes)});
    if (--effect->loadDepth == 0) {
        // The files may change before the next read: what was read is kept only to compare.
        for (qzShader::ProgramFile& file : effect->programFiles) {
            if (file.source.read) {
                effect->sources.push_back({file.name, file.path, std::move(file.source.text)});
            }
        }
        effect->programFiles.clear();
        effect->ownPrograms.clear();
    }
    if (!ok) {
        effect->keepable = false;
        ConsolePrintf(&g_Console, "D3D9Video: %ls contains errors", path.CStr());
    }
}
