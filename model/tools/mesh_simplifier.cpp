#include "model/tools/mesh_simplifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace {

constexpr uint32_t kDeadFace = 0xFFFFFFFFu;
// Attributes count half as much as positions in the unit box.
constexpr float kAttributeWeight = 0.5f;
// A triangle whose normal would turn by more than 60 degrees refuses the collapse.
constexpr float kFlipCosine = 0.5f;
// Nor may it end more than about 75 degrees from the way the triangle first faced, so that
// turns within that limit cannot add up to a flip over many collapses.
constexpr float kDriftCosine = 0.25f;
// Twice the area, squared, below which a triangle in the unit box counts as flattened.
constexpr float kFlatArea = 1e-14f;
// Collapses within this factor of the pass's goal cost run in the same pass.
constexpr float kPassErrorSlack = 1.5f;

struct Collapse {
    uint32_t from;
    uint32_t to;
};

// A corner's forward cost is NaN while it must be computed again: a quadric at one end of
// its edge changed since, or the edge is new.
struct CornerCost {
    float forward;   // collapsing the corner's vertex onto the next corner
    float backward;  // and the next onto it
};

// Storage whose elements are always written before they are read: growing it leaves the new
// elements as they are instead of zeroing them, so lists sized for the worst case cost nothing
// where they go unused, not even the first touch of their memory.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using WrittenFirst = std::vector<T, UninitialisedAllocator<T>>;

}  // namespace

struct qzSimplifyWorkspace::Buffers {
    std::vector<uint32_t> indices, groups, touched, mark, faceStart;
    WrittenFirst<uint32_t> fill, faceList, keys, order, scratch;
    std::vector<float> areas, quadrics;
    WrittenFirst<float> positions, points, faceNormals;
    std::vector<uint8_t> locked;
    WrittenFirst<CornerCost> cornerCosts;
    WrittenFirst<Collapse> candidates;
};

namespace {

// The lists of the last workspace let go, for the next one made.
struct SpareBuffers {
    std::mutex lock;
    std::unique_ptr<qzSimplifyWorkspace::Buffers> buffers;
};

SpareBuffers& Spare() {
    static SpareBuffers spare;
    return spare;
}

}  // namespace

qzSimplifyWorkspace::qzSimplifyWorkspace() {
    SpareBuffers& spare = Spare();
    {
        std::lock_guard<std::mutex> hold(spare.lock);
        buffers = std::move(spare.buffers);
    }
    if (!buffers) {
        buffers = std::make_unique<Buffers>();
    }
}

qzSimplifyWorkspace::~qzSimplifyWorkspace() {
    SpareBuffers& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (!spare.buffers) {
        spare.buffers = std::move(buffers);
    }
}

namespace {

// Sorts `keys` (non-negative float bits, which order as the floats do) into `order`.
void RadixSort(const WrittenFirst<uint32_t>& keys, WrittenFirst<uint32_t>& order,
               WrittenFirst<uint32_t>& scratch) {
    const size_t count = keys.size();
    order.resize(count);
    scratch.resize(count);
    std::vector<uint32_t> histogram(3 * 2048, 0);
    uint32_t* h0 = histogram.data();
    uint32_t* h1 = h0 + 2048;
    uint32_t* h2 = h1 + 2048;
    for (uint32_t key : keys) {
        ++h0[key & 2047];
        ++h1[(key >> 11) & 2047];
        ++h2[key >> 22];
    }
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (int i = 0; i < 2048; ++i) {
        const uint32_t c0 = h0[i], c1 = h1[i], c2 = h2[i];
        h0[i] = s0;
        h1[i] = s1;
        h2[i] = s2;
        s0 += c0;
        s1 += c1;
        s2 += c2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        scratch[h0[keys[i] & 2047]++] = i;
    }
    for (uint32_t i : scratch) {
        order[h1[(keys[i] >> 11) & 2047]++] = i;
    }
    for (uint32_t i : order) {
        scratch[h2[keys[i] >> 22]++] = i;
    }
    order.swap(scratch);
}

template <uint32_t K>
class Simplifier {
public:
    // Quadrics are of positions: the upper triangle of the symmetric matrix, then the linear
    // term, then the constant.
    static constexpr uint32_t N = 3;
    static constexpr uint32_t kQuadricSize = N * (N + 1) / 2 + N + 1;

    Simplifier(const qzSimplifyInput& input, qzSimplifyWorkspace::Buffers& buffers)
        : input_(input),
          indices_(buffers.indices),
          groups_(buffers.groups),
          positions_(buffers.positions),
          points_(buffers.points),
          areas_(buffers.areas),
          faceNormals_(buffers.faceNormals),
          quadrics_(buffers.quadrics),
          locked_(buffers.locked),
          touched_(buffers.touched),
          cornerCosts_(buffers.cornerCosts),
          mark_(buffers.mark),
          faceStart_(buffers.faceStart),
          fill_(buffers.fill),
          faceList_(buffers.faceList),
          candidates(buffers.candidates),
          keys(buffers.keys),
          order(buffers.order),
          scratch(buffers.scratch) {
        indices_.clear();
        groups_.clear();
        vertexCount_ = input.vertexCount;
        const size_t faceCount = input.indices.size() / 3;
        indices_.reserve(faceCount * 3);
        groups_.reserve(faceCount);
        for (size_t f = 0; f < faceCount; ++f) {
            const uint32_t a = input.indices[3 * f], b = input.indices[3 * f + 1],
                           c = input.indices[3 * f + 2];
            if (a == b || b == c || a == c) {
                continue;
            }
            indices_.insert(indices_.end(), {a, b, c});
            groups_.push_back(input.faceGroups.empty() ? 0 : input.faceGroups[f]);
        }
        LoadVertices();
        BuildAdjacency();
        ClassifyVertices();
        BuildQuadrics();
    }

    qzSimplifiedMesh Run(uint32_t target) {
        uint32_t live = CountLiveVertices();
        bool limitCosts = true;
        while (live > target) {
            // The first pass finds the lists as the set-up built them: no face has died yet.
            if (pass_++ > 0) {
                CompactFaces();
                BuildAdjacency();
            }
            FindCandidates(candidates, keys);
            if (candidates.empty()) {
                break;
            }
            RadixSort(keys, order, scratch);
            const uint32_t goal = live - target;
            const size_t goalIndex = std::min<size_t>(goal, order.size()) - 1;
            float limit = std::numeric_limits<float>::infinity();
            if (limitCosts) {
                float goalCost;
                std::memcpy(&goalCost, &keys[order[goalIndex]], 4);
                limit = goalCost * kPassErrorSlack;
            }
            uint32_t done = 0;
            for (uint32_t i : order) {
                if (done >= goal) {
                    break;
                }
                float cost;
                std::memcpy(&cost, &keys[i], 4);
                if (cost > limit) {
                    break;
                }
                const Collapse c = candidates[i];
                if (touched_[c.from] == pass_ || touched_[c.to] == pass_ ||
                    !CanCollapse(c.from, c.to)) {
                    continue;
                }
                Apply(c.from, c.to);
                ++done;
            }
            live -= done;
            if (done == 0) {
                if (!limitCosts) {
                    break;  // nothing left that may be collapsed
                }
                limitCosts = false;
            } else {
                limitCosts = true;
            }
        }
        CompactFaces();
        qzSimplifiedMesh out;
        out.indices = indices_;
        out.faceGroups = groups_;
        out.vertexCount = CountLiveVertices(out.indices);
        return out;
    }

private:
    void LoadVertices() {
        float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t index : indices_) {
            const float* p = Record(index) + input_.position;
            for (int k = 0; k < 3; ++k) {
                if (std::isfinite(p[k])) {
                    low[k] = std::min(low[k], p[k]);
                    high[k] = std::max(high[k], p[k]);
                }
            }
        }
        float extent = 0;
        for (int k = 0; k < 3; ++k) {
            if (high[k] >= low[k]) {
                extent = std::max(extent, high[k] - low[k]);
            } else {
                low[k] = 0;
            }
        }
        const float scale = extent > 0 ? 1.0f / extent : 1.0f;
        positions_.resize(size_t{vertexCount_} * 3);
        points_.resize(size_t{vertexCount_} * K);
        areas_.assign(vertexCount_, 0.0f);
        for (uint32_t v = 0; v < vertexCount_; ++v) {
            const float* record = Record(v);
            for (int k = 0; k < 3; ++k) {
                const float value = (record[input_.position + k] - low[k]) * scale;
                positions_[3 * v + k] = std::isfinite(value) ? value : 0.0f;
            }
            for (uint32_t a = 0; a < K; ++a) {
                const float value = record[input_.attributes[a]];
                points_[size_t{v} * K + a] = std::isfinite(value) ? value * kAttributeWeight : 0.0f;
            }
        }
        touched_.assign(vertexCount_, 0);
        cornerCosts_.resize(indices_.size());  // written by the first pass's costing
        mark_.assign(vertexCount_, 0);
        locked_.assign(vertexCount_, 0);
    }

    const float* Record(uint32_t v) const { return input_.vertices + size_t{v} * input_.stride; }

    void BuildAdjacency() {
        faceStart_.assign(size_t{vertexCount_} + 1, 0);
        for (uint32_t index : indices_) {
            ++faceStart_[index + 1];
        }
        for (uint32_t v = 0; v < vertexCount_; ++v) {
            faceStart_[v + 1] += faceStart_[v];
        }
        faceList_.resize(indices_.size());
        fill_.assign(faceStart_.begin(), faceStart_.end() - 1);
        for (uint32_t i = 0; i < indices_.size(); ++i) {
            faceList_[fill_[indices_[i]]++] = i / 3;
        }
    }

    std::span<const uint32_t> FacesOf(uint32_t v) const {
        return {faceList_.data() + faceStart_[v], faceStart_[v + 1] - faceStart_[v]};
    }

    // The corner after and the corner before v in face f.
    uint32_t Next(uint32_t f, uint32_t v) const {
        const uint32_t* c = &indices_[3 * f];
        return c[0] == v ? c[1] : c[1] == v ? c[2] : c[0];
    }
    uint32_t Previous(uint32_t f, uint32_t v) const {
        const uint32_t* c = &indices_[3 * f];
        return c[0] == v ? c[2] : c[1] == v ? c[0] : c[1];
    }
    bool Contains(uint32_t f, uint32_t v) const {
        const uint32_t* c = &indices_[3 * f];
        return c[0] == v || c[1] == v || c[2] == v;
    }

    void ClassifyVertices() {
        for (uint32_t v = 0; v < vertexCount_; ++v) {
            const std::span<const uint32_t> faces = FacesOf(v);
            if (faces.empty()) {
                continue;
            }
            bool keep = false;
            for (uint32_t f : faces) {
                keep |= groups_[f] != groups_[faces[0]];
                // Each edge out of v must be used once in each direction: once is a border,
                // more than once joins surfaces.
                const uint32_t b = Next(f, v);
                uint32_t forward = 0, backward = 0;
                for (uint32_t g : faces) {
                    forward += Next(g, v) == b;
                    backward += Previous(g, v) == b;
                }
                keep |= forward != 1 || backward != 1;
                if (keep) {
                    break;
                }
            }
            if (!keep) {
                // The faces must form one fan around v, not two cones meeting at it.
                uint32_t face = faces[0];
                size_t steps = 0;
                do {
                    const uint32_t c = Previous(face, v);
                    uint32_t next = kDeadFace;
                    for (uint32_t g : faces) {
                        if (Next(g, v) == c) {
                            next = g;
                            break;
                        }
                    }
                    face = next;
                    ++steps;
                } while (face != kDeadFace && face != faces[0] && steps <= faces.size());
                keep = steps != faces.size() || face != faces[0];
            }
            locked_[v] = keep;
        }
    }

    // Each vertex keeps its quadric about its own position, where the numbers stay small
    // enough for floats: the error of a collapse is then the quadric at the short edge vector.
    void BuildQuadrics() {
        quadrics_.assign(size_t{vertexCount_} * kQuadricSize, 0.0f);
        faceNormals_.resize(indices_.size());
        for (uint32_t f = 0; f < indices_.size() / 3; ++f) {
            const uint32_t* c = &indices_[3 * f];
            const float* p0 = &positions_[3 * c[0]];
            float normal[3];
            Cross(p0, &positions_[3 * c[1]], &positions_[3 * c[2]], normal);
            const double area = 0.5 * std::sqrt(double{Dot(normal, normal)});
            for (int k = 0; k < 3; ++k) {
                faceNormals_[3 * f + k] =
                    area > 0 ? static_cast<float>(normal[k] / (2 * area)) : 0.0f;
            }
            double e1[N], e2[N];
            if (!(area > 0) || !PlaneOf(Point(c[0]), Point(c[1]), Point(c[2]), e1, e2)) {
                continue;
            }
            // The quadratic part is the same from every corner; only the linear and constant
            // parts depend on where the corner is.
            float shared[N * (N + 1) / 2];
            uint32_t n = 0;
            for (uint32_t i = 0; i < N; ++i) {
                for (uint32_t j = i; j < N; ++j) {
                    shared[n++] = static_cast<float>(
                        area * ((i == j ? 1.0 : 0.0) - e1[i] * e1[j] - e2[i] * e2[j]));
                }
            }
            for (int k = 0; k < 3; ++k) {
                const float* origin = Point(c[k]);
                const float* s1 = Point(c[0]);
                double s[N], d1 = 0, d2 = 0, d0 = 0;
                for (uint32_t i = 0; i < N; ++i) {
                    s[i] = double{s1[i]} - origin[i];
                    d1 += s[i] * e1[i];
                    d2 += s[i] * e2[i];
                    d0 += s[i] * s[i];
                }
                float* q = &quadrics_[size_t{c[k]} * kQuadricSize];
                areas_[c[k]] += static_cast<float>(area);
                for (uint32_t i = 0; i < n; ++i) {
                    q[i] += shared[i];
                }
                for (uint32_t i = 0; i < N; ++i) {
                    q[n + i] += static_cast<float>(area * (d1 * e1[i] + d2 * e2[i] - s[i]));
                }
                q[n + N] += static_cast<float>(area * (d0 - d1 * d1 - d2 * d2));
            }
        }
    }

    const float* Point(uint32_t v) const { return &positions_[size_t{v} * 3]; }

    // Two orthonormal directions spanning the triangle in the position-attribute space.
    static bool PlaneOf(const float* s1, const float* s2, const float* s3, double* e1, double* e2) {
        double length = 0;
        for (uint32_t i = 0; i < N; ++i) {
            e1[i] = double{s2[i]} - s1[i];
            length += e1[i] * e1[i];
        }
        if (!(length > 0)) {
            return false;
        }
        length = 1.0 / std::sqrt(length);
        double along = 0;
        for (uint32_t i = 0; i < N; ++i) {
            e1[i] *= length;
            along += (double{s3[i]} - s1[i]) * e1[i];
        }
        length = 0;
        for (uint32_t i = 0; i < N; ++i) {
            e2[i] = double{s3[i]} - s1[i] - along * e1[i];
            length += e2[i] * e2[i];
        }
        if (!(length > 1e-30)) {
            return false;
        }
        length = 1.0 / std::sqrt(length);
        for (uint32_t i = 0; i < N; ++i) {
            e2[i] *= length;
        }
        return true;
    }

    // The quadric q (about its origin) at the point t from that origin.
    [[gnu::always_inline]] static float Evaluate(const float* q, const float* t) {
        float error = 0;
        uint32_t k = 0;
        for (uint32_t i = 0; i < N; ++i) {
            float row = q[k++] * t[i];
            for (uint32_t j = i + 1; j < N; ++j) {
                row += 2.0f * q[k++] * t[j];
            }
            error += row * t[i];
        }
        for (uint32_t i = 0; i < N; ++i) {
            error += 2.0f * q[k++] * t[i];
        }
        error += q[k];
        return error > 0 ? error : 0;
    }

    [[gnu::always_inline]] float Error(uint32_t from, uint32_t to) const {
        const float* a = Point(from);
        const float* b = Point(to);
        float t[N];
        for (uint32_t i = 0; i < N; ++i) {
            t[i] = b[i] - a[i];
        }
        // Attributes are weighed by the area the vertex stands for: smearing a seamless texture
        // coordinate or normal over a large region costs as moving the surface over it would.
        const float* p = points_.data() + size_t{from} * K;
        const float* r = points_.data() + size_t{to} * K;
        float attribute = 0;
        for (uint32_t i = 0; i < K; ++i) {
            attribute += (r[i] - p[i]) * (r[i] - p[i]);
        }
        return Evaluate(&quadrics_[size_t{from} * kQuadricSize], t) + areas_[from] * attribute;
    }

    static void Cross(const float* a, const float* b, const float* c, float* out) {
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
    }
    static float Dot(const float* a, const float* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    // The costs of both collapses along each corner's outgoing edge are kept with the corner
    // and computed again only when a quadric or a corner of the edge changed since (Apply marks
    // them). The first pass costs every corner it uses and marks the others.
    void FindCandidates(WrittenFirst<Collapse>& candidates, WrittenFirst<uint32_t>& keys) {
        // Sized for every corner up front and cut to what was found: the loop only stores.
        candidates.resize(indices_.size());
        keys.resize(indices_.size());
        const bool first = pass_ == 1;
        size_t found = 0;
        for (uint32_t i = 0, corner = 0; i < indices_.size();
             ++i, corner = corner == 2 ? 0 : corner + 1) {
            const uint32_t a = indices_[i];
            const uint32_t b = indices_[corner == 2 ? i - 2 : i + 1];
            CornerCost& cached = cornerCosts_[i];
            // An inner edge is met once in each direction; a border edge has both ends kept.
            if (a > b || (locked_[a] && locked_[b])) {
                if (first) {
                    cached.forward = NAN;
                }
                continue;
            }
            if (first || std::isnan(cached.forward)) {
                cached.forward = locked_[a] ? INFINITY : Error(a, b);
                cached.backward = locked_[b] ? INFINITY : Error(b, a);
            }
            uint32_t key;
            if (cached.forward <= cached.backward) {
                candidates[found] = {a, b};
                std::memcpy(&key, &cached.forward, 4);
            } else {
                candidates[found] = {b, a};
                std::memcpy(&key, &cached.backward, 4);
            }
            keys[found++] = key;
        }
        candidates.resize(found);
        keys.resize(found);
    }

    bool CanCollapse(uint32_t u, uint32_t v) {
        const float* pu = &positions_[3 * u];
        const float* pv = &positions_[3 * v];
        uint32_t shared = 0;
        const uint32_t neighbours = ++stamp_;
        for (uint32_t f : FacesOf(u)) {
            const uint32_t b = Next(f, u), c = Previous(f, u);
            mark_[b] = neighbours;
            mark_[c] = neighbours;
            if (b == v || c == v) {
                ++shared;
                continue;
            }
            const float* pb = &positions_[3 * b];
            const float* pc = &positions_[3 * c];
            float before[3], after[3];
            Cross(pu, pb, pc, before);
            Cross(pv, pb, pc, after);
            const float afterArea = Dot(after, after);
            if (!(afterArea > kFlatArea)) {
                return false;
            }
            const float turn = Dot(before, after);
            if (!(turn > 0) ||
                turn * turn < kFlipCosine * kFlipCosine * Dot(before, before) * afterArea) {
                return false;
            }
            const float* first = &faceNormals_[3 * f];
            const float drift = Dot(first, after);
            if (Dot(first, first) > 0 &&
                (!(drift > 0) || drift * drift < kDriftCosine * kDriftCosine * afterArea)) {
                return false;
            }
        }
        if (shared != 2) {
            return false;
        }
        // The ends may share only the two corners opposite their edge.
        const uint32_t counted = ++stamp_;
        uint32_t common = 0;
        for (uint32_t f : FacesOf(v)) {
            for (uint32_t w : {Next(f, v), Previous(f, v)}) {
                if (mark_[w] == neighbours) {
                    mark_[w] = counted;
                    ++common;
                }
            }
        }
        return common == 2;
    }

    void Apply(uint32_t u, uint32_t v) {
        // Face contents are read where they are, so only the lists of u, v and the corners of
        // the two vanishing triangles go stale; the other neighbours may still collapse.
        touched_[u] = touched_[v] = pass_;
        for (uint32_t f : FacesOf(u)) {
            uint32_t* c = &indices_[3 * f];
            if (c[0] == v || c[1] == v || c[2] == v) {
                touched_[c[0]] = touched_[c[1]] = touched_[c[2]] = pass_;
                c[0] = c[1] = c[2] = kDeadFace;
            } else {
                for (int k = 0; k < 3; ++k) {
                    if (c[k] == u) {
                        c[k] = v;
                    }
                }
            }
        }
        // u's quadric moves to v's origin: the linear term gains A t, the constant becomes
        // its value at t, the vector from u to v.
        float* to = &quadrics_[size_t{v} * kQuadricSize];
        const float* from = &quadrics_[size_t{u} * kQuadricSize];
        float t[N], at[N] = {};
        for (uint32_t i = 0; i < N; ++i) {
            t[i] = Point(v)[i] - Point(u)[i];
        }
        uint32_t k = 0;
        for (uint32_t i = 0; i < N; ++i) {
            at[i] += from[k++] * t[i];
            for (uint32_t j = i + 1; j < N; ++j, ++k) {
                at[i] += from[k] * t[j];
                at[j] += from[k] * t[i];
            }
        }
        const float constant = Evaluate(from, t);
        for (uint32_t i = 0; i < k; ++i) {
            to[i] += from[i];
        }
        for (uint32_t i = 0; i < N; ++i) {
            to[k + i] += from[k + i] + at[i];
        }
        to[k + N] += constant;
        areas_[v] += areas_[u];
        // v's quadric changed: every edge at v is costed again, in u's former faces too.
        for (const std::span<const uint32_t> faces : {FacesOf(u), FacesOf(v)}) {
            for (uint32_t f : faces) {
                const uint32_t* c = &indices_[3 * f];
                for (uint32_t k = 0; k < 3; ++k) {
                    if (c[k] == v || c[k == 2 ? 0 : k + 1] == v) {
                        cornerCosts_[3 * f + k].forward = NAN;
                    }
                }
            }
        }
    }

    void CompactFaces() {
        size_t kept = 0;
        for (size_t f = 0; f < groups_.size(); ++f) {
            if (indices_[3 * f] == kDeadFace) {
                continue;
            }
            std::copy_n(&indices_[3 * f], 3, &indices_[3 * kept]);
            std::copy_n(&cornerCosts_[3 * f], 3, &cornerCosts_[3 * kept]);
            std::copy_n(&faceNormals_[3 * f], 3, &faceNormals_[3 * kept]);
            groups_[kept++] = groups_[f];
        }
        indices_.resize(3 * kept);
        cornerCosts_.resize(3 * kept);
        faceNormals_.resize(3 * kept);
        groups_.resize(kept);
    }

    uint32_t CountLiveVertices() { return CountLiveVertices(indices_); }
    uint32_t CountLiveVertices(const std::vector<uint32_t>& indices) {
        const uint32_t seen = ++stamp_;
        uint32_t count = 0;
        for (uint32_t index : indices) {
            if (index != kDeadFace && mark_[index] != seen) {
                mark_[index] = seen;
                ++count;
            }
        }
        return count;
    }

    const qzSimplifyInput& input_;
    uint32_t vertexCount_ = 0;
    std::vector<uint32_t>& indices_;
    std::vector<uint32_t>& groups_;
    WrittenFirst<float>& positions_;    // in the unit box
    WrittenFirst<float>& points_;       // weighted attributes, K per vertex
    std::vector<float>& areas_;         // the area each vertex's quadric stands for
    WrittenFirst<float>& faceNormals_;  // each triangle's first unit normal (0 when flat)
    std::vector<float>& quadrics_;
    std::vector<uint8_t>& locked_;
    std::vector<uint32_t>& touched_;  // the pass that last changed a face of the vertex
    WrittenFirst<CornerCost>& cornerCosts_;
    std::vector<uint32_t>& mark_;  // scratch stamps
    std::vector<uint32_t>& faceStart_;
    WrittenFirst<uint32_t>& fill_;
    WrittenFirst<uint32_t>& faceList_;
    WrittenFirst<Collapse>& candidates;
    WrittenFirst<uint32_t>& keys;
    WrittenFirst<uint32_t>& order;
    WrittenFirst<uint32_t>& scratch;
    uint32_t pass_ = 0;
    uint32_t stamp_ = 0;
};

template <uint32_t K>
qzSimplifiedMesh Simplify(const qzSimplifyInput& input, uint32_t target,
                          qzSimplifyWorkspace& workspace) {
    return Simplifier<K>(input, *workspace.buffers).Run(target);
}

}  // namespace

qzSimplifiedMesh SimplifyMesh(const qzSimplifyInput& input, uint32_t targetVertexCount,
                              qzSimplifyWorkspace* workspace) {
    std::optional<qzSimplifyWorkspace> own;
    qzSimplifyWorkspace* use = workspace ? workspace : &own.emplace();
    switch (std::min<size_t>(input.attributes.size(), kSimplifyMaxAttributes)) {
        case 0:
            return Simplify<0>(input, targetVertexCount, *use);
        case 1:
            return Simplify<1>(input, targetVertexCount, *use);
        case 2:
            return Simplify<2>(input, targetVertexCount, *use);
        case 3:
            return Simplify<3>(input, targetVertexCount, *use);
        case 4:
            return Simplify<4>(input, targetVertexCount, *use);
        default:
            return Simplify<5>(input, targetVertexCount, *use);
    }
}
