// A file of the layering check's failing tree: the meshes reaching into the model tools, which
// stand above them and read them (model/tools/reads_mesh.h): a circle inside one folder.
#pragma once

#include "model/tools/strip_builder.h"
