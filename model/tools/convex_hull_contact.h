// Whether two convex hulls touch: the Gilbert-Johnson-Keerthi distance algorithm with
// Johnson's distance subalgorithm and its backup procedure, in double precision.
//
// Each hull is a set of at most 32 points placed at a position; the hulls need not be given as
// faces, only as the points whose convex hull they are:
//
//     bool touching = ConvexHullContact(crateCorners, cratePosition, rockPoints, rockPosition);
//
// The answer is true when the hulls are closer than 0.05. An empty hull, a hull of more than
// 32 points or a non-finite point is refused with a console line (no contact); so is a case
// where the numbers leave the subalgorithm without any usable answer ("backup failed" on the
// standard output).
#pragma once

#include "foundation/math/vector3.h"

#include <span>

inline constexpr int kConvexHullMaxVertices = 32;
inline constexpr double kConvexHullContactDistance = 0.05;

bool ConvexHullContact(std::span<const qzVector3> hullA, const qzVector3& positionA,
                       std::span<const qzVector3> hullB, const qzVector3& positionB);

// The distance between the hulls as the algorithm finds it; negative when refused.
double ConvexHullDistance(std::span<const qzVector3> hullA, const qzVector3& positionA,
                          std::span<const qzVector3> hullB, const qzVector3& positionB);
