/*
 * Chooses where a particle starts and how it first moves. A position shape draws a point around a
 * local origin, and a velocity shape derives a direction from that same point, usually outward
 * from the centre. PlaceSpawn calls them in that order, then turns both results by the element's
 * axis and carries them into the world. The readers at the end create the shapes by name and let
 * them read their own limits from the same attributes. The player distance test that gates
 * spawning is here as well.
 */
#include "effects/particles/spawn_shapes.h"

#include "effects/system/description.h"
#include "foundation/math/random.h"
#include "foundation/math/scalar.h"
#include "race/session/level_runtime.h"
#include "video/camera.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Changes only the limit whose key matches and does not compare the two, so a shape keeps its
// default for a limit left out.
void ReadMinMax(const char* key, const char* value, float& min, float& max) {
    if (DescriptionNameIs(key, "Min")) {
        min = DescriptionFloat(value);
    } else if (DescriptionNameIs(key, "Max")) {
        max = DescriptionFloat(value);
    }
}

void ReadCone(const char* key, const char* value, float& coneMin, float& coneMax) {
    if (DescriptionNameIs(key, "ConeMin")) {
        coneMin = DescriptionFloat(value);
    } else if (DescriptionNameIs(key, "ConeMax")) {
        coneMax = DescriptionFloat(value);
    }
}

void ReadCount(const char* key, const char* value, int32_t& count) {
    if (DescriptionNameIs(key, "Count")) {
        count = DescriptionInt(value);
    }
}

// A count of 0 or below becomes one spoke, which keeps the division in SpokeAngle away from zero.
int32_t SpokeCount(int32_t count) {
    return count < 1 ? 1 : count;
}

// Maps t from 0 to 1 onto evenly spaced angles. With t = 0.6 and four spokes, floor(2.4) is 2 and
// the angle is half a turn. A t of exactly 1 gives a full turn, the same direction as spoke 0.
float SpokeAngle(float t, int32_t count) {
    const int32_t spokes = SpokeCount(count);
    const float spoke = std::floor(t * static_cast<float>(spokes));
    return spoke * kTwoPi / static_cast<float>(spokes);
}

}  // namespace

void qzPosSphere::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes,
                     [&](const char* key, const char* value) { ReadMinMax(key, value, min, max); });
}

// Here theta is the angle from the local z axis and phi the turn around it: theta of a quarter
// turn, phi 0 and radius 2 give (2, 0, 0). A min above 0 leaves a hollow centre.
qzVector3 qzPosSphere::Point() const {
    const float phi = RandomFloat(0.0f, kTwoPi);
    const float theta = RandomFloat(0.0f, kPi);
    const float r = RandomFloat(min, max);
    return {r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
            r * std::cos(theta)};
}

void qzPosCircle::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes,
                     [&](const char* key, const char* value) { ReadMinMax(key, value, min, max); });
}

// The ring is flat in the local xz plane; the axis basis applied in PlaceSpawn tilts it, with the
// "Pos" axis as its up direction.
qzVector3 qzPosCircle::Point() const {
    const float phi = RandomFloat(0.0f, kTwoPi);
    const float r = RandomFloat(min, max);
    return {r * std::cos(phi), 0.0f, r * std::sin(phi)};
}

void qzPosBox::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        // Converted before the key is looked at, so texts such as the shape's name pass through
        // here too; their result is dropped because no key below matches.
        const float number = DescriptionFloat(value);
        if (DescriptionNameIs(key, "MinX")) {
            min.x = number;
        } else if (DescriptionNameIs(key, "MaxX")) {
            max.x = number;
        } else if (DescriptionNameIs(key, "MinY")) {
            min.y = number;
        } else if (DescriptionNameIs(key, "MaxY")) {
            max.y = number;
        } else if (DescriptionNameIs(key, "MinZ")) {
            min.z = number;
        } else if (DescriptionNameIs(key, "MaxZ")) {
            max.z = number;
        }
    });
}

qzVector3 qzPosBox::Point() const {
    const float x = RandomFloat(min.x, max.x);
    const float y = RandomFloat(min.y, max.y);
    const float z = RandomFloat(min.z, max.z);
    return {x, y, z};
}

void qzPosSpider::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        ReadMinMax(key, value, min, max);
        ReadCount(key, value, count);
    });
}

// One draw picks the spoke and the other the distance along it. Four spokes place the points on
// the local x and z axes.
qzVector3 qzPosSpider::Point() const {
    const float t = RandomFloat(0.0f, 1.0f);
    const float r = RandomFloat(min, max);
    const float phi = SpokeAngle(t, count);
    return {r * std::cos(phi), 0.0f, r * std::sin(phi)};
}

void qzVelSphere::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes,
                     [&](const char* key, const char* value) { ReadMinMax(key, value, min, max); });
}

// Scales the point to length s, so particles fly straight out from the centre: point (0, 3, 4)
// with s = 10 gives about (0, 6, 8). The point is the local one, before axis and offset.
qzVector3 qzVelSphere::Velocity(const qzVector3& p) const {
    const float s = RandomFloat(min, max);
    if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) {
        return p * (s * FastInverseSqrt(Vector3Dot(p, p)));
    }
    // A point at the centre has no outward direction and no usable inverse length, so a random
    // direction is drawn. This path takes two more random numbers than the other.
    const float phi = RandomFloat(0.0f, kTwoPi);
    const float theta = RandomFloat(0.0f, kPi);
    return {s * std::sin(theta) * std::cos(phi), s * std::sin(theta) * std::sin(phi),
            s * std::cos(theta)};
}

void qzVelCone::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        ReadMinMax(key, value, min, max);
        ReadCone(key, value, coneMin, coneMax);
    });
}

// The cone limits set the vertical speed directly and are not angles; min and max set the
// horizontal speed alone. For point (3, 5, 4) and s = 10, h is 25 and the result is about (6, y,
// 8), so the total speed is above s unless y is 0.
qzVector3 qzVelCone::Velocity(const qzVector3& p) const {
    const float y = RandomFloat(coneMin, coneMax);
    const float s = RandomFloat(min, max);
    const float h = p.x * p.x + p.z * p.z;
    // Happens for a point on the local y axis, and for a "Pos" without a shape, where the point is
    // the origin.
    if (h == 0.0f) {
        const float phi = RandomFloat(0.0f, kTwoPi);
        return {s * std::cos(phi), y, s * std::sin(phi)};
    }
    const float scale = s * FastInverseSqrt(h);
    return {p.x * scale, y, p.z * scale};
}

void qzVelSpider::ReadAttributes(const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        ReadMinMax(key, value, min, max);
        ReadCone(key, value, coneMin, coneMax);
        ReadCount(key, value, count);
    });
}

// Off the axis this moves outward like the cone, so points from the spider position shape stay on
// their spokes. The count matters only for points on the axis.
qzVector3 qzVelSpider::Velocity(const qzVector3& p) const {
    const float y = RandomFloat(coneMin, coneMax);
    const float h = p.x * p.x + p.z * p.z;
    if (h == 0.0f) {
        // On the axis the speed is the middle of the range and not a draw: limits of 2 and 6 give
        // 4 on whichever spoke is picked.
        const float s = (min + max) * 0.5f;
        const float phi = SpokeAngle(RandomFloat(0.0f, 1.0f), count);
        return {s * std::cos(phi), y, s * std::sin(phi)};
    }
    const float scale = RandomFloat(min, max) * FastInverseSqrt(h);
    return {p.x * scale, y, p.z * scale};
}

std::unique_ptr<qzSpawnShape> CreateSpawnShape(const char* name) {
    if (DescriptionNameIs(name, "Sphere")) {
        return std::make_unique<qzPosSphere>();
    }
    if (DescriptionNameIs(name, "Circle")) {
        return std::make_unique<qzPosCircle>();
    }
    if (DescriptionNameIs(name, "Box")) {
        return std::make_unique<qzPosBox>();
    }
    if (DescriptionNameIs(name, "Spider")) {
        return std::make_unique<qzPosSpider>();
    }
    // The callers take null as a sign to keep the shape they already have.
    return nullptr;
}

// The accepted names differ from those of the position shapes: "Cone" exists only here, "Circle"
// and "Box" only there.
std::unique_ptr<qzVelocityShape> CreateVelocityShape(const char* name) {
    if (DescriptionNameIs(name, "Sphere")) {
        return std::make_unique<qzVelSphere>();
    }
    if (DescriptionNameIs(name, "Cone")) {
        return std::make_unique<qzVelCone>();
    }
    if (DescriptionNameIs(name, "Spider")) {
        return std::make_unique<qzVelSpider>();
    }
    return nullptr;
}

// The attributes are walked twice, first for the shape, offset and axis and then by the shape
// itself. "Min" or "Max" may therefore stand before "Emitter" and still reach the right shape.
void ReadPosElement(const char** attributes, std::unique_ptr<qzSpawnShape>& shape,
                    qzVector3& offset, qzMatrix3& axisBasis) {
    // Components left out keep this default, so AxisX="1" alone means (1, 1, 0), a tilt halfway
    // between x and y. Pointing along x also needs AxisY="0".
    qzVector3 axis{0.0f, 1.0f, 0.0f};
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Emitter")) {
            if (auto made = CreateSpawnShape(value)) {
                shape = std::move(made);
            }
        } else if (DescriptionNameIs(key, "OffsetX")) {
            offset.x = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "OffsetY")) {
            offset.y = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "OffsetZ")) {
            offset.z = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "AxisX")) {
            axis.x = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "AxisY")) {
            axis.y = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "AxisZ")) {
            axis.z = DescriptionFloat(value);
        }
    });
    const float length = std::sqrt(Vector3Dot(axis, axis));
    // An axis of all zeros cannot be normalised, and this fixed direction avoids dividing by zero.
    axis = length > 0.0f ? axis * (1.0f / length) : qzVector3{0.0f, 0.0f, -1.0f};
    // A basis needs two directions that are not parallel, so an axis lying almost along z, the
    // fallback above included, takes y as its forward instead.
    const qzVector3 forward =
        std::fabs(axis.z) < 0.9999f ? qzVector3{0.0f, 0.0f, 1.0f} : qzVector3{0.0f, 1.0f, 0.0f};
    axisBasis = Matrix3FromForwardUp(forward, axis);
    if (shape) {
        shape->ReadAttributes(attributes);
    }
}

// Follows the same two walks as ReadPosElement, so the order of the attributes does not matter
// here either.
void ReadVelElement(const char** attributes, std::unique_ptr<qzVelocityShape>& shape,
                    uint8_t& worldSpace, float& ownerVelocityScale) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Emitter")) {
            if (auto made = CreateVelocityShape(value)) {
                shape = std::move(made);
            }
        } else if (DescriptionNameIs(key, "WorldSpace")) {
            worldSpace = DescriptionInt(value) != 0 ? 1 : 0;
        } else if (DescriptionNameIs(key, "ObjectVelScalar")) {
            ownerVelocityScale = static_cast<float>(DescriptionInt(value));
        }
    });
    if (shape) {
        shape->ReadAttributes(attributes);
    }
}

// The steps depend on their order. The velocity shape needs the point while it is still relative
// to the shape's centre; after the offset, outward would be measured from the wrong place.
qzSpawnStart PlaceSpawn(const qzSpawnShape* positionShape, const qzVelocityShape* velocityShape,
                        const qzMatrix3& axisBasis, const qzVector3& offset, const qzMatrix& world,
                        bool worldSpaceVelocity, const qzVector3& ownerVelocity,
                        float ownerVelocityScale) {
    qzVector3 p = positionShape ? positionShape->Point() : qzVector3{};
    qzVector3 v = velocityShape ? velocityShape->Velocity(p) : qzVector3{};
    // The offset is added after the turn, so it follows the effect's own axes and is not tilted by
    // the "Pos" axis.
    p = Vector3Rotate(p, axisBasis) + offset;
    v = Vector3Rotate(v, axisBasis);
    p = world.TransformPoint(p);
    // A world-space velocity keeps its axis turn but ignores how the effect is oriented, so smoke
    // can rise straight up from a tilted owner.
    if (!worldSpaceVelocity) {
        v = world.TransformVector(v);
    }
    // The owner's velocity is already in world terms, so it is added last and in both cases. A
    // scale of 0 adds nothing and 1 adds all of it.
    v = v + Vector3LerpClamped(qzVector3{}, ownerVelocity, ownerVelocityScale);
    return {p, v};
}

// One camera in range is enough. The comparison is strict: with a limit of 2500, a camera offset
// by (30, 0, 40) gives exactly 2500 and does not count.
bool PlayerCameraWithin(const qzLevelMLP* level, const qzVector3& point, float distanceSquared) {
    // Without a level there is nobody to see the particles, so the caller's accumulator does not
    // grow.
    if (level == nullptr) {
        return false;
    }
    for (const qzLevelMLP::Player& player : level->players) {
        if (player.camera == nullptr) {
            continue;
        }
        const qzVector3 apart = player.camera->GetPosition() - point;
        if (Vector3Dot(apart, apart) < distanceSquared) {
            return true;
        }
    }
    return false;
}
