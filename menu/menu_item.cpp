/*
 * Reads the XML nested in a menu element into bindings and answers the messages that drive the
 * element afterwards. ParseElement fills the bindings, and Init then announces the element to its
 * activate and deactivate functions. The public calls such as Activate and IsEnabled pack a
 * payload and send it to the element itself; the On handlers receive it and pass it on to the
 * bound functions. Activation and deactivation share the active flag, which makes a repeated
 * request end without effect.
 */
#include "menu/menu_item.h"

#include "audio/audio.h"
#include "menu/menu_loader.h"

qzGameMenuItem::qzGameMenuItem() {
    RegisterMenuMessageNames();
}

qzGameMenuItem::~qzGameMenuItem() = default;

qzSharedString MenuAttributeText(const char* value) {
    return qzSharedString::FromNarrow(value ? value : "");
}

void qzGameMenuItem::Init() {
    // One record serves every binding: SendToBinding replaces its parameters before each send. A
    // function bound in both lists is told twice.
    qzMenuItemMsg message;
    message.item = this;
    for (const auto* list : {&activateBindings, &deactivateBindings}) {
        for (const qzMenuFunctionBinding& binding : *list) {
            SendToBinding(binding, qzMessages::qzMenuItemInit, &message);
        }
    }
}

void qzGameMenuItem::Activate(qzDialogStack* stack) {
    qzMenuMessage message(stack);
    message.item = this;
    SendMessageTo(this, qzMessages::qzMenuActivate, &message);
}

void qzGameMenuItem::Deactivate(qzDialogStack* stack) {
    qzMenuMessage message(stack);
    message.item = this;
    SendMessageTo(this, qzMessages::qzMenuDeactivate, &message);
}

void qzGameMenuItem::PlayMenuSound(const qzSharedString& sound) {
    if (sound.IsEmpty()) {
        return;
    }
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundVolume(sound, EffectsVolume().GetScale(), nullptr);
    }
}

void qzGameMenuItem::OnActivate(qzMenuMessage* payload) {
    if (active) {
        return;
    }
    // Set before the sends, so a function that activates this element again from its own handler
    // ends at the check above instead of running the bindings a second time.
    active = 1;
    for (const qzMenuFunctionBinding& binding : activateBindings) {
        SendToBinding(binding, qzMessages::qzMenuActivate, payload);
    }
    PlayMenuSound(activateSound);
}

void qzGameMenuItem::OnDeactivate(qzMenuMessage* payload) {
    if (!active) {
        return;
    }
    active = 0;
    for (const qzMenuFunctionBinding& binding : deactivateBindings) {
        SendToBinding(binding, qzMessages::qzMenuDeactivate, payload);
    }
    PlayMenuSound(deactivateSound);
}

void qzGameMenuItem::OnEnabled(qzMenuEnabledMsg* payload) {
    // The element starts out enabled, and every binding that answers must leave it so: the first 0
    // ends the loop. With no bindings, or none that reach a function, the answer stays 1.
    payload->enabled = 1;
    for (const qzMenuFunctionBinding& binding : enabledBindings) {
        if (SendToBinding(binding, qzMessages::qzMenuEnabled, payload)) {
            // Read only after a successful send, because only then does the payload hold this
            // binding's parameters; after a failed one it still holds an earlier binding's. With
            // Not="1" an answer of 0 becomes 1 and the loop goes on, while an answer of 1 becomes
            // 0 and ends it.
            qzVariable& negate = payload->parameters.Get(u"Not");
            if (negate.IsDefined() && negate.GetInt(0) == 1) {
                payload->enabled = payload->enabled ? 0 : 1;
            }
        }
        if (payload->enabled == 0) {
            break;
        }
    }
}

void qzGameMenuItem::OnUpdate(qzGameMenuUpdateMsg* payload) {
    payload->item = this;
    payload->itemAgain = this;
    for (qzMenuFunctionBinding& binding : updateBindings) {
        if (qzEntity* function = binding.Resolve()) {
            // The payload gets a pointer to the binding's own list, not a copy as in
            // SendToBinding, so what a function writes there is still present at the next update.
            // This is why the loop resolves and sends by itself.
            payload->parameters = &binding.parameters;
            SendMessageTo(function, qzMessages::qzGameMenuUpdate, payload);
        }
    }
    // The record belongs to the caller and outlives this call, so it must not go on naming this
    // element.
    payload->item = nullptr;
    payload->itemAgain = nullptr;
}

void qzGameMenuItem::BeginRender(qzMenuItemMsg* payload) {
    SendToBinding(renderSetupBinding, qzMessages::qzMenuBeginRender, payload);
}

void qzGameMenuItem::EndRender(qzMenuItemMsg* payload) {
    SendToBinding(renderSetupBinding, qzMessages::qzMenuEndRender, payload);
}

bool qzGameMenuItem::IsEnabled() {
    qzMenuEnabledMsg message;
    message.item = this;
    SendMessageTo(this, qzMessages::qzMenuEnabled, &message);
    return message.enabled != 0;
}

bool qzGameMenuItem::IsFullyEnabled() {
    qzMenuEnabledMsg message;
    message.item = this;
    SendMessageTo(this, qzMessages::qzMenuEnabled, &message);
    // OnEnabled does not write secondAnswer, so it keeps its initial value unless a bound function
    // or a derived class's handler changes it.
    return message.enabled != 0 && message.secondAnswer != 0;
}

void qzGameMenuItem::SendBeginRender() {
    qzMenuItemMsg message;
    message.item = this;
    SendMessageTo(this, qzMessages::qzMenuBeginRender, &message);
}

void qzGameMenuItem::SendEndRender() {
    qzMenuItemMsg message;
    message.item = this;
    SendMessageTo(this, qzMessages::qzMenuEndRender, &message);
}

namespace {

// A binding's parameters restart from the list the menu is loaded with; "Func" names the
// function and every other attribute is Set into its parameters.
void ReadSimpleBinding(qzMenuLoadContext& context, const char** attributes,
                       qzMenuFunctionBinding& binding) {
    // Replaces the parameters but not the id: a second RenderSetup element without a Func keeps
    // the function the first one named.
    binding.parameters = context.parameters;
    for (const char** a = attributes; a && a[0]; a += 2) {
        if (AsciiEqualsNoCase(a[0], "Func")) {
            binding.SetFunctionName(a[1]);
        } else {
            binding.parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
        }
    }
}

// "Activate" and "Deactivate": every attribute goes into a running list first, and each
// "Func" takes the list as it stands at that moment.
void ReadRunningBindings(qzMenuLoadContext& context, const char** attributes,
                         std::vector<qzMenuFunctionBinding>& bindings, qzSharedString& sound) {
    qzPropertyList running = context.parameters;
    for (const char** a = attributes; a && a[0]; a += 2) {
        // Set before the Func test, so a function's parameters include its own Func attribute.
        // With Link="A" Func="F" Step="1", the binding for F holds Link and Func but not Step.
        running.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
        if (AsciiEqualsNoCase(a[0], "Func")) {
            qzMenuFunctionBinding binding;
            binding.SetFunctionName(a[1]);
            binding.parameters = running;
            bindings.push_back(binding);
        } else if (AsciiEqualsNoCase(a[0], "Sound")) {
            sound = MenuAttributeText(a[1]);
        }
    }
}

}  // namespace

bool qzGameMenuItem::ParseElement(qzMenuLoadContext& context, const char* name,
                                  const char** attributes) {
    if (AsciiEqualsNoCase(name, "Ref")) {
        referenceBinding.parameters = context.parameters;
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "IntName")) {
                internalName = MenuAttributeText(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                referenceBinding.SetFunctionName(a[1]);
            } else {
                referenceBinding.parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Enabled")) {
        // The binding is added before its attributes are read. Without a Func its id stays 0, it
        // resolves to nothing, and OnEnabled passes over it.
        qzMenuFunctionBinding& binding = enabledBindings.emplace_back();
        binding.parameters = context.parameters;
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Func")) {
                binding.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Total")) {
                // Total belongs to the element, not to this binding: the last one read decides,
                // and it is not handed to the function as a parameter.
                total = MenuAttributeText(a[1]).ToInt() != 0 ? 1 : 0;
            } else {
                binding.parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Activate")) {
        ReadRunningBindings(context, attributes, activateBindings, activateSound);
        return true;
    }
    if (AsciiEqualsNoCase(name, "Deactivate")) {
        ReadRunningBindings(context, attributes, deactivateBindings, deactivateSound);
        return true;
    }
    if (AsciiEqualsNoCase(name, "Update")) {
        ReadSimpleBinding(context, attributes, updateBindings.emplace_back());
        return true;
    }
    if (AsciiEqualsNoCase(name, "RenderSetup")) {
        ReadSimpleBinding(context, attributes, renderSetupBinding);
        return true;
    }
    // Tells the caller that the name is not one of this class's own, so a derived class can try
    // this parser first and then its own names.
    return false;
}

// With anchor 100 and size 40, align 0 gives 100, align 1 gives 80 and align 2 gives 60. Other
// values act like 0.
float AlignedStart(float anchor, int32_t align, float size) {
    if (align == 1) {
        return anchor - size * 0.5f;
    }
    if (align == 2) {
        return anchor - size;
    }
    return anchor;
}
