// The object factory of qzWorld: which class each "ENTITY" value selects, in the order they are
// tested, and the fade values every placed object gets.
//
// Water ("qzOcean") and reflective planes ("qzReflectiveObject") come from the environment
// (world/environment/environment_objects.h). The classes of pickups, walls, surfaces, flash
// poles, track arrows, damage objects, buildings and advertising boards are built with their own
// subsystems; until each lands, its "ENTITY" value (and "HP" for buildings) still selects it,
// and a plain world object stands in for it, so that the level loads and draws its mesh. The
// console says so once per class. An "ENTITY" value that names no class at all is refused the
// same way: one line per value, and a plain world object.
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "scene/level.h"
#include "world/environment/environment_objects.h"
#include "world/load/world.h"
#include "world/objects/world_object.h"

#include <set>
#include <string>

namespace {

// The classes the factory selects by "ENTITY", in the order they are tested.
constexpr const char16_t* kEntityClasses[] = {
    u"qzOcean",        u"qzReflectiveObject", u"qzTrackArrow", u"qzCollisionWall",
    u"qzDamageObject", u"qzContactSurface",   u"qzFlitsPaal",  u"qzBonus",
    u"qzGroundMine",   u"qzActionObject",     u"qzFenuObject",
};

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
    if (!environment) {
        object = new qzWorldObject;
    }
    const char16_t* selected = nullptr;
    if (!entity.IsEmpty()) {
        for (const char16_t* name : kEntityClasses) {
            if (EqualsNoCase(entity.CStr(), name)) {
                selected = name;
                break;
            }
        }
    }
    if (selected != nullptr && !environment) {
        ReportOnce(selected, "%ls is not available yet: placed as a plain world object");
    } else if (hp != -1.0f) {
        ReportOnce(u"qzBuilding", "%ls is not available yet: placed as a plain world object");
    } else if (!entity.IsEmpty()) {
        ReportOnce(entity, "Unknown ENTITY %ls: placed as a plain world object");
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
