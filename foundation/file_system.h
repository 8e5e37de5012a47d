// The engine's way to open files by name: every file read or written goes through these two
// front-end operations, so that where a file comes from can change without its users knowing.
//
// Names are engine paths (backslashes, relative). Reads come from the data folder, the current
// folder of the process; writes land under the write folder, the text of the variable
// `WritePath` put directly in front of the name (the current folder while it is unset; a
// write folder therefore ends in a backslash). Neither operation ever returns null:
//
//     std::unique_ptr<qzInputStream> in = OpenFile(u"Config.cfg");
//     if (in->Size() == -1) { ... the file is missing; reads give zeros ... }
//
//     std::unique_ptr<qzOutputStream> out = OpenFileForWrite(u"Profiles\\a.bin", -1);
//     out->Write(bytes, count);  // missing folders were made; a file that cannot be
//                                // created gives a stream that drops what is written
//
// The caller owns the stream; deleting it closes the file.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/output_stream.h"

#include <memory>

// A stream over the named file, or a stream of size -1 when no source has it.
std::unique_ptr<qzInputStream> OpenFile(const qzSharedString& name);

// A stream that writes the named file. Callers pass -1, 0x4000 or 0x8000 as flags; they are
// handed on to the file sources, none of which looks at them.
std::unique_ptr<qzOutputStream> OpenFileForWrite(const qzSharedString& name, int32_t flags);
