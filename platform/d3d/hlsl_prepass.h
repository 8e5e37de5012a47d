// The first step of the HLSL translation: turns the text of an effect's program source into
// plain HLSL that the compiler front end accepts, and notes what the later steps must know.
//
// Effect files may carry syntax that belongs to the effect framework rather than to the
// language: `texture` declarations, `sampler_state { ... }` initialisers, annotations in angle
// brackets and whole `technique` / `pass` blocks. Those are removed. Uniform `bool` and `int`
// globals (and their vector forms) are declared `float` instead: the engine stages every
// constant, whatever its type, into the float register file, so the program reads them there
// and a non-zero value is true. Only top-level statements are touched; function bodies,
// structures and preprocessor lines pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::platform::d3d {

struct HlslPrepass {
    std::string text;
    // Globals whose float register the source states with register(cN).
    std::vector<std::string> explicitRegisters;
    // Globals declared bool (type 1) or int (type 2) before they became float.
    std::vector<std::pair<std::string, uint32_t>> integerGlobals;
    // The deepest nesting of (), [] and {} of `text` outside comments and strings: the compiler
    // front end parses them by recursion, so a source nesting without end must be refused
    // before it.
    size_t deepestNesting = 0;
};

HlslPrepass PrepareHlsl(const std::string& source);

}  // namespace qz::platform::d3d
