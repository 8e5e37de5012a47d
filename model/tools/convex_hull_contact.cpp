/*
 * Measures how far apart two hulls are by searching the set of all differences a - b for its point
 * nearest the origin. ConvexHullDistance passes both inputs through Load, which checks and copies
 * them, and hands them to Distance. Distance grows a simplex of at most four vertex pairs, has
 * NearestPoint cut it to the subset that spans the nearest point, and asks each object's Support
 * for the next pair. A negative distance carries refusal and failure alike to the caller.
 */
#include "model/tools/convex_hull_contact.h"

#include "foundation/console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator-(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(const Vec& a, const Vec& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(const Vec& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct ConvexObject {
    Vec vertices[kConvexHullMaxVertices];
    int count = 0;
    Vec offset;
    Vec negatedOffset;

    Vec World(int i) const { return vertices[i] + offset; }
    // The vertex furthest along the direction; the first on ties.
    int Support(const Vec& direction) const {
        int best = 0;
        double bestDot = Dot(World(0), direction);
        for (int i = 1; i < count; ++i) {
            double d = Dot(World(i), direction);
            if (d > bestDot) {
                bestDot = d;
                best = i;
            }
        }
        return best;
    }
};

// One point of the simplex: a vertex of each object, standing for their difference.
struct Pair {
    int a;
    int b;
};

// The subsets of n points by size, then in lexicographic order of their members.
std::vector<unsigned> SubsetOrder(int n) {
    std::vector<unsigned> masks;
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        masks.push_back(mask);
    }
    auto members = [](unsigned mask) {
        std::vector<int> list;
        for (int i = 0; i < 4; ++i) {
            if (mask & (1u << i)) {
                list.push_back(i);
            }
        }
        return list;
    };
    // Size comes first because NearestPoint builds each determinant from those of the subsets one
    // member smaller. Within a size the member lists are compared, not the masks: for n = 4, {0,3}
    // is mask 9 and {1,2} is mask 6, yet {0,3} comes first.
    std::stable_sort(masks.begin(), masks.end(), [&](unsigned l, unsigned r) {
        if (std::popcount(l) != std::popcount(r)) {
            return std::popcount(l) < std::popcount(r);
        }
        return members(l) < members(r);
    });
    return masks;
}

// Indexed by n itself, so slot 0 is an empty filler and n must lie in 0 to 4. The table is built
// once, on the first call.
const std::vector<unsigned>& OrderFor(int n) {
    static const std::array<std::vector<unsigned>, 5> orders = {
        std::vector<unsigned>{}, SubsetOrder(1), SubsetOrder(2), SubsetOrder(3), SubsetOrder(4)};
    return orders[static_cast<size_t>(n)];
}

int Lowest(unsigned mask) {
    return std::countr_zero(mask);
}

// Johnson's subalgorithm over y[0..n-1]: the point of their hull nearest the origin as v, and
// the subset that spans it. False when even the backup finds no subset.
bool NearestPoint(const Vec* y, int n, Vec& v, unsigned& subset) {
    double dots[4][4];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            dots[i][j] = Dot(y[i], y[j]);
        }
    }
    // D[mask][i]: Johnson's determinant of member i of the subset.
    double D[16][4] = {};
    const std::vector<unsigned>& order = OrderFor(n);
    for (unsigned mask : order) {
        if (std::popcount(mask) == 1) {
            D[mask][Lowest(mask)] = 1.0;
            continue;
        }
        // Member m's determinant comes from the subset without it: the sum of D[rest][i] * (yk.yi
        // - ym.yi), with k the lowest member of rest. For y0 = (3,1,0) and y1 = (-1,1,0) the
        // products are 10, -2 and 2, so D[3][0] = 2 + 2 = 4 and D[3][1] = 10 + 2 = 12; the weights
        // 4/16 and 12/16 give the point (0,1,0).
        for (int m = 0; m < n; ++m) {
            if (!(mask & (1u << m))) {
                continue;
            }
            unsigned rest = mask & ~(1u << m);
            int k = Lowest(rest);
            double sum = 0.0;
            for (int i = 0; i < n; ++i) {
                if (rest & (1u << i)) {
                    sum += D[rest][i] * (dots[k][i] - dots[m][i]);
                }
            }
            D[mask][m] = sum;
        }
    }
    auto positive = [&](unsigned mask, double& total) {
        total = 0.0;
        for (int i = 0; i < n; ++i) {
            if (mask & (1u << i)) {
                // Written as a negated comparison so that a NaN determinant rejects the subset as
                // well.
                if (!(D[mask][i] > 0.0)) {
                    return false;
                }
                total += D[mask][i];
            }
        }
        return total > 0.0;
    };
    auto combine = [&](unsigned mask, double total) {
        v = {};
        for (int i = 0; i < n; ++i) {
            if (mask & (1u << i)) {
                v = v + y[i] * (D[mask][i] / total);
            }
        }
        subset = mask;
    };
    const unsigned all = (1u << n) - 1;
    for (unsigned mask : order) {
        double total;
        if (!positive(mask, total)) {
            continue;
        }
        bool accepted = true;
        for (int j = 0; j < n && accepted; ++j) {
            if (!(mask & (1u << j))) {
                // An outside point j with a positive determinant in the enlarged subset would
                // bring the hull nearer to the origin, so this subset is not the answer; the
                // tolerance lets rounding noise pass as zero. In the example above {0} fails on
                // D[3][1] = 12 and {1} on D[3][0] = 4, while {0,1} has no outside point left.
                accepted = D[mask | (1u << j)][j] <= 1e-5;
            }
        }
        if (accepted) {
            combine(mask, total);
            return true;
        }
    }
    // Backup: of the subsets with positive weights, the one nearest the origin.
    bool found = false;
    double bestDistance = 0.0, bestTotal = 0.0;
    unsigned best = 0;
    for (unsigned mask : order) {
        double total;
        if ((mask & ~all) || !positive(mask, total)) {
            continue;
        }
        // At the nearest point v of a subset's affine span, v.v equals v.yk for each member k, so
        // one row of dots gives the squared distance. Rounding can make it negative; the root is
        // then NaN and the subset is passed over.
        int k = Lowest(mask);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            if (mask & (1u << i)) {
                sum += D[mask][i] * dots[k][i];
            }
        }
        double distance = std::sqrt(sum / total);
        if (!std::isnan(distance) && (!found || distance < bestDistance)) {
            found = true;
            bestDistance = distance;
            bestTotal = total;
            best = mask;
        }
    }
    if (!found) {
        return false;
    }
    combine(best, bestTotal);
    return true;
}

// The GJK loop; false when the subalgorithm gave up.
bool Distance(const ConvexObject& a, const ConvexObject& b, Vec& v) {
    Pair pairs[4] = {{0, 0}};
    int count = 1;
    for (int iteration = 0; iteration < 40; ++iteration) {
        Vec y[4];
        for (int i = 0; i < count; ++i) {
            y[i] = a.World(pairs[i].a) - b.World(pairs[i].b);
        }
        if (count == 1) {
            v = y[0];
        } else {
            unsigned subset = 0;
            if (!NearestPoint(y, count, v, subset)) {
                return false;
            }
            int kept = 0;
            for (int i = 0; i < count; ++i) {
                if (subset & (1u << i)) {
                    pairs[kept++] = pairs[i];
                }
            }
            count = kept;
        }
        // A's furthest vertex along -v less B's furthest along v is the difference vertex s that
        // lies furthest back towards the origin. When v.v - v.s is near zero, no vertex can bring
        // v noticeably closer.
        int supportA = a.Support(v * -1.0);
        int supportB = b.Support(v);
        Vec s = a.World(supportA) - b.World(supportB);
        double g = Dot(v, v) - Dot(v, s);
        // Four pairs left after the cut mean that the origin was found inside the tetrahedron.
        // Leaving here also keeps pairs[count++] within its four entries.
        if (std::fabs(g) < kConvexHullContactDistance || count == 4) {
            break;
        }
        pairs[count++] = {supportA, supportB};
    }
    return true;
}

// Fills the object vertex by vertex, so after a non-finite vertex it is partly written and the
// caller must drop it.
bool Load(ConvexObject& object, std::span<const qzVector3> hull, const Vec& offset) {
    if (hull.empty() || hull.size() > static_cast<size_t>(kConvexHullMaxVertices)) {
        ConsolePrintf(&g_Console, "ConvexHullContact: a hull of %d vertices refused (1 to %d)",
                      static_cast<int>(hull.size()), kConvexHullMaxVertices);
        return false;
    }
    object.count = static_cast<int>(hull.size());
    for (int i = 0; i < object.count; ++i) {
        const qzVector3& p = hull[static_cast<size_t>(i)];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            ConsolePrintf(&g_Console, "ConvexHullContact: a hull with a non-finite vertex refused");
            return false;
        }
        object.vertices[i] = {p.x, p.y, p.z};
    }
    object.offset = offset;
    object.negatedOffset = offset * -1.0;
    return true;
}

}  // namespace

double ConvexHullDistance(std::span<const qzVector3> hullA, const qzVector3& positionA,
                          std::span<const qzVector3> hullB, const qzVector3& positionB) {
    qzVector3 d = Vector3Subtract(positionB, positionA);
    ConvexObject a, b;
    if (!Load(a, hullA, {}) || !Load(b, hullB, {d.x, d.y, d.z})) {
        return -1.0;
    }
    Vec v;
    if (!Distance(a, b, v)) {
        std::fputs("backup failed\n", stdout);
        std::fflush(stdout);
        return -1.0;
    }
    return std::sqrt(Dot(v, v));
}

bool ConvexHullContact(std::span<const qzVector3> hullA, const qzVector3& positionA,
                       std::span<const qzVector3> hullB, const qzVector3& positionB) {
    double distance = ConvexHullDistance(hullA, positionA, hullB, positionB);
    // The first test keeps the -1 of a refusal from counting as a contact, since it is below the
    // limit too.
    return distance >= 0.0 && distance < kConvexHullContactDistance;
}
