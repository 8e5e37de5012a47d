// The base of every menu element.
//
// `qzGameMenuItem` gives each element the bindings a menu file attaches to it ("Enabled",
// "Activate", "Deactivate", "Update", "RenderSetup", "Ref"), its active state and its
// activation sounds. It draws nothing and has no rectangle; `qzButton` (menu/button.h) adds
// those. The loader (menu/menu_loader.h) creates elements, offers every nested XML element to
// `ParseElement` and calls `Init` once at the element's end tag; from then on containers and
// the live menu drive the element only through menu messages sent to its message target, so
// the class's own message table decides what each message does:
//
//     element->Activate(&stack);   // qzMenuActivate to itself: bindings, then the sound
//     if (element->IsEnabled()) { ... }
//
// Every binding read from a file starts from a copy of the parameter list the menu is loaded
// with. "Activate" and "Deactivate" may bind several functions: each "Func" takes the attributes
// written before it, so a menu file writes a function's own attributes ("Link", "Step") ahead
// of its "Func". Active changes only through OnActivate and OnDeactivate, which are idempotent.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/rect.h"
#include "menu/menu_function.h"
#include "menu/menu_messages.h"

#include <vector>

struct qzMenuLoadContext;

class qzGameMenuItem : public qzEntity {
    QZ_CLASS(qzGameMenuItem, qzEntity, QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuBeginRender, BeginRender),
             QZ_ON(qzMessages::qzMenuEndRender, EndRender))
public:
    qzGameMenuItem();
    ~qzGameMenuItem() override;

    // Tells the activate and deactivate bindings that the element exists (qzMenuItemInit).
    virtual void Init();
    virtual void Activate(qzDialogStack* stack);
    virtual void Deactivate(qzDialogStack* stack);
    virtual qzFloatRect GetRect() { return {}; }
    virtual void OnActivate(qzMenuMessage* payload);
    virtual void OnDeactivate(qzMenuMessage* payload);
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
    virtual void OnUpdate(qzGameMenuUpdateMsg* payload);
    virtual void BeginRender(qzMenuItemMsg* payload);
    virtual void EndRender(qzMenuItemMsg* payload);
    // A nested XML element of this element's own; false when the element does not take it.
    // `attributes` holds name, value pairs and ends with a null name.
    virtual bool ParseElement(qzMenuLoadContext& context, const char* name,
                              const char** attributes);
    virtual bool EndElement(qzMenuLoadContext& context, const char* name) { return false; }

    bool IsEnabled();
    bool IsFullyEnabled();
    void SendBeginRender();
    void SendEndRender();

    std::vector<qzMenuFunctionBinding> enabledBindings;
    uint8_t total = 1;  // set: a disabled element does not count as under the pointer
    std::vector<qzMenuFunctionBinding> activateBindings;
    std::vector<qzMenuFunctionBinding> deactivateBindings;
    std::vector<qzMenuFunctionBinding> updateBindings;
    qzMenuFunctionBinding renderSetupBinding;
    qzSharedString activateSound;
    qzSharedString deactivateSound;
    qzSharedString internalName;
    qzMenuFunctionBinding referenceBinding;
    uint8_t active = 0;
    uint8_t deactivateWithContainer = 1;
    qzGameMenuItem* editorLink = nullptr;
    // The entity this element stands for (a racer's car in a list of racers), 0 for none: list
    // functions set it and element functions read it from the asking element.
    int32_t entityReference = 0;

protected:
    void PlayMenuSound(const qzSharedString& sound);
};

// Attribute values arrive as 8-bit text and are widened byte by byte.
qzSharedString MenuAttributeText(const char* value);
// Where a box of `size` starts on one axis when its "Align" is 0 (it starts at the anchor),
// 1 (it is centred on it) or 2 (it ends at it).
float AlignedStart(float anchor, int32_t align, float size);
