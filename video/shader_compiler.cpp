/*
 * Loads shader source text whole through the file system and picks the compile target out of it.
 * Both constructors end in the same state: the text, empty when the read failed, and a target
 * taken from that text or from the caller's default. Open serves the files a source includes, and
 * IncludeUnchanged repeats that lookup and read to compare the text with an earlier copy.
 */
#include "video/shader_compiler.h"

#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"

#include <cctype>
#include <cstring>

bool ReadWholeShaderFile(const qzSharedString& path, std::string& bytes) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    // These failures return before `bytes` is cleared, so callers that reuse a string clear it
    // themselves.
    if (!in || in->Size() < 0) {
        return false;
    }
    bytes.clear();
    char buffer[4096];
    for (;;) {
        const int32_t read = in->Read(buffer, sizeof buffer);
        if (read <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(read));
    }
    return true;
}

qzSharedString StatedCompileTarget(const std::string& source, const qzSharedString& fallback) {
    static const char kStatement[] = "#define COMPILE_TARGET";
    const size_t length = sizeof kStatement - 1;
    for (size_t at = source.find('#'); at != std::string::npos && at + length <= source.size();
         at = source.find('#', at + 1)) {
        if (strncasecmp(source.c_str() + at, kStatement, length) != 0) {
            continue;
        }
        // One character (the blank) and then the six of the target, all inside the text.
        const size_t first = at + length + 1;
        // With the statement at offset 0, `length` is 22 and `first` is 23, so "#define
        // COMPILE_TARGET ps_1_4" needs all 29 characters. The first statement found decides, even
        // when it is cut short.
        if (first + 6 > source.size()) {
            return fallback;
        }
        std::string target = source.substr(first, 6);
        // FromNarrow gets a C string, so a zero byte would silently shorten the target.
        if (target.find('\0') != std::string::npos) {
            return fallback;
        }
        return qzSharedString::FromNarrow(target.c_str());
    }
    return fallback;
}

qzShaderCompiler::qzShaderCompiler(const qzSharedString& path, const qzSharedString& defaultTarget)
    : path_(path), target_(defaultTarget) {
    if (!ReadWholeShaderFile(path, source_)) {
        source_.clear();
    }
    target_ = StatedCompileTarget(source_, defaultTarget);
}

qzShaderCompiler::qzShaderCompiler(const qzSharedString& path, const qzSharedString& defaultTarget,
                                   qzProgramSource& source)
    : path_(path), target_(defaultTarget) {
    if (!source.read) {
        if (!ReadWholeShaderFile(path, source.text)) {
            source.text.clear();
        }
        // Set after a failed read too, so later compiles sharing this source get the empty text
        // without trying the file again.
        source.read = true;
    }
    source_ = source.text;
    target_ = StatedCompileTarget(source_, defaultTarget);
}

int qzShaderCompiler::Open(const char* name, std::string& text) const {
    text.clear();
    const qzSharedString wanted = qzSharedString::FromNarrow(name);
    qzSharedString resolved;
    if (!g_ShaderFactory.FindFile(resolved, wanted, true)) {
        ConsolePrintf(&g_Console, "qzShaderCompiler: %ls is not found while compiling %ls",
                      wanted.CStr(), path_.CStr());
        return 1;
    }
    if (!ReadWholeShaderFile(resolved, text)) {
        text.clear();
        return 1;
    }
    return 0;
}

bool IncludeUnchanged(const std::string& name, const std::string& text) {
    qzSharedString resolved;
    std::string now;
    return g_ShaderFactory.FindFile(resolved, qzSharedString::FromNarrow(name.c_str()), false) &&
           ReadWholeShaderFile(resolved, now) && now == text;
}
