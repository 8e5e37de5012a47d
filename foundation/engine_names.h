// The engine's registered names: the classes, messages and menu functions of every subsystem.
//
// Their wide strings are made once, before the program body, in the order of the lists here
// (see process_globals.cpp), so that no start-up code and no later thread ever pays for, or
// races on, the first request of a name:
//
//     for (const qzRegisteredName& name : EngineNames()) { ... name.Id() ... name.String() ... }
//
// Most names carry a name id as well; a few (mostly the mission editor's edit classes) are
// only strings here and get their ids where they are used.
#pragma once

#include "foundation/registered_name.h"

#include <span>

// The names with a string and an id, alphabetical.
std::span<const qzRegisteredName> EngineNames();

// The names with a string only, alphabetical.
std::span<const char* const> EngineStringOnlyNames();

// Builds the string of every name above in `table`, names with ids first.
void RegisterEngineNames(qzRegisteredNameTable& table);
