// Registered names: the names of engine classes, messages and menu functions.
//
// A registered name pairs an 8-bit text with its name id (`HashName`) and a wide
// `qzSharedString` of the same text. The id is worked out by the compiler, so a name can be
// used by any static constructor in any source file without caring which file is initialised
// first. The wide string is made the first time it is asked for and then stays, one record per
// text, until the process exits; asking again returns the same string object. The strings of
// the engine's own names (engine_names.h) are all made before the program body starts.
//
//     inline constexpr qzRegisteredName kGameRootName{"qzGameRoot"};
//     int32_t id = kGameRootName.Id();
//     const qzSharedString& text = kGameRootName.String();
#pragma once

#include "foundation/lock.h"
#include "foundation/name_hash.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

class qzRegisteredName {
public:
    consteval explicit qzRegisteredName(const char* text) : text_(text), id_(HashName(text)) {}

    constexpr int32_t Id() const { return id_; }
    constexpr const char* Text() const { return text_; }
    // The wide form; safe to call from any thread.
    const qzSharedString& String() const;

private:
    const char* text_;
    int32_t id_;
};

// The wide strings of the registered names, built on first request. One process-wide table,
// `g_RegisteredNames`, is built before any other static object that may ask for a name.
class qzRegisteredNameTable {
public:
    const qzSharedString& StringFor(const char* text);
    // Whether the string of the text has been made, without making it.
    bool Holds(std::string_view text);

private:
    qzLock lock_;
    std::unordered_map<std::string_view, qzSharedString> strings_;
};

extern qzRegisteredNameTable g_RegisteredNames;
