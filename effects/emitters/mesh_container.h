// `qzMeshContainer`: a named list of meshes from which mesh emitters (and exploding meshes) pick
// the pieces they throw.
//
// A level declares its containers in its own effect (the level's global effect, read before the
// race's effects), each with one or more file patterns whose matches are loaded in sorted order
// while the description is read:
//
//     <MeshContainer Name="CoinBits" FileName="Models\CoinBit*.QZM"/>
//
// The container is an entry of the process-wide `MeshContainerRegistry` from the moment it
// joins a scene (`qzSceneAdd`) until it leaves it (`qzSceneDel`) or goes. A mesh emitter looks
// its container up while its own description is read, so the container must be in the scene
// before the effects that use it are built. `PickRandomElement` gives one of the meshes at
// random (the run-time generator's next value modulo the count).
//
// The registry compares names without regard to case; an insert under a name already present
// keeps the existing entry; an erase removes the entry of that name whichever container put it
// there. A pattern that matches no file says "<pattern> not found" and adds nothing.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "model/mesh/mesh.h"
#include "platform/text/random.h"
#include "scene/frame_messages.h"

#include <memory>
#include <vector>

class qzMeshContainer : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzMeshContainer, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    qzMeshContainer();
    ~qzMeshContainer() override;

    // Pushes itself; a "MeshContainer" element applies "Name" and "FileName" (every pattern
    // appends its matches) in the order they stand; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void Register();
    virtual void Unregister();
    void OnSceneAdd(uint8_t*) { Register(); }
    void OnSceneDel(uint8_t*) { Unregister(); }

    const qzSharedString& Name() const { return name_; }

    std::vector<std::unique_ptr<qzStaticMesh>> meshes;  // in the order loaded

private:
    qzSharedString name_;
};

qzNameMap<qzMeshContainer>& MeshContainerRegistry();

// One element of the list at a random index, or null for an empty list.
template <typename T>
T* PickRandomElement(const std::vector<std::unique_ptr<T>>& list) {
    if (list.empty()) {
        return nullptr;
    }
    const size_t index = static_cast<size_t>(qz::platform::Rand()) % list.size();
    return list[index].get();
}
