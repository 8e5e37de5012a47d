// How a car's wheels reach the skid marks that the effects draw.
//
// A skidding wheel lays its marks into a skid-mark entity of the effects. The effects sit above
// the vehicles, so they install their maker here (`SetSkidMarkMaker`, done by
// `RegisterSkidMarks` at start-up); without one a skidding wheel leaves no mark and the car says
// so once. A wheel keeps the entity's id, never its pointer: the entity may destroy itself (all
// its marks faded, or the game reset) while the wheel is in the air, and the id then finds
// nothing.
//
//     qzEntity* entity = SkidMarkMaker()->TakeSkidMarks(level);   // released one, or a new one
//     if (qzSkidMarkTrail* trail = SkidMarkMaker()->AsTrail(entity)) {
//         trail->AddMark(point, direction, normal, forwardOffset);
//         trail->Register(false);                                // back to the released list
//     }
//
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"

class qzEntity;
class qzLevelMLP;

// The entity's side that the car drives.
class qzSkidMarkTrail {
public:
    // Adds a mark point `forwardOffset` ahead of `point` along the unit `direction` of travel,
    // lying across that direction on the ground of `normal`.
    virtual void AddMark(const qzVector3& point, const qzVector3& direction,
                         const qzVector3& normal, float forwardOffset) = 0;
    // Ends the current strip (the next point starts a new one); unless `keep` is set the entity
    // also goes to the list of released entities, from which the next skidding wheel takes it.
    virtual void Register(bool keep) = 0;

protected:
    ~qzSkidMarkTrail() = default;
};

class qzSkidMarkMaker {
public:
    virtual ~qzSkidMarkMaker() = default;
    // The most recently released entity (taken off the list), or a new one added to the level's
    // entity manager; null when none can be made (no level, or a level without a manager).
    virtual qzEntity* TakeSkidMarks(qzLevelMLP* level) = 0;
    // The entity's trail, or null for null and for entities that are no skid marks.
    virtual qzSkidMarkTrail* AsTrail(qzEntity* entity) = 0;
};

void SetSkidMarkMaker(qzSkidMarkMaker* maker);
qzSkidMarkMaker* SkidMarkMaker();
