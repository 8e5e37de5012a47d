// The reader of action files, the one file of the action sets that sees expat. Only start
// elements count; the reading keeps the current state, event and combo name and hands the
// result to the character once the text is read (characters/action_set.h).
#include "characters/action_set.h"
#include "characters/character.h"
#include "foundation/console.h"
#include "foundation/file_system.h"

#include <expat.h>

#include <memory>

namespace {

// What the handlers share during one parse. Expat reports start tags one by one without their
// nesting, so `currentState`, `currentEvent` and `keysToCombo` say where the next element belongs.
// States and events are owned here until `ReadActionText` hands them to the character; the vectors
// hold pointers, so the raw pointers stay good while the vectors grow.
struct ActionReading {
    qzCharacter* character = nullptr;
    qzSharedString typeName;
    std::vector<std::unique_ptr<qzActionState>> states;
    std::vector<std::unique_ptr<qzAnimationEvent>> events;
    std::vector<qzActionCombo> combos;
    // Events read since the last `CloseWindow`, which gives them to the window it closes.
    std::vector<qzAnimationEvent*> collected;
    qzSharedString beginName;
    bool hasBeginName = false;
    bool windowOpen = false;
    qzActionFrameWindow window;
    // The last value given within this state; a "frameStart" without the attribute takes it over.
    bool stackMustBeFree = true;
    qzActionState* currentState = nullptr;
    qzAnimationEvent* currentEvent = nullptr;
    qzSharedString comboName;
    // Set by "comboKeys" and cleared by the next "event": it decides whether a "comboKey" goes to
    // the named combo or to the current event.
    bool keysToCombo = false;
    bool saidOutsideState = false;
};

qzSharedString Text(const char* value) {
    return qzSharedString::FromNarrow(value);
}

// The value of the attribute (names compared without regard to case), or null.
const char* Attribute(const XML_Char** attributes, const char* name) {
    // Expat passes names and values in turn, ended by null, as in {"name", "Stand", null}. The
    // returned value is expat's memory and good only during the handler, so callers convert it at
    // once.
    for (const XML_Char** a = attributes; a != nullptr && a[0] != nullptr && a[1] != nullptr;
         a += 2) {
        if (EqualsNoCase(a[0], name)) {
            return a[1];
        }
    }
    return nullptr;
}

qzSharedString TextOr(const XML_Char** attributes, const char* name, const char* fallback) {
    const char* value = Attribute(attributes, name);
    return Text(value != nullptr ? value : fallback);
}

float FloatOr(const XML_Char** attributes, const char* name, float fallback) {
    const char* value = Attribute(attributes, name);
    // Only a missing attribute takes the fallback; a present one goes through the parser whatever
    // its text.
    return value != nullptr ? ParseFloat(Text(value).CStr()) : fallback;
}

int32_t IntOr(const XML_Char** attributes, const char* name, int32_t fallback) {
    const char* value = Attribute(attributes, name);
    return value != nullptr ? ParseInt(Text(value).CStr()) : fallback;
}

int32_t KeyState(const qzSharedString& text) {
    if (text.EqualsNoCase(u"up")) {
        return qzActionKey::Up;
    }
    if (text.EqualsNoCase(u"down")) {
        return qzActionKey::Down;
    }
    if (text.EqualsNoCase(u"notpressed")) {
        return qzActionKey::NotPressed;
    }
    // Any other text means held down, like a missing attribute.
    return qzActionKey::Pressed;
}

uint8_t Operator(const qzSharedString& text) {
    if (text.EqualsNoCase(u"NEXT")) {
        return qzActionKey::Next;
    }
    if (text.EqualsNoCase(u"OR")) {
        return qzActionKey::Or;
    }
    // Unknown text joins the key to the next one within the same frame.
    return qzActionKey::And;
}

int32_t StateAction(const qzSharedString& text) {
    if (text.EqualsNoCase(u"CHANGE")) {
        return qzAnimationEvent::Change;
    }
    if (text.EqualsNoCase(u"REMOVE")) {
        return qzAnimationEvent::Remove;
    }
    return qzAnimationEvent::Add;
}

// Files the open window in the current state. The flag and the collected events are cleared even
// when no window was open, so events of one state never end up in a window of the next.
void CloseWindow(ActionReading& reading, int32_t endFrame) {
    if (reading.windowOpen && reading.currentState != nullptr) {
        reading.window.endFrame = endFrame;
        reading.window.events = reading.collected;
        reading.currentState->frameWindows.push_back(reading.window);
    }
    reading.windowOpen = false;
    reading.collected.clear();
}

bool Exists(const qzSharedString& path) {
    // An empty file has size 0 and counts as there.
    return OpenFile(path)->Size() >= 0;
}

void OnState(ActionReading& reading, const XML_Char** attributes) {
    // Must run before `currentState` changes: a window still open belongs to the state before and
    // gets -1 as its end.
    CloseWindow(reading, -1);
    reading.window = qzActionFrameWindow();
    reading.stackMustBeFree = true;

    auto state = std::make_unique<qzActionState>();
    state->owner = reading.character;
    state->name = TextOr(attributes, "name", "");
    state->animationFile = TextOr(attributes, "file", "");
    state->finishEventName = TextOr(attributes, "triggerEventWhenFinished", "");
    const qzSharedString path =
        FormatString(u"Characters\\%ls\\%ls", reading.typeName.CStr(), state->animationFile.CStr());
    // A state whose animation file is missing is still kept, with a null `animation`, so that
    // events going to it by name find it.
    if (!state->animationFile.IsEmpty() && Exists(path)) {
        state->animation = std::make_unique<qzAnimation>(path, true);
    } else {
        ConsolePrintf(&g_Console, "qzAnimationLoader: Error loading animationfile %ls",
                      path.CStr());
    }
    reading.currentState = state.get();
    reading.states.push_back(std::move(state));
}

void OnFrameStart(ActionReading& reading, const XML_Char** attributes) {
    // A value other than true or false changes nothing, so a false from an earlier "frameStart" of
    // this state still holds.
    if (const char* value = Attribute(attributes, "stackMustBeFree")) {
        if (EqualsNoCase(value, "true")) {
            reading.stackMustBeFree = true;
        } else if (EqualsNoCase(value, "false")) {
            reading.stackMustBeFree = false;
        }
    }
    if (reading.currentState == nullptr) {
        return;  // no state to hold the window
    }
    reading.window = qzActionFrameWindow();
    reading.window.startFrame = IntOr(attributes, "frameIndex", 0);
    reading.window.stackMustBeFree = reading.stackMustBeFree;
    reading.windowOpen = true;
}

void OnFrameEnd(ActionReading& reading, const XML_Char** attributes) {
    // Without a frame the window stays open until a later "frameEnd" or the next state closes it.
    if (Attribute(attributes, "frameIndex") == nullptr) {
        return;
    }
    CloseWindow(reading, IntOr(attributes, "frameIndex", 0));
}

qzActionKey ReadKey(const XML_Char** attributes) {
    qzActionKey key;
    key.keyControl = TextOr(attributes, "keyControl", "");
    key.keyState = KeyState(TextOr(attributes, "keyState", "pressed"));
    key.maxElapsedTime = FloatOr(attributes, "maxElapsedTime", 0.0f);
    key.op = Operator(TextOr(attributes, "operator", "AND"));
    return key;
}

void OnEvent(ActionReading& reading, const XML_Char** attributes) {
    // Cleared even for an event that is dropped below, so that its keys go nowhere instead of into
    // the last combo.
    reading.keysToCombo = false;
    if (reading.currentState == nullptr) {
        if (!reading.saidOutsideState) {
            ConsolePrintf(&g_Console, "qzAction-file of %ls has an event outside a state",
                          reading.typeName.CStr());
            reading.saidOutsideState = true;
        }
        reading.currentEvent = nullptr;
        return;
    }
    auto event = std::make_unique<qzAnimationEvent>();
    event->name = TextOr(attributes, "name", "");
    event->owningState = reading.currentState;
    event->comboName = TextOr(attributes, "comboKey", "");
    event->stateAction = StateAction(TextOr(attributes, "stateAction", "ADD"));
    event->blendTimeIn = FloatOr(attributes, "blendTimeIn", 1.0f);
    event->blendTimeOut = FloatOr(attributes, "blendTimeOut", 1.0f);
    event->startBlend = FloatOr(attributes, "startBlend", 0.0f);
    event->endBlend = FloatOr(attributes, "endBlend", 1.0f);
    event->loopCount = IntOr(attributes, "loopCount", -1);
    event->startBlendOut = FloatOr(attributes, "startBlendOut", 0.0f);
    event->resetFromStateTo = IntOr(attributes, "resetFromStateTo", -1);
    // A key given on the element itself comes first in the sequence, without a time limit and with
    // And. Nested keys and the named combo's keys follow it, so the next of them must match in the
    // same frame.
    const qzSharedString keyControl = TextOr(attributes, "keyControl", "");
    if (!keyControl.IsEmpty()) {
        qzActionKey key;
        key.keyControl = keyControl;
        key.keyState = KeyState(TextOr(attributes, "keyState", "pressed"));
        event->keySequence.push_back(key);
    }
    // The target's name waits in `targetName` until every state is read.
    event->targetName = TextOr(attributes, "gotoState", "");
    reading.currentState->AddEvent(event.get());
    reading.currentEvent = event.get();
    reading.collected.push_back(event.get());
    reading.events.push_back(std::move(event));
}

void OnComboKey(ActionReading& reading, const XML_Char** attributes) {
    const qzActionKey key = ReadKey(attributes);
    if (!reading.keysToCombo) {
        if (reading.currentEvent != nullptr) {
            reading.currentEvent->keySequence.push_back(key);
        }
        return;
    }
    // Keys gather under the combo's name, so two "comboKeys" elements of one name fill one list. A
    // combo without keys gets no entry, and an event naming it gains nothing.
    bool found = false;
    for (qzActionCombo& combo : reading.combos) {
        if (combo.name.EqualsNoCase(reading.comboName)) {
            combo.keys.push_back(key);
            found = true;
        }
    }
    if (!found) {
        reading.combos.push_back({reading.comboName, {key}});
    }
}

void XMLCALL OnActionXmlElement(void* userData, const XML_Char* element,
                                const XML_Char** attributes) {
    auto& reading = *static_cast<ActionReading*>(userData);
    if (EqualsNoCase(element, "beginstate")) {
        // The first attribute's value is taken whatever that attribute is called. A later
        // "beginstate" replaces an earlier one.
        if (attributes != nullptr && attributes[0] != nullptr && attributes[1] != nullptr) {
            reading.beginName = Text(attributes[1]);
            reading.hasBeginName = true;
        }
    } else if (EqualsNoCase(element, "state")) {
        OnState(reading, attributes);
    } else if (EqualsNoCase(element, "frameStart")) {
        OnFrameStart(reading, attributes);
    } else if (EqualsNoCase(element, "frameEnd")) {
        OnFrameEnd(reading, attributes);
    } else if (EqualsNoCase(element, "event")) {
        OnEvent(reading, attributes);
    } else if (EqualsNoCase(element, "comboKey")) {
        OnComboKey(reading, attributes);
    } else if (EqualsNoCase(element, "comboKeys")) {
        reading.comboName = TextOr(attributes, "name", "");
        reading.keysToCombo = true;
    }
}

// End tags change nothing; the next start tag of a kind takes over from the last.
void XMLCALL OnActionXmlEnd(void*, const XML_Char*) {}

// The first state in file order wins when names repeat. Null, for no match, leaves an event
// without a target.
qzActionState* FindState(ActionReading& reading, const qzSharedString& name) {
    for (auto& state : reading.states) {
        if (state->name.EqualsNoCase(name)) {
            return state.get();
        }
    }
    return nullptr;
}

}  // namespace

// Works in two stages because an event may go to a state further down the file: the parse keeps
// the names as text, and the links are made once all states are known.
void ReadActionText(qzCharacter* character, const qzSharedString& typeName, const char* text,
                    int32_t length) {
    if (character == nullptr) {
        return;
    }
    ActionReading reading;
    reading.character = character;
    reading.typeName = typeName;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        ConsolePrintf(&g_Console, "Error reading qzAction-file");
        return;
    }
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, OnActionXmlElement, OnActionXmlEnd);
    // The whole text goes in with one call, hence the final flag of 1. A negative length is read
    // as an empty text.
    if (XML_Parse(parser, text != nullptr ? text : "", length > 0 ? length : 0, 1) ==
        XML_STATUS_ERROR) {
        ConsolePrintf(&g_Console, "Error reading qzAction-file");
    }
    XML_ParserFree(parser);

    // Combos: each event naming one gets copies of its keys after its own.
    for (auto& event : reading.events) {
        if (event->comboName.IsEmpty()) {
            continue;
        }
        for (const qzActionCombo& combo : reading.combos) {
            if (combo.name.EqualsNoCase(event->comboName)) {
                // In the sample of characters/action_set.h, "OneTwo" has its own Punch with NEXT
                // and "Jab" adds another Punch, so the sequence asks for two separate presses.
                event->keySequence.insert(event->keySequence.end(), combo.keys.begin(),
                                          combo.keys.end());
            }
        }
    }
    // Links by name, then the events go to their states and to the character.
    for (auto& owned : reading.events) {
        // This loop must come before the one that moves the states away, since `FindState` reads
        // every entry of `states`.
        qzAnimationEvent* event = owned.get();
        if (!event->targetName.IsEmpty()) {
            event->targetState = FindState(reading, event->targetName);
        }
        if (qzActionState* owner = FindState(reading, event->owningState->name)) {
            owner->AddEvent(event);
        }
        // The character owns the event from here on; the states and windows keep plain pointers to
        // it.
        character->AddEvent(owned.release());
    }
    for (auto& state : reading.states) {
        if (!state->finishEventName.IsEmpty()) {
            // Only the state's own events are searched, and the last one of that name wins.
            for (qzAnimationEvent* event : state->events) {
                if (event->name.EqualsNoCase(state->finishEventName)) {
                    state->finishEvent = event;
                }
            }
        }
        // Worked out before the move, after which `state` is null.
        const bool isBegin = reading.hasBeginName && state->name.EqualsNoCase(reading.beginName);
        character->AddState(std::move(state), isBegin);
    }
}
