/*
 * A pulse turns the link on and fixes which object ids it shows; afterwards the link only answers
 * messages from that state. Render passes draw the counter texts or the arrow, while menu elements
 * and the HUD map ask for text, colour and picture through their own handlers. These handlers read
 * the same shown list, colour and texture. The mesh or picture is loaded by the pre-cache message,
 * which has to come before the first arrow is drawn. Resets and destruction take the link out of
 * the lists where others would find it.
 */
#include "mission_actions/hud_link.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/language.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "foundation/property_list.h"
#include "menu/menu_function.h"
#include "mission/objects/id_lists.h"
#include "model/mesh/mesh.h"
#include "video/camera.h"
#include "video/font.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/video.h"
#include "world/objects/damage_messages.h"

#include <algorithm>
#include <limits>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTextWidthLimit = 10000000.0f;
// Screen flags of the counter texts: x counted from the right edge, y from the top.
constexpr uint32_t kTextScreenFlags = 33;
constexpr int32_t kTextAlignment = 9;
constexpr int32_t kLastArrowPass = 28;

qzEntityManager* ManagerOf(const qzEntity* entity) {
    return entity->GetManager();
}

// A direction on the ground, normalised with the fast inverse square root; straight up or
// down it has none, and +Z stands in (the arrow then points ahead).
qzVector3 GroundDirection(qzVector3 direction) {
    // The height goes before the length is tested, so a target straight overhead counts as having
    // no direction. The negated comparison also sends a NaN length to the fallback.
    direction.y = 0.0f;
    if (!(Vector3LengthSquared(direction) > 0.0f)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return Vector3NormalizeFast(direction);
}

}  // namespace

qzSharedString FillCounterText(const qzSharedString& format, const qzSharedString& counter) {
    const std::u16string_view text = format.View();
    // With "Left: %ls of %ls" and the counter "3", the mark is found at 6 and copying resumes at
    // 9, which gives "Left: 3 of %ls". A text without the mark comes back unchanged and the
    // counter is not shown.
    const size_t at = text.find(u"%ls");
    if (at == std::u16string_view::npos) {
        return format;
    }
    std::u16string filled(text.substr(0, at));
    filled += counter.View();
    filled += text.substr(at + 3);
    return qzSharedString(filled.c_str());
}

qzHUDLink::qzHUDLink() {
    RegisterMessageName(qzMessages::qzGetHUDLinkData);
}

qzHUDLink::~qzHUDLink() {
    LeaveMenuRegistry();
    delete texture;
}

void qzHUDLink::Destroy() {
    // While it still has its manager, where the map is found.
    LeaveHUDMap();
    qzTrigger::Destroy();
}

void qzHUDLink::Save(qzSerializeSave* writer) {
    writer->WriteString(image);
    for (float channel : colour) {
        writer->WriteFloat(channel);
    }
    writer->WriteInt32(mode);
    writer->WriteInt32(counterMode);
    writer->WriteString(name);
    SaveIdList(writer, targetList);
    qzTrigger::Save(writer);
}

void qzHUDLink::Load(qzSerializeLoad* reader) {
    image = reader->ReadString();
    for (float& channel : colour) {
        channel = reader->ReadFloat();
    }
    mode = reader->ReadInt32();
    counterMode = reader->ReadInt32();
    // A version 56 record goes straight from the counter mode to the target list; 57 is the first
    // with a name. Reading a string too early would shift the target list and all base fields
    // after it.
    if (reader->GetDataVersion() > kNameDataVersion) {
        name = reader->ReadString();
    }
    targetList = LoadIdList(reader);
    // The menu text and map data handlers do not test `active`, so they need a usable list even
    // before the first pulse.
    shownList = targetList;
    qzTrigger::Load(reader);
}

void qzHUDLink::LeaveMenuRegistry() {
    // Reset, game reset and the destructor may all come here for the same link; once the name no
    // longer finds this link, another call does nothing.
    if (FindMenuFunctionByName(name) == this) {
        UnregisterMenuFunctionByName(name);
    }
}

qzEntity* qzHUDLink::FindHUDMap() const {
    qzEntityManager* manager = ManagerOf(this);
    return manager != nullptr ? manager->FindEntityOfType(qzHUDMap::kTypeId) : nullptr;
}

void qzHUDLink::LeaveHUDMap() {
    if (auto* map = static_cast<qzHUDMap*>(FindHUDMap())) {
        std::vector<int32_t>& links = map->linkedActions;
        // `remove` moves the kept ids forward and `erase` cuts off the rest, so a link that is not
        // on the map leaves the list as it was.
        links.erase(std::remove(links.begin(), links.end(), GetEntityId()), links.end());
    }
}

void qzHUDLink::OnReset(uint8_t*) {
    // This alone stops the drawing. The picture, the mesh and the shown list stay, so another
    // pulse can show the link again without loading anything.
    active = 0;
    if (mode == kModeCustom) {
        LeaveMenuRegistry();
    }
    if (mode == kModeMap) {
        LeaveHUDMap();
    }
}

void qzHUDLink::OnGameReset(int32_t*) {
    LeaveMenuRegistry();
}

void qzHUDLink::OnPreCache(uint8_t*) {
    if (mode == kModeArrow) {
        // The mesh is made once, but its parent is set on each pre-cache. The parent is the
        // variable set in which `DrawArrow` places the arrow's matrices.
        if (!arrow) {
            arrow = std::make_unique<qzStaticMesh>(qzSharedString(u"Models\\Arrow.QZM"));
        }
        if (GetOwner() != nullptr && GetOwner()->sceneVariables != nullptr) {
            arrow->SetParent(GetOwner()->sceneVariables);
        }
        return;
    }
    qzVideo* video = EngineVideo();
    if (!image.IsEmpty() && video != nullptr) {
        // The link owns its picture, so a repeated pre-cache has to free the old one before the
        // pointer is overwritten.
        delete texture;
        texture = video->LoadTexture(image);
    }
}

void qzHUDLink::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    active = 1;
    // The list is rebuilt on each pulse, so earlier senders do not pile up: with no targets, a
    // pulse from 5 and then one from 8 shows only 8.
    shownList = targetList;
    if (shownList.empty()) {
        shownList.push_back(*sender);
    }
    if (mode == kModeCustom) {
        RegisterMenuFunctionByName(this, name);
    }
    if (mode == kModeMap) {
        if (auto* map = static_cast<qzHUDMap*>(FindHUDMap())) {
            std::vector<int32_t>& links = map->linkedActions;
            // A link may be pulsed many times but is listed on the map once.
            if (std::find(links.begin(), links.end(), GetEntityId()) == links.end()) {
                links.push_back(GetEntityId());
            }
        }
    }
    // Targets fire last, when the link is already active and registered, so whatever they set off
    // finds it in its new state.
    FireTargets(0);
}

bool qzHUDLink::CounterText(int32_t objectId, qzSharedString& text) const {
    qzEntityManager* manager = ManagerOf(this);
    qzEntity* object = manager != nullptr ? manager->GetEntity(objectId) : nullptr;
    if (object == nullptr) {
        return false;
    }
    qzTriggerTextRequest request;
    request.kind = counterMode;
    // An answer of 0 means the object has no counter text; `text` is then left untouched, as it is
    // for an id that finds no entity.
    if (SendMessageTo(object, qzMessages::qzTriggerText, &request) == 0) {
        return false;
    }
    text = request.text;
    return true;
}

bool qzHUDLink::NearestLiveTarget(const qzVector3& eye, qzVector3& position) const {
    qzEntityManager* manager = ManagerOf(this);
    if (manager == nullptr) {
        return false;
    }
    // The largest float doubles as the mark for "nothing found", which the return value tests.
    float best = std::numeric_limits<float>::max();
    for (int32_t objectId : shownList) {
        qzGetTriggerTarget query;
        QueryTriggerTargets(manager, objectId, &query, GetEntityId());
        for (int32_t entityId : query.ids) {
            qzTargetMessageInfo record;
            if (SendTargetMessage(manager, entityId, &record) == 0 || record.health == 0.0f) {
                continue;
            }
            // Squared distances order the same way as real ones and need no root. From an eye at
            // the origin, (3, 0, 4) gives 25 and (0, 6, 0) gives 36, so the first wins; on a tie
            // the one found earlier stays.
            const float distance = Vector3LengthSquared(eye - record.position);
            if (distance < best) {
                best = distance;
                position = record.position;
            }
        }
    }
    return best != std::numeric_limits<float>::max();
}

// With both matrices identity, the eye at the origin and the target at (10, 5, 0), the ground
// direction is about (1, 0, 0). The model's +Z is laid along (-1, 0, 0), so its tip on -Z points
// to +X, at the target.
qzQuaternion qzHUDLink::ArrowRotation(const qzVector3& eye, const qzMatrix& view,
                                      const qzMatrix& arrowView, const qzVector3& target) {
    // The direction to the target on the ground, as the view sees it (its own turns taken off
    // by its view matrix, the height left out again), then placed the same way before the
    // arrow's camera (whose view matrix turns by a rotation alone: its transpose undoes it).
    qzVector3 seen = view.TransformVector(GroundDirection(target - eye));
    seen.y = 0.0f;
    const qzVector3 towards = MatrixTranspose(arrowView).TransformVector(GroundDirection(seen));
    // The arrow model points along its -Z: its +Z is laid along the way away from the target.
    return QuaternionFromMatrix3(Matrix3FromForward(GroundDirection(-towards)));
}

void qzHUDLink::OnRender(::qzRender* request) {
    // The request arrives once per pass, so the pass test below keeps each mode to one drawing per
    // frame view. Map and custom links draw nothing here, as others ask them for their data.
    if (active == 0 || request == nullptr || request->techniqueOverride != 0) {
        return;
    }
    if (request->pass == kTextPass && (mode == kModeSpace1 || mode == kModeSpace2)) {
        DrawCounterTexts();
    } else if (request->pass == kArrowPass && mode == kModeArrow) {
        DrawArrow(*request);
    }
}

void qzHUDLink::DrawCounterTexts() {
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (sprites == nullptr) {
        return;
    }
    // All positions below are in an 800 by 600 grid. The reset at the end is needed so that later
    // sprites are not placed in this grid.
    sprites->SetVirtualResolution(800.0f, 600.0f);
    qzFont* font = FindFontByCString(u"BigFontHUD");
    // The two spaces are 50 units apart, so a link in each can be shown at the same time.
    const float y = mode == kModeSpace1 ? 10.0f : 60.0f;
    for (int32_t objectId : shownList) {
        qzSharedString text;
        if (!CounterText(objectId, text)) {
            continue;
        }
        const float width = font != nullptr ? font->MeasureText(text, kTextWidthLimit) : 0.0f;
        // A text 120 wide gets x = -130 from the right edge, so it ends 10 units short of it.
        // Without a font the width is 0 and x is -10.
        sprites->DrawTextAligned(text, font, kTextAlignment, {-width - 10.0f, y}, kTextScreenFlags,
                                 {1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha);
    }
    sprites->ResetVirtualResolution();
}

void qzHUDLink::DrawArrow(const ::qzRender& request) {
    if (!arrow || request.camera == nullptr || GetOwner() == nullptr ||
        GetOwner()->sceneVariables == nullptr) {
        return;
    }
    const qzCamera& view = *request.camera;
    qzVector3 target;
    if (!NearestLiveTarget(view.GetPosition(), target)) {
        return;
    }
    // The arrow gets a camera of its own, which takes only the viewport and field of view from the
    // scene's camera. Its place on the screen therefore does not depend on where the player looks.
    qzCamera camera;
    camera.SetNearPlane(0.01f);
    camera.SetFarPlane(5000.0f);
    camera.SetFov(kPi / 180.0f * 45.0f);
    camera.SetViewport(view.viewport.left, view.viewport.top, view.viewport.right,
                       view.viewport.bottom);
    camera.SetFov(view.fov);
    camera.Update();
    qzShaderVarSet& variables = *GetOwner()->sceneVariables;
    const int32_t viewId = variables.Declare(u"View", kShaderVarMatrix, true, true);
    const int32_t projId = variables.Declare(u"Proj", kShaderVarMatrix, true, true);
    const int32_t viewProjId = variables.Declare(u"ViewProj", kShaderVarMatrix, false, true);
    const qzMatrix viewProj = MatrixMultiply(camera.view, camera.projection);
    variables.SetMatrixRetaining(viewId, camera.view.m);
    variables.SetMatrixRetaining(projId, camera.projection.m);
    variables.SetMatrixRetaining(viewProjId, viewProj.m);

    const qzQuaternion rotation = ArrowRotation(view.GetPosition(), view.view, camera.view, target);
    const float offset = g_Variables.Get(u"ArrowOffset").GetFloat(kArrowOffsetX);
    const qzMatrix world = MatrixFromQuaternionPosition(rotation, {offset, kArrowY, kArrowZ});
    // Passes 0 to 28, 29 calls in all, run inside the one scene pass, because the arrow's matrices
    // are in place only between here and the restore.
    for (int32_t pass = 0; pass <= kLastArrowPass; ++pass) {
        arrow->Render(world, pass, 0, nullptr);
    }

    // Each retained matrix is given back, in reverse order. A return added between setting and
    // restoring would leave the scene's later drawing with the arrow's camera.
    variables.RestoreRetained(viewProjId);
    variables.RestoreRetained(projId);
    variables.RestoreRetained(viewId);
}

void qzHUDLink::OnMenuColor(qzMenuColorMsg* payload) {
    payload->colour = {colour[0], colour[1], colour[2], colour[3]};
}

void qzHUDLink::OnMenuText(qzMenuTextMsg* payload) {
    // Each answering object overwrites the text, so with {4, 9} shown and both answering, the text
    // of 9 remains. If none answers, the payload keeps the text it came with.
    for (int32_t objectId : shownList) {
        qzSharedString counter;
        if (!CounterText(objectId, counter)) {
            continue;
        }
        payload->text =
            FillCounterText(g_Engine.Language().GetText(payload->textKey.CStr()), counter);
    }
}

void qzHUDLink::OnMenuImage(qzMenuImageMsg* payload) {
    if (texture == nullptr) {
        if (qzVideo* video = EngineVideo()) {
            texture = video->LoadTexture(u"MissingHUDMap.qzt");
        }
    }
    payload->texture = texture;
}

void qzHUDLink::OnGetHUDLinkData(qzHUDLinkData* payload) {
    // The link keeps ownership of the picture, and the pointer is null when none has been loaded.
    payload->image = texture;
    std::copy(colour, colour + 4, payload->colour);
    payload->watched = shownList;
}
