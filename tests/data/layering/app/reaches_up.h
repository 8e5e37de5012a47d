// A file of the layering check's failing tree: the engine's folder reaching into the video
// device above it.
#pragma once

#include "foundation/shared_string.h"
#include "video/video.h"
