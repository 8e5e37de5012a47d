// The program compiler's source reader and include handler, `qzShaderCompiler`.
//
// It reads a program's source file whole through the virtual file system and finds the compile
// target the file states for itself: the six characters after "#define COMPILE_TARGET" and one
// blank, e.g. "#define COMPILE_TARGET ps_1_4", read only when all six lie inside the source;
// without them, the caller's default target. Files the source includes are resolved through
// the "ShaderFactory" and read the same way.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <string>
#include <vector>

// A program file's text, read at most once for callers that compile it several times (an
// effect whose fragments name one file with different defines).
struct qzProgramSource {
    bool read = false;
    std::string text;  // empty when the file could not be read
};

class qzShaderCompiler {
public:
    qzShaderCompiler(const qzSharedString& path, const qzSharedString& defaultTarget);
    // The same with the file's text from `source`, which is read first if it was not yet.
    qzShaderCompiler(const qzSharedString& path, const qzSharedString& defaultTarget,
                     qzProgramSource& source);

    // The source text, empty when the file could not be read.
    const std::string& Source() const { return source_; }
    bool HasSource() const { return !source_.empty(); }
    const qzSharedString& Target() const { return target_; }
    const qzSharedString& Path() const { return path_; }

    // Reads an included file: 0 with the text, or 1 with no text when it is missing (logged)
    // or unreadable.
    int Open(const char* name, std::string& text) const;

private:
    qzSharedString path_;
    qzSharedString target_;
    std::string source_;
};

// True when the included file `name` is still found and reads exactly `text`; reports nothing.
bool IncludeUnchanged(const std::string& name, const std::string& text);
// The whole file as bytes; false when it cannot be opened.
bool ReadWholeShaderFile(const qzSharedString& path, std::string& bytes);
// The target a source states ("#define COMPILE_TARGET xx_x_x"), or `fallback`. The six
// characters must lie inside the text: a statement cut short by the file's end states none.
qzSharedString StatedCompileTarget(const std::string& source, const qzSharedString& fallback);
