/*
 * Answers the visibility, reset and move messages of placed world objects and plays the scripts
 * that turn them. A visibility test doubles as the draw request: an object that passes puts its
 * parts into the current material table on the spot. Placement flows one way, from position and
 * orientation into the world matrix and from that matrix into the world box, so a change to the
 * first has to be followed by the rebuilds in that order. Script lines become steps, and an update
 * moves the animator's clock and step index through them and writes the turned orientation back to
 * its object.
 */
#include "world/objects/world_object.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_messages.h"
#include "render/pipeline/material_table.h"
#include "scene/effect_maker.h"
#include "video/camera.h"
#include "video/shader_instance.h"

#include <cmath>
#include <string>

namespace {

uint32_t g_alphaFadeKey = 0;

// The technique a part is queued with in a mode other than the default one.
int32_t FadeTechnique(qzShaderInstance* material) {
    const uint32_t key = g_alphaFadeKey;
    const uint32_t asked = key != 0 ? key : (material ? material->GetStyleId() : 0);
    if (MaterialHasTechnique(material, asked)) {
        // Returns the shared key, not the one asked about: while the shared key is 0 the result is
        // 0 on both paths, whatever the material's style id answers.
        return static_cast<int32_t>(key);
    }
    return 0;
}

}  // namespace

bool MaterialHasTechnique(qzShaderInstance* material, uint32_t techniqueKey) {
    if (material == nullptr) {
        return false;
    }
    // An entry in the map settles the question, including a recorded miss; only a key the map does
    // not hold goes on to the material. The answer is not written back to the map.
    if (material->techniqueCache != nullptr) {
        auto hit = material->techniqueCache->find(techniqueKey);
        if (hit != material->techniqueCache->end()) {
            return hit->second != -1;
        }
    }
    return material->HasStyle(techniqueKey);
}

uint32_t AlphaFadeTechniqueKey() {
    return g_alphaFadeKey;
}

void SetAlphaFadeTechniqueKey(uint32_t key) {
    g_alphaFadeKey = key;
}

void qzMeshGroup::FilterPass(int32_t& passId) {
    if (passId == 0) {
        return;
    }
    // The parts are walked only when the id changes. Swapping a part or its material afterwards
    // leaves the old answer standing until another id is asked for.
    if (passId != cachedPassId) {
        cachedPassId = passId;
        cachedFlag = 0;
        for (const qzMeshGroupPart& part : parts) {
            // A part with a null material counts as lacking the technique, so one such part turns
            // the whole group back to pass 0.
            if (!MaterialHasTechnique(part.material, static_cast<uint32_t>(passId))) {
                cachedFlag = 1;
                break;
            }
        }
    }
    if (cachedFlag != 0) {
        passId = 0;
    }
}

uint32_t WorldMatrixKey(const qzMatrix& matrix) {
    return HashBytes(0, matrix.m, sizeof(matrix.m));
}

void qzWorldObject::OnVisTest(qzVisTest* test) {
    if (hidden != 0) {
        test->visible = 0;
        return;
    }
    // A test without a camera counts as not visible. The frustum sees only the stored world box,
    // not the current position.
    if (test->camera == nullptr || !test->camera->frustum.IntersectsBox(worldBox)) {
        test->visible = 0;
        return;
    }
    // Distance is taken to the centre of the box, not to the object's position, and stays squared
    // to spare a root.
    const qzVector3 d = test->camera->GetPosition() - worldBox.centre;
    const float distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Past the end of its fade the object has faded out: nothing of it is queued or drawn.
    const float fadeEnd = fadeStart + fadeRange;
    // With the default fade of 5000 + 2500 the limit is 7500, compared as 56,250,000. A sum of 0
    // or less switches the distance limit off.
    if (fadeEnd > 0.0f && distanceSquared > fadeEnd * fadeEnd) {
        test->visible = 0;
        return;
    }
    AddToRenderQueue(kQueueDefaultTechnique, distanceSquared);
    test->visible = 1;
    // The parts are already queued at this point, so no separate render request is wanted.
    test->render = 0;
}

void qzWorldObject::OnOcclusionData(qzOcclusionDataRecord* record) {
    record->localBox = meshGroup ? meshGroup->localBox : qzBox{};
    // Built afresh from the fields, because the setters only store and the world matrix may lag
    // behind them.
    record->placement = MatrixFromQuaternionPosition(orientation, position);
    record->weight = 1.0f;
}

void qzWorldObject::OnGameReset(int32_t*) {
    position = spawnPosition;
    orientation = spawnOrientation;
    hidden = 0;
    // The matrix comes before the box, which is computed from it.
    RebuildWorldMatrix();
    UpdateWorldBox();
}

void qzWorldObject::OnOrientationMessage(qzOrientation* move) {
    // The offset is added along the world's axes, whichever way the object faces.
    position = position + move->position;
    orientation = QuaternionMultiply(orientation, move->rotation);
    RebuildWorldMatrix();
}

bool qzWorldObject::GetRenderMatrices(qzMatrix& world, uint32_t& worldKey, qzMatrix& previous,
                                      uint32_t& previousKey) {
    world = worldMatrix;
    previous = worldMatrix;
    worldKey = matrixKey;
    previousKey = matrixKey;
    return true;
}

void qzWorldObject::AddToRenderQueue(int32_t mode, float distanceSquared) {
    qzMaterialTable* table = CurrentMaterialTable();
    if (table == nullptr || meshGroup == nullptr) {
        return;
    }
    for (const qzMeshGroupPart& part : meshGroup->parts) {
        if (part.materialIndex < 0) {
            continue;  // nothing to draw it with
        }
        const int32_t technique = mode == kQueueDefaultTechnique ? 0 : FadeTechnique(part.material);
        table->AddPart(static_cast<uint32_t>(part.materialIndex), &part, this, technique);
    }
    if (g_Variables.Get(u"AlphaSorting").GetInt(0) != 0) {
        // The object enters once, however many parts it has, with the squared distance the caller
        // measured.
        table->InsertAlpha(this, distanceSquared);
    }
}

void qzWorldObject::PlaceAtSpawn(const qzVector3& atPosition, const qzQuaternion& atOrientation) {
    position = atPosition;
    orientation = atOrientation;
    spawnPosition = atPosition;
    spawnOrientation = atOrientation;
    RebuildWorldMatrix();
    // The key hashes the finished matrix, so it has to follow the rebuild. The world box is not
    // touched here: it needs the mesh group, which the loader sets later.
    matrixKey = WorldMatrixKey(worldMatrix);
}

void qzWorldObject::RebuildWorldMatrix() {
    worldMatrix = MatrixFromQuaternionPosition(orientation, position);
}

void qzWorldObject::UpdateWorldBox() {
    worldBox = meshGroup ? TransformBox(meshGroup->localBox, worldMatrix) : qzBox{};
}

namespace {

// Splits at the space character alone, so a tab stays inside its word; runs of spaces give no
// empty words.
std::vector<qzSharedString> SplitWords(const qzSharedString& text) {
    std::vector<qzSharedString> words;
    std::u16string word;
    for (char16_t c : text.View()) {
        if (c == u' ') {
            if (!word.empty()) {
                words.emplace_back(word.c_str());
                word.clear();
            }
        } else {
            word.push_back(c);
        }
    }
    // The last word has no space after it to close it.
    if (!word.empty()) {
        words.emplace_back(word.c_str());
    }
    return words;
}

bool RefuseStep(const qzSharedString& text, const char* why) {
    ConsolePrintf(&g_Console, "Animation step \"%ls\" refused: %s", text.CStr(), why);
    return false;
}

}  // namespace

// The step is written only after its line has passed the checks, so a refused line leaves the
// caller's step as it was.
bool qzWorldObjectAnimator::ParseStep(const qzSharedString& text, qzAnimatorStep& step) {
    const std::vector<qzSharedString> words = SplitWords(text);
    if (words.size() < 2) {
        return RefuseStep(text, "a keyword and its values are expected");
    }
    const char16_t* keyword = words[0].CStr();
    // Has no bounds check of its own; the word count is tested before each use.
    auto number = [&](size_t i) { return ParseFloat(words[i].CStr()); };
    if (EqualsNoCase(keyword, u"Wait")) {
        if (words.size() != 2) {
            return RefuseStep(text, "Wait takes one value, the seconds");
        }
        step = qzAnimatorStep{};
        step.kind = qzAnimatorStep::kWait;
        step.duration = number(1);
        return true;
    }
    const char16_t* axes[3] = {u"RotateX", u"RotateY", u"RotateZ"};
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (!EqualsNoCase(keyword, axes[axis])) {
            continue;
        }
        if (words.size() != 3) {
            return RefuseStep(text, "a rotation takes the seconds and the degrees");
        }
        const float duration = number(1);
        // Written as a negation so that NaN is refused along with 0 and negative values; OnUpdate
        // divides by this duration.
        if (!(duration > 0.0f)) {
            return RefuseStep(text, "a rotation needs a duration above 0");
        }
        step = qzAnimatorStep{};
        // Relies on the three rotation kinds being consecutive: axis 2 gives 1 + 2 = 3, kRotateZ.
        step.kind = qzAnimatorStep::kRotateX + axis;
        step.duration = duration;
        const float pi = 3.14159265358979f;
        const float perDegree = 1.0f / 180.0f;
        // Degrees to radians: 90 becomes about 1.5708.
        step.angle = static_cast<float>(static_cast<long double>(number(2)) * pi * perDegree);
        return true;
    }
    if (EqualsNoCase(keyword, u"SpawnEffect")) {
        if (words.size() != 5) {
            return RefuseStep(text, "SpawnEffect takes the effect file and an x, y, z offset");
        }
        step = qzAnimatorStep{};
        step.kind = qzAnimatorStep::kSpawnEffect;
        step.effectFile = words[1];
        // The offset borrows the time and angle fields, so a spawn step's duration is a coordinate
        // and must not be compared with the clock.
        step.duration = number(2);
        step.angle = number(3);
        step.z = number(4);
        return true;
    }
    return RefuseStep(text, "unknown keyword");
}

void qzWorldObjectAnimator::SpawnEffect(const qzAnimatorStep& step) {
    qzEntityManager* manager = GetManager();
    // Tested before the effect is made, so none is created without a manager to take it.
    if (manager == nullptr) {
        return;
    }
    qzEntity* effect = MakeEffect(step.effectFile, 1);
    if (effect == nullptr) {
        return;
    }
    // The offset is taken in the object's own frame.
    qzUpdateOrientationMsg placement;
    placement.placement =
        MatrixFromQuaternionPosition(object->GetOrientation(), object->GetPosition());
    MatrixTranslateLocal(placement.placement, {step.duration, step.angle, step.z});
    RegisterMessageName(qzMessages::qzUpdateOrientation);
    // The effect gets its placement before the manager receives it.
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &placement);
    manager->AddEntity(effect);
}

void qzWorldObjectAnimator::OnUpdate(float* elapsed) {
    if (steps.empty() || object == nullptr) {
        return;
    }
    const int32_t count = static_cast<int32_t>(steps.size());
    time += *elapsed;
    // Spawn steps take no time; one pass over the script at most, so a script of spawns only
    // fires each of them once per update.
    for (int32_t visited = 0; visited < count && steps[index].kind == qzAnimatorStep::kSpawnEffect;
         ++visited) {
        SpawnEffect(steps[index]);
        index = (index + 1) % count;
    }
    qzAnimatorStep& step = steps[index];
    // Still a spawn step after the loop means a full pass found nothing else; the clock is cleared
    // so that it does not grow without end.
    if (step.kind == qzAnimatorStep::kSpawnEffect) {
        time = 0.0f;  // nothing but spawns
        return;
    }
    if (step.kind >= qzAnimatorStep::kRotateX && step.kind <= qzAnimatorStep::kRotateZ) {
        static const qzVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        qzQuaternion turned = object->GetOrientation();
        // Turns by this update's share of the angle: 90 degrees over 2 s at 0.1 s elapsed is
        // 1.5708 / 2 * 0.1, about 0.0785 radians.
        QuaternionRotateLocalAxis(turned, axes[step.kind - qzAnimatorStep::kRotateX],
                                  step.angle / step.duration * *elapsed);
        object->SetOrientation(turned);
        // SetOrientation only stores, so without this the object would be drawn unturned.
        object->RebuildWorldMatrix();
    }
    if (time > step.duration) {
        // The overshoot carries into the next step: 1.05 s on a 1 s step leaves 0.05 s. At most
        // one timed step ends per update, and a longer surplus is worked off by later ones.
        time -= step.duration;
        index = (index + 1) % count;
    }
}
