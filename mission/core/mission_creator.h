// Creators of mission objects by class id, as the mission script reader uses them.
//
// A mission script names each object's class by its class id (the name id of the registered
// class name), and the reader builds the object with the creator registered under that id:
//
//     reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzTrigger>>());
//
// A creator builds one default-constructed object per call, owned by the caller until it is
// added to an entity manager.
#pragma once

#include "foundation/entity.h"

#include <cstdint>

class qzMissionCreator {
public:
    explicit qzMissionCreator(int32_t classId) : classId_(classId) {}
    virtual ~qzMissionCreator() = default;
    qzMissionCreator(const qzMissionCreator&) = delete;
    qzMissionCreator& operator=(const qzMissionCreator&) = delete;

    virtual qzEntity* Create() = 0;
    int32_t ClassId() const { return classId_; }

private:
    int32_t classId_;
};

// The creator of one engine class, under that class's type id.
template <class Class>
class qzMissionCreatorOf final : public qzMissionCreator {
public:
    qzMissionCreatorOf() : qzMissionCreator(Class::kTypeId) {}
    qzEntity* Create() override { return new Class; }
};
