// A file of the layering check's failing tree: the model tools reading meshes, as they may.
#pragma once

#include "model/mesh/mesh.h"
