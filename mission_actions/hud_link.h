// `qzHUDLink`: the mission action that puts mission objects on the player's screen. Once
// triggered it shows, by its mode, the counter text of the objects it links in one of two places
// at the top right of the HUD ("Space 1", "Space 2"), blips on the HUD map ("Map"), a 3D arrow
// at the top right of the view pointing at the nearest live entity the linked objects stand for
// ("Arrow"), or it serves a HUD menu element under its own menu-function name ("Custom"):
//
//     auto* link = new qzHUDLink;
//     link->mode = qzHUDLink::kModeArrow;
//     link->targetList = {hunterSpawner};      // the spawner stands for the car it made
//     start->Targets().push_back(link->GetEntityId());
//
// "Weapon" only loads its picture. The shown list is the target list, or, when that is empty,
// the object that triggered the link. The arrow and the map ask each linked object for its
// entities (`qzGetTriggerTarget`) and each entity for `qzTargetMessage`; entities whose health
// is 0, or that do not answer, are skipped. Counter texts come from `qzTriggerText` with the
// counter mode ("Increment" the count, "Decrement" what is still missing, "Inc/Max" count and
// maximum). A reset hides the link and takes it off the map and the menu-function registry.
//
// Record (own fields before the trigger's part): image (string), colour (four floats), mode
// and counter mode (int32), name (string, only above data version 56), target list (id list).
//
// Decisions:
// - The HUD map keeps its links as entity ids and asks each for its picture, colour and shown
//   objects (`qzGetHUDLinkData`, effects/world/hud_map.h), so a deleted link is simply skipped.
// - A "Custom" element's text is the language text of its text key with the counter text put
//   in place of the first "%ls"; the language text is data and is never used as a format
//   string, so a stray "%d" or "%s" in a table shows as it is instead of reading arguments
//   that do not exist.
// - The menu-function name is removed only while it names this link: a name that another object
//   held first stays with it (the registry keeps the first entry of a name). Destruction removes
//   the link's entry, so the registry never holds a deleted object.
// Main thread only.
#pragma once

#include "effects/world/hud_map.h"
#include "foundation/math/matrix.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzStaticMesh;
class qzTexture;

class qzHUDLink : public qzTrigger {
    QZ_CLASS(qzHUDLink, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzTriggerPreCache, OnPreCache),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzMenuColor, OnMenuColor), QZ_ON(qzMessages::qzMenuText, OnMenuText),
             QZ_ON(qzMessages::qzMenuImage, OnMenuImage),
             QZ_ON(qzMessages::qzGetHUDLinkData, OnGetHUDLinkData),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    enum Mode : int32_t {
        kModeSpace1 = 0,
        kModeSpace2 = 1,
        kModeMap = 2,
        kModeWeapon = 3,
        kModeArrow = 4,
        kModeCustom = 5,
    };
    enum CounterMode : int32_t { kIncrement = 0, kDecrement = 1, kIncMax = 2 };
    // The name is read only from files newer than this.
    static constexpr int32_t kNameDataVersion = 56;
    // The passes it draws in: the counter texts over everything, the arrow with the scene.
    static constexpr int32_t kTextPass = 31;
    static constexpr int32_t kArrowPass = 8;
    // Where the arrow stands in its own camera's space (x from `ArrowOffset`).
    static constexpr float kArrowOffsetX = -1100.0f;
    static constexpr float kArrowY = 800.0f;
    static constexpr float kArrowZ = -3000.0f;

    qzHUDLink();
    ~qzHUDLink() override;
    qzHUDLink(const qzHUDLink&) = delete;
    qzHUDLink& operator=(const qzHUDLink&) = delete;

    // Leaves the HUD map first.
    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnReset(uint8_t* payload);
    virtual void OnGameReset(int32_t* payload);
    virtual void OnPreCache(uint8_t* payload);
    virtual void OnTrigger(int32_t* sender);
    virtual void OnRender(::qzRender* request);
    virtual void OnMenuColor(qzMenuColorMsg* payload);
    virtual void OnMenuText(qzMenuTextMsg* payload);
    virtual void OnMenuImage(qzMenuImageMsg* payload);
    void OnGetHUDLinkData(qzHUDLinkData* payload);

    // The counter text of one object, or false when it does not answer.
    bool CounterText(int32_t objectId, qzSharedString& text) const;
    // The position of the nearest entity with health that the shown objects stand for, seen
    // from `eye`; false when there is none.
    bool NearestLiveTarget(const qzVector3& eye, qzVector3& position) const;
    // The arrow's turn before its camera (view matrix `arrowView`) so that it points the way
    // the target lies on the ground from `eye` as seen by the view (view matrix `view`).
    static qzQuaternion ArrowRotation(const qzVector3& eye, const qzMatrix& view,
                                      const qzMatrix& arrowView, const qzVector3& target);
    // The HUD map of the link's level, or null.
    qzEntity* FindHUDMap() const;

    qzSharedString image;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t mode = kModeMap;
    int32_t counterMode = kIncrement;
    qzSharedString name;
    std::vector<int32_t> targetList;
    std::vector<int32_t> shownList;
    uint8_t active = 0;
    qzTexture* texture = nullptr;         // owned
    std::unique_ptr<qzStaticMesh> arrow;  // mode "Arrow" only

private:
    void DrawCounterTexts();
    void DrawArrow(const ::qzRender& request);
    void LeaveMenuRegistry();
    void LeaveHUDMap();
};

// Puts the counter text in place of the first "%ls" of a language text; every other character
// stays as it is.
qzSharedString FillCounterText(const qzSharedString& format, const qzSharedString& counter);
