// The visibility file (".QZV"): a world's visibility nodes with everything computed for them,
// kept next to the world file (the world path with ".QZV" in place of its extension).
//
// Little-endian, version 10 as written: "QZ2", the version (uint32), vis enabled (one byte),
// split range start and end, compile position, the base entity id at writing and the node
// count (int32 each), then per node its position (3 floats), flag (byte), radius (float), its
// record block (vis_set.h) and its traffic regions (count and node indices). Every write also
// makes a big-endian copy at the path with "Wii" appended, in which every field is a 32-bit
// word (the byte fields widened), so its header is 31 bytes and a node's head 20.
//
// The reader takes every version: before 8 the header has no compile position; before 6 a
// node is its position and one list of entity ids (one record for the normal view); 6 to 8
// have no radius (-1); before 10 the traffic regions are not stored and each traffic node gets
// the nearest node. Entity ids are re-based by the difference of the base entity ids. The
// file is outside input: the whole header must be there and every count must fit in the bytes
// left; a file that breaks either is reported and read no further (the nodes read so far stay).
// A file under 10 bytes or without "QZ2" is reported and leaves the scene unchanged.
//
//     scene->LoadVis(u"Maps\\Demo.QZV");
//     scene->SaveVis(u"Maps\\World.QZV");   // and "Maps\World.QZVWii"
#pragma once

#include <cstdint>

namespace qzVisFile {
inline constexpr uint32_t kVersion = 10;
}  // namespace qzVisFile
