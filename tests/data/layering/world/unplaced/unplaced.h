// A file of the layering check's failing tree: a sub-folder that has no level in the build
// order, in a folder whose sub-folders have.
#pragma once

#include "foundation/shared_string.h"
