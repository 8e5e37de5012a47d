// Normal maps made from height images.
//
// `ComputeNormalMap` reads each texel's height from its red channel (0..255 as 0..1) and takes
// the slope to the next texel on the right and the next one below, wrapping around the edges
// (a tiling height map gives a tiling normal map). The normal (-amplitude x slope right,
// -amplitude x slope down, 1), made unit length, is stored biased into 0..255 as
// round(127.5 x (n + 1)) in red, green and blue; alpha is opaque. A flat area is (128, 128, 255):
//
//     qzImage normals = ComputeNormalMap(heights, 2.0f);
#pragma once

#include "video/formats/image_file.h"

// An image of the same size; an image without pixels gives one without pixels.
qzImage ComputeNormalMap(const qzImage& heights, float amplitude);
