// Buildings: the damage model's choice, its debris and ruins, its visibility and drawing.
#include "world/objects/building.h"

#include "foundation/file_system.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/video.h"

#include <cstdlib>
#include <string_view>

namespace {

// Whether the name begins with the upper-case ASCII prefix, letter case ignored.
bool BeginsWithNoCase(const qzSharedString& name, std::u16string_view prefix) {
    // Only the name is folded to upper case, so a prefix with lower-case letters would never
    // match. An empty prefix matches every name.
    const std::u16string_view text = name.View();
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- qzBuildingMesh ----

qzBuildingMesh::qzBuildingMesh(qzBuilding* owner, const qzStaticMesh* model)
    : qzAdvancedMesh(owner, model), building(owner) {}

// A building that is still linked has to drop its pointers into this mesh. The building clears the
// link first when it is the one letting go.
qzBuildingMesh::~qzBuildingMesh() {
    if (building != nullptr) {
        building->ForgetDamageMesh();
    }
}

// ---- qzBuilding ----

qzBuilding::qzBuilding(qzLevelMLP* owner, const qzSharedString& damageName,
                       const qzSharedString& soundPattern) {
    level = owner;
    breakSounds = FindSoundFiles(soundPattern);
    const qzSharedString pattern = FormatString(u"Models\\Damage\\%ls", damageName.CStr());
    FindFiles(damageModelNames, pattern, true, true);
    // A file that two mounted file systems both see (the data and the write folder being one
    // folder) is one model, not two.
    for (size_t i = 0; i < damageModelNames.size(); ++i) {
        // Running from the end down to i + 1 means an erase shifts only entries already compared.
        // With three names and i = 0, j takes 2 and then 1, and the first spelling is the one
        // kept.
        for (size_t j = damageModelNames.size(); j-- > i + 1;) {
            if (damageModelNames[j].EqualsNoCase(damageModelNames[i])) {
                damageModelNames.erase(damageModelNames.begin() + static_cast<std::ptrdiff_t>(j));
            }
        }
    }
    // With no match the pattern itself becomes the only name, so the list is never empty after
    // construction.
    if (damageModelNames.empty()) {
        damageModelNames.push_back(pattern);
    }
    // Without a video device damageModels stays empty, and Break then goes straight to the base
    // class.
    if (EngineVideo() != nullptr) {
        for (const qzSharedString& name : damageModelNames) {
            auto model = std::make_unique<qzStaticMesh>(name);
            if (level != nullptr && level->sceneVariables != nullptr) {
                model->SetParent(level->sceneVariables);
            }
            damageModels.push_back(std::move(model));
        }
    }
}

qzBuilding::~qzBuilding() {
    if (meshEntity_ != nullptr) {
        // The manager still holds the mesh entity and frees it; it must not call back. Its
        // owner pointer only marks it as drawn by someone else, so point it at itself.
        meshEntity_->building = nullptr;
        meshEntity_->owner = meshEntity_;
    }
    for (auto& piece : debris) {
        if (auto* node = dynamic_cast<qzSubmeshDebris*>(piece.get())) {
            node->submesh = nullptr;
        }
    }
}

// Clears each pointer that leads into the mesh but leaves the debris pieces alive; OnRender skips
// pieces whose submesh is null.
void qzBuilding::ForgetDamageMesh() {
    for (auto& piece : debris) {
        if (auto* node = dynamic_cast<qzSubmeshDebris*>(piece.get())) {
            node->submesh = nullptr;
        }
    }
    ruinNodes.clear();
    meshEntity_ = nullptr;
    damageModelEntity = 0;
}

void qzBuilding::RemoveDamageMesh() {
    qzBuildingMesh* mesh = meshEntity_;
    ForgetDamageMesh();
    if (mesh == nullptr) {
        return;
    }
    // The link is cut before the mesh goes, because its destructor would otherwise call
    // ForgetDamageMesh. If that ran after Break had installed a new mesh, it would drop the new
    // one.
    mesh->building = nullptr;
    // A mesh that was added to a manager is destroyed through it; one that never was is still the
    // building's own and is deleted here.
    if (mesh->GetManager() != nullptr) {
        mesh->Destroy(1);
    } else {
        delete mesh;
    }
}

void qzBuilding::Break(int32_t attacker) {
    if (!damageModels.empty()) {
        // The step is computed unsigned so that it may wrap, then stored signed, so the state can
        // be negative.
        randomState = static_cast<int32_t>(
            static_cast<uint32_t>(randomState) * kGeneratorMultiplier + kGeneratorIncrement);
        // Widening to 64 bits first keeps the absolute value of the lowest 32-bit number
        // representable. With three models, a state of -7 gives 7 % 3 = 1.
        const int64_t magnitude = std::llabs(static_cast<int64_t>(randomState));
        const size_t index =
            static_cast<size_t>(magnitude % static_cast<int64_t>(damageModels.size()));
        // The old mesh must go before new nodes are collected, since this also empties ruinNodes
        // and detaches the pieces of an earlier break.
        RemoveDamageMesh();
        auto* mesh = new qzBuildingMesh(this, damageModels[index].get());
        if (level != nullptr && level->sceneVariables != nullptr) {
            mesh->variables.SetParent(level->sceneVariables);
        }
        meshEntity_ = mesh;
        breakDone = 0;
        if (mesh->mesh != nullptr) {
            for (qzSubmesh& node : mesh->mesh->submeshes) {
                // Ruin nodes get no physics piece and stay at the building's placement; their
                // visibility follows the building's world box.
                if (BeginsWithNoCase(node.name, u"RUIN")) {
                    ruinNodes.push_back(&node);
                    continue;
                }
                qzPhysicsWorld* physics = Physics();
                // Without a physics world the node keeps its placement mode and gets no piece, so
                // OnRender never changes its hidden flag.
                if (physics == nullptr) {
                    continue;
                }
                const uint8_t mayCollide = BeginsWithNoCase(node.name, u"NOCOL") ? 0 : 1;
                debris.push_back(std::make_unique<qzSubmeshDebris>(physics, this, position,
                                                                   orientation, mayCollide, &node));
                node.placementMode = 0;  // the piece moves the node in world space
            }
        }
        breakDone = 1;
        if (qzEntityManager* manager = Manager()) {
            damageModelEntity = manager->AddEntity(mesh);
        }
        // Places the mesh at once instead of leaving it unplaced until the next UpdateDebris.
        const qzMatrix placement = MatrixFromQuaternionPosition(orientation, position);
        mesh->SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
    }
    qzDamageObjectBase::Break(attacker);
}

void qzBuilding::UpdateDebris(float elapsed) {
    qzDamageObjectBase::UpdateDebris(elapsed);
    if (meshEntity_ == nullptr) {
        return;
    }
    // Once the time has run out the mesh is removed, and later calls return at the null check
    // above.
    if (debrisTime <= 0.0f) {
        RemoveDamageMesh();
        return;
    }
    const qzMatrix placement = MatrixFromQuaternionPosition(orientation, position);
    meshEntity_->SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
}

void qzBuilding::OnGameReset(int32_t* unused) {
    // The mesh goes first: the base reset frees the pieces that point into it.
    RemoveDamageMesh();
    qzDamageObjectBase::OnGameReset(unused);
    // Starting again from 0 makes the model choices after a reset repeat in the same order.
    randomState = 0;
}

void qzBuilding::OnVisTest(qzVisTest* test) {
    if (Broken() || debrisTime <= 0.0f) {
        test->visible = 0;  // the companion answers for the broken building
        return;
    }
    qzWorldObject::OnVisTest(test);
}

bool qzBuilding::IsPlayerCamera(const qzCamera* camera) const {
    if (level == nullptr || camera == nullptr) {
        return false;
    }
    for (const qzLevelMLP::Player& player : level->players) {
        if (player.camera == camera) {
            return true;
        }
    }
    return false;
}

// Fills partList with one entry per debris piece, in the order of debris, and a last one for the
// building's place. Three pieces give four entries, with index 3 standing for the ruins. OnRender
// relies on this layout.
void qzBuilding::VisTestBroken(qzVisTest* test) {
    if (debrisVisible == 0) {
        test->visible = 0;
        return;
    }
    test->visible = 0;
    test->partList.clear();
    const qzCamera* camera = test->camera;
    for (const auto& piece : debris) {
        // A piece that fails the test still gets a 0 entry, because skipping it would shift the
        // indices of those after it.
        const bool seen = piece->Alive() && piece->collides != 0 && camera != nullptr &&
                          camera->frustum.IntersectsBox(piece->box);
        test->partList.push_back(seen ? 1 : 0);
        if (seen) {
            test->visible = 1;
        }
    }
    const bool placeSeen = camera != nullptr && camera->frustum.IntersectsBox(worldBox);
    test->partList.push_back(placeSeen ? 1 : 0);
    if (placeSeen) {
        test->visible = 1;
    }
    if (test->visible == 0) {
        test->partList.clear();
    }
    // Only a player's camera updates seenByPlayer; tests for other cameras leave the last answer
    // standing.
    if (IsPlayerCamera(camera)) {
        seenByPlayer = test->visible;
    }
}

void qzBuilding::OnRender(qzRender* render) {
    if (meshEntity_ == nullptr || meshEntity_->mesh == nullptr) {
        return;
    }
    // With no pass for this technique the hidden flags are left as they were, though Render is
    // still called below.
    if (meshEntity_->GetPassMask(static_cast<uint32_t>(render->techniqueOverride)) != 0) {
        const std::vector<uint8_t>& parts = render->partList;
        for (size_t i = 0; i < debris.size(); ++i) {
            auto* piece = dynamic_cast<qzSubmeshDebris*>(debris[i].get());
            if (piece == nullptr || piece->submesh == nullptr) {
                continue;
            }
            // The bounds check makes an empty or short list hide the pieces it does not cover. For
            // two live pieces and the list 1, 0, 1 the first is shown, the second hidden and the
            // ruins shown.
            const bool shown = piece->Alive() && i < parts.size() && parts[i] == 1;
            piece->submesh->hidden = !shown;
        }
        const bool placeShown = !parts.empty() && parts.back() == 1;
        for (qzSubmesh* ruin : ruinNodes) {
            ruin->hidden = !placeShown;
        }
    }
    meshEntity_->Render(*render, nullptr);
}
