// A file of the layering check's failing tree: the road networks reaching into the world file's
// loader, a sub-folder above them.
#pragma once

#include "world/load/world_file.h"
