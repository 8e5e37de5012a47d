// The object factory of qzWorld: which class each "ENTITY" value selects, in the order they are
// tested, and the fade values every placed object gets.
//
// Damage objects, walls, contact surfaces, track arrows, pickups, mines, action objects,
// advertising boards and trees ("qzTree") are made here with the properties their rows read;
// water ("qzOcean") and reflective planes ("qzReflectiveObject") come from the environment
// (world/environment/environment_objects.h). Flash poles ("qzFlitsPaal") are damage objects
// too, and any object with "HP" but no "ENTITY" is a building with the damage models "DMG"
// names. An "ENTITY" value that names no class at all is refused: one line per value, and a
// plain world object stands in for it, so that the level loads and draws its mesh.
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "scene/level.h"
#include "world/ads/ad_board.h"
#include "world/environment/environment_objects.h"
#include "world/load/world.h"
#include "world/objects/building.h"
#include "world/objects/damage_object.h"
#include "world/objects/flash_pole.h"
#include "world/objects/pickups.h"
#include "world/objects/track_objects.h"
#include "world/objects/tree.h"
#include "world/objects/world_object.h"

#include <set>
#include <string>
#include <string_view>

namespace {

// The classes the factory selects by "ENTITY", in the order they are tested.
constexpr const char16_t* kEntityClasses[] = {
    u"qzOcean",        u"qzReflectiveObject", u"qzTrackArrow", u"qzCollisionWall",
    u"qzDamageObject", u"qzContactSurface",   u"qzFlitsPaal",  u"qzBonus",
    u"qzGroundMine",   u"qzActionObject",     u"qzFenuObject", u"qzTree",
};

bool Selected(const char16_t* selected, std::u16string_view name) {
    return selected != nullptr && name == selected;
}

// Says once per name that a class stands in as a plain object.
void ReportOnce(const qzSharedString& name, const char* format) {
    static std::set<std::u16string> reported;
    std::u16string key(name.View());
    for (char16_t& c : key) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    if (reported.insert(key).second) {
        ConsolePrintf(&g_Console, format, name.CStr());
    }
}

}  // namespace

qzWorldObject* qzWorld::CreateWorldObject(qzLevelMLP* level, const qzSharedString&,
                                          const qzPropertyList& list) {
    const qzSharedString entity = list.Get(u"ENTITY").Text();
    const float hp = list.Get(u"HP").GetFloat(-1.0f);
    const bool animated = list.Contains(u"Animated");

    qzWorldObject* object = CreateEnvironmentObject(level, entity, list);
    const bool environment = object != nullptr;
    const char16_t* selected = nullptr;
    if (!entity.IsEmpty()) {
        for (const char16_t* name : kEntityClasses) {
            if (EqualsNoCase(entity.CStr(), name)) {
                selected = name;
                break;
            }
        }
    }
    if (environment) {
        // made above
    } else if (Selected(selected, u"qzTrackArrow")) {
        object = new qzTrackArrow(level);
    } else if (Selected(selected, u"qzCollisionWall")) {
        object = new qzCollisionWall(level);
    } else if (Selected(selected, u"qzDamageObject")) {
        auto* damage = new qzDamageObject(level, list.Get(u"SND").Text());
        damage->LoadProperties(list);
        object = damage;
    } else if (Selected(selected, u"qzContactSurface")) {
        auto* surface = new qzContactSurface(level);
        surface->values.stickiness = list.Get(u"SurfSticky").GetFloat(0.25f);
        surface->values.slip = list.Get(u"SurfSlip").GetFloat(0.5f);
        surface->values.slipperiness = list.Get(u"SurfSlippery").GetFloat(1.5f);
        surface->values.steerScale = list.Get(u"SurfSteerScale").GetFloat(1.5f);
        surface->values.rumble = list.Get(u"RumbleMult").GetFloat(1.5f);
        object = surface;
    } else if (Selected(selected, u"qzFlitsPaal")) {
        auto* pole = new qzFlitsPaal(level, list.Get(u"SND").Text());
        pole->LoadProperties(list);
        object = pole;
    } else if (Selected(selected, u"qzBonus")) {
        auto* bonus = new qzBonus;
        bonus->type = list.Get(u"Type").GetInt(0);
        bonus->weaponId = list.Get(u"WeaponId").GetInt(0);
        bonus->amount = list.Get(u"Amount").GetFloat(0.0f);
        bonus->axis = list.Get(u"Axis").GetInt(0);
        bonus->rotationSpeed = list.Get(u"RotationSpeed").GetFloat(0.0f);
        bonus->respawnTime = list.Get(u"RespawnTime").GetFloat(30.0f);
        bonus->pickupSound = list.Get(u"PickupSound").Text();
        object = bonus;
    } else if (Selected(selected, u"qzGroundMine")) {
        object = new qzGroundMine;
    } else if (Selected(selected, u"qzActionObject")) {
        auto* action = new qzActionObject;
        action->action = list.Get(u"Type").GetInt(0);
        object = action;
    } else if (Selected(selected, u"qzTree")) {
        auto* tree = new qzTree(level, list.Get(u"SND").Text());
        tree->hitPoints = tree->maxHitPoints = hp;
        object = tree;
    } else if (Selected(selected, u"qzFenuObject")) {
        auto* board = new qzFenuObject(level);
        board->SetProperties(list);
        object = board;
    } else if (selected != nullptr) {
        ReportOnce(selected, "%ls is not available yet: placed as a plain world object");
    } else if (hp != -1.0f) {
        auto* building = new qzBuilding(level, list.Get(u"DMG").Text(), list.Get(u"SND").Text());
        building->LoadProperties(list);
        object = building;
    } else if (!entity.IsEmpty()) {
        ReportOnce(entity, "Unknown ENTITY %ls: placed as a plain world object");
    }

    if (object == nullptr) {
        object = new qzWorldObject;
    }

    if (animated) {
        auto* animator = new qzWorldObjectAnimator(object);
        for (int32_t k = 0;; ++k) {
            const qzSharedString key = FormatString("R%d", k);
            if (!list.Contains(key)) {
                break;
            }
            qzAnimatorStep step;
            if (qzWorldObjectAnimator::ParseStep(list.Get(key).Text(), step)) {
                animator->steps.push_back(step);
            }
        }
        if (level != nullptr && level->entityManager != nullptr) {
            level->entityManager->AddEntity(animator);
        } else {
            delete animator;  // nobody would own or update it
        }
    }
    return object;
}

qzWorldObject* qzWorld::CreateObjectFromProperties(qzLevelMLP* level, const qzSharedString& name,
                                                   const qzSharedString& text) {
    const qzPropertyList list(text, u"Maps\\Properties\\");
    qzWorldObject* object = CreateWorldObject(level, name, list);
    object->visFlag = list.Contains(u"VIS") ? 1 : 0;
    qzVariable& vis = list.Get(u"VIS");
    object->fadeStart =
        vis.IsDefined() ? vis.GetFloat(0.0f) : VariableFloat(u"ALPHA_NEAR", 5000.0f);
    qzVariable& range = list.Get(u"VISRANGE");
    object->fadeRange =
        range.IsDefined() ? range.GetFloat(0.0f) : VariableFloat(u"ALPHA_RANGE", 2500.0f);
    return object;
}
